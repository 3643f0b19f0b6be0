#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Which sub-folders of the base directory a result file goes into: with subFolders, the folder
// of its tag (the energy) when ofEnergy, and the folder of its slice number unless only the
// energy folder is asked for (so neither box works as if ofSlice were set).
struct SubFolderRule
{
    bool subFolders = true;
    bool ofEnergy = false;
    bool ofSlice = true;

    bool energyFolder() const { return subFolders && ofEnergy; }
    // Neither box ticked works as if "of Slice" were.
    bool sliceFolder() const { return subFolders && !(ofEnergy && !ofSlice); }
    // The folders a result of this tag and slice number ("%05d") goes into under `base`: the
    // base itself, or its energy and/or slice folders.
    QStringList folders(const QString &base, const QString &tag, const QString &no) const
    {
        if (!subFolders)
            return {base};
        QStringList dirs;
        if (energyFolder())
            dirs << QDir(base).filePath(tag);
        if (sliceFolder())
            dirs << QDir(base).filePath(no);
        return dirs;
    }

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
