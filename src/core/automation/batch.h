#pragma once

#include "automation/batchcmd.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>

// Runs a batch file on its own thread: script words (":ifok", ":ifng", ":goto", ":end",
// ":stop", ":echo") are handled here, every other line goes to the main window's command set,
// and the next line is taken when the main window reports the line done.
class Batch : public QObject
{
    Q_OBJECT

public:
    explicit Batch(QObject *parent = nullptr);

    bool isRunning() const { return running; }
    // Whether a word is the label of a ":goto" of the loaded file (exact letter case): its line
    // does nothing.
    bool isLabel(const QString &word) const { return labels.contains(word); }
    // "FILE:LINE" of loaded line i (counted from 0), the line where it begins.
    QString originOf(int i) const;
    // The problems of the loaded file's script words that can be seen without running it: a
    // ":goto" whose label no line begins with. One text per problem, with its origin.
    QStringList scriptProblems() const;
    int currentLine() const { return current; }
    QStringList loadedLines() const { return lines; }

    // Result of the last command; written by the command set on the GUI thread.
    std::atomic<bool> ok{true};

public slots:
    void batchLoad(QString fname);
    void batchExec();
    void batchCheckEnd();
    void batchNext();
    void batchStart();
    void batchStop();

signals:
    void batchExecNext();
    void batchFinishALine();
    void batchExCmd(BatchCmd cmd);
    // The run ended: after its last line, at ":end" or ":stop", or stopped.
    void finished();
    // A batch file could not be read.
    void loadFailed(QString fname);

private:
    void setRunning(bool f);
    // The label a line jumps to when it is a ":goto" (also behind ":ifok" or ":ifng"); a null
    // string when it is none.
    static QString gotoTarget(const QString &line);
    bool labelLine(const QString &label) const;

    std::atomic<bool> running{false};
    int current = 0;
    QStringList lines;
    QString fileName;
    QList<int> lineNumbers; // of the file, from 1, where each loaded line begins
    QSet<QString> labels;
};
