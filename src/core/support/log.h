#pragma once

#include <QDebug>
#include <QString>

// One debug-log line: the message, then the file it concerns.
inline void logWithFile(const QString &message, const QString &file)
{
    const QString separator = message.endsWith(u' ') ? QString() : QStringLiteral(" ");
    qWarning().noquote() << QString(message + separator + file);
}
