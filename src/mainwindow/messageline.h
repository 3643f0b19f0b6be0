#pragma once

#include "app/messagelog.h"

#include <QLabel>

class QListWidget;

// The line at the bottom of the main window: the last warning or error of the program with its
// time, errors in red. A click opens the recent history (the log's last entries, oldest at the
// top). The messages themselves are collected by MessageLog.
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

public slots:
    void showEntry(const MessageLog::Entry &entry);
    void showHistory();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    MessageLog *log = nullptr;
    QListWidget *history = nullptr;
    bool error = false;
};
