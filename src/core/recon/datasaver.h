#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include "io/resulttiff.h"
#include "recon/savesettings.h"

#include <atomic>
#include <memory>
#include <optional>

// One result file a slice asks for, handed to the saver by value: where it goes and what it
// holds (the text of a data file, a picture, or the float values of a TIFF).
struct SaveRequest
{
    enum class Kind { Data, Picture, Tiff };
    Kind kind = Kind::Data;
    QString path; // base directory
    QString name; // file-name prefix, may be empty
    QString tag; // second file-name part and name of the energy sub-folder
    QString no; // slice number, "%05d"
    // The sub-folders in force when the slice was computed; without them, the saver's own.
    std::optional<SubFolderRule> folders;
    // The run and slice the result belongs to, given back in DataSaver::written().
    int run = 0;
    int slice = 0;
    QByteArray data; // Data
    QImage picture; // Picture
    // Tiff; shared, so that handing the request over copies no values.
    std::shared_ptr<const FloatRegion> floats;
};

Q_DECLARE_METATYPE(SaveRequest)

// Writes result files on its own thread, in the order the requests arrive, into the base
// directory or its sub-folders of energy (the tag) and slice (the number).
class DataSaver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Set on the GUI thread at a calculation start; the engines copy them into every request
    // of that calculation, so a later change never moves files of an earlier run. Requests
    // without their own rule are written with these as they are when written.
    std::atomic<bool> subFolders{true};
    std::atomic<bool> ofEnergy{false};
    std::atomic<bool> ofSlice{true};
    SubFolderRule rule() const { return {subFolders, ofEnergy, ofSlice}; }

    // The directories a result of this tag and number is written into, made when missing.
    static QStringList targetDirs(const SubFolderRule &rule, const QString &path,
                                  const QString &tag, const QString &no);

signals:
    // One request has been handled: ok when every file of it was written, else `failure` is
    // the message of the first file that was not (also given to the log).
    void written(int run, int slice, bool ok, QString failure);

public slots:
    // Writes the request's file into each of its folders.
    void save(const SaveRequest &request);
};
