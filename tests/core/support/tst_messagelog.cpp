/*
 * Tests MessageLog, reached through instance(), which takes over Qt's message handler. It keeps a
 * bounded history of warnings, errors and info messages with their times, and it announces each
 * new entry through the added signal once the event loop runs. earlierHandler sits beneath the log
 * to show that messages are still passed on. init clears the shared history before each test
 * function, so counts start from zero.
 */
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
// Texts that reached earlierHandler, in order of arrival.
QStringList passedOn;
// The handler in place before earlierHandler, called on so that output still reaches it.
QtMessageHandler original = nullptr;

// Stands for the handler that was there before the log: the debug log on standard error.
void earlierHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    passedOn << text;
    if (original)
        original(type, context, text);
}
} // namespace

class TestMessageLog : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the log installs its handler on first use, on top of ours.
    void messagesStillReachTheEarlierHandler();
    void init() { MessageLog::instance()->clear(); }
    void keepsWarningsAndErrorsWithTheirTime();
    void messagesOfOtherThreadsArriveOnTheLogsThread();
    void historyKeepsTheLastEntries();
};

void TestMessageLog::messagesStillReachTheEarlierHandler()
{
    original = qInstallMessageHandler(&earlierHandler);
    MessageLog *log = MessageLog::instance();
    QSignalSpy added(log, &MessageLog::added);
    qWarning("Can't open : /data/a.img");
    QCOMPARE(passedOn, QStringList{"Can't open : /data/a.img"});
    // The entry is in the history at once, before any event is processed.
    QCOMPARE(log->history().size(), 1);
    // Delivered later, never from inside the handler.
    QCOMPARE(added.count(), 0);
    // QTRY_COMPARE runs the event loop until the signal arrives or the wait times out.
    QTRY_COMPARE(added.count(), 1);
}

void TestMessageLog::keepsWarningsAndErrorsWithTheirTime()
{
    MessageLog *log = MessageLog::instance();
    const QDateTime before = QDateTime::currentDateTime();
    qDebug("chatter");
    qWarning("a warning");
    qCritical("an error");
    qInfo("16 of 16 slices computed, 16 saved");
    const QList<MessageLog::Entry> h = log->history();
    QCOMPARE(h.size(), 3); // debug output is not for the user
    QCOMPARE(h[0].text, QStringLiteral("a warning"));
    QVERIFY(!h[0].isError());
    QCOMPARE(h[1].text, QStringLiteral("an error"));
    QVERIFY(h[1].isError());
    QVERIFY(!h[2].isError());
    QVERIFY(h[0].time >= before.addMSecs(-1000) && h[0].time <= QDateTime::currentDateTime());
    // line() puts the time, as hh:mm:ss, before the text.
    QCOMPARE(h[1].line(), h[1].time.toString("hh:mm:ss") + " an error");
}

void TestMessageLog::messagesOfOtherThreadsArriveOnTheLogsThread()
{
    MessageLog *log = MessageLog::instance();
    QThread *receivedOn = nullptr;
    QString text;
    QObject receiver;
    // receiver gives the lambda a thread to run on and drops the connection when it is destroyed
    // at the end of the test, so the captured references never outlive this frame.
    connect(log, &MessageLog::added, &receiver, [&](const MessageLog::Entry &e) {
        receivedOn = QThread::currentThread();
        text = e.text;
    });
    QThread *worker = QThread::create([] { qWarning("from a worker"); });
    worker->start();
    // wait() makes sure the warning has been issued before the test looks for it.
    worker->wait();
    delete worker;
    QTRY_COMPARE(text, QStringLiteral("from a worker"));
    // The slot ran on the test's thread, not on the worker's.
    QCOMPARE(receivedOn, QThread::currentThread());
}

void TestMessageLog::historyKeepsTheLastEntries()
{
    MessageLog *log = MessageLog::instance();
    for (int i = 0; i < MessageLog::historySize + 7; ++i)
        log->add(QtWarningMsg, QString::number(i));
    const QList<MessageLog::Entry> h = log->history();
    QCOMPARE(h.size(), MessageLog::historySize);
    // historySize + 7 entries push out the oldest 7, so the history runs from 7 to historySize +
    // 6.
    QCOMPARE(h.first().text, QStringLiteral("7"));
    QCOMPARE(h.last().text, QString::number(MessageLog::historySize + 6));
}

QTEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
