#pragma once

#include <QFileInfo>
#include <QObject>

// One data set of a series in the KWZ layout: the run of consecutive files (in name order) whose
// names agree up to their last '-', with the energy read from the first name.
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

    // The key of a file name: the name cut before its last '-'.
    static QString keyOf(const QString &name);
};
