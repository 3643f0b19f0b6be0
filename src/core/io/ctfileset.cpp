/*
 * Groups the files of a series into data sets: start opens a set from its first file and fills the
 * key, base name and energy fields, then belongs decides for each following file whether it joins
 * the set through append. Numbered images share a key, the name cut before its last '-'. A
 * whole-scan file is a set of its own, so belongs is false once wholeScan is set or when the
 * candidate is itself a whole scan.
 */
#include "io/ctfileset.h"

#include "io/engtag.h"
#include "io/h5scan.h"

QString CtFileSet::keyOf(const QString &name)
{
    // sample-7112eV-0001.img gives sample-7112eV; a name without '-' is its own key.
    const qsizetype dash = name.lastIndexOf(u'-');
    return dash < 0 ? name : name.left(dash);
}

bool CtFileSet::isWholeScan(const QFileInfo &fileInfo)
{
    const QString suffix = fileInfo.suffix().toLower();
    if (suffix == u"h5" || suffix == u"hdf5" || suffix == u"nxs")
        return true;
    if (suffix == u"img" || suffix == u"tif" || suffix == u"tiff")
        return false;
    return looksLikeHdf5(fileInfo.filePath());
}

void CtFileSet::start(const QFileInfo &fileInfo)
{
    fileInfos.clear();
    baseName.clear();
    fileInfos.append(fileInfo);
    fileName = fileInfo.fileName();
    wholeScan = isWholeScan(fileInfo);
    if (wholeScan) {
        // The name carries no image number: the set is this file, its energy the name's end.
        key = fileName;
        const QString stem = fileInfo.completeBaseName();
        // The stem sample-7112eV of sample-7112eV.nxs cut at its last '-' gives sample.
        baseName = keyOf(stem);
        engTag = energyTagOfFile(fileName);
    } else {
        key = keyOf(fileName);
        baseName = baseNameOf(fileName);
        engTag = engTagOf(fileName);
    }
    engValue = engValueOf(engTag);
    engFactor = engFactorOf(engTag);
    engUnit = engUnitOf(engTag);
}

bool CtFileSet::belongs(const QFileInfo &fileInfo) const
{
    return !wholeScan && !isWholeScan(fileInfo) && keyOf(fileInfo.fileName()) == key;
}
