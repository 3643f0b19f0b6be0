/*
 * Turns a text line into a BatchCmd and checks number arguments against a pattern of letters.
 */
#include "batchcmd.h"

#include "app/textutils.h"

#include <algorithm>

BatchCmd parseCommand(const QString &text)
{
    BatchCmd cmd;
    cmd.line = text;
    QString rest = takeItem(text, cmd.name);
    if (cmd.name.isEmpty())
        return cmd;
    QString item;
    for (;;) {
        rest = takeItem(rest, item);
        if (item.isEmpty())
            break;
        cmd.args << item;
    }
    return cmd;
}

// numbers holds one letter per argument: i an int, r a real, any other letter no check; with "ir"
// and the arguments 3 x the result names argument 2.
QString numberArgumentProblem(const QString &numbers, const QStringList &args)
{
    for (qsizetype i = 0; i < std::min(numbers.size(), args.size()); ++i) {
        const QString &arg = args.at(i);
        bool ok = true;
        if (numbers.at(i) == u'i')
            arg.toInt(&ok);
        else if (numbers.at(i) == u'r')
            arg.toDouble(&ok);
        if (!ok)
            return QStringLiteral("\"%1\" is not a number (argument %2)").arg(arg).arg(i + 1);
    }
    return {};
}
