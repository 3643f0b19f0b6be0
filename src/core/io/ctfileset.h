#pragma once

#include <QFileInfo>
#include <QObject>

// One data set of a series in the KWZ layout: the run of consecutive files (in name order) whose
// names agree up to their last '-', with the energy read from the first name; or one file that
// holds a whole scan (HDF5/NeXus), whose name ends in its energy (sample-7112eV.nxs).
class CtFileSet : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void start(const QFileInfo &fileInfo);
    bool belongs(const QFileInfo &fileInfo) const;
    void append(const QFileInfo &fileInfo) { fileInfos.append(fileInfo); }

    QString fileName;
    QString key;
    QString baseName;
    QString engTag;
    double engValue = 0;
    double engFactor = 1;
    QString engUnit;
    QFileInfoList fileInfos;
    bool wholeScan = false;

    // Whether a file holds a whole scan: an HDF5 suffix (.h5, .hdf5, .nxs), or the HDF5
    // signature in a file that has none of the image suffixes.
    static bool isWholeScan(const QFileInfo &fileInfo);

    // The key of a file name: the name cut before its last '-'.
    static QString keyOf(const QString &name);
};
