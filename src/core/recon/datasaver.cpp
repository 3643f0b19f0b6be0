/*
 * Writes each save request's file into every folder its sub-folder rule names. That rule is the
 * request's own, or else the saver's current settings. The content is produced once per request:
 * the data text, a PNG of the picture at file resolution, or the TIFF encoding. A lambda then
 * writes it to each target. Each failing folder is logged and the first message kept; written()
 * reports the run and slice with ok only when no folder failed.
 */
#include "recon/datasaver.h"

#include "io/pictureresolution.h"
#include "io/resultfile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QStringList DataSaver::targetDirs(const SubFolderRule &rule, const QString &path,
                                  const QString &tag, const QString &no)
{
    const QStringList dirs = rule.folders(path, tag, no);
    // Folders are made only when sub-folders are in force; otherwise the base path is used as it
    // is.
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
QString writeRequest(const DataSaver &saver, const SaveRequest &r, const char *extension,
                     const char *kind, const std::function<bool(QIODevice &)> &write)
{
    // The same file name is used in every target folder.
    const QString fileName = resultFileName(r.name, r.tag, r.no, QLatin1String(extension));
    QString failure;
    for (const QString &dir :
         DataSaver::targetDirs(r.folders.value_or(saver.rule()), r.path, r.tag, r.no)) {
        const QString target = targetFile(dir, fileName);
        if (!writeResultFile(target, write)) {
            const QString message =
                QStringLiteral("Can't write result %1 file : ").arg(QLatin1String(kind)) + target;
            qWarning().noquote() << message;
            // Later failures are only logged; the signal carries the first.
            if (failure.isEmpty())
                failure = message;
        }
    }
    return failure;
}

} // namespace

void DataSaver::save(const SaveRequest &request)
{
    QString failure;
    switch (request.kind) {
    case SaveRequest::Kind::Data: {
        const QByteArray &bytes = request.data;
        failure = writeRequest(*this, request, "dat", "data",
                               [&bytes](QIODevice &d) { return d.write(bytes) == bytes.size(); });
        break;
    }
    case SaveRequest::Kind::Picture: {
        const QImage picture = withFileResolution(request.picture);
        failure = writeRequest(*this, request, "png", "image",
                               [&picture](QIODevice &d) { return picture.save(&d, "PNG"); });
        break;
    }
    case SaveRequest::Kind::Tiff: {
        // Encoded once for every folder it goes into.
        QString why;
        const QByteArray bytes =
            request.floats ? encodeFloatTiff(*request.floats, &why) : QByteArray();
        // When the encoding fails, every folder's write returns false, so the request still
        // reports a failure.
        if (bytes.isEmpty())
            qWarning().noquote()
                << QStringLiteral("Can't make the TIFF of slice %1: %2").arg(request.no, why);
        failure = writeRequest(*this, request, "tif", "TIFF", [&bytes](QIODevice &d) {
            return !bytes.isEmpty() && d.write(bytes) == bytes.size();
        });
        break;
    }
    }
    emit written(request.run, request.slice, failure.isEmpty(), failure);
}
