#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the messages of the Qt log while it lives, instead of printing them, so that a test
// can count the warnings an operation gives (and see that another gives none at all).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    struct Message
    {
        QtMsgType type;
        QString text;
    };
    QList<Message> messages;

    int count(QtMsgType type) const;
    // The messages of one type, texts only.
    QStringList texts(QtMsgType type) const;
    void clear() { messages.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);
    QtMessageHandler previous;
    LogCapture *outer;
};
