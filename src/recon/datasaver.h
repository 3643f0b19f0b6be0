#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>

// Save requests, built by a reconstruction worker and deleted by the saver after writing.
struct SavingData
{
    QString path; // base directory
    QString name; // file-name prefix, may be empty
    QString tag; // second file-name part and name of the energy sub-folder
    QString no; // slice number, "%05d"
    QByteArray data;
};

struct SavingImg
{
    QString path;
    QString name;
    QString tag;
    QString no;
    QImage img;
};

Q_DECLARE_METATYPE(SavingData *)
Q_DECLARE_METATYPE(SavingImg *)

// Writes result files on its own thread, in the order the requests arrive, into the base
// directory or its sub-folders of energy (the tag) and slice (the number).
class DataSaver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Set on the GUI thread at a calculation start, read here while writing.
    std::atomic<bool> subFolders{true};
    std::atomic<bool> ofEnergy{false};
    std::atomic<bool> ofSlice{true};

    // The directories a request of this tag and number is written into.
    QStringList targetDirs(const QString &path, const QString &tag, const QString &no) const;

public slots:
    void saveData(SavingData *data);
    void saveDataWDiscard(SavingData *data);
    void saveImg(SavingImg *img);
    void saveImgWDiscard(SavingImg *img);
};
