#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The program's warnings and errors as the user should see them: every qWarning, qCritical
// and qFatal (and qInfo, which carries run summaries) from any thread, with the time it was
// given, kept in a short history. The Qt message handler installed by install() feeds it and
// then hands the message on to the handler that was there before, so the messages also reach
// standard error. Debug lines pass only with the environment variable ZORVIK_DEBUG=1, and
// Qt's remarks on its platform (isPlatformNoise) never. The window's message line shows the
// log; headless runs and tests read it.
class MessageLog : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QDateTime time;
        QtMsgType type = QtWarningMsg;
        QString text;

        bool isError() const { return type == QtCriticalMsg || type == QtFatalMsg; }
        // "hh:mm:ss text", as the message line shows it.
        QString line() const;
    };

    // Entries kept; older ones are dropped.
    static constexpr int historySize = 50;

    // The one log of the process, made (and its handler installed) on first use. It lives on
    // the thread that first asks for it, which should be the GUI thread.
    static MessageLog *instance();

    // Installs the message handler (once; later calls do nothing).
    static void install();

    // Takes one message as the handler does (thread-safe); debug messages are ignored.
    void add(QtMsgType type, const QString &text);

    // Whether a message is Qt's remark on the platform rather than the run's.
    static bool isPlatformNoise(const QString &text);

    // Oldest first.
    QList<Entry> history() const;
    void clear();

signals:
    // Always queued to the log's thread, also when the message came from that thread, so that a
    // receiver never runs inside the message handler.
    void added(MessageLog::Entry entry);
    // The entry on its way to added(): a queued signal carries a copy of it to the log's
    // thread, made under the lock of that thread's event queue.
    void arrived(MessageLog::Entry entry);

private:
    MessageLog();
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex mutex;
    QList<Entry> entries;
};

Q_DECLARE_METATYPE(MessageLog::Entry)
