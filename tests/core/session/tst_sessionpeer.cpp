// The session's side of the peer link: which files an offered slice names, the hand-over
// stages, the continuous run over a slice range and the link's coming and going, against an
// in-process peer.
#include "automation/batchcmd.h"
#include "automation/xafsbatch.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "peer/orbisalink.h"
#include "peerserver.h"
#include "session/session.h"
#include "support/configstore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using K = Settings::Key;

namespace {

const QString greeting = QStringLiteral("myName zorvik");

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("#ZRVK-CTImg\n");
}

} // namespace

class TestSessionPeer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void greetsAndComesBack();
    void peerStartedAfterTheLinkIsReached();
    void offeredSliceNamesItsFiles_data();
    void offeredSliceNamesItsFiles();
    void analysisFollowsTheLoad();
    void continuousRunWalksTheRange();
    void commandWhileBusyStartsAgain();
    void seriesReconstructedAndOffered();

private:
    // Whether the session's link came up and greeted the peer.
    bool greeted(Session &session);
    // Greets the peer once more and waits until the greeting has arrived: every line the link
    // sent before has arrived by then.
    bool greetAgain(Session &session);
    // The lines the peer received after the greeting(s), greetings left out.
    QStringList commands() const;
    void run(Session &session, const QString &line);

    QTemporaryDir tmp;
    std::unique_ptr<PeerServer> peer;
};

void TestSessionPeer::init()
{
    QVERIFY(tmp.isValid());
    peer = std::make_unique<PeerServer>();
    peer->replyDelay = 0;
    QVERIFY(peer->listen());
    ConfigStore::instance().setEntry("2dOrbisa", "127.0.0.1",
                                     QStringLiteral("127.0.0.1 %1").arg(peer->port()));
}

void TestSessionPeer::cleanup()
{
    peer.reset();
}

bool TestSessionPeer::greeted(Session &session)
{
    return QTest::qWaitFor(
        [&] { return session.peerLink()->connectionUp() && peer->lines.contains(greeting); });
}

bool TestSessionPeer::greetAgain(Session &session)
{
    const qsizetype greetings = peer->lines.count(greeting);
    session.peerLink()->doConnect(); // what the link button does
    return QTest::qWaitFor([&] { return peer->lines.count(greeting) == greetings + 1; });
}

QStringList TestSessionPeer::commands() const
{
    QStringList c = peer->lines;
    c.removeAll(greeting);
    return c;
}

void TestSessionPeer::run(Session &session, const QString &line)
{
    session.execLine(parseCommand(line), Session::Source::Replay);
}

void TestSessionPeer::greetsAndComesBack()
{
    Session session(0);
    QVERIFY(greeted(session));
    QCOMPARE(session.linkStage(), Session::LinkStage::Idle);
    QVERIFY(!session.peerIsBusy());
    QVERIFY(!session.continuousAnalysis());

    // Asking for the link while connected greets again, on the same connection.
    const qsizetype greetings = peer->lines.count(greeting);
    QVERIFY(greetAgain(session));
    QCOMPARE(peer->clientCount(), 1);

    // The peer quits: the link is still wanted and keeps trying, and is back once it returns.
    const quint16 port = peer->port();
    peer->stopListening();
    peer->closeClients();
    QTRY_VERIFY(!session.peerLink()->connectionUp() && session.peerLink()->reconnecting());
    QVERIFY(session.peerLink()->connectionWanted());
    QVERIFY(peer->listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(session.peerLink()->connectionUp(), 5000);
    QTRY_COMPARE(peer->lines.count(greeting), greetings + 2);
}

void TestSessionPeer::peerStartedAfterTheLinkIsReached()
{
    // The peer is not running when the session starts: the link keeps trying until the peer
    // runs, then greets it.
    const quint16 port = peer->port();
    peer->stopListening();
    Session session(0);
    QTRY_VERIFY(session.peerLink()->reconnecting());
    QVERIFY(!session.peerLink()->connectionUp());
    QVERIFY(peer->listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(session.peerLink()->connectionUp(), 10000);
    QVERIFY(greeted(session));
}

void TestSessionPeer::offeredSliceNamesItsFiles_data()
{
    QTest::addColumn<bool>("subFolders");
    QTest::addColumn<bool>("ofSlice");
    QTest::addColumn<QString>("expected"); // DIR stands for the data save directory

    QTest::newRow("no sub-folders")
        << false << false << "LOAD_I1_FILES new DIR/a-00012.dat DIR/b-00012.dat";
    QTest::newRow("slice sub-folders")
        << true << true << "LOAD_I1_FILES_OF_PATTERN new DIR/00012/ *.dat";
    QTest::newRow("energy sub-folders")
        << true << false
        << "LOAD_I1_FILES new DIR/7100eV/Fe-7100eV-00012.dat DIR/7130 eV/Fe-7130 eV-00012.dat";
    // The switches say slice folders, but the series went into energy folders: no folder to
    // offer.
    QTest::newRow("no slice folder") << true << true << "";
    QTest::newRow("no file of the slice") << false << false << "";
}

void TestSessionPeer::offeredSliceNamesItsFiles()
{
    QFETCH(bool, subFolders);
    QFETCH(bool, ofSlice);
    QFETCH(QString, expected);

    const QString dir = QDir(tmp.path()).filePath(QTest::currentDataTag()).replace(' ', '_');
    // Files of slice 12 and decoys: another slice, files where the layout does not look.
    if (expected.isEmpty()) {
        touch(dir + "/7100eV/Fe-7100eV-00012.dat");
        touch(dir + "/a-00013.dat");
    } else if (subFolders && ofSlice) {
        touch(dir + "/00012/Fe-7100eV-00012.dat");
    } else if (subFolders) {
        touch(dir + "/7100eV/Fe-7100eV-00012.dat");
        touch(dir + "/7100eV/Fe-7100eV-00013.dat");
        touch(dir + "/7130 eV/Fe-7130 eV-00012.dat");
        touch(dir + "/z-00012.dat"); // beside the energy folders
        touch(dir + "/../up-00012.dat"); // above them
    } else {
        touch(dir + "/a-00012.dat");
        touch(dir + "/b-00012.dat");
        touch(dir + "/a-00013.dat");
        touch(dir + "/sub/c-00012.dat"); // not looked into
    }

    Session session(0);
    QVERIFY(greeted(session));
    Settings *st = session.settings();
    run(session, "auto_save_data_path \"" + dir + "\"");
    st->set(K::SubFolders, subFolders);
    st->set(K::SubOfSlice, ofSlice);
    st->set(K::SubOfEnergy, !ofSlice);
    peer->mode = PeerServer::Mode::Silent;

    if (expected.isEmpty()) {
        // One line names the folder looked in, and the peer hears nothing before the greeting
        // that follows the offer.
        const QString where = QDir::toNativeSeparators(
            subFolders ? QDir(dir).absoluteFilePath("00012") : QDir(dir).absolutePath());
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("Peer link: no saved data file of slice "
                                        "00012 in "
                                        + where + "; nothing is offered"));
        session.offerSliceToPeer(12);
        QCOMPARE(st->integer(K::SliceNo), 12);
        QCOMPARE(session.linkStage(), Session::LinkStage::Idle);
        QVERIFY(!session.peerIsBusy());
        QVERIFY(greetAgain(session));
        QCOMPARE(commands(), QStringList());
        return;
    }
    session.offerSliceToPeer(12);
    QCOMPARE(st->integer(K::SliceNo), 12);
    QCOMPARE(session.linkStage(), Session::LinkStage::FilesOffered);
    expected.replace("DIR", QDir(dir).absolutePath());
    QTRY_COMPARE(commands(), QStringList{expected});
    QVERIFY(session.peerIsBusy()); // the silent peer never says it is free
}

void TestSessionPeer::analysisFollowsTheLoad()
{
    const QString dir = tmp.filePath("analysis");
    touch(dir + "/a-00005.dat");
    Session session(0);
    QVERIFY(greeted(session));
    Settings *st = session.settings();
    run(session, "auto_save_data_path " + dir);
    st->set(K::SubFolders, false);

    // Without "w 2DA" the hand-over ends when the files are loaded.
    session.offerSliceToPeer(5);
    QTRY_COMPARE(commands().size(), 1);
    QTRY_COMPARE(session.linkStage(), Session::LinkStage::Idle);
    QVERIFY(!session.peerIsBusy());

    // With it, the analysis of the slice follows, and then the link is idle again.
    st->set(K::With2DA, true);
    session.offerSliceToPeer(5);
    QTRY_COMPARE(commands().size(), 3);
    QCOMPARE(commands().at(2), "ANALYZER_EXEC_2DA 00005");
    QTRY_COMPARE(session.linkStage(), Session::LinkStage::Idle);
    QCOMPARE(session.peerLink()->lastDone, "ANALYZER_EXEC_2DA");

    // "Exec 2DA" asks for the analysis of the current slice alone.
    session.exec2dA();
    QTRY_COMPARE(commands().size(), 4);
    QCOMPARE(commands().at(3), "ANALYZER_EXEC_2DA 00005");
    QCOMPARE(session.linkStage(), Session::LinkStage::Idle);
}

void TestSessionPeer::continuousRunWalksTheRange()
{
    const QString dir = tmp.filePath("cont");
    for (int s : {10, 20, 30, 40})
        touch(dir + QStringLiteral("/a-%1.dat").arg(s, 5, 10, QChar('0')));
    Session session(0);
    QVERIFY(greeted(session));
    for (const QString &line : QStringList{"auto_save_data_path " + dir, "ct_slice_from 10",
                                           "ct_slice_to 30", "ct_slice_step 10"})
        run(session, line);
    session.settings()->set(K::SubFolders, false);
    peer->replyDelay = 20;

    QSignalSpy busy(&session, &Session::peerBusyChanged);
    QSignalSpy cont(&session, &Session::continuousAnalysisChanged);
    session.toggleContinuousAnalysis();
    QVERIFY(session.continuousAnalysis());
    QTRY_VERIFY(!session.continuousAnalysis());
    QTRY_VERIFY(!session.peerIsBusy());
    const QString d = QDir(dir).absolutePath();
    const QStringList expected{
        "LOAD_I1_FILES new " + d + "/a-00010.dat", "ANALYZER_EXEC_2DA 00010",
        "LOAD_I1_FILES new " + d + "/a-00020.dat", "ANALYZER_EXEC_2DA 00020",
        "LOAD_I1_FILES new " + d + "/a-00030.dat", "ANALYZER_EXEC_2DA 00030"};
    QTRY_COMPARE(commands(), expected);
    QVERIFY(busy.count() >= 12); // busy and free for every command
    QCOMPARE(cont.count(), 2); // on, and off once at the end
    // Nothing follows slice 30: the peer's last "free" was answered before the run ended, and
    // what the link sent by then has arrived before a greeting sent now.
    QVERIFY(greetAgain(session));
    QCOMPARE(commands(), expected);
    QCOMPARE(session.settings()->integer(K::SliceNo), 30);
}

void TestSessionPeer::commandWhileBusyStartsAgain()
{
    const QString dir = tmp.filePath("busy");
    touch(dir + "/a-00003.dat");
    Session session(0);
    QVERIFY(greeted(session));
    run(session, "auto_save_data_path " + dir);
    session.settings()->set(K::SubFolders, false);
    peer->mode = PeerServer::Mode::Silent; // never reports

    session.offerSliceToPeer(3);
    QTRY_COMPARE(commands().size(), 1);
    QVERIFY(session.peerIsBusy());
    QCOMPARE(session.linkStage(), Session::LinkStage::FilesOffered);

    // The next offer is not sent: the link greets the peer again and everything starts afresh.
    const qsizetype greetings = peer->lines.count(greeting);
    session.offerSliceToPeer(3);
    QTRY_COMPARE(peer->lines.count(greeting), greetings + 1);
    QCOMPARE(commands().size(), 1);
    QVERIFY(!session.peerIsBusy());
    QCOMPARE(session.linkStage(), Session::LinkStage::Idle);
    QVERIFY(!session.peerLink()->linkBusy);
}

// From projections to the peer: two energies reconstructed with their results in energy
// folders, then an offered slice names the files of both energies and asks for the analysis.
void TestSessionPeer::seriesReconstructedAndOffered()
{
    CtScan scan;
    scan.width = 32;
    scan.height = 3;
    scan.projections = 30;
    scan.cor = 16.5;
    const QString series = tmp.filePath("series");
    QDir().mkpath(series);
    const Phantom phantom = Phantom::sheppLogan(12, 0.03);
    for (int e : {7100, 7130})
        for (int k = 0; k < scan.projections; ++k)
            QVERIFY(writeItex16(
                QStringLiteral("%1/s-%2eV-%3.img").arg(series).arg(e).arg(k, 3, 10, QChar('0')),
                scan.width, scan.height, projectionCounts(phantom, scan, k)));

    const QString out = tmp.filePath("results");
    Session session(2);
    QVERIFY(greeted(session));
    for (const char *line :
         {"ct_rot_ax_is_v 1", "ct_cor 16.5", "ct_auto_exec 1", "ct_slice_from 1", "ct_slice_to 1",
          "auto_save_data 1", "auto_save_in_sub_folders 1", "auto_save_in_sub_folders_of_energy 1",
          "auto_save_in_sub_folders_of_slice 0"})
        run(session, QLatin1String(line));
    run(session, "auto_save_data_path " + out);
    run(session, "seq_exec_dir " + series);
    QSignalSpy finished(session.runController(), &XafsBatch::finished);
    session.startSequentialRun();
    QVERIFY(finished.wait(60000));
    const QString a = QDir(out).absoluteFilePath("7100eV/7100eV-00001.dat");
    const QString b = QDir(out).absoluteFilePath("7130eV/7130eV-00001.dat");
    QTRY_VERIFY(QFile::exists(a) && QFile::exists(b));

    session.settings()->set(K::With2DA, true);
    session.offerSliceToPeer(1);
    QTRY_COMPARE(commands(),
                 (QStringList{"LOAD_I1_FILES new " + a + " " + b, "ANALYZER_EXEC_2DA 00001"}));
    QTRY_COMPARE(session.linkStage(), Session::LinkStage::Idle);
}

QTEST_MAIN(TestSessionPeer)
#include "tst_sessionpeer.moc"
