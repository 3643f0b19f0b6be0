/*
 * Writes the result data and images requested by workers into the base directory or its energy and
 * slice sub-folders. Each request is reported once through written, with one success flag and the
 * first failure message. A request carries its own sub-folder rule or falls back to rule(); the
 * WDiscard slots delete the request after writing it.
 */
#include "datasaver.h"

#include "resultfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QStringList DataSaver::targetDirs(const SubFolderRule &rule, const QString &path,
                                  const QString &tag, const QString &no)
{
    // Without sub-folders the base path is returned as it is and is not created.
    if (!rule.subFolders)
        return {path};
    // With both boxes ticked a file is written into both folders: tag "E1" and number "00012" give
    // base/E1 and base/00012, each with its own copy.
    const bool energy = rule.ofEnergy;
    // Neither box ticked works as if "of Slice" were.
    const bool slice = !(energy && !rule.ofSlice);
    QStringList dirs;
    const QDir base(path);
    if (energy)
        dirs << base.filePath(tag);
    if (slice)
        dirs << base.filePath(no);
    // A failed mkpath is not reported here; it shows up later as a failed open.
    for (const QString &d : dirs)
        QDir().mkpath(d);
    return dirs;
}

namespace {

QString targetFile(const QString &dir, const QString &fileName)
{
    return QFileInfo(QDir(dir), fileName).absoluteFilePath();
}

} // namespace

void DataSaver::saveData(SavingData *data)
{
    const QString fileName = resultFileName(data->name, data->tag, data->no, QStringLiteral("dat"));
    QString failure;
    for (const QString &dir :
         targetDirs(data->folders.value_or(rule()), data->path, data->tag, data->no)) {
        // Written under a temporary name and renamed when complete: a crash or a full disk never
        // leaves a half-written result under the final name.
        const QString target = targetFile(dir, fileName);
        QSaveFile file(target);
        // A short write also counts as a failure; a QSaveFile that is not committed discards its
        // temporary file.
        if (!file.open(QIODevice::WriteOnly) || file.write(data->data) != data->data.size()
            || !file.commit()) {
            const QString message = QStringLiteral("Can't write result data file : ") + target;
            qWarning().noquote() << message;
            // Only the first failure is reported, but every remaining directory is still tried.
            if (failure.isEmpty())
                failure = message;
        }
    }
    emit written(data->run, data->slice, failure.isEmpty(), failure);
}

void DataSaver::saveDataWDiscard(SavingData *data)
{
    saveData(data);
    delete data;
}

void DataSaver::saveImg(SavingImg *img)
{
    const QString fileName = resultFileName(img->name, img->tag, img->no, QStringLiteral("png"));
    QString failure;
    for (const QString &dir :
         targetDirs(img->folders.value_or(rule()), img->path, img->tag, img->no)) {
        const QString target = targetFile(dir, fileName);
        QSaveFile file(target);
        // A failed PNG encoding into the file counts like a failed write.
        if (!file.open(QIODevice::WriteOnly) || !img->img.save(&file, "PNG") || !file.commit()) {
            const QString message = QStringLiteral("Can't write result image file : ") + target;
            qWarning().noquote() << message;
            if (failure.isEmpty())
                failure = message;
        }
    }
    emit written(img->run, img->slice, failure.isEmpty(), failure);
}

void DataSaver::saveImgWDiscard(SavingImg *img)
{
    saveImg(img);
    delete img;
}
