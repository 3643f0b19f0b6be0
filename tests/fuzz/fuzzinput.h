#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// What the harnesses share: a directory of their own for the files they read, and a quiet log
// (every bad input is logged, and printing millions of lines would only slow the search).
namespace fuzzinput {

inline void quietLog(QtMsgType, const QMessageLogContext &, const QString &) { }

// Also makes the application object, which some of Qt's classes want.
inline QDir &workDir()
{
    static int argc = 1;
    static char name[] = "zorvik-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static QDir d = [] {
        qInstallMessageHandler(quietLog);
        return QDir(dir.path());
    }();
    return d;
}

// Writes bytes into a file of the work directory and gives its path.
inline QString writeFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = workDir().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

inline QString textOf(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzzinput
