/*
 * Groups files into one set by the part of their name before the last '-', taking name and energy
 * fields from the first file.
 */
#include "ctfileset.h"

#include "engtag.h"

QString CtFileSet::keyOf(const QString &name)
{
    // Example: "scan-0001.tif" gives "scan"; a name without '-' is its own key.
    const qsizetype dash = name.lastIndexOf(u'-');
    return dash < 0 ? name : name.left(dash);
}

void CtFileSet::start(const QFileInfo &fileInfo)
{
    fileInfos.clear();
    baseName.clear();
    fileInfos.append(fileInfo);
    fileName = fileInfo.fileName();
    key = keyOf(fileName);
    baseName = baseNameOf(fileName);
    engTag = engTagOf(fileName);
    engValue = engValueOf(engTag);
    engFactor = engFactorOf(engTag);
    engUnit = engUnitOf(engTag);
}

bool CtFileSet::belongs(const QFileInfo &fileInfo) const
{
    return keyOf(fileInfo.fileName()) == key;
}
