// The session's own logic, without a window: one run state at a time, lines that wait in order
// while files load, the I0 file of a series set, what a loaded set sets, and the warning for
// files of several energies chosen together.
#include "automation/batchcmd.h"
#include "eventbarrier.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "logcapture.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/workerpool.h"
#include "session/session.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using K = Settings::Key;

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneRunStateAtATime();
    void linesWaitInOrder();
    void nearestI0_data();
    void nearestI0();
    void conditionsOfLoadedSets();
    void severalEnergiesWarned();

private:
    // `count` readable files of a w x h set, named NAME-K.img in dir (made when missing).
    QStringList writeSet(const QString &dir, const QString &name, int w, int h, int count);
    // Chooses files and waits until the set is taken over.
    static bool load(Session &s, const QStringList &files);
    QTemporaryDir tmp;
};

void TestSession::initTestCase()
{
    QVERIFY(tmp.isValid());
}

QStringList TestSession::writeSet(const QString &dir, const QString &name, int w, int h, int count)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int k = 0; k < count; ++k) {
        files << QDir(dir).filePath(QStringLiteral("%1-%2.img").arg(name).arg(k));
        if (!writeItex16(files.last(), w, h, std::vector<std::uint32_t>(size_t(w * h), 100)))
            return {};
    }
    return files;
}

bool TestSession::load(Session &s, const QStringList &files)
{
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    s.chooseDataFiles(files);
    return loaded.wait(30000) && s.isIdle();
}

void TestSession::oneRunStateAtATime()
{
    Session s(1);
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    st->set(K::EngineCt2, true);
    st->set(K::LoadNewFiles, false); // files chosen again are added, not a new set
    const QStringList a = writeSet(tmp.filePath("run"), "a", 8, 4, 3);
    const QStringList b = writeSet(tmp.filePath("run"), "b", 8, 4, 1);
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    // Every state change, and what the set held when a run began.
    QList<Session::State> states;
    int imagesAtStart = -1;
    connect(&s, &Session::stateChanged, this, [&](Session::State state) {
        states << state;
        if (state == Session::State::Calculating)
            imagesAtStart = s.imageSet()->count();
    });
    // Files chosen again once the first file is in replace the files still pending.
    connect(&s, &Session::dataFileAdded, this, [&](const QString &path) {
        if (path == a.first())
            s.chooseDataFiles(b);
    });
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    QSignalSpy finished(&s, &Session::calcFinished);
    QVERIFY(s.isIdle());

    s.chooseDataFiles(a);
    QVERIFY(s.isLoading());
    // Calc while files load waits for the set, and a second Calc stops nothing.
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    s.toggleCalculation();
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    s.toggleCalculation();
    QVERIFY(s.isLoading());
    // Once the set is in, the first start runs and the second finds it running.
    QTest::ignoreMessage(QtWarningMsg, "A reconstruction is running already");
    QVERIFY(finished.wait(60000));
    QVERIFY(drainThreadsOf({s.dataSaver(), s.workerPool()->workers().first()}));

    QCOMPARE(s.dataFiles(), (QStringList{a.first(), b.first()}));
    QCOMPARE(imagesAtStart, 2);
    QCOMPARE(loaded.count(), 1); // the two ends of the load are noticed once
    QCOMPARE(finished.count(), 1);
    QCOMPARE(states,
             (QList<Session::State>{Session::State::Loading, Session::State::Idle,
                                    Session::State::Calculating, Session::State::Idle}));
    QVERIFY(s.isIdle());
}

void TestSession::linesWaitInOrder()
{
    Session s(0);
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    st->set(K::KeepConditions, false); // each set sets the centre: its line's middle
    const QStringList first = writeSet(tmp.filePath("order1"), "p", 8, 4, 2);
    const QString second = tmp.filePath("order2");
    QVERIFY(!first.isEmpty() && !writeSet(second, "q", 16, 4, 2).isEmpty());

    QList<double> corWhenLoading; // the centre as each load starts
    QList<double> corWhenCompleted; // the centre as each batch line completes
    connect(&s, &Session::stateChanged, this, [&](Session::State state) {
        if (state == Session::State::Loading)
            corWhenLoading << st->real(K::Cor);
    });
    connect(&s, &Session::lineCompleted, this, [&] { corWhenCompleted << st->real(K::Cor); });
    const double before = st->real(K::Cor);

    s.chooseDataFiles(first);
    QVERIFY(s.isLoading());
    s.execLine(parseCommand("ct_cor 3"), Session::Source::Replay);
    s.execLine(parseCommand("images_load \"" + second + "\" *.img"), Session::Source::Batch);
    s.execLine(parseCommand("ct_cor 7"), Session::Source::Batch);
    QCOMPARE(st->real(K::Cor), before); // nothing is carried out while files load

    // After the first set (centre 4): "ct_cor 3", then the second load, which makes "ct_cor 7"
    // wait again; the second set (centre 8) completes the load line, then "ct_cor 7" runs. The
    // configuration line completes nothing.
    QTRY_COMPARE(corWhenCompleted.size(), 2);
    QCOMPARE(corWhenLoading, (QList<double>{before, 3}));
    QCOMPARE(corWhenCompleted, (QList<double>{8, 7}));
    QCOMPARE(st->real(K::Cor), 7.0);
    QCOMPARE(s.dataFiles().size(), 2);
    QVERIFY(s.dataFiles().first().startsWith(QDir(second).absolutePath()));
    QVERIFY(s.isIdle());
}

void TestSession::nearestI0_data()
{
    QTest::addColumn<QStringList>("i0Files");
    QTest::addColumn<QString>("setEnergy"); // the name of the series' data set directory
    QTest::addColumn<int>("index"); // of the I0 file taken; -1: none
    const QStringList three{"i0-7100eV-0.img", "i0-7110eV-0.img", "i0-7114eV-0.img"};
    QTest::newRow("no files") << QStringList() << "7112eV" << -1;
    QTest::newRow("nearest") << three << "7113_5eV" << 2;
    QTest::newRow("tie: the earlier") << three << "7112eV" << 1;
    QTest::newRow("keV names") << QStringList{"a-7.1keV-0.img", "a-7.2keV-0.img"} << "7190eV" << 1;
}

void TestSession::nearestI0()
{
    QFETCH(QStringList, i0Files);
    QFETCH(QString, setEnergy);
    QFETCH(int, index);
    const QString row = tmp.filePath(QStringLiteral("nearest/%1").arg(QTest::currentDataTag()));
    QStringList paths;
    for (const QString &name : i0Files) {
        paths << QDir(row + "/i0s").filePath(name);
        QVERIFY(!writeSet(row + "/i0s", "x", 8, 4, 1).isEmpty());
        QVERIFY(QFile::rename(row + "/i0s/x-0.img", paths.last()));
    }
    // A series of data sets in sub-directories named by their energy; the one set is empty.
    const QString series = row + "/series";
    QVERIFY(QDir().mkpath(series + u'/' + setEnergy));

    Session s(0);
    s.settings()->set(K::KwzStandard, false);
    s.chooseI0Files(paths);
    s.scanSeriesDir(series);
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    s.setSeriesSet();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(s.i0Image()->path(), index < 0 ? QString() : paths.at(index));
    QCOMPARE(s.i0Image()->current() != nullptr, index >= 0);
}

void TestSession::conditionsOfLoadedSets()
{
    Session s(0);
    Settings *st = s.settings();
    const auto region = [st] { return QList<double>{st->real(K::CalcX1), st->real(K::DispX1)}; };
    st->set(K::RotAxisVertical, true);
    const QString dir = tmp.filePath("conditions");

    // The first set: a centre set by hand stays, everything else follows the images.
    s.execLine(parseCommand("ct_cor 20"), Session::Source::Replay);
    QVERIFY(load(s, writeSet(dir, "first", 64, 16, 2)));
    QCOMPARE(st->integer(K::SliceTo), 15);
    QCOMPARE(st->integer(K::SliceNo), 8);
    QCOMPARE(st->real(K::Cor), 20.0);
    QCOMPARE(region(), (QList<double>{63, 63}));

    // Kept, same detector line: nothing moves.
    st->set(K::SliceNo, 3);
    st->set(K::Cor, 30.0);
    st->set(K::SliceTo, QStringLiteral("5"));
    st->setCalcRegion(1, 1, 9, 9);
    st->setDisplayRegion(1, 1, 9, 9);
    const QStringList same = writeSet(dir, "same", 64, 8, 2);
    QVERIFY(load(s, same));
    QCOMPARE(st->integer(K::SliceNo), 3);
    QCOMPARE(st->real(K::Cor), 30.0);
    QCOMPARE(st->integer(K::SliceTo), 5);
    QCOMPARE(region(), (QList<double>{9, 9}));

    // Not kept: everything.
    st->set(K::KeepConditions, false);
    QVERIFY(load(s, same));
    QCOMPARE(st->integer(K::SliceTo), 7);
    QCOMPARE(st->integer(K::SliceNo), 4);
    QCOMPARE(st->real(K::Cor), 32.0);
    QCOMPARE(region(), (QList<double>{63, 63}));

    // Kept, but the detector line has another length: everything, with one line in the log.
    st->set(K::KeepConditions, true);
    st->set(K::Cor, 30.0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has 80 pixels, not 64"));
    const QStringList wider = writeSet(dir, "wider", 80, 9, 2);
    QVERIFY(load(s, wider));
    QCOMPARE(st->integer(K::SliceTo), 8);
    QCOMPARE(st->integer(K::SliceNo), 4);
    QCOMPARE(st->real(K::Cor), 40.0);
    QCOMPARE(region(), (QList<double>{79, 79}));

    // A horizontal axis: the line is the image height (9), the centre a whole number.
    st->set(K::KeepConditions, false);
    st->set(K::RotAxisVertical, false);
    st->set(K::Cor, 30.0);
    QVERIFY(load(s, wider));
    QCOMPARE(st->integer(K::SliceTo), 79);
    QCOMPARE(st->integer(K::SliceNo), 40);
    QCOMPARE(st->real(K::Cor), 4.0);
    QCOMPARE(region(), (QList<double>{8, 8}));

    // A set whose files were all refused has no geometry and changes nothing.
    st->set(K::SliceNo, 3);
    st->set(K::Cor, 30.0);
    QFile junk(QDir(dir).filePath("junk-0.img"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("no image");
    junk.close();
    {
        LogCapture log;
        QVERIFY(load(s, {junk.fileName()}));
        QVERIFY(log.count(QtWarningMsg) > 0); // the refusal is told
    }
    QCOMPARE(s.imageSet()->count(), 0);
    QCOMPARE(st->integer(K::SliceNo), 3);
    QCOMPARE(st->real(K::Cor), 30.0);
    QCOMPARE(st->integer(K::SliceTo), 79);
    QCOMPARE(region(), (QList<double>{8, 8}));
}

void TestSession::severalEnergiesWarned()
{
    Session s(0);
    QStringList series;
    for (int e = 0; e < 7; ++e)
        series << QStringLiteral("/d/s-%1eV-0001.img").arg(7112 + e);
    {
        LogCapture log;
        s.chooseDataFiles(series); // the warning comes with the choice, before any file loads
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith("The selected files belong to 7 energies (7112eV, "
                                             "7113eV, 7114eV, 7115eV, ...)"),
                 qPrintable(warnings.first()));
        QTRY_VERIFY(s.isIdle()); // files that are not there are refused
    }

    LogCapture log;
    s.chooseDataFiles({"/d/s-7112eV-0001.img", "/d/s-7112eV-0002.img", "/d/dark.img"});
    QCOMPARE(log.count(QtWarningMsg), 0);
    QTRY_VERIFY(s.isIdle());
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
