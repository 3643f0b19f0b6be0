#pragma once

#include <QString>

// Which sub-folders of the base directory a result file goes into: with subFolders, the folder
// of its tag (the energy) when ofEnergy, and the folder of its slice number unless only the
// energy folder is asked for (so neither box works as if ofSlice were set).
struct SubFolderRule
{
    bool subFolders = true;
    bool ofEnergy = false;
    bool ofSlice = true;

    friend bool operator==(const SubFolderRule &, const SubFolderRule &) = default;
};

// Where and whether an engine saves its results: the switch, the directory, the base name and
// the tag that goes into file names, and the sub-folders in force when the calculation began.
struct SaveSettings
{
    bool on = false;
    QString path;
    QString name;
    QString tag;
    SubFolderRule folders;

    friend bool operator==(const SaveSettings &, const SaveSettings &) = default;
};
