#pragma once

#include "batchcmd.h"

#include <QObject>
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

    std::atomic<bool> running{false};
    int current = 0;
    QStringList lines;
};
