#pragma once

#include "support/messagelog.h"

#include <QLabel>

class QListWidget;

// The line at the bottom of the main window: the last warning or error of the program with its
// time, errors in red. A click opens the recent history (the log's last entries, oldest at the
// top) in a small window under the line, or above it where the screen ends; it grabs no input,
// and closes on Escape, on a click anywhere outside it and on a second click on the line. The
// messages themselves are collected by MessageLog.
class MessageLine : public QLabel
{
    Q_OBJECT

public:
    explicit MessageLine(QWidget *parent = nullptr);
    ~MessageLine() override;

    // Follows `log` from now on (the process's log unless a test gives another).
    void setLog(MessageLog *log);
    bool showsError() const { return error; }
    // The history window; null until first opened.
    QListWidget *historyView() const { return history; }

    bool historyShown() const;

public slots:
    void showEntry(const MessageLog::Entry &entry);
    void showHistory();
    void hideHistory();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // While the history is open: Escape and clicks outside it, anywhere in the program.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessageLog *log = nullptr;
    QListWidget *history = nullptr;
    bool error = false;
};
