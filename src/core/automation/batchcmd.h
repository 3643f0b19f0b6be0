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

// Splits a line into items (takeCommandItem); an empty item (also an empty quoted one) ends the
// arguments.
BatchCmd parseCommand(const QString &text);

// The command a conditional line (":ifok WORD ...", ":ifng WORD ...") carries out: the rest of
// its text after the first item, parsed as a line of its own, so that quoted items stay whole.
BatchCmd conditionalCommand(const BatchCmd &cmd);

// Why arguments cannot be read as a command reads them: `numbers` names, by position, the
// arguments that must be numbers ('i' an integer, 'r' a real, anything else unchecked); the
// first that is present and does not read as one gives "\"abc\" is not a number (argument
// 1)", a real that is NaN or infinite "\"nan\" is not a finite number (argument 1)". Empty
// when all read; a missing argument reads as 0 and is no problem.
QString numberArgumentProblem(const QString &numbers, const QStringList &args);
