// The main window's side of the peer link: which files a clicked slice offers, the hand-over
// stages, the continuous run over a slice range and the colours, against an in-process peer.
#include "support/configstore.h"
#include "automation/batchcmd.h"
#include "automation/xafsbatch.h"
#include "ctseries.h"
#include "widgets/rawdisp.h"
#include "imagewriters.h"
#include "mainwindow/body.h"
#include "peer/orbisalink.h"
#include "peerserver.h"
#include "panels/procctrl.h"
#include "ui_body.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString connectedStyle = "background-color: rgb(211, 255, 241);";
const QString wantedStyle = "background-color: rgb(255, 243, 162);";
const QString busyStyle = "background-color: rgb(255, 192, 192);";
const QString freeStyle = "background-color: rgb(211, 255, 241);";
const QString contOnStyle = "background-color: rgb(255, 255, 128);";
const QString contOffStyle = "background-color: rgb(213, 245, 255);";

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("#ZRVK-CTImg\n");
}

} // namespace

class TestBodyPeer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void greetsAndColoursTheLink();
    void peerStartedAfterTheLinkIsReached();
    void clickedSliceOffersItsFiles_data();
    void clickedSliceOffersItsFiles();
    void analysisFollowsTheLoad();
    void continuousRunWalksTheRange();
    void commandWhileBusyStartsAgain();
    void seriesReconstructedAndOffered();

private:
    // Whether the main window's link came up and greeted the peer.
    bool greeted(Body &body);
    void click(Body &body, int slice);
    // The lines the peer received after the greeting(s), greetings left out.
    QStringList commands() const;

    QTemporaryDir tmp;
    std::unique_ptr<PeerServer> peer;
};

void TestBodyPeer::init()
{
    QVERIFY(tmp.isValid());
    peer = std::make_unique<PeerServer>();
    peer->replyDelay = 0;
    QVERIFY(peer->listen());
    ConfigStore::instance().setEntry("2dOrbisa", "127.0.0.1",
                                     QStringLiteral("127.0.0.1 %1").arg(peer->port()));
}

void TestBodyPeer::cleanup()
{
    peer.reset();
}

bool TestBodyPeer::greeted(Body &body)
{
    return QTest::qWaitFor(
        [&] { return body.peerLink()->connectionUp() && peer->lines.contains("myName zorvik"); });
}

void TestBodyPeer::click(Body &body, int slice)
{
    // A left click chooses the slice at its height (axis vertical) or column (horizontal).
    emit body.rawDisplay()->selectedAPoint(slice + 0.4, slice + 0.4, MouseC::MS_L);
}

QStringList TestBodyPeer::commands() const
{
    QStringList c = peer->lines;
    c.removeAll("myName zorvik");
    return c;
}

void TestBodyPeer::greetsAndColoursTheLink()
{
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    QCOMPARE(f->Link2dOrbisa->styleSheet(), connectedStyle);
    QCOMPARE(f->OBLIsBusy->styleSheet(), freeStyle);
    QCOMPARE(f->Cont2DA->styleSheet(), contOffStyle);
    QCOMPARE(body->peerLinkStage(), 0);

    // Clicking the link button while connected greets again, on the same connection.
    const int greetings = peer->lines.count("myName zorvik");
    QTest::mouseClick(f->Link2dOrbisa, Qt::LeftButton);
    QTRY_COMPARE(peer->lines.count("myName zorvik"), greetings + 1);
    QCOMPARE(peer->clientCount(), 1);

    // The peer quits: the button shows a wanted link, and the link is back once it returns.
    const quint16 port = peer->port();
    peer->stopListening();
    peer->closeClients();
    QTRY_COMPARE(f->Link2dOrbisa->styleSheet(), wantedStyle);
    QVERIFY(peer->listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(f->Link2dOrbisa->styleSheet(), connectedStyle, 5000);
    QTRY_COMPARE(peer->lines.count("myName zorvik"), greetings + 2);
}

void TestBodyPeer::peerStartedAfterTheLinkIsReached()
{
    // The peer is not running when the window starts: the button says the link is wanted and
    // the link keeps trying until the peer runs, then greets it.
    const quint16 port = peer->port();
    peer->stopListening();
    auto body = std::make_unique<Body>();
    Ui::Body *f = body->form();
    QTRY_COMPARE(f->Link2dOrbisa->styleSheet(), wantedStyle);
    QTRY_VERIFY(body->peerLink()->reconnecting());
    QVERIFY(peer->listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(f->Link2dOrbisa->styleSheet(), connectedStyle, 10000);
    QVERIFY(greeted(*body));
}

void TestBodyPeer::clickedSliceOffersItsFiles_data()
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
    // The boxes say slice folders, but the series went into energy folders: no folder to offer.
    QTest::newRow("no slice folder") << true << true << "";
    QTest::newRow("no file of the slice") << false << false << "";
}

void TestBodyPeer::clickedSliceOffersItsFiles()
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

    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    body->batchExCmd(parseCommand("auto_save_data_path \"" + dir + "\""));
    f->SaveInSubFolders->setChecked(subFolders);
    f->SubOfSlice->setChecked(ofSlice);
    f->SubOfEnergy->setChecked(!ofSlice);
    peer->mode = PeerServer::Mode::Silent;

    // With "Send Msg." off a click only chooses the slice.
    f->SendMsg2Orbisa->setChecked(false);
    click(*body, 11);
    QCOMPARE(f->procCtrl->sliceNo(), 11);
    f->SendMsg2Orbisa->setChecked(true);
    if (expected.isEmpty()) {
        // One line names the folder looked in; the peer hears nothing before the greeting
        // that a click on the link button sends after the slice's click.
        const QString where = QDir::toNativeSeparators(
            subFolders ? QDir(dir).absoluteFilePath("00012") : QDir(dir).absolutePath());
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("Peer link: no saved data file of slice "
                                        "00012 in "
                                        + where + "; nothing is offered"));
        click(*body, 12);
        QCOMPARE(body->peerLinkStage(), 0);
        const int greetings = peer->lines.count("myName zorvik");
        QTest::mouseClick(f->Link2dOrbisa, Qt::LeftButton);
        QTRY_COMPARE(peer->lines.count("myName zorvik"), greetings + 1);
        QCOMPARE(commands(), QStringList());
        return;
    }
    click(*body, 12);
    QCOMPARE(f->procCtrl->sliceNo(), 12);
    QCOMPARE(body->peerLinkStage(), 1);
    expected.replace("DIR", QDir(dir).absolutePath());
    QTRY_COMPARE(commands(), QStringList{expected});
    QTRY_COMPARE(f->OBLIsBusy->styleSheet(), busyStyle);
}

void TestBodyPeer::analysisFollowsTheLoad()
{
    const QString dir = tmp.filePath("analysis");
    touch(dir + "/a-00005.dat");
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    body->batchExCmd(parseCommand("auto_save_data_path " + dir));
    f->SaveInSubFolders->setChecked(false);

    // Without "w 2DA" the hand-over ends when the files are loaded.
    click(*body, 5);
    QTRY_COMPARE(commands().size(), 1);
    QTRY_COMPARE(body->peerLinkStage(), 0);
    QCOMPARE(f->OBLIsBusy->styleSheet(), freeStyle);

    // With it, the analysis of the slice follows, and then the link is idle again.
    f->With2DA->setChecked(true);
    click(*body, 5);
    QTRY_COMPARE(commands().size(), 3);
    QCOMPARE(commands().at(2), "ANALYZER_EXEC_2DA 00005");
    QTRY_COMPARE(body->peerLinkStage(), 0);
    QCOMPARE(body->peerLink()->lastDone, "ANALYZER_EXEC_2DA");

    // "Exec 2DA" asks for the analysis of the current slice alone.
    QTest::mouseClick(f->Exec2DA, Qt::LeftButton);
    QTRY_COMPARE(commands().size(), 4);
    QCOMPARE(commands().at(3), "ANALYZER_EXEC_2DA 00005");
    QCOMPARE(body->peerLinkStage(), 0);
}

void TestBodyPeer::continuousRunWalksTheRange()
{
    const QString dir = tmp.filePath("cont");
    for (int s : {10, 20, 30, 40})
        touch(dir + QStringLiteral("/a-%1.dat").arg(s, 5, 10, QChar('0')));
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    for (const QString &line : QStringList{"auto_save_data_path " + dir, "ct_slice_from 10",
                                           "ct_slice_to 30", "ct_slice_step 10"})
        body->batchExCmd(parseCommand(line));
    f->SaveInSubFolders->setChecked(false);
    peer->replyDelay = 20;

    QSignalSpy busy(body->peerLink(), &OrbisaLink::changedIsBusy);
    QTest::mouseClick(f->Cont2DA, Qt::LeftButton);
    QVERIFY(body->continuousAnalysis());
    QCOMPARE(f->Cont2DA->styleSheet(), contOnStyle);
    QTRY_VERIFY(!body->continuousAnalysis());
    QCOMPARE(f->Cont2DA->styleSheet(), contOffStyle);
    QTRY_COMPARE(f->OBLIsBusy->styleSheet(), freeStyle);
    const QString d = QDir(dir).absolutePath();
    const QStringList expected{
        "LOAD_I1_FILES new " + d + "/a-00010.dat", "ANALYZER_EXEC_2DA 00010",
        "LOAD_I1_FILES new " + d + "/a-00020.dat", "ANALYZER_EXEC_2DA 00020",
        "LOAD_I1_FILES new " + d + "/a-00030.dat", "ANALYZER_EXEC_2DA 00030"};
    QTRY_COMPARE(commands(), expected);
    QVERIFY(busy.count() >= 12); // busy and free for every command
    // Nothing follows slice 30.
    QTest::qWait(200);
    QCOMPARE(commands(), expected);
    QCOMPARE(f->procCtrl->sliceNo(), 30);
}

void TestBodyPeer::commandWhileBusyStartsAgain()
{
    const QString dir = tmp.filePath("busy");
    touch(dir + "/a-00003.dat");
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    body->batchExCmd(parseCommand("auto_save_data_path " + dir));
    f->SaveInSubFolders->setChecked(false);
    peer->mode = PeerServer::Mode::Silent; // never reports

    click(*body, 3);
    QTRY_COMPARE(commands().size(), 1);
    QTRY_COMPARE(f->OBLIsBusy->styleSheet(), busyStyle);
    QCOMPARE(body->peerLinkStage(), 1);

    // The next offer is not sent: the link greets the peer again and everything starts afresh.
    const int greetings = peer->lines.count("myName zorvik");
    click(*body, 3);
    QTRY_COMPARE(peer->lines.count("myName zorvik"), greetings + 1);
    QCOMPARE(commands().size(), 1);
    QCOMPARE(f->OBLIsBusy->styleSheet(), freeStyle);
    QCOMPARE(body->peerLinkStage(), 0);
    QVERIFY(!body->peerLink()->linkBusy);
}

// From projections to the peer: two energies reconstructed with their results in energy
// folders, then a clicked slice offers the files of both energies and asks for the analysis.
void TestBodyPeer::seriesReconstructedAndOffered()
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
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    for (const char *line :
         {"ct_rot_ax_is_v 1", "ct_cor 16.5", "ct_auto_exec 1", "ct_slice_from 1", "ct_slice_to 1",
          "auto_save_data 1", "auto_save_in_sub_folders 1", "auto_save_in_sub_folders_of_energy 1",
          "auto_save_in_sub_folders_of_slice 0"})
        body->batchExCmd(parseCommand(QLatin1String(line)));
    body->batchExCmd(parseCommand("auto_save_data_path " + out));
    body->batchExCmd(parseCommand("seq_exec_dir " + series));
    QSignalSpy finished(body->runController(), &XafsBatch::finished);
    QTest::mouseClick(f->SeqCalc, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    const QString a = QDir(out).absoluteFilePath("7100eV/7100eV-00001.dat");
    const QString b = QDir(out).absoluteFilePath("7130eV/7130eV-00001.dat");
    QTRY_VERIFY(QFile::exists(a) && QFile::exists(b));

    f->With2DA->setChecked(true);
    click(*body, 1);
    QTRY_COMPARE(commands(),
                 (QStringList{"LOAD_I1_FILES new " + a + " " + b, "ANALYZER_EXEC_2DA 00001"}));
    QTRY_COMPARE(body->peerLinkStage(), 0);
}

QTEST_MAIN(TestBodyPeer)
#include "tst_bodypeer.moc"
