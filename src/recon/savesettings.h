#pragma once

#include <QString>

// Where and whether an engine saves its results: the switch, the directory, the base name and
// the tag that goes into file names.
struct SaveSettings
{
    bool on = false;
    QString path;
    QString name;
    QString tag;

    friend bool operator==(const SaveSettings &, const SaveSettings &) = default;
};
