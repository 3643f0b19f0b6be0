/*
 * Runs a loaded batch file one line at a time. batchLoad keeps the code part of each line, with
 * continuations joined; batchStart sets running and emits batchExecNext, which runs batchNext.
 * batchNext handles script words itself and hands the first other line to batchExCmd, then waits
 * until batchFinishALine brings control back through batchCheckEnd. running, current and ok carry
 * the state between these calls.
 */
#include "batch.h"

#include "app/log.h"
#include "app/textutils.h"

#include <QFile>
#include <QTextStream>

Batch::Batch(QObject *parent) : QObject(parent)
{
    // Registered by name so that a BatchCmd can travel through queued connections, which
    // batchExCmd needs when its receiver lives on another thread.
    qRegisterMetaType<BatchCmd>("BatchCmd");
    connect(this, &Batch::batchExecNext, this, &Batch::batchNext);
    connect(this, &Batch::batchFinishALine, this, &Batch::batchCheckEnd);
}

void Batch::setRunning(bool f)
{
    // exchange reads and sets in one step, so only the call that turns a run off emits finished; a
    // second batchStop finds running already false and stays silent.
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

    // Cleared only once the file has been read, so a file that cannot be opened leaves the
    // previously loaded lines in place.
    lines.clear();
    // A line ending in a backslash continues on the next one, joined with one blank.
    QString continued;
    bool continuing = false;
    for (const QString &raw : std::as_const(read)) {
        QString code = stripComment(raw);
        const bool goesOn = cutContinuation(code);
        // Example: "copy a \" followed by "b" loads as "copy a  b"; the doubled blank does no harm
        // because items are split on blanks.
        if (continuing)
            code = continued + u' ' + code;
        if (goesOn) {
            continued = code;
            continuing = true;
            continue;
        }
        continuing = false;
        if (!code.isEmpty())
            lines << code;
    }
    // A file whose last line still ends in a backslash keeps the joined text.
    if (continuing && !continued.isEmpty())
        lines << continued;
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
            cmd = parseCommand(cmd.args.join(u' '));
            word = cmd.name.toLower();
        }
        if (word == QLatin1String(":ifng") && !ok) {
            cmd = parseCommand(cmd.args.join(u' '));
            word = cmd.name.toLower();
        }
        // The label is compared with each line's first item in exact letter case, and the first
        // match from the top wins; current then points at the label line itself, which is read
        // next. With no match the run goes on after the :goto.
        if (word == QLatin1String(":goto")) {
            const QString label = cmd.args.value(0);
            for (int i = 0; i < lines.size(); ++i) {
                if (parseCommand(lines.at(i)).name == label) {
                    current = i;
                    break;
                }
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
            qDebug().noquote() << cmd.line;
            continue;
        }
        ok = true;
        emit batchExCmd(cmd);
        return;
    }
    QMetaObject::invokeMethod(this, &Batch::batchNext, Qt::QueuedConnection);
}
