/*
 * Splits command lines into items, strips the condition word of :ifok and :ifng lines, and checks
 * number arguments against a pattern of letters.
 */
#include "automation/batchcmd.h"

#include "support/textutils.h"

#include <algorithm>
#include <cmath>

BatchCmd parseCommand(const QString &text)
{
    BatchCmd cmd;
    cmd.line = text;
    QString rest = takeCommandItem(text, cmd.name);
    if (cmd.name.isEmpty())
        return cmd;
    QString item;
    for (;;) {
        rest = takeCommandItem(rest, item);
        if (item.isEmpty())
            break;
        cmd.args << item;
    }
    return cmd;
}

BatchCmd conditionalCommand(const BatchCmd &cmd)
{
    QString word;
    // Parses the raw line rather than args, so the inner command is read from its original text;
    // origin is carried over so that messages still name the conditional line.
    BatchCmd inner = parseCommand(takeCommandItem(cmd.line, word).trimmed());
    inner.origin = cmd.origin;
    return inner;
}

QString numberArgumentProblem(const QString &numbers, const QStringList &args)
{
    for (qsizetype i = 0; i < std::min(numbers.size(), args.size()); ++i) {
        const QString &arg = args.at(i);
        bool ok = true;
        if (numbers.at(i) == u'i') {
            arg.toInt(&ok);
        } else if (numbers.at(i) == u'r') {
            // NaN and the infinities read as numbers, but no setting means them.
            if (const double v = arg.toDouble(&ok); ok && !std::isfinite(v))
                return QStringLiteral("\"%1\" is not a finite number (argument %2)")
                    .arg(arg)
                    .arg(i + 1);
        }
        if (!ok)
            return QStringLiteral("\"%1\" is not a number (argument %2)").arg(arg).arg(i + 1);
    }
    return {};
}
