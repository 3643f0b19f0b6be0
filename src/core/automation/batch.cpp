/*
 * Loads a batch file, remembers where each loaded line began and which words are :goto labels, and
 * runs the lines one at a time. batchNext handles script words itself and sends every other line
 * through batchExCmd with its "FILE:LINE" origin, then waits for batchFinishALine to reach
 * batchCheckEnd before taking the next. scriptProblems checks a file without running it, using the
 * same exact-case label match as a jump.
 */
#include "automation/batch.h"

#include "support/log.h"
#include "support/runproblems.h"
#include "support/textutils.h"

#include <QFile>
#include <QTextStream>

Batch::Batch(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BatchCmd>("BatchCmd");
    connect(this, &Batch::batchExecNext, this, &Batch::batchNext);
    connect(this, &Batch::batchFinishALine, this, &Batch::batchCheckEnd);
}

void Batch::setRunning(bool f)
{
    const bool was = running.exchange(f);
    if (was && !f)
        emit finished();
}

void Batch::batchLoad(QString fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("Can't open batch file"), fname);
        emit loadFailed(fname);
        return;
    }
    QStringList read;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        read << line;
    file.close();

    lines.clear();
    // lines and lineNumbers are kept parallel: entry i of each describes the same loaded line.
    lineNumbers.clear();
    fileName = fname;
    // A line ending in a backslash continues on the next one, joined with one blank.
    QString continued;
    bool continuing = false;
    int begins = 0;
    for (int number = 1; number <= read.size(); ++number) {
        QString code = stripComment(read.at(number - 1));
        const bool goesOn = cutContinuation(code);
        if (continuing)
            code = continued + u' ' + code;
        else
            begins = number;
        if (goesOn) {
            continued = code;
            continuing = true;
            continue;
        }
        continuing = false;
        if (!code.isEmpty()) {
            lines << code;
            lineNumbers << begins;
        }
    }
    if (continuing && !continued.isEmpty()) {
        lines << continued;
        lineNumbers << begins;
    }
    // Rebuilt from every loaded :goto, including those behind :ifok or :ifng; a :goto without an
    // argument adds the empty string.
    labels.clear();
    for (const QString &line : std::as_const(lines)) {
        const QString target = gotoTarget(line);
        if (!target.isNull())
            labels.insert(target);
    }
}

QString Batch::gotoTarget(const QString &line)
{
    BatchCmd cmd = parseCommand(line);
    // ":ifok :goto x" and ":ifng :goto x" jump too.
    while (cmd.name.compare(QLatin1String(":ifok"), Qt::CaseInsensitive) == 0
           || cmd.name.compare(QLatin1String(":ifng"), Qt::CaseInsensitive) == 0)
        cmd = conditionalCommand(cmd);
    if (cmd.name.compare(QLatin1String(":goto"), Qt::CaseInsensitive) != 0)
        return {};
    // An empty rather than a null string, so a :goto without a label still counts as one.
    return cmd.args.value(0, QStringLiteral(""));
}

QString Batch::originOf(int i) const
{
    // An index outside lines gives line number 0.
    return QStringLiteral("%1:%2").arg(fileName).arg(lineNumbers.value(i));
}

bool Batch::labelLine(const QString &label) const
{
    for (const QString &line : lines)
        if (parseCommand(line).name == label)
            return true;
    return false;
}

QStringList Batch::scriptProblems() const
{
    QStringList problems;
    for (int i = 0; i < lines.size(); ++i) {
        const QString target = gotoTarget(lines.at(i));
        if (!target.isNull() && !labelLine(target))
            problems << QStringLiteral("%1: no line begins with the label \"%2\" of :goto")
                            .arg(originOf(i), target);
    }
    return problems;
}

void Batch::batchExec()
{
    if (running) {
        setRunning(false);
        return;
    }
    batchStart();
}

void Batch::batchStart()
{
    setRunning(true);
    current = 0;
    emit batchExecNext();
}

void Batch::batchStop()
{
    setRunning(false);
}

void Batch::batchCheckEnd()
{
    if (!running)
        return;
    if (lines.isEmpty())
        setRunning(false);
    else
        emit batchExecNext();
}

void Batch::batchNext()
{
    // Script words are taken in this loop rather than by nested calls; after many of them in a
    // row the loop goes on through the event queue, so that an endless jump between script words
    // can still be stopped.
    constexpr int scriptWordsPerTurn = 1000;
    for (int words = 0; words < scriptWordsPerTurn; ++words) {
        if (!running)
            return;
        if (current >= lines.size()) {
            setRunning(false);
            return;
        }
        BatchCmd cmd = parseCommand(lines.at(current));
        ++current;
        qDebug().noquote() << "cmd" << cmd.name;

        QString word = cmd.name.toLower();
        if (word == QLatin1String(":ifok") && ok) {
            cmd = conditionalCommand(cmd);
            word = cmd.name.toLower();
        }
        if (word == QLatin1String(":ifng") && !ok) {
            cmd = conditionalCommand(cmd);
            word = cmd.name.toLower();
        }
        if (word == QLatin1String(":goto")) {
            const QString label = cmd.args.value(0);
            bool found = false;
            // The same exact-case match as labelLine; !found stops at the first match from the
            // top, and current then points at the label line itself, which is read next.
            for (int i = 0; i < lines.size() && !found; ++i) {
                if (parseCommand(lines.at(i)).name == label) {
                    current = i;
                    found = true;
                }
            }
            if (!found) {
                // The run goes on with the next line, as it always has, but the jump is lost.
                qWarning().noquote() << QStringLiteral("%1: no line begins with the label \"%2\" "
                                                       "of :goto; going on with the next line")
                                            .arg(originOf(current - 1), label);
                // Counted so that an unattended run with -q ends with exit status 2.
                RunProblems::instance().add(RunProblems::LineFailed);
            }
            if (lines.isEmpty())
                setRunning(false);
            continue;
        }
        if (word == QLatin1String(":end") || word == QLatin1String(":stop")) {
            setRunning(false);
            return;
        }
        if (word == QLatin1String(":echo")) {
            // The batch file's own message for whoever watches the run.
            qInfo().noquote() << cmd.line;
            continue;
        }
        // ok starts each command at true; the command set may then write the command's result into
        // it.
        ok = true;
        // current has already been advanced, so the line being sent is current - 1.
        cmd.origin = originOf(current - 1);
        emit batchExCmd(cmd);
        return;
    }
    QMetaObject::invokeMethod(this, &Batch::batchNext, Qt::QueuedConnection);
}
