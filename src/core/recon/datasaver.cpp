#include "recon/datasaver.h"

#include "io/resultfile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QStringList DataSaver::targetDirs(const SubFolderRule &rule, const QString &path,
                                  const QString &tag, const QString &no)
{
    const QStringList dirs = rule.folders(path, tag, no);
    if (rule.subFolders) {
        for (const QString &d : dirs)
            QDir().mkpath(d);
    }
    return dirs;
}

namespace {

QString targetFile(const QString &dir, const QString &fileName)
{
    return QFileInfo(QDir(dir), fileName).absoluteFilePath();
}

// Writes the file of a request into each of its target folders, under a temporary name that is
// renamed when complete; the message of the first file that was not written, or empty.
template<typename Request>
QString writeRequest(const DataSaver &saver, const Request &r, const char *extension,
                     const char *kind, const std::function<bool(QIODevice &)> &write)
{
    const QString fileName = resultFileName(r.name, r.tag, r.no, QLatin1String(extension));
    QString failure;
    for (const QString &dir :
         DataSaver::targetDirs(r.folders.value_or(saver.rule()), r.path, r.tag, r.no)) {
        const QString target = targetFile(dir, fileName);
        if (!writeResultFile(target, write)) {
            const QString message =
                QStringLiteral("Can't write result %1 file : ").arg(QLatin1String(kind)) + target;
            qWarning().noquote() << message;
            if (failure.isEmpty())
                failure = message;
        }
    }
    return failure;
}

} // namespace

void DataSaver::saveData(SavingData *data)
{
    const QByteArray &bytes = data->data;
    const QString failure = writeRequest(*this, *data, "dat", "data", [&bytes](QIODevice &d) {
        return d.write(bytes) == bytes.size();
    });
    emit written(data->run, data->slice, failure.isEmpty(), failure);
}

void DataSaver::saveDataWDiscard(SavingData *data)
{
    saveData(data);
    delete data;
}

void DataSaver::saveImg(SavingImg *img)
{
    const QImage &picture = img->img;
    const QString failure = writeRequest(
        *this, *img, "png", "image", [&picture](QIODevice &d) { return picture.save(&d, "PNG"); });
    emit written(img->run, img->slice, failure.isEmpty(), failure);
}

void DataSaver::saveImgWDiscard(SavingImg *img)
{
    saveImg(img);
    delete img;
}

void DataSaver::saveTiff(SavingTiff *tiff)
{
    // Encoded once for every folder it goes into.
    QString why;
    const QByteArray bytes = encodeFloatTiff(tiff->image, &why);
    if (bytes.isEmpty())
        qWarning().noquote()
            << QStringLiteral("Can't make the TIFF of slice %1: %2").arg(tiff->no, why);
    const QString failure = writeRequest(*this, *tiff, "tif", "TIFF", [&bytes](QIODevice &d) {
        return !bytes.isEmpty() && d.write(bytes) == bytes.size();
    });
    emit written(tiff->run, tiff->slice, failure.isEmpty(), failure);
}

void DataSaver::saveTiffWDiscard(SavingTiff *tiff)
{
    saveTiff(tiff);
    delete tiff;
}
