/*
 * Checks TcpClient against a local PeerServer. Incoming bytes are split into messages at line
 * feeds, with an unfinished tail held in pendingBytes and overlong lines cut at maxLineLength with
 * one warning. Sends while not connected are dropped, and a lost connection or failed first
 * attempt is retried on a one-second reconnectTimer until it succeeds or doDisconnect stops it.
 * ProbeClient only makes the protected socket and timer reachable. init just points the client at
 * the server, so tests connect themselves, and receive() ends each batch with an END line whose
 * arrival means all earlier bytes were handled.
 */
#include "logcapture.h"
#include "peer/tcpclient.h"
#include "peerserver.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Lets the tests watch the socket and the retry timer.
class ProbeClient : public TcpClient
{
public:
    using TcpClient::reconnectTimer;
    using TcpClient::socket;
};

class TestTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void splitLineWaitsForItsLineFeed();
    void framing_data();
    void framing();
    void sendWhileNotConnectedIsDropped();
    void lostConnectionIsRetriedEverySecond();
    void failedFirstAttemptIsRetried();
    void doDisconnectClosesAndStopsRetrying();
    void overlongLineIsCapped_data();
    void overlongLineIsCapped();
    void floodArrivesComplete();

private:
    // Done once the client reports up and the server has accepted exactly one client; false after
    // qWaitFor's five-second default.
    bool connectClient();
    // Sends bytes and then a closing line, and returns the messages before the closing line.
    QList<QByteArray> receive(const QList<QByteArray> &chunks);

    std::unique_ptr<PeerServer> server;
    std::unique_ptr<ProbeClient> client;
    std::unique_ptr<LogCapture> log;
};

void TestTcpClient::init()
{
    log = std::make_unique<LogCapture>();
    server = std::make_unique<PeerServer>();
    QVERIFY2(server->listen(), qPrintable(server->errorString()));
    client = std::make_unique<ProbeClient>();
    client->host = QStringLiteral("127.0.0.1");
    client->port = server->port();
}

void TestTcpClient::cleanup()
{
    client.reset();
    server.reset();
    log.reset();
}

bool TestTcpClient::connectClient()
{
    client->doConnect();
    return QTest::qWaitFor([&] { return client->connectionUp() && server->clientCount() == 1; });
}

QList<QByteArray> TestTcpClient::receive(const QList<QByteArray> &chunks)
{
    // The spy exists before the first byte is sent, so no message can slip past it.
    QSignalSpy spy(client.get(), &TcpClient::receiveAnMsg);
    for (const QByteArray &chunk : chunks)
        server->sendRaw(chunk);
    server->sendRaw("END\n");
    QList<QByteArray> messages;
    do {
        while (!spy.isEmpty()) {
            const QByteArray msg = spy.takeFirst().at(0).toByteArray();
            if (msg == "END")
                return messages;
            messages << msg;
        }
    } while (spy.wait());
    // spy.wait() gives up after five seconds without a new signal; the appended text then makes
    // the caller's comparison fail visibly instead of hanging.
    return messages << "(the closing line never came)";
}

void TestTcpClient::splitLineWaitsForItsLineFeed()
{
    QVERIFY(connectClient());
    QSignalSpy spy(client.get(), &TcpClient::receiveAnMsg);
    // The tail "ISB" has no line feed yet, so it stays in pendingBytes and is not emitted.
    server->sendRaw("ISBUSY 0\nISB");
    QTRY_COMPARE(client->pendingBytes(), QByteArray("ISB"));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("ISBUSY 0"));

    server->sendRaw("USY 1\n");
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray("ISBUSY 1"));
    QVERIFY(client->pendingBytes().isEmpty());
    QCOMPARE(log->texts(QtDebugMsg),
             QStringList({QStringLiteral("rec: ISBUSY 0"), QStringLiteral("rec: ISBUSY 1")}));
}

void TestTcpClient::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("messages");

    // Only line feeds split: empty lines give no message but a line of blanks does, a carriage
    // return stays in the message, bytes pass unchanged even when zero, and a line may span
    // several reads.
    QTest::newRow("two line feeds") << QList<QByteArray>{"\n\n"} << QList<QByteArray>{};
    QTest::newRow("empty lines between")
        << QList<QByteArray>{"a\n\n", "\nb\n"} << QList<QByteArray>{"a", "b"};
    QTest::newRow("carriage return kept")
        << QList<QByteArray>{"ISBUSY 0\r\n"} << QList<QByteArray>{"ISBUSY 0\r"};
    QTest::newRow("blank line is a message") << QList<QByteArray>{" \n"} << QList<QByteArray>{" "};
    QTest::newRow("binary bytes as they are")
        << QList<QByteArray>{QByteArray("\x00\xff\x01", 3) + '\n'}
        << QList<QByteArray>{QByteArray("\x00\xff\x01", 3)};
    QTest::newRow("line in three pieces")
        << QList<QByteArray>{"IS", "BUSY", " 1\nx\n"} << QList<QByteArray>{"ISBUSY 1", "x"};
}

void TestTcpClient::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, messages);
    QVERIFY(connectClient());
    QCOMPARE(receive(chunks), messages);
    QVERIFY(client->pendingBytes().isEmpty());
}

void TestTcpClient::sendWhileNotConnectedIsDropped()
{
    // Never connected; then while the host name is looked up (a socket would keep the bytes for
    // later); then after the server dropped the connection.
    client->send(QStringLiteral("idle\n"));
    // A host name has to be looked up first, so connectionUp is still false when the second send
    // is tried.
    client->host = QStringLiteral("localhost");
    client->doConnect();
    QVERIFY(!client->connectionUp());
    client->send(QStringLiteral("connecting\n"));
    QTRY_VERIFY(client->connectionUp());
    QTRY_COMPARE(server->clientCount(), 1);
    server->closeClients();
    QTRY_VERIFY(!client->connectionUp());
    client->send(QStringLiteral("dropped\n"));
    // All three sends were dropped silently: nothing at all is logged.
    QCOMPARE(log->messages.size(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(client->connectionUp(), 10000); // the timer reconnects
    client->send(QStringLiteral("up\n"));
    QTRY_COMPARE(server->lines, QStringList{QStringLiteral("up")});
    // The send log keeps the line feed, unlike the receive log.
    QCOMPARE(log->texts(QtDebugMsg), QStringList{QStringLiteral("snd: up\n")});
}

void TestTcpClient::lostConnectionIsRetriedEverySecond()
{
    QVERIFY(connectClient());
    // Retries run on a one-second timer; reconnecting() is false while the connection is up.
    QCOMPARE(client->reconnectTimer.interval(), 1000);
    QVERIFY(!client->reconnecting());

    // The peer quits: the client keeps trying, one attempt per tick, each reported.
    server->stopListening();
    server->closeClients();
    QTRY_VERIFY(!client->connectionUp());
    QVERIFY(client->reconnecting());
    QVERIFY(client->connectionWanted());
    QSignalSpy attempts(&client->reconnectTimer, &QTimer::timeout);
    QSignalSpy stat(client.get(), &TcpClient::statChanged);
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= 2, 10000);
    QVERIFY(stat.size() >= 2);
    QVERIFY(client->reconnecting());
    QVERIFY(!client->connectionUp());

    // The peer is back: the next attempt connects and the retrying ends.
    QVERIFY(server->listen(server->port()));
    QTRY_VERIFY_WITH_TIMEOUT(client->connectionUp(), 10000);
    QVERIFY(!client->reconnecting());
    QTRY_COMPARE(server->clientCount(), 1);
    client->send(QStringLiteral("back\n"));
    QTRY_COMPARE(server->lines, QStringList{QStringLiteral("back")});
}

void TestTcpClient::failedFirstAttemptIsRetried()
{
    // Nobody listens when the link is wanted: the client keeps trying, as after a lost
    // connection, and connects once the peer starts.
    server->stopListening();
    // errorOccurred counts failed attempts: the first comes from doConnect, later ones from timer
    // ticks.
    QSignalSpy failed(&client->socket, &QAbstractSocket::errorOccurred);
    client->doConnect();
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(client->connectionWanted());
    QVERIFY(!client->connectionUp());
    QVERIFY(client->reconnecting());
    QSignalSpy attempts(&client->reconnectTimer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= 1 && failed.size() >= 2, 10000);

    QVERIFY(server->listen(server->port()));
    QTRY_VERIFY_WITH_TIMEOUT(client->connectionUp(), 10000);
    QVERIFY(!client->reconnecting());
    client->send(QStringLiteral("late\n"));
    QTRY_COMPARE(server->lines, QStringList{QStringLiteral("late")});
}

void TestTcpClient::doDisconnectClosesAndStopsRetrying()
{
    QVERIFY(connectClient());
    QSignalSpy stat(client.get(), &TcpClient::statChanged);
    client->doDisconnect();
    QVERIFY(!client->connectionWanted());
    QTRY_VERIFY(!client->connectionUp());
    QTRY_COMPARE(server->clientCount(), 0);
    QVERIFY(!client->reconnecting());
    QCOMPARE(stat.size(), 2); // not wanted, not connected

    // Retrying after a lost connection ends as well.
    client->doConnect();
    QTRY_VERIFY(client->connectionUp());
    QTRY_COMPARE(server->clientCount(), 1);
    server->stopListening();
    server->closeClients();
    QTRY_VERIFY(client->reconnecting());
    client->doDisconnect();
    // doDisconnect stops the retrying at once, without waiting for events.
    QVERIFY(!client->reconnecting());
    QVERIFY(!client->connectionWanted());
}

void TestTcpClient::overlongLineIsCapped_data()
{
    // 100 KiB, beyond maxLineLength, since the line is expected to be cut to that length.
    const QByteArray longLine(100 * 1024, 'x');
    QTest::addColumn<QList<QByteArray>>("chunks");
    // The line feed may come in the same read as the overlong line or long after it.
    QTest::newRow("in one piece") << QList<QByteArray>{longLine + "\nISBUSY 0\n"};
    // The "yyy" arriving after the cap is discarded too, so the message is still exactly
    // maxLineLength bytes of 'x'.
    QTest::newRow("line feed later") << QList<QByteArray>{longLine, "yyy", "\nISBUSY 0\n"};
}

void TestTcpClient::overlongLineIsCapped()
{
    QFETCH(QList<QByteArray>, chunks);
    QVERIFY(connectClient());
    // Looks at the buffer after each read has been split into lines.
    qsizetype largest = 0;
    const QMetaObject::Connection watch =
        connect(&client->socket, &QIODevice::readyRead, client.get(),
                [&] { largest = qMax(largest, client->pendingBytes().size()); });
    // Disconnects on every exit, including a failed QCOMPARE returning early, because the slot
    // refers to the local largest.
    const auto unwatch = qScopeGuard([&] { disconnect(watch); });

    const QList<QByteArray> messages = receive(chunks);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].size(), TcpClient::maxLineLength);
    QVERIFY(messages[0] == QByteArray(TcpClient::maxLineLength, 'x'));
    QCOMPARE(messages[1], QByteArray("ISBUSY 0"));
    // The buffer stays capped while the line is still open, not only once its line feed arrives.
    QVERIFY(largest <= TcpClient::maxLineLength);
    // One warning for the cut line, whether it came in one read or several.
    QCOMPARE(log->count(QtWarningMsg), 1);
}

void TestTcpClient::floodArrivesComplete()
{
    QVERIFY(connectClient());
    QList<QByteArray> sent;
    QByteArray bytes;
    // Lines of under twenty bytes, a few hundred kilobytes in all, sent in one call so they reach
    // the client over many reads; each must come out intact and in order, with no warning.
    for (int i = 0; i < 20000; ++i) {
        sent << "ISBUSY " + QByteArray::number(i % 2) + " LINE" + QByteArray::number(i);
        bytes += sent.last() + '\n';
    }
    QCOMPARE(receive({bytes}), sent);
    QCOMPARE(log->count(QtWarningMsg), 0);
}

QTEST_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
