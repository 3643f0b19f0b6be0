/*
 * Exercises OrbisaLink against a local PeerServer on a free port. Before each test, init writes
 * the server's address into ConfigStore under the "2dOrbisa" key, builds a link that reads it,
 * connects, waits for the greeting and clears the recorded lines, so each test sees only its own
 * traffic. Tests then drive the link through doConnect, doDisconnect, loadFiles,
 * loadFilesOfPattern and exec2dA, or push raw bytes from the server. They check the lines the peer
 * received, linkBusy and lastDone as parsed from ISBUSY replies, the changedIsBusy and connected
 * signals, and warnings caught by LogCapture.
 */
#include "support/configstore.h"
#include "logcapture.h"
#include "peer/orbisalink.h"
#include "peerserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Sent by the link whenever it connects and on a doConnect while already connected; tests look for
// it in server->lines as proof of a (re)greeting.
const QString greeting = QStringLiteral("myName zorvik");
// Sent only by markerArrived; the link never sends it itself, so seeing it last means all earlier
// sends have arrived.
const QString marker = QStringLiteral("MARK");

// The link button's colours.
const QString connectedStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
// Shown while a connection is wanted but not up, as after the peer drops it or when nobody
// listens.
const QString wantedStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
// Shown once doDisconnect has made the connection unwanted.
const QString notWantedStyle = QStringLiteral("background-color: rgb(176, 192, 192);");

} // namespace

// QTest runs the private slots in declaration order, calling init before and cleanup after each
// test function.
class TestOrbisaLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addressFromConfiguration_data();
    void addressFromConfiguration();
    void greetsOnEveryConnectionAndClick();
    void isBusyReports_data();
    void isBusyReports();
    void linkButtonColours();
    void commandLines_data();
    void commandLines();
    void commandWhileBusyRegreets_data();
    void commandWhileBusyRegreets();
    void unfitPathsAreNotOffered_data();
    void unfitPathsAreNotOffered();
    void garbageFromPeerIsSurvived();
    void droppedOnCommandReconnectsFree();

private:
    // Sends a marker line through the link and waits until the peer has it: everything sent
    // before has arrived by then.
    bool markerArrived();
    void issue(const QString &kind, const QStringList &args);

    std::unique_ptr<LogCapture> log;
    std::unique_ptr<PeerServer> server;
    std::unique_ptr<OrbisaLink> link;
};

void TestOrbisaLink::initTestCase()
{
    // Before any test has set the key.
    OrbisaLink link;
    QCOMPARE(link.host, QStringLiteral("localhost"));
    QCOMPARE(link.port, 6078);
}

void TestOrbisaLink::cleanup()
{
    link.reset();
    server.reset();
    log.reset();
}

// Each test starts with a peer on a free port, the configuration pointing at it, and a link
// connected to it, greeted, and nothing else received.
void TestOrbisaLink::init()
{
    cleanup(); // not run after a failed init
    log = std::make_unique<LogCapture>();
    server = std::make_unique<PeerServer>();
    server->replyDelay = 0;
    QVERIFY2(server->listen(), qPrintable(server->errorString()));
    // As a configuration line "2dOrbisa 127.0.0.1 PORT" stores it.
    const QString host = QStringLiteral("127.0.0.1");
    // The link reads host and port only when it is constructed, so the entry must exist before the
    // link below is made; the port check right after construction shows it was read.
    ConfigStore::instance().setEntry(QStringLiteral("2dOrbisa"), host,
                                     QStringLiteral(" %1 %2").arg(host).arg(server->port()));
    link = std::make_unique<OrbisaLink>();
    QCOMPARE(link->port, int(server->port()));
    link->doConnect();
    // Both ends must see the connection; markerArrived then proves the greeting, sent earlier, is
    // in server->lines before they are cleared.
    QTRY_VERIFY(link->connectionUp());
    QTRY_COMPARE(server->clientCount(), 1);
    QVERIFY(markerArrived());
    QVERIFY(server->lines.contains(greeting));
    server->lines.clear();
}

// qWaitFor keeps processing events until the condition holds or its default five-second timeout
// passes, then returns false.
bool TestOrbisaLink::markerArrived()
{
    link->send(marker + QLatin1Char('\n'));
    return QTest::qWaitFor(
        [&] { return !server->lines.isEmpty() && server->lines.last() == marker; });
}

// Maps a data row's kind to a command: "files" passes every argument, any other kind only the
// first, where value(0) gives an empty string for an empty list.
void TestOrbisaLink::issue(const QString &kind, const QStringList &args)
{
    if (kind == QLatin1String("files"))
        link->loadFiles(args);
    else if (kind == QLatin1String("pattern"))
        link->loadFilesOfPattern(args.value(0));
    else
        link->exec2dA(args.value(0));
}

void TestOrbisaLink::addressFromConfiguration_data()
{
    // A bad port (not a number, missing, or above the 65535 limit of TCP ports) keeps the host as
    // read, sets port 0 and logs one warning.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("warnings");

    QTest::newRow("host and port") << "2dOrbisa beamline-pc 7000"
                                   << "beamline-pc" << 7000 << 0;
    QTest::newRow("any case, blanks, comment") << "2DORBISA   127.0.0.1    6079   # the peer"
                                               << "127.0.0.1" << 6079 << 0;
    QTest::newRow("port not a number") << "2dOrbisa otherhost port7000"
                                       << "otherhost" << 0 << 1;
    QTest::newRow("port missing") << "2dOrbisa otherhost"
                                  << "otherhost" << 0 << 1;
    QTest::newRow("port too large") << "2dOrbisa otherhost 70000"
                                    << "otherhost" << 0 << 1;
}

void TestOrbisaLink::addressFromConfiguration()
{
    QFETCH(QString, line);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, warnings);

    // The link must take the values from this file's line, not the entry init stored.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("zorvik.cfg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(line.toUtf8() + '\n');
    file.close();
    ConfigStore::instance().readFile(file.fileName());

    // Created after readFile, so only warnings from constructing the link are counted.
    LogCapture capture;
    OrbisaLink link;
    QCOMPARE(link.host, host);
    QCOMPARE(link.port, port);
    QCOMPARE(capture.count(QtWarningMsg), warnings);
}

void TestOrbisaLink::greetsOnEveryConnectionAndClick()
{
    // The spy is made after init, so the first connection is not counted; the single signal
    // expected below comes from the click.
    QSignalSpy connected(link.get(), &OrbisaLink::connected);

    // A click while connected: no new connection, one more greeting.
    link->doConnect();
    QVERIFY(markerArrived());
    QCOMPARE(server->lines, QStringList({greeting, marker}));
    QCOMPARE(server->clientCount(), 1);
    QCOMPARE(connected.size(), 1);

    // The peer drops the connection; the reconnection greets it again.
    server->lines.clear();
    server->closeClients();
    // Reconnection waits for the link's retry timer, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(server->lines.contains(greeting), 10000);
    QVERIFY(link->connectionUp());
    QVERIFY(connected.size() >= 2);
}

void TestOrbisaLink::isBusyReports_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("busyBefore");
    QTest::addColumn<bool>("busyAfter");
    QTest::addColumn<QString>("lastDone"); // "OLD": left as it was

    // ISBUSY matches in any case after leading blanks or tabs, never glued to its flag. Flag 1
    // means busy; any other flag, even 2^32+1, 1.0, an overflowing number or text, means free; no
    // flag keeps the state. The next word, upper-cased and without a trailing CR, becomes
    // lastDone, or empty when there is none or it is binary: "ISBUSY 0 load_i1_files" gives free
    // and "LOAD_I1_FILES". Other messages keep "OLD".
    QTest::newRow("busy, lower case") << QByteArray("isbusy 1") << false << true << "";
    QTest::newRow("busy with command")
        << QByteArray("ISBUSY 1 LOAD_I1_FILES") << false << true << "";
    QTest::newRow("busy again") << QByteArray("ISBUSY 1") << true << true << "";
    QTest::newRow("free with command")
        << QByteArray("ISBUSY 0 load_i1_files") << true << false << "LOAD_I1_FILES";
    QTest::newRow("free with command, CR")
        << QByteArray("ISBUSY 0 ANALYZER_EXEC_2DA\r") << true << false << "ANALYZER_EXEC_2DA";
    QTest::newRow("free, CR") << QByteArray("ISBUSY 0\r") << true << false << "";
    QTest::newRow("tabs and blanks")
        << QByteArray("\t isBusy  0 \t done  more ") << true << false << "DONE";
    QTest::newRow("no flag, busy") << QByteArray("ISBUSY") << true << true << "";
    QTest::newRow("no flag, free") << QByteArray("ISBUSY") << false << false << "";
    QTest::newRow("flag beyond int") << QByteArray("ISBUSY 999999999999 X") << true << false << "X";
    QTest::newRow("flag 2^32+1") << QByteArray("ISBUSY 4294967297 X") << false << false << "X";
    QTest::newRow("flag not a number") << QByteArray("ISBUSY abc") << true << false << "";
    QTest::newRow("flag not an integer") << QByteArray("ISBUSY 1.0 X") << true << false << "X";
    // The explicit length keeps the bytes after the embedded zero, which a C string would cut off.
    QTest::newRow("binary after flag")
        << QByteArray("ISBUSY 1 \xff\xfe\x00\x01", 13) << false << true << "";
    QTest::newRow("other message") << QByteArray("myName peer") << false << false << "OLD";
    QTest::newRow("glued word") << QByteArray("ISBUSY1") << true << true << "OLD";
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x80ISBUSY 1\x01", 12) << false << false
                                 << "OLD";
}

void TestOrbisaLink::isBusyReports()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, busyBefore);
    QFETCH(bool, busyAfter);
    QFETCH(QString, lastDone);
    // Setting state directly lets each row start from its own busyBefore, and "OLD" shows whether
    // the message touched lastDone.
    link->linkBusy = busyBefore;
    link->lastDone = QStringLiteral("OLD");
    QSignalSpy changed(link.get(), &OrbisaLink::changedIsBusy);
    QSignalSpy received(link.get(), &TcpClient::receiveAnMsg);

    // Lines are handled in order, so once END is received the message before it has been
    // processed.
    server->sendRaw(message + "\nEND\n");
    QTRY_VERIFY(!received.isEmpty() && received.last().at(0).toByteArray() == "END");
    QCOMPARE(link->linkBusy, busyAfter);
    QCOMPARE(link->lastDone, lastDone);
    // changedIsBusy fires only on an actual change, carrying the new value.
    QCOMPARE(changed.size(), busyBefore == busyAfter ? 0 : 1);
    if (!changed.isEmpty())
        QCOMPARE(changed.at(0).at(0).toBool(), busyAfter);
}

void TestOrbisaLink::linkButtonColours()
{
    // The link writes the styleSheet property of whatever linkButton points to, so a plain QObject
    // lets the colour be read back.
    QObject button;
    link->linkButton = &button;
    const auto style = [&] { return button.property("styleSheet").toString(); };

    link->doConnect();
    QCOMPARE(style(), connectedStyle);

    // Without a listener every reconnection attempt fails, so the button stays on the wanted
    // colour.
    server->stopListening();
    server->closeClients();
    QTRY_COMPARE(style(), wantedStyle);

    link->doDisconnect();
    QCOMPARE(style(), notWantedStyle);

    link->doConnect(); // nobody listens
    QCOMPARE(style(), wantedStyle);

    QVERIFY(server->listen(server->port()));
    link->doConnect();
    QTRY_COMPARE(style(), connectedStyle);

    // A button that is gone is left alone.
    auto *gone = new QObject;
    link->linkButton = gone;
    delete gone;
    // Passes only if doDisconnect leaves the deleted object untouched; connectionWanted confirms
    // the call still ran.
    link->doDisconnect();
    QVERIFY(!link->connectionWanted());
}

void TestOrbisaLink::commandLines_data()
{
    // File loads start with "new" and join paths with single blanks, unquoted, so a blank inside a
    // path reaches the peer as it is; a pattern keeps its backslashes and gets " *.dat" appended.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("done");

    QTest::newRow("two files") << "files"
                               << QStringList{"/data/run/a-00012.dat", "/data/run/b-00012.dat"}
                               << "LOAD_I1_FILES new /data/run/a-00012.dat /data/run/b-00012.dat"
                               << "LOAD_I1_FILES";
    QTest::newRow("blanks in a path") << "files" << QStringList{"/data/my run/a-00012.dat"}
                                      << "LOAD_I1_FILES new /data/my run/a-00012.dat"
                                      << "LOAD_I1_FILES";
    QTest::newRow("pattern") << "pattern" << QStringList{"/data/run\\00012\\"}
                             << "LOAD_I1_FILES_OF_PATTERN new /data/run\\00012\\ *.dat"
                             << "LOAD_I1_FILES_OF_PATTERN";
    QTest::newRow("analysis") << "exec" << QStringList{"00012"} << "ANALYZER_EXEC_2DA 00012"
                              << "ANALYZER_EXEC_2DA";
}

void TestOrbisaLink::commandLines()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    QFETCH(QString, done);
    QSignalSpy changed(link.get(), &OrbisaLink::changedIsBusy);

    // The link is busy as soon as the command is sent; the peer's reply naming the command frees
    // it and sets lastDone, giving exactly two changedIsBusy signals, true then false.
    issue(kind, args);
    QVERIFY(link->linkBusy);
    QTRY_COMPARE(link->lastDone, done);
    QVERIFY(!link->linkBusy);
    QCOMPARE(server->lines, QStringList{line});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
}

void TestOrbisaLink::commandWhileBusyRegreets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("files") << "files" << QStringList{"/data/a-00002.dat"};
    QTest::newRow("pattern") << "pattern" << QStringList{"/data/00002"};
    QTest::newRow("analysis") << "exec" << QStringList{"00002"};
}

void TestOrbisaLink::commandWhileBusyRegreets()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    server->mode = PeerServer::Mode::Silent; // the peer never reports back
    link->exec2dA(QStringLiteral("00001"));
    QVERIFY(link->linkBusy);
    QSignalSpy changed(link.get(), &OrbisaLink::changedIsBusy);
    QSignalSpy connected(link.get(), &OrbisaLink::connected);

    // A command while busy is not sent: the link frees itself, emits connected once and greets
    // again, so the peer holds only the first command, the greeting and the marker.
    issue(kind, args);
    QVERIFY(!link->linkBusy);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(connected.size(), 1);
    QVERIFY(markerArrived());
    QCOMPARE(server->lines, QStringList({"ANALYZER_EXEC_2DA 00001", greeting, marker}));
}

void TestOrbisaLink::unfitPathsAreNotOffered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("sent"); // the greeting when nothing is offered
    QTest::addColumn<int>("warnings"); // each names its file, which holds "bad"

    // Paths with a line feed, a carriage return or characters beyond Latin-1 (Greek, CJK, emoji)
    // are dropped with one warning each, while "é" passes. Fit paths of a list are still sent;
    // when none is left the link sends the greeting instead and stays free, as for an empty list.
    QTest::newRow("line feed") << "files" << QStringList{"/d/bad\nANALYZER_EXEC_2DA 00001"}
                               << greeting << 1;
    QTest::newRow("carriage return") << "files" << QStringList{"/d/bad\r.dat"} << greeting << 1;
    QTest::newRow("Latin-1 letter") << "files" << QStringList{QStringLiteral("/d/é-00012.dat")}
                                    << QStringLiteral("LOAD_I1_FILES new /d/é-00012.dat") << 0;
    QTest::newRow("Greek letter") << "files" << QStringList{QStringLiteral("/d/badα.dat")}
                                  << greeting << 1;
    QTest::newRow("CJK") << "files" << QStringList{QStringLiteral("/d/bad数据.dat")} << greeting
                         << 1;
    QTest::newRow("beyond the BMP")
        << "files" << QStringList{QStringLiteral("/d/bad\U0001F600.dat")} << greeting << 1;
    QTest::newRow("fit ones of a list")
        << "files"
        << QStringList{"/d/a.dat", "/d/bad\n.dat", QStringLiteral("/d/badα.dat"), "/d/c.dat"}
        << "LOAD_I1_FILES new /d/a.dat /d/c.dat" << 2;
    QTest::newRow("empty list") << "files" << QStringList{} << greeting << 0;
    QTest::newRow("pattern, line feed") << "pattern" << QStringList{"/d/bad\n"} << greeting << 1;
    QTest::newRow("pattern, Greek")
        << "pattern" << QStringList{QStringLiteral("/d/badα")} << greeting << 1;
}

void TestOrbisaLink::unfitPathsAreNotOffered()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, paths);
    QFETCH(QString, sent);
    QFETCH(int, warnings);
    // A silent peer never replies, so linkBusy still shows whether a command went out; clearing
    // the log drops init's messages.
    server->mode = PeerServer::Mode::Silent;
    log->clear();

    issue(kind, paths);
    QCOMPARE(link->linkBusy, sent != greeting);
    QVERIFY(markerArrived());
    QCOMPARE(server->lines, QStringList({sent, marker}));
    const QStringList texts = log->texts(QtWarningMsg);
    QCOMPARE(texts.size(), warnings);
    for (const QString &text : texts)
        QVERIFY2(text.contains(QLatin1String("bad")), qPrintable(text));
}

void TestOrbisaLink::garbageFromPeerIsSurvived()
{
    // The peer answers the command with junk, including one overlong line, ending on an unfinished
    // "ISBUSY 1".
    server->mode = PeerServer::Mode::Garbage;
    log->clear();
    link->exec2dA(QStringLiteral("00001"));

    // The last whole line of the junk is "ISBUSY 999999999999 X": free, "X" done.
    QTRY_COMPARE(link->lastDone, QStringLiteral("X"));
    QVERIFY(!link->linkBusy);
    QCOMPARE(link->pendingBytes(), QByteArray("ISBUSY 1"));
    QCOMPARE(log->count(QtWarningMsg), 1); // the overlong line

    // The link goes on: the unfinished line completes, and a command is answered as usual.
    server->mode = PeerServer::Mode::Normal;
    // The line feed completes the waiting "ISBUSY 1", which marks the link busy again.
    server->sendRaw("\n");
    QTRY_VERIFY(link->linkBusy);
    server->sendRaw("ISBUSY 0\n");
    QTRY_VERIFY(!link->linkBusy);
    link->loadFiles({QStringLiteral("/d/a.dat")});
    QTRY_COMPARE(link->lastDone, QStringLiteral("LOAD_I1_FILES"));
}

void TestOrbisaLink::droppedOnCommandReconnectsFree()
{
    server->mode = PeerServer::Mode::Drop;
    QSignalSpy changed(link.get(), &OrbisaLink::changedIsBusy);

    link->loadFiles({QStringLiteral("/d/a.dat")});
    QTRY_VERIFY(!link->connectionUp());
    // Losing the connection alone leaves the link busy; only the reconnection frees it, giving the
    // second changedIsBusy.
    QVERIFY(link->linkBusy);
    // The reconnection greets the peer and frees the link.
    QTRY_VERIFY_WITH_TIMEOUT(link->connectionUp(), 10000);
    QVERIFY(!link->linkBusy);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QTRY_VERIFY(server->lines.contains(greeting));
    // The command reached the peer before it dropped the connection; the greeting came with the
    // reconnection.
    QCOMPARE(server->lines.first(), QStringLiteral("LOAD_I1_FILES new /d/a.dat"));
}

QTEST_MAIN(TestOrbisaLink)
#include "tst_orbisalink.moc"
