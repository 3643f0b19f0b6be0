// The main window's side of the peer link: the colours of the link, busy and continuous-run
// buttons, and the click on the raw image that offers a slice, against an in-process peer. What
// the session does with the link is tested in tests/core/session/tst_sessionpeer.cpp.
#include "automation/batchcmd.h"
#include "imagewriters.h"
#include "mainwindow/body.h"
#include "peer/orbisalink.h"
#include "peerserver.h"
#include "support/configstore.h"
#include "ui_body.h"
#include "widgets/rawdisp.h"

#include <QDir>
#include <QFile>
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
const QString greeting = "myName zorvik";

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
    void buttonsShowTheLink();
    void clickOnRawImageOffersTheSlice();

private:
    bool greeted(Body &body);
    void run(Body &body, const QString &line);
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
        [&] { return body.peerLink()->connectionUp() && peer->lines.contains(greeting); });
}

void TestBodyPeer::run(Body &body, const QString &line)
{
    body.reconSession()->execLine(parseCommand(line), Session::Source::Replay);
}

QStringList TestBodyPeer::commands() const
{
    QStringList c = peer->lines;
    c.removeAll(greeting);
    return c;
}

void TestBodyPeer::buttonsShowTheLink()
{
    const QString dir = tmp.filePath("cont");
    touch(dir + "/a-00010.dat");
    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    QCOMPARE(f->Link2dOrbisa->styleSheet(), connectedStyle);
    QCOMPARE(f->OBLIsBusy->styleSheet(), freeStyle);
    QCOMPARE(f->Cont2DA->styleSheet(), contOffStyle);

    // The link button greets again.
    const qsizetype greetings = peer->lines.count(greeting);
    QTest::mouseClick(f->Link2dOrbisa, Qt::LeftButton);
    QTRY_COMPARE(peer->lines.count(greeting), greetings + 1);

    // A continuous run waiting for a peer that never answers: busy, and the run shown on.
    for (const QString &line :
         QStringList{"auto_save_data_path " + dir, "ct_slice_from 10", "ct_slice_to 10"})
        run(*body, line);
    f->SaveInSubFolders->setChecked(false);
    peer->mode = PeerServer::Mode::Silent;
    QTest::mouseClick(f->Cont2DA, Qt::LeftButton);
    QCOMPARE(f->Cont2DA->styleSheet(), contOnStyle);
    QTRY_COMPARE(commands(),
                 QStringList{"LOAD_I1_FILES new " + QDir(dir).absolutePath() + "/a-00010.dat"});
    QCOMPARE(f->OBLIsBusy->styleSheet(), busyStyle);
    QTest::mouseClick(f->Cont2DA, Qt::LeftButton);
    QCOMPARE(f->Cont2DA->styleSheet(), contOffStyle);

    // The peer quits: the button shows a wanted link, and the link is back, free, once it
    // returns.
    const quint16 port = peer->port();
    peer->stopListening();
    peer->closeClients();
    QTRY_COMPARE(f->Link2dOrbisa->styleSheet(), wantedStyle);
    QVERIFY(peer->listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(f->Link2dOrbisa->styleSheet(), connectedStyle, 5000);
    QTRY_COMPARE(f->OBLIsBusy->styleSheet(), freeStyle);
}

void TestBodyPeer::clickOnRawImageOffersTheSlice()
{
    // A set of detector rows 2 .. 4, and saved files of slices 2 and 3.
    const QString images = tmp.filePath("images");
    QDir().mkpath(images);
    for (int k = 0; k < 3; ++k)
        QVERIFY(writeItex16(QStringLiteral("%1/p-%2.img").arg(images).arg(k), 8, 6,
                            std::vector<std::uint32_t>(48, 100)));
    const QString dir = tmp.filePath("saved");
    touch(dir + "/a-00002.dat");
    touch(dir + "/a-00003.dat");

    auto body = std::make_unique<Body>();
    QVERIFY(greeted(*body));
    Ui::Body *f = body->form();
    const Settings *st = body->reconSession()->settings();
    for (const QString &line :
         QStringList{"ct_rot_ax_is_v 1", "images_load_rows 2 4",
                     "images_load \"" + images + "\" *.img", "auto_save_data_path " + dir})
        run(*body, line);
    QTRY_VERIFY(!body->isLoading());
    f->SaveInSubFolders->setChecked(false);

    // With "Send Msg." off a click only chooses the slice: picture row 1 is detector row 3.
    f->SendMsg2Orbisa->setChecked(false);
    emit body->rawDisplay()->selectedAPoint(4.4, 1.4, MouseC::MS_L);
    QCOMPARE(st->integer(Settings::SliceNo), 3);
    // With it on, the click offers the files of the slice chosen; the peer got nothing before.
    f->SendMsg2Orbisa->setChecked(true);
    emit body->rawDisplay()->selectedAPoint(4.4, 0.4, MouseC::MS_L);
    QCOMPARE(st->integer(Settings::SliceNo), 2);
    QTRY_COMPARE(commands(),
                 QStringList{"LOAD_I1_FILES new " + QDir(dir).absolutePath() + "/a-00002.dat"});
}

QTEST_MAIN(TestBodyPeer)
#include "tst_bodypeer.moc"
