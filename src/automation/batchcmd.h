#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One command line: its first item (a command or script word) and the items after it.
struct BatchCmd
{
    QString line;
    QString name;
    QStringList args;
    // Where the line was written, "FILE:LINE", for messages about it; empty when it was not
    // read from a file.
    QString origin;
};

Q_DECLARE_METATYPE(BatchCmd)

// Splits a line into items; an empty item (also an empty quoted one) ends the arguments.
BatchCmd parseCommand(const QString &text);
