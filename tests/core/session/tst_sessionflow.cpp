// The flow of a session without a window, on a simulated scan of two discs: what a loaded set
// sets, references and refused files, runs on the single-slice engine and on the workers with
// what they save and the summary they end with, runs stopped by Calc or by new data, lines of
// the configuration, and the centre of rotation found, followed and scanned.
#include "automation/batch.h"
#include "automation/batchcmd.h"
#include "ctseries.h"
#include "eventbarrier.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "io/resultfile.h"
#include "logcapture.h"
#include "naivefbp.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/recongrid.h"
#include "recon/singleslice.h"
#include "recon/workerpool.h"
#include "session/session.h"
#include "session/settings.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "volume/slicedata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

using K = Settings::Key;

namespace {

// A disc of one material with a denser disc off the centre: values to find in the right places.
Phantom twoDiscs()
{
    Phantom p;
    Ellipse big;
    big.rho = 0.01;
    big.a = big.b = 20;
    Ellipse small;
    small.rho = 0.02;
    small.a = small.b = 6;
    small.x0 = 8;
    small.z0 = -6;
    p.ellipses = {big, small};
    return p;
}

struct Grid
{
    QMap<QPair<int, int>, double> values;
    double at(int x, int z) const { return values.value({x, z}, qQNaN()); }
};

// Pearson correlation of a reconstructed slice with the density of the phantom over the grid's
// inscribed circle, the grid centre lying on the centre of rotation.
double correlation(const ReconGrid &grid, const Phantom &phantom)
{
    const int n = grid.size();
    const double g = n * 0.5;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int count = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            if ((x - g) * (x - g) + (z - g) * (z - g) >= g * g)
                continue;
            const double a = grid.at(x, z);
            const double b = phantom.density(x - g, z - g);
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            ++count;
        }
    }
    const double va = saa - sa * sa / count, vb = sbb - sb * sb / count;
    return (sab - sa * sb / count) / std::sqrt(va * vb);
}

// The slice of a sinogram record back-projected at angles spread evenly over 180 degrees,
// row by row: where the projections would land if every loaded image moved up into the place
// of a refused one.
ReconGrid evenlySpread(const HSgm &s)
{
    std::vector<double> thetas;
    for (int r = 0; r < s.height; ++r)
        thetas.push_back(r * 3.141592653589793 / s.height);
    const double n = s.width - s.width % 2;
    return naiveReconstruction(s, s.height, thetas, {0, 0, n, n});
}

Grid readResult(const QString &path, QStringList *header = nullptr)
{
    Grid g;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return g;
    int line = 0;
    while (!f.atEnd()) {
        const QByteArray text = f.readLine().trimmed();
        if (++line <= 6) {
            if (header)
                *header << QString::fromLatin1(text);
            continue;
        }
        const QList<QByteArray> parts = text.split('\t');
        if (parts.size() == 3)
            g.values[{parts[0].toInt(), parts[1].toInt()}] = parts[2].toDouble();
    }
    return g;
}

// The text of the newest entry of the log, as the message line shows it.
QString lastLog()
{
    const QList<MessageLog::Entry> history = MessageLog::instance()->history();
    return history.isEmpty() ? QString() : history.last().text;
}

// Every file below dir.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The slice numbers of the pictures a spy on Session::pictureReady has seen, in slice order
// (as the collection of reconstructed images keeps them).
QList<int> slicesOf(const QSignalSpy &pictures)
{
    QList<int> slices;
    for (const QList<QVariant> &args : pictures)
        slices << args.at(0).toInt();
    std::sort(slices.begin(), slices.end());
    return slices;
}

} // namespace

class TestSessionFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Loading.
    void loadInitialisesFromTheFirstSet_data();
    void loadInitialisesFromTheFirstSet();
    void keepConditionsAndRefusedFiles();
    void i0MatchingByEnergy();
    void referenceImageOfAnotherSizeIsRefused_data();
    void referenceImageOfAnotherSizeIsRefused();
    void refusedFilesKeepTheAnglesOfTheOthers();
    void configLinesWaitForTheLoadTheyStarted();

    // Runs and what they save.
    void reconstructRangeOnWorkersWithAutoSave();
    void singleSliceOnWorkerZero();
    void bothEnginesAgree();
    void rangeWithoutWorkersEnds_data();
    void rangeWithoutWorkersEnds();
    void everyRangeRunEndsWithASummary_data();
    void everyRangeRunEndsWithASummary();
    void resultsOfARunKeepItsSubFolders();
    void tiffOfEverySliceHoldsTheRawValues();
    void ct1WithASaveSwitchSavesNothing();
    void qualityOptionsReachTheSavedSlices();
    void incidentIntensityDriftIsCorrected();

    // Runs that are stopped.
    void stopDuringRunLetsDispatchedSlicesFinish();
    void lateReportsOfAStoppedRunEndNoNewRun();
    void newDataDuringARunStopItFirst();

    // The centre of rotation and the axis.
    void centreFoundAutomatically();
    void followedCentreReachesTheRun();
    void axisChangeSetsEverythingAnew();
    void centreScanMarksTheRightCentre();

private:
    // Loads the *.img files of dir and waits until the set is taken over.
    static bool load(Session &s, const QString &dir);
    // Files chosen, waited for as load().
    static bool choose(Session &s, const QStringList &files);
    // "Calc", and the wait for the end of the run it started.
    static bool calc(Session &s, int timeout = 60000);
    // Carries out one batch line as the runner does; the run's flag after it.
    static bool runLine(Session &s, const QString &line);
    // The phantom set loaded with a vertical axis and its centre, and an automatic run of
    // slices 0 to 3 on one worker, ready for "Calc".
    void prepareRange(Session &s);
    // The scan's set with its I0 and background images, axis vertical.
    void loadWithReferences(Session &s);
    QTemporaryDir tmp;
    CtScan scan;
    QString dataDir, i0File, darkFile;
    QString narrowI0File; // half as wide as the projections
};

void TestSessionFlow::initTestCase()
{
    QVERIFY(tmp.isValid());
    // The log the message line shows; run summaries and centres are read from it.
    QVERIFY(MessageLog::instance());
    scan.width = 64;
    scan.height = 4;
    scan.projections = 90;
    scan.cor = 33.5;
    const Phantom phantom = twoDiscs();
    dataDir = tmp.filePath("data");
    QDir().mkpath(dataDir);
    for (int k = 0; k < scan.projections; ++k) {
        QVERIFY(writeItex16(
            QStringLiteral("%1/s-7112eV-%2.img").arg(dataDir).arg(k, 4, 10, QChar(u'0')),
            scan.width, scan.height, projectionCounts(phantom, scan, k)));
    }
    i0File = tmp.filePath("i0-7112eV-0000.img");
    darkFile = tmp.filePath("dark.img");
    QVERIFY(writeItex16(i0File, scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(darkFile, scan.width, scan.height, darkCounts(scan)));
    CtScan narrow = scan;
    narrow.width = scan.width / 2;
    narrowI0File = tmp.filePath("narrow-i0.img");
    QVERIFY(writeItex16(narrowI0File, narrow.width, narrow.height, flatCounts(narrow)));
}

bool TestSessionFlow::load(Session &s, const QString &dir)
{
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    s.loadDataDir(dir, {"*.img"});
    return loaded.wait(60000);
}

bool TestSessionFlow::choose(Session &s, const QStringList &files)
{
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    s.chooseDataFiles(files);
    return loaded.wait(60000);
}

bool TestSessionFlow::calc(Session &s, int timeout)
{
    QSignalSpy finished(&s, &Session::calcFinished);
    s.toggleCalculation();
    if (finished.isEmpty() && !finished.wait(timeout))
        return false;
    return s.isIdle();
}

bool TestSessionFlow::runLine(Session &s, const QString &line)
{
    s.batchRunner()->ok = true;
    s.execLine(parseCommand(line), Session::Source::Batch);
    return s.batchRunner()->ok;
}

void TestSessionFlow::prepareRange(Session &s)
{
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    QVERIFY(load(s, dataDir));
    st->set(K::Cor, scan.cor);
    st->set(K::SliceFrom, QStringLiteral("0"));
    st->set(K::SliceTo, QStringLiteral("3"));
    st->set(K::AutoExec, true);
    st->set(K::Threads, 1);
}

void TestSessionFlow::loadWithReferences(Session &s)
{
    s.settings()->set(K::RotAxisVertical, true);
    s.loadReference(s.i0Image(), i0File);
    s.loadReference(s.backgroundImage(), darkFile);
    QVERIFY(load(s, dataDir));
}

void TestSessionFlow::loadInitialisesFromTheFirstSet_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("sliceTo");
    QTest::addColumn<int>("sliceNo");
    QTest::addColumn<double>("cor");
    QTest::addColumn<double>("regionEnd");
    QTest::newRow("vertical axis") << true << 3 << 2 << 32.0 << 63.0;
    QTest::newRow("horizontal axis") << false << 63 << 32 << 2.0 << 3.0;
}

void TestSessionFlow::loadInitialisesFromTheFirstSet()
{
    QFETCH(bool, vertical);
    QFETCH(int, sliceTo);
    QFETCH(int, sliceNo);
    QFETCH(double, cor);
    QFETCH(double, regionEnd);
    Session s(0);
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, vertical);
    QVERIFY(load(s, dataDir));
    QCOMPARE(s.imageSet()->count(), scan.projections);
    QCOMPARE(st->integer(K::SliceTo), sliceTo);
    QCOMPARE(st->integer(K::SliceNo), sliceNo);
    QCOMPARE(st->real(K::Cor), cor);
    QCOMPARE(st->integer(K::DataSetImages), scan.projections);
    const std::optional<CalcRegion> cr = st->calcRegion();
    QVERIFY(cr);
    QCOMPARE(cr->x1, regionEnd);
    QCOMPARE(cr->z1, regionEnd);
    QCOMPARE(st->displayRegion().x1, regionEnd);
    QCOMPARE(s.dataFiles().size(), scan.projections);
}

void TestSessionFlow::keepConditionsAndRefusedFiles()
{
    // A second set of another width, with one image of a third size that is refused.
    const QString other = tmp.filePath("other");
    QDir().mkpath(other);
    for (int k = 0; k < 3; ++k)
        QVERIFY(writeItex16(QStringLiteral("%1/o-%2.img").arg(other).arg(k), 40, 6,
                            std::vector<std::uint32_t>(240, 1000)));
    QVERIFY(writeItex16(other + "/o-9.img", 7, 7, std::vector<std::uint32_t>(49, 1000)));

    Session s(0);
    Settings *st = s.settings();
    const auto regionEnd = [st] { return st->calcRegion().value_or(CalcRegion{}).x1; };
    st->set(K::RotAxisVertical, true);
    QVERIFY(load(s, dataDir));
    st->set(K::SliceNo, 1);
    st->set(K::Cor, 30.25);

    // Kept: slice, centre and regions stay for a set of the same detector line.
    QVERIFY(st->on(K::KeepConditions));
    QVERIFY(load(s, dataDir));
    QCOMPARE(st->integer(K::SliceNo), 1);
    QCOMPARE(st->real(K::Cor), 30.25);
    QCOMPARE(regionEnd(), 63.0);

    // A detector line of another length fits none of them: they are set anew, with one line
    // in the log, so that no result is written with a region of the last set.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Mismatch image size: \\(40, 6\\) != \\(7, 7\\)"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The detector line of the new data set has 40 "
                                            "pixels, not 64"));
    // The set tells once that it lacks a file.
    QTest::ignoreMessage(QtWarningMsg,
                         "1 of 4 files of the data set were refused; their "
                         "projections are left out");
    QVERIFY(load(s, other));
    QCOMPARE(s.imageSet()->count(), 3);
    QCOMPARE(s.dataFiles().size(), 3); // the refused file is not among the data files
    QCOMPARE(st->integer(K::SliceNo), 3);
    QCOMPARE(st->real(K::Cor), 20.0);
    QCOMPARE(regionEnd(), 39.0);
    QCOMPARE(st->displayRegion().x1, 39.0);
    st->set(K::SliceNo, 1);

    // Not kept: everything follows the new set.
    st->set(K::KeepConditions, false);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Mismatch image size: \\(40, 6\\) != \\(7, 7\\)"));
    QTest::ignoreMessage(QtWarningMsg,
                         "1 of 4 files of the data set were refused; their "
                         "projections are left out");
    QVERIFY(load(s, other));
    QCOMPARE(st->integer(K::SliceNo), 3);
    QCOMPARE(st->real(K::Cor), 20.0);
    QCOMPARE(st->integer(K::SliceTo), 5);
    QCOMPARE(regionEnd(), 39.0);
}

void TestSessionFlow::i0MatchingByEnergy()
{
    const QString dir = tmp.filePath("i0set");
    QDir().mkpath(dir + "/run");
    QStringList i0s;
    for (const char *name : {"i0-7100eV-0.img", "i0-7110eV-0.img", "i0-7114eV-0.img"}) {
        i0s << dir + "/" + QLatin1String(name);
        QVERIFY(writeItex16(i0s.last(), 4, 2, std::vector<std::uint32_t>(8, 100)));
    }
    QVERIFY(writeItex16(dir + "/run/s-7112eV-0.img", 4, 2, std::vector<std::uint32_t>(8, 50)));

    Session s(0);
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    // No I0 list: the empty file name is taken (and is no image).
    s.scanSeriesDir(dir + "/run");
    s.setSeriesSet();
    QVERIFY(s.i0Image()->path().isEmpty());
    QVERIFY(s.i0Image()->current() == nullptr);
    QVERIFY(loaded.wait(30000));

    s.chooseI0Files(i0s);
    // 7112 eV lies 2 eV from 7110 and from 7114: the earlier one wins.
    s.setSeriesSet();
    QCOMPARE(s.i0Image()->path(), i0s.at(1));
    QVERIFY(s.i0Image()->current() != nullptr);
    QCOMPARE(s.settings()->text(K::DataTag), QStringLiteral("7112eV"));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(s.imageSet()->count(), 1);
}

void TestSessionFlow::referenceImageOfAnotherSizeIsRefused_data()
{
    QTest::addColumn<bool>("i0");
    QTest::addColumn<bool>("beforeProjections");
    QTest::newRow("I0 after the projections") << true << false;
    QTest::newRow("I0 before the projections") << true << true;
    QTest::newRow("background after the projections") << false << false;
    QTest::newRow("background before the projections") << false << true;
}

void TestSessionFlow::referenceImageOfAnotherSizeIsRefused()
{
    QFETCH(bool, i0);
    QFETCH(bool, beforeProjections);
    Session s(0);
    s.settings()->set(K::RotAxisVertical, true);
    ReferenceImage *image = i0 ? s.i0Image() : s.backgroundImage();
    const QString message =
        QStringLiteral("%1 image size (32, 4) differs from the projections (64, 4) : %2")
            .arg(i0 ? "I0" : "Background", narrowI0File);

    LogCapture log;
    if (beforeProjections) {
        s.loadReference(image, narrowI0File);
        QVERIFY(image->ok()); // readable, and nothing to compare it with yet
        QVERIFY(load(s, dataDir));
    } else {
        QVERIFY(load(s, dataDir));
        s.loadReference(image, narrowI0File);
    }
    QVERIFY(!image->ok());
    // Said once, however often the sizes are checked again (the end of loading checks too).
    QCOMPARE(log.texts(QtWarningMsg).count(message), 1);

    // An unreadable file is refused as well.
    s.loadReference(image, tmp.filePath("missing.img"));
    QVERIFY(!image->ok());
    // One of the right size is taken.
    s.loadReference(image, i0 ? i0File : darkFile);
    QVERIFY(image->ok());
    QCOMPARE(image->path(), i0 ? i0File : darkFile);
}

void TestSessionFlow::refusedFilesKeepTheAnglesOfTheOthers()
{
    // Five small discs off the centre, which a wrong angle moves, scanned as in initTestCase:
    // once whole, and once with every fourth file from 10 to 54 truncated. Those 12 files are
    // refused, and every projection after one of them must keep its own angle.
    Phantom phantom;
    for (const auto &[x, z] : {std::pair{12.0, -6.0}, std::pair{-10.0, 9.0}, std::pair{3.0, 15.0},
                               std::pair{-14.0, -10.0}, std::pair{0.0, -17.0}})
        phantom.ellipses.push_back({0.02, 4, 4, x, z, 0, 0, 0, 0});
    const QString fullDir = tmp.filePath("discs"), gapDir = tmp.filePath("discs-gaps");
    QDir().mkpath(fullDir);
    QDir().mkpath(gapDir);
    const auto isRefused = [](int k) { return k >= 10 && k <= 54 && k % 4 == 2; };
    const int refused = 12;
    QStringList gapFiles;
    for (int k = 0; k < scan.projections; ++k) {
        const QString name = QStringLiteral("s-7112eV-%1.img").arg(k, 4, 10, QChar(u'0'));
        QVERIFY(writeItex16(fullDir + "/" + name, scan.width, scan.height,
                            projectionCounts(phantom, scan, k)));
        gapFiles << gapDir + "/" + name;
        if (isRefused(k))
            QVERIFY(writeItex(gapFiles.last(), itexComment(scan.width, scan.height, 2),
                              QByteArray(100, '\0')));
        else
            QVERIFY(QFile::copy(fullDir + "/" + name, gapFiles.last()));
    }
    // Each refused file logs why; at the end the set logs once how many files it lacks.
    auto expectRefusals = [&](int files, int lacking, int selected) {
        for (int k = 0; k < files; ++k) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ITEX file is shorter"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^File is not ready to access"));
        }
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("%1 of %2 files of the data set were "
                                                       "refused; their projections are left out")
                                            .arg(lacking)
                                            .arg(selected)));
    };

    Session s;
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    s.loadReference(s.i0Image(), i0File);
    s.loadReference(s.backgroundImage(), darkFile);
    auto run = [&](bool ct2) {
        st->set(K::EngineCt2, ct2);
        QVERIFY(calc(s));
        QTRY_VERIFY(!s.workerPool()->workers().first()->busy);
    };
    QVERIFY(load(s, fullDir));
    st->set(K::Cor, scan.cor);
    st->set(K::SliceNo, 2);
    run(false);
    const double full = correlation(s.singleSlice()->grid(), phantom);

    expectRefusals(refused, refused, scan.projections);
    QVERIFY(load(s, gapDir));
    QCOMPARE(s.imageSet()->count(), scan.projections - refused);
    // The angular step is the range over the files selected, not over the images loaded.
    QCOMPARE(st->integer(K::DataSetImages), scan.projections);
    run(false);
    const ReconGrid ct1 = s.singleSlice()->grid();
    const double withGaps = correlation(ct1, phantom);
    // The sinogram of the slice, as the sinogram tab shows it, with its rows spread evenly.
    HSgm record;
    QVERIFY(makeSinogram(*s.imageSet(), record, true, st->centreOf(2), 2, st->partialDataSet()));
    const double spread = correlation(evenlySpread(record), phantom);
    qInfo("correlation with the phantom: all files %.4f, 12 refused %.4f, spread evenly %.4f", full,
          withGaps, spread);
    // Measured: 0.948 whole, 0.939 with the gaps, 0.835 with the loaded images spread evenly.
    QVERIFY2(withGaps > full - 0.02, qPrintable(QString::number(withGaps)));
    QVERIFY2(withGaps > spread + 0.05, qPrintable(QString::number(spread)));

    // The other engine gives the same slice, with the same angles and normalisation.
    run(true);
    const double ct2Diff = largestDifference(ct1, s.workerPool()->workers().first()->grid());
    QVERIFY2(ct2Diff < 1e-12, qPrintable(QString::number(ct2Diff)));

    // Added in two parts, the later files go on from the positions of the earlier ones,
    // refused files included: the same slice.
    expectRefusals(9, 9, 45);
    QVERIFY(choose(s, gapFiles.mid(0, 45)));
    expectRefusals(3, refused, scan.projections);
    st->set(K::LoadNewFiles, false);
    QVERIFY(choose(s, gapFiles.mid(45)));
    st->set(K::LoadNewFiles, true);
    QCOMPARE(s.imageSet()->count(), scan.projections - refused);
    QCOMPARE(st->integer(K::DataSetImages), scan.projections);
    run(false);
    QCOMPARE(largestDifference(ct1, s.singleSlice()->grid()), 0.0);
}

void TestSessionFlow::configLinesWaitForTheLoadTheyStarted()
{
    // A reconstruction asked for right after a load in the configuration runs on the whole set,
    // not on the files that happen to be in.
    QStringList &lines = ConfigStore::instance().configLines;
    const QStringList kept = lines;
    lines << QStringLiteral("ct_rot_ax_is_v 1")
          << QStringLiteral("images_load %1 *.img").arg(dataDir)
          << QStringLiteral("ct_cor %1").arg(scan.cor) << QStringLiteral("ct_proc_slice 2")
          << QStringLiteral("calc_exec");
    Session s;
    QSignalSpy finished(&s, &Session::calcFinished);
    s.replayConfigLines(); // as the window does when it opens
    lines = kept;
    QVERIFY(s.isLoading());
    QVERIFY(finished.wait(60000));
    QVERIFY(s.isIdle());
    QCOMPARE(s.params().sliceNo, 2);
    const ReconGrid fromConfig = s.singleSlice()->grid();
    QCOMPARE(fromConfig.size(), 56);

    QVERIFY(calc(s));
    QCOMPARE(largestDifference(fromConfig, s.singleSlice()->grid()), 0.0);

    // "Calc" while the files load starts once they are all in; twice, it still starts (and
    // does not stop what the first one started).
    finished.clear();
    s.loadDataDir(dataDir, {"*.img"});
    QVERIFY(s.isLoading());
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    QTest::ignoreMessage(QtWarningMsg, "A reconstruction is running already");
    s.toggleCalculation();
    s.toggleCalculation();
    QVERIFY(!s.isCalculating());
    QVERIFY(finished.wait(60000));
    // Nothing is left to start a second run: no calculation goes on, and whatever was posted
    // has been delivered.
    QVERIFY(!s.singleSlice()->isRunning());
    QVERIFY(drainThreadsOf({}));
    QVERIFY(s.isIdle());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(s.imageSet()->count(), scan.projections);
    QCOMPARE(largestDifference(fromConfig, s.singleSlice()->grid()), 0.0);
}

void TestSessionFlow::reconstructRangeOnWorkersWithAutoSave()
{
    const QString out = tmp.filePath("out");
    Session s;
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    s.loadReference(s.i0Image(), i0File);
    s.loadReference(s.backgroundImage(), darkFile);
    QVERIFY(load(s, dataDir));
    st->set(K::Cor, scan.cor);

    for (const auto &[path, name, tag, sub] :
         {std::tuple{K::DataPath, K::DataName, K::DataTag, "/data"},
          std::tuple{K::ImagePath, K::ImageName, K::ImageTag, "/images"}}) {
        st->set(path, QString(out + sub));
        st->set(name, QStringLiteral("Fe"));
        st->set(tag, QStringLiteral("7112eV"));
    }
    st->set(K::AutoSaveData, true);
    st->set(K::AutoSaveImage, true);
    st->set(K::SubOfEnergy, true);
    st->set(K::SubOfSlice, true);
    st->set(K::SliceFrom, QStringLiteral("3"));
    st->set(K::SliceTo, QStringLiteral("0"));
    st->set(K::AutoExec, true);
    st->set(K::Threads, 99);
    QVERIFY(st->on(K::EngineCt2)); // a slice range is reconstructed by the workers

    QSignalSpy pictures(&s, &Session::pictureReady);
    QSignalSpy progress(&s, &Session::progress);
    QSignalSpy summary(s.workerPool(), &WorkerPool::summary);
    QSignalSpy finished(&s, &Session::calcFinished);
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    QVERIFY(finished.wait(120000));
    QVERIFY(s.isIdle());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toDouble(), 100.0);

    // Every slice in both sub-folders, data and picture.
    QVERIFY(!summary.isEmpty() || summary.wait(60000));
    QCOMPARE(summary.first().first().toString(), QStringLiteral("4 of 4 slices computed, 4 saved"));
    for (int slice = 0; slice < 4; ++slice) {
        const QString no = QString::asprintf("%05d", slice);
        for (const QString &sub : {QStringLiteral("7112eV"), no}) {
            for (const QString &file :
                 {QStringLiteral("%1/data/%2/Fe-7112eV-%3.dat").arg(out, sub, no),
                  QStringLiteral("%1/images/%2/Fe-7112eV-%3.png").arg(out, sub, no)})
                QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        }
    }

    // One picture of every slice, named with the energy of the data set.
    QCOMPARE(slicesOf(pictures), (QList<int>{0, 1, 2, 3}));
    for (const QList<QVariant> &args : std::as_const(pictures))
        QCOMPARE(args.at(2).toString(), QStringLiteral("7112eV"));

    // The saved grid is about twice the attenuation per pixel, in the right places, on a small
    // negative constant that the unpadded circular filter adds: fitted from points inside the
    // grid's circle but outside the object.
    QStringList header;
    const Grid g = readResult(out + "/data/00002/Fe-7112eV-00002.dat", &header);
    QCOMPARE(header.first(), QStringLiteral("#ZRVK-CTImg"));
    const int n = 56; // the sinogram width 2 * 29 - 1, made even
    const double offset = 10, c = n / 2.0;
    const Phantom phantom = twoDiscs();
    auto probe = [&](double x, double z) { return g.at(int(c + x), int(c + z)) - offset; };
    double background = 0;
    for (const QPointF &p : {QPointF(0, 24), QPointF(24, 0), QPointF(-24, 0), QPointF(0, -24)})
        background += probe(p.x(), p.y()) / 4;
    QVERIFY2(background < 0 && background > -0.01, qPrintable(QString::number(background)));
    for (const QPointF &p : {QPointF(8, -6), QPointF(-10, 8), QPointF(5, 12), QPointF(-12, -4)}) {
        const double expected = 2 * phantom.density(p.x(), p.y());
        const double got = probe(p.x(), p.y()) - background;
        QVERIFY2(std::abs(got - expected) < 0.15 * expected,
                 qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(got)
                                .arg(expected)));
    }
    // Points of the region beyond the grid are written as the offset.
    QCOMPARE(g.at(60, 60), offset);
}

void TestSessionFlow::singleSliceOnWorkerZero()
{
    Session s;
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    QVERIFY(load(s, dataDir));
    st->set(K::Cor, scan.cor);
    st->set(K::SliceNo, 1);
    st->set(K::EngineCt2, true);
    QSignalSpy pictures(&s, &Session::pictureReady);
    QVERIFY(calc(s));
    QCOMPARE(slicesOf(pictures), QList<int>{1});
    QTRY_VERIFY(!s.workerPool()->workers().first()->busy);
    QCOMPARE(s.workerPool()->workers().first()->grid().size(), 56);
}

void TestSessionFlow::bothEnginesAgree()
{
    Session s;
    Settings *st = s.settings();
    loadWithReferences(s);
    st->set(K::Cor, scan.cor);
    st->set(K::SliceNo, 2);
    QVERIFY(!st->on(K::EngineCt2));
    QVERIFY(calc(s)); // CT1
    QVERIFY(s.params().calcCt1);
    st->set(K::EngineCt2, true);
    QSignalSpy pictures(&s, &Session::pictureReady);
    QVERIFY(calc(s));
    QVERIFY(s.params().calcCt2);
    QTRY_VERIFY(!s.workerPool()->workers().first()->busy);
    // The picture names the slice with the energy of its data set.
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures.first().at(0).toInt(), 2);
    QCOMPARE(pictures.first().at(2).toString(), QStringLiteral("7112eV"));
    const ReconGrid &one = s.singleSlice()->grid();
    const ReconGrid &two = s.workerPool()->workers().first()->grid();
    QCOMPARE(one.size(), two.size());
    double worst = 0;
    for (int z = 0; z < one.size(); ++z)
        for (int x = 0; x < one.size(); ++x)
            worst = std::max(worst, std::abs(one.at(x, z) - two.at(x, z)));
    QVERIFY2(worst < 1e-12, qPrintable(QString::number(worst)));
}

void TestSessionFlow::rangeWithoutWorkersEnds_data()
{
    QTest::addColumn<int>("workers"); // negative: one per hardware thread
    QTest::addColumn<bool>("ct2");
    QTest::newRow("single-slice engine") << -1 << false;
    QTest::newRow("no worker") << 0 << true;
}

void TestSessionFlow::rangeWithoutWorkersEnds()
{
    // Automatic execution with the single-slice engine (possible by commands), or without a
    // worker, ends at once instead of leaving the run, and a batch line waiting for it, hanging.
    QFETCH(int, workers);
    QFETCH(bool, ct2);
    Session s(workers);
    Settings *st = s.settings();
    QVERIFY(load(s, dataDir));
    st->set(K::AutoExec, true);
    st->set(K::EngineCt2, ct2);
    QSignalSpy finished(&s, &Session::calcFinished);
    QSignalSpy completed(&s, &Session::lineCompleted);
    const QRegularExpression refusal("^A slice range is reconstructed on CT2");
    QTest::ignoreMessage(QtWarningMsg, refusal);
    s.toggleCalculation();
    QCOMPARE(finished.count(), 1);
    QVERIFY(s.isIdle());
    QTest::ignoreMessage(QtWarningMsg, refusal);
    runLine(s, "calc_exec");
    QCOMPARE(finished.count(), 2);
    QCOMPARE(completed.count(), 1);
    QVERIFY(s.isIdle());
}

void TestSessionFlow::everyRangeRunEndsWithASummary_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<int>("tiff"); // 0: no TIFF, 1: TIFF, 2: TIFF into an unwritable directory
    QTest::addColumn<double>("cor");
    QTest::addColumn<QString>("summary"); // %1: the file that could not be written
    QTest::addColumn<double>("progress"); // the last percent reported
    QTest::newRow("saved") << true << true << 0 << scan.cor << "4 of 4 slices computed, 4 saved"
                           << 100.0;
    QTest::newRow("nothing asked to save")
        << false << true << 0 << scan.cor << "4 of 4 slices computed, 0 saved" << 100.0;
    QTest::newRow("unwritable directory")
        << true << false << 0 << scan.cor
        << "4 of 4 slices computed, 0 saved: Can't write result data file : %1" << 100.0;
    QTest::newRow("centre on the edge")
        << true << true << 0 << 0.5
        << "0 of 4 slices computed, 0 saved: no sinogram for 4 slices: the centre of rotation 0.5 "
           "lies too close to the edge of the detector line (0 .. 63)"
        << 0.0;
    QTest::newRow("data and TIFF saved")
        << true << true << 1 << scan.cor << "4 of 4 slices computed, 4 saved" << 100.0;
    QTest::newRow("TIFF alone saved")
        << false << true << 1 << scan.cor << "4 of 4 slices computed, 4 saved" << 100.0;
    QTest::newRow("unwritable TIFF directory")
        << true << true << 2 << scan.cor
        << "4 of 4 slices computed, 0 saved: Can't write result TIFF file : %1" << 100.0;
}

void TestSessionFlow::everyRangeRunEndsWithASummary()
{
    QFETCH(bool, save);
    QFETCH(bool, writable);
    QFETCH(int, tiff);
    QFETCH(double, cor);
    QFETCH(QString, summary);
    QFETCH(double, progress);
    QTemporaryDir dir;
    // A plain file where the save directory should be: nothing can be made or written below.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = writable ? dir.filePath("out") : dir.filePath("blocker/out");
    const QString tiffOut = tiff == 2 ? dir.filePath("blocker/tif") : dir.filePath("tif");
    if (summary.contains("%1")) {
        summary = summary.arg(tiff == 2 ? QFileInfo(QDir(tiffOut), "-00000.tif").absoluteFilePath()
                                        : QFileInfo(QDir(out), "-00000.dat").absoluteFilePath());
    }

    Session s;
    Settings *st = s.settings();
    prepareRange(s);
    st->set(K::Cor, cor);
    st->set(K::DataPath, out);
    st->set(K::AutoSaveData, save);
    st->set(K::TiffPath, tiffOut);
    st->set(K::AutoSaveTiff, tiff > 0);
    st->set(K::SubFolders, false);
    MessageLog::instance()->clear();
    QSignalSpy percent(&s, &Session::progress);
    QSignalSpy summaries(s.workerPool(), &WorkerPool::summary);
    QVERIFY(calc(s));
    QVERIFY(!percent.isEmpty());
    QCOMPARE(percent.last().first().toDouble(), progress);
    // The summary waits for the saver, then goes to the log.
    QVERIFY(!summaries.isEmpty() || summaries.wait(60000));
    QCOMPARE(summaries.count(), 1);
    QCOMPARE(summaries.first().first().toString(), summary);
    QTRY_COMPARE(lastLog(), summary);
    if (cor != scan.cor) {
        // The cause is told once, by the summary with its count: no line per slice.
        for (const MessageLog::Entry &e : MessageLog::instance()->history())
            QVERIFY2(!e.text.startsWith("Centre of rotation 0.5"), qPrintable(e.text));
    }
    if (summary.endsWith(", 4 saved")) {
        for (int slice = 0; slice < 4; ++slice) {
            QCOMPARE(QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, sliceNoText(slice))),
                     save);
            QCOMPARE(
                QFileInfo::exists(QStringLiteral("%1/-%2.tif").arg(tiffOut, sliceNoText(slice))),
                tiff == 1);
        }
    }
    if (tiff == 2) {
        // The data files are there; the summary counts a slice as saved only with all its files.
        for (int slice = 0; slice < 4; ++slice)
            QVERIFY(QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, sliceNoText(slice))));
    }
}

void TestSessionFlow::resultsOfARunKeepItsSubFolders()
{
    // Switching the sub-folders off right after a start (as a batch does before its next run)
    // moves none of this run's files.
    const QString out = tmp.filePath("folders");
    Session s;
    Settings *st = s.settings();
    prepareRange(s);
    st->set(K::DataPath, out);
    st->set(K::AutoSaveData, true);
    st->set(K::SubFolders, true);
    QSignalSpy summary(s.workerPool(), &WorkerPool::summary);
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    st->set(K::SubFolders, false);
    // The summary comes when the saver has reported on every file of the run.
    QVERIFY(summary.wait(60000));
    QCOMPARE(summary.first().first().toString(), QStringLiteral("4 of 4 slices computed, 4 saved"));
    for (int slice = 0; slice < 4; ++slice) {
        const QString no = QString::asprintf("%05d", slice);
        QVERIFY(QFileInfo::exists(QStringLiteral("%1/%2/-%2.dat").arg(out, no)));
        QVERIFY(!QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, no)));
    }
}

void TestSessionFlow::tiffOfEverySliceHoldsTheRawValues()
{
    // The TIFF of a slice goes into its own directory, named and sorted into sub-folders as the
    // data file, and holds the values of the data file without offset and limits, to float
    // precision.
    const QString out = tmp.filePath("tiffs");
    Session s;
    prepareRange(s);
    const QStringList lines = {
        "auto_save_data 1", "auto_save_data_path " + out + "/data", "auto_save_data_name Fe",
        "auto_save_data_tag 7112eV", "auto_save_data_digits 9",
        // Values above 0.03 are written as 0 + offset into the data file, not into the TIFF.
        "auto_save_data_upper_limit 0.03", "auto_save_tiff 1",
        "auto_save_tiff_path " + out + "/tif", "auto_save_in_sub_folders 1",
        "auto_save_in_sub_folders_of_energy 1", "auto_save_in_sub_folders_of_slice 0"};
    for (const QString &line : lines)
        QVERIFY2(runLine(s, line), qPrintable(line));
    QSignalSpy summary(s.workerPool(), &WorkerPool::summary);
    QVERIFY(calc(s));
    QVERIFY(!summary.isEmpty() || summary.wait(60000));
    QCOMPARE(summary.first().first().toString(), QStringLiteral("4 of 4 slices computed, 4 saved"));

    const double offset = 10;
    int clipped = 0, compared = 0;
    for (int slice = 0; slice < 4; ++slice) {
        const QString name = QStringLiteral("Fe-7112eV-%1").arg(sliceNoText(slice));
        const QString tif = QStringLiteral("%1/tif/7112eV/%2.tif").arg(out, name);
        QVERIFY2(!QFileInfo::exists(QStringLiteral("%1/data/7112eV/%2.tif").arg(out, name)),
                 "a TIFF among the data files");
        QStringList header;
        const Grid data =
            readResult(QStringLiteral("%1/data/7112eV/%2.dat").arg(out, name), &header);
        // The TIFF's first pixel is the region's corner; it has a pixel for every data line.
        const int x0 = header.at(1).section(':', 1).toInt();
        const int z0 = header.at(2).section(':', 1).toInt();
        ImgDatas set;
        QVERIFY2(set.add(tif), qPrintable(tif));
        QCOMPARE(set.width * set.height, int(data.values.size()));
        std::vector<double> row(size_t(set.width));
        for (int j = 0; j < set.height; ++j) {
            set.imgs.first()->row(j, row.data());
            for (int i = 0; i < set.width; ++i) {
                const int x = x0 + i, z = z0 + j;
                const double written = data.at(x, z);
                const double raw = row[size_t(i)];
                const QString where = QStringLiteral("slice %1 (%2, %3): %4 and %5")
                                          .arg(slice)
                                          .arg(x)
                                          .arg(z)
                                          .arg(written, 0, 'g', 12)
                                          .arg(raw, 0, 'g', 12);
                if (std::abs(raw - 0.03) < 1e-6)
                    continue; // the float may lie on the other side of the limit
                if (raw > 0.03) {
                    ++clipped;
                    QVERIFY2(written == offset, qPrintable(where));
                } else {
                    ++compared;
                    // Nine digits of about 10 and the float's rounding of a value below 1.
                    QVERIFY2(std::abs(written - offset - raw) < 1e-7, qPrintable(where));
                }
            }
        }
    }
    // Both kinds of point were met: the dense disc above the limit, the rest below.
    QVERIFY2(clipped > 20 && compared > 1000,
             qPrintable(QStringLiteral("%1 clipped, %2 compared").arg(clipped).arg(compared)));
}

void TestSessionFlow::ct1WithASaveSwitchSavesNothing()
{
    const QString out = tmp.filePath("ct1-saves");
    Session s;
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    QVERIFY(load(s, dataDir));
    st->set(K::Cor, scan.cor);
    QVERIFY(!st->on(K::EngineCt2));
    st->set(K::DataPath, out);
    st->set(K::AutoSaveData, true);
    // Said as the run starts.
    QTest::ignoreMessage(QtWarningMsg, "CT1 saves no files: choose CT2 to save slices");
    QVERIFY(calc(s));
    QVERIFY(s.params().calcCt1);
    // Whatever the saver had been asked to write is written by now: nothing.
    QVERIFY(drainThreadsOf({s.dataSaver()}));
    QCOMPARE(filesBelow(out), QStringList());
}

void TestSessionFlow::qualityOptionsReachTheSavedSlices()
{
    // The same range saved with the classic filter and with padding, a window and ring
    // removal: the options change the values, the file says which were used, and the 3D view
    // reads it as any other result file.
    auto runWith = [&](const QStringList &lines, const QString &out) {
        Session s;
        Settings *st = s.settings();
        prepareRange(s);
        st->set(K::DataPath, out);
        st->set(K::DataTag, QStringLiteral("7112eV"));
        st->set(K::SubFolders, false);
        st->set(K::AutoSaveData, true);
        for (const QString &line : lines)
            QVERIFY2(runLine(s, line), qPrintable(line));
        QSignalSpy summary(s.workerPool(), &WorkerPool::summary);
        QVERIFY(calc(s, 120000));
        QVERIFY(!summary.isEmpty() || summary.wait(60000));
        QCOMPARE(summary.first().first().toString(),
                 QStringLiteral("4 of 4 slices computed, 4 saved"));
    };
    const QString classicDir = tmp.filePath("classic filter"), tunedDir = tmp.filePath("tuned");
    runWith({}, classicDir);
    runWith({"ct_filter_padding zero", "ct_filter_window hamming", "ct_ring_removal 5"}, tunedDir);

    const QString name = "/7112eV-00002.dat";
    QStringList classicHeader, tunedHeader;
    const Grid classic = readResult(classicDir + name, &classicHeader);
    const Grid tuned = readResult(tunedDir + name, &tunedHeader);
    QVERIFY(!classic.values.isEmpty());
    QCOMPARE(tuned.values.size(), classic.values.size());
    QVERIFY(tuned.values != classic.values);
    QFile file(tunedDir + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("\n# Filter_Padding : zero\n# Filter_Window  : hamming\n"
                          "# Ring_Removal   : 5\n"));
    QFile classicFile(classicDir + name);
    QVERIFY(classicFile.open(QIODevice::ReadOnly));
    QCOMPARE(classicFile.readAll().count("\n#"), 5); // the five region lines, as always

    SliceData slice;
    QVERIFY(readResultDataSlice(tunedDir + name, slice));
    for (auto it = tuned.values.cbegin(); it != tuned.values.cend(); ++it)
        QCOMPARE(slice.value(it.key().first, it.key().second), it.value());
}

void TestSessionFlow::incidentIntensityDriftIsCorrected()
{
    // Two energies whose beam was 1.3 and 0.8 times as strong during the projections as during
    // the I0 image. The XAFS file's I0 at each energy, over the I0 image's fixed value, puts the
    // absorbances back: each set reconstructs as the set without drift. Zero padding keeps the
    // constant the drift adds to every absorbance, which the unpadded filter would remove.
    const QString dir = tmp.filePath("drift");
    constexpr double d = 3.13553, hc = 12398.424360387684, pi = 3.1415926535;
    auto angleOf = [&](double e) { return std::asin(hc / (2 * d * e)) * 180 / pi; };
    const QString scanFile = dir + "/scan.dat";
    QDir().mkpath(dir);
    QFile f(scanFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Mode 0 0 1\nOffset 0 0 0\n"
                           "1 %1 1.0 1300\n2 %2 1.0 800\n3 %3 1.0 800\n")
                .arg(angleOf(7100), 0, 'f', 12)
                .arg(angleOf(7120), 0, 'f', 12)
                .arg(angleOf(7140), 0, 'f', 12)
                .toLatin1());
    f.close();
    const Phantom phantom = twoDiscs();
    for (const auto &[tag, factor] : {std::pair("7100eV", 1.3), std::pair("7120eV", 0.8)}) {
        CtScan drifted = scan;
        drifted.flat *= factor;
        QDir().mkpath(dir + "/" + tag);
        for (int k = 0; k < scan.projections; ++k) {
            QVERIFY(writeItex16(QStringLiteral("%1/%2/s-%2-%3.img")
                                    .arg(dir, QLatin1String(tag))
                                    .arg(k, 4, 10, QChar(u'0')),
                                scan.width, scan.height, projectionCounts(phantom, drifted, k)));
        }
    }

    auto sliceOf = [&](const QString &data, const QStringList &lines) {
        Session s;
        Settings *st = s.settings();
        st->set(K::RotAxisVertical, true);
        s.loadReference(s.i0Image(), i0File);
        s.loadReference(s.backgroundImage(), darkFile);
        for (const QString &line : lines)
            [&] { QVERIFY2(runLine(s, line), qPrintable(line)); }();
        [&] { QVERIFY(load(s, data)); }();
        st->set(K::Cor, scan.cor);
        st->set(K::SliceNo, 2);
        st->set(K::EngineCt2, true);
        st->set(K::FilterPaddingChoice, int(FilterPadding::Zero));
        [&] { QVERIFY(calc(s)); }();
        [&] { QTRY_VERIFY(!s.workerPool()->workers().first()->busy); }();
        return s.workerPool()->workers().first()->grid();
    };
    auto worstDifference = [](const ReconGrid &a, const ReconGrid &b) {
        double worst = a.size() == b.size() && a.size() > 0 ? 0 : INFINITY;
        for (int z = 0; z < a.size() && z < b.size(); ++z)
            for (int x = 0; x < a.size() && x < b.size(); ++x)
                worst = std::max(worst, std::abs(a.at(x, z) - b.at(x, z)));
        return worst;
    };
    const ReconGrid reference = sliceOf(dataDir, {});
    const QStringList correction = {"add_inf_raw_i0_xafs \"" + scanFile + "\"",
                                    "add_inf_i0_i0_from_xafs 0", "add_inf_i0_i0_val 1000"};
    // The disc's 2 mu is 0.02 to 0.06; rounded detector counts leave about 1e-4.
    for (const char *tag : {"7100eV", "7120eV"}) {
        const double corrected = worstDifference(sliceOf(dir + "/" + tag, correction), reference);
        QVERIFY2(corrected < 1e-3, qPrintable(QStringLiteral("%1: %2").arg(tag).arg(corrected)));
    }
    const double uncorrected = worstDifference(sliceOf(dir + "/7100eV", {}), reference);
    QVERIFY2(uncorrected > 1e-2, qPrintable(QString::number(uncorrected)));
}

void TestSessionFlow::stopDuringRunLetsDispatchedSlicesFinish()
{
    const QString out = tmp.filePath("stopped");
    QSemaphore computing, stoppedRun; // outlive the session, whose worker uses them
    std::atomic<bool> first{true};
    Session s;
    Settings *st = s.settings();
    prepareRange(s);
    st->set(K::DataPath, out);
    st->set(K::AutoSaveData, true);
    st->set(K::SubFolders, false);
    s.workerPool()->setMaxBlock(1); // one slice at a time, so that the stop leaves some
    // The run has no region: a worker says so on its thread once it has begun computing a
    // slice. There the first worker is held until Calc has stopped the run, so that the stop
    // comes while slice 0 is being computed.
    st->set(K::CalcRegionSet, false);
    CtCalc2 *worker = s.workerPool()->workers().first();
    connect(
        worker, &CtCalc2::calcRegionDefaulted, worker,
        [&] {
            if (!first.exchange(false))
                return;
            computing.release();
            stoppedRun.acquire();
        },
        Qt::DirectConnection);
    const auto release = qScopeGuard([&] { stoppedRun.release(); });

    QSignalSpy summary(s.workerPool(), &WorkerPool::summary);
    QSignalSpy finished(&s, &Session::calcFinished);
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    QVERIFY(computing.tryAcquire(1, 60000));
    QTest::ignoreMessage(QtWarningMsg, "Reconstruction stopped with Calc");
    s.toggleCalculation();
    QVERIFY(s.isIdle());
    QCOMPARE(finished.count(), 1);
    stoppedRun.release();
    // The stop is no success: the summary says how far the run came. It comes when every
    // slice handed out is computed and saved, so no other slice was dealt after the stop.
    const QString text = QStringLiteral("1 of 4 slices computed, 1 saved: the run was stopped");
    QVERIFY(summary.wait(60000));
    QCOMPARE(summary.first().first().toString(), text);
    QVERIFY(QFileInfo::exists(out + "/-00000.dat"));
    QVERIFY(!QFileInfo::exists(out + "/-00001.dat"));
    QTRY_COMPARE(lastLog(), text);
    QCOMPARE(finished.count(), 1);
}

void TestSessionFlow::lateReportsOfAStoppedRunEndNoNewRun()
{
    Session s;
    Settings *st = s.settings();
    st->set(K::RotAxisVertical, true);
    QVERIFY(load(s, dataDir));
    st->set(K::Cor, scan.cor);
    st->set(K::SliceFrom, QStringLiteral("0"));
    st->set(K::SliceTo, QStringLiteral("3"));
    st->set(K::AutoExec, true);
    s.toggleCalculation();
    s.toggleCalculation(); // stopped; its workers still report
    st->set(K::AutoExec, false);
    st->set(K::EngineCt2, true);
    st->set(K::SliceNo, 2);
    // The pictures of the run started next, as the collection of reconstructed images shows
    // them (emptied when a run starts).
    QList<int> pictures;
    connect(&s, &Session::calcStarted, this, [&] { pictures.clear(); });
    connect(&s, &Session::pictureReady, this, [&](int slice) { pictures << slice; });
    QSignalSpy finished(&s, &Session::calcFinished);
    s.toggleCalculation();
    // The run ends with worker 0's own report on slice 2, and only then.
    QVERIFY(finished.wait(60000));
    QVERIFY(!s.workerPool()->workers().first()->busy);
    QTRY_VERIFY(!pictures.isEmpty());
    // Whatever the stopped run's workers still had to say has been heard: no second end, and
    // none of its pictures among those of the new run.
    const QList<CtCalc2 *> &workers = s.workerPool()->workers();
    QVERIFY(drainThreadsOf(QList<QObject *>(workers.cbegin(), workers.cend())));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pictures, QList<int>{2});
}

void TestSessionFlow::newDataDuringARunStopItFirst()
{
    Session s;
    Settings *st = s.settings();
    prepareRange(s);
    QSignalSpy finished(&s, &Session::calcFinished);
    QSignalSpy percent(&s, &Session::progress);
    const QList<CtCalc2 *> &workers = s.workerPool()->workers();
    QList<QObject *> threads(workers.cbegin(), workers.cend());
    threads << s.dataSaver();

    // Choosing the data again while the range runs: the run stops as Calc stops it, its
    // workers finish before the set changes, and it does not end as complete.
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    QSignalSpy loaded(&s, &Session::dataSetLoaded);
    s.loadDataDir(dataDir, {"*.img"});
    QVERIFY(!s.isCalculating());
    QVERIFY(!s.workerPool()->anyBusy());
    QCOMPARE(finished.count(), 1);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(s.imageSet()->count(), scan.projections);
    QVERIFY(drainThreadsOf(threads));
    QCOMPARE(finished.count(), 1); // no late end of the stopped run
    for (const QList<QVariant> &args : std::as_const(percent))
        QVERIFY2(args.first().toDouble() < 100, qPrintable(args.first().toString()));

    // The same for a new I0 image.
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    s.loadReference(s.i0Image(), i0File);
    QVERIFY(!s.isCalculating());
    QVERIFY(!s.workerPool()->anyBusy());
    QCOMPARE(finished.count(), 2);

    // A single slice drawn projection by projection goes on with the sinogram it took, but its
    // run is over: its own end later reports no second end (a series would skip a data set).
    st->set(K::EngineCt2, false);
    st->set(K::AutoExec, false);
    st->set(K::Ct1AtOnce, false);
    s.toggleCalculation();
    QVERIFY(s.isCalculating());
    QVERIFY(s.singleSlice()->isRunning());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    s.loadReference(s.backgroundImage(), darkFile);
    QCOMPARE(finished.count(), 3);
    QSignalSpy ended(s.singleSlice(), &SingleSlice::finished);
    QVERIFY(!s.singleSlice()->isRunning() || ended.wait(30000));
    QVERIFY(drainThreadsOf({}));
    QCOMPARE(finished.count(), 3);
    QVERIFY(s.isIdle());
}

void TestSessionFlow::centreFoundAutomatically()
{
    Session s;
    Settings *st = s.settings();
    loadWithReferences(s);
    st->set(K::SliceNo, 1);

    // "Auto" and the command set the centre the scan was made with, and say so.
    st->set(K::Cor, 30.0);
    QVERIFY(s.autoCor());
    QVERIFY2(std::abs(st->real(K::Cor) - scan.cor) <= 0.25,
             qPrintable(QString::number(st->real(K::Cor))));
    st->set(K::Cor, 37.0);
    QVERIFY(runLine(s, "ct_cor_auto"));
    const double found = st->real(K::Cor);
    QVERIFY2(std::abs(found - scan.cor) <= 0.25, qPrintable(QString::number(found)));
    QVERIFY2(lastLog().startsWith("Auto COR : " + QString::number(found, 'f', 2) + " "),
             qPrintable(lastLog()));

    // A pair records both slices with their centres, names the slice of each estimate and
    // has the slices follow the line through them.
    QVERIFY(!st->on(K::FollowRecorded));
    QVERIFY(runLine(s, "ct_cor_auto_pair 0 3"));
    CalcParams c = st->calcParams();
    QCOMPARE(c.recSlice1, 0);
    QCOMPARE(c.recSlice2, 3);
    QVERIFY(std::abs(c.recCor1 - scan.cor) <= 0.25 && std::abs(c.recCor2 - scan.cor) <= 0.25);
    QVERIFY(st->on(K::FollowRecorded));
    const QList<MessageLog::Entry> history = MessageLog::instance()->history();
    QVERIFY2(history.at(history.size() - 2).text.endsWith(" (slice 0)")
                 && history.last().text.endsWith(" (slice 3)"),
             qPrintable(history.last().text));

    // Projections of nothing but noise: no confident centre, nothing set, and ":ifng" can tell.
    const QString noiseDir = tmp.filePath("noise");
    QDir().mkpath(noiseDir);
    std::mt19937 random(5);
    std::normal_distribution<double> counts(12000, 300);
    for (int k = 0; k < scan.projections; ++k) {
        std::vector<std::uint32_t> pixels(size_t(scan.width) * scan.height);
        for (auto &p : pixels)
            p = std::uint32_t(std::max(0.0, counts(random)));
        QVERIFY(writeItex16(QStringLiteral("%1/n-%2.img").arg(noiseDir).arg(k, 4, 10, QChar('0')),
                            scan.width, scan.height, pixels));
    }
    s.clearReference(s.i0Image());
    s.clearReference(s.backgroundImage());
    QVERIFY(load(s, noiseDir));
    st->set(K::Cor, 31.5);
    QVERIFY(!runLine(s, "ct_cor_auto"));
    QCOMPARE(st->real(K::Cor), 31.5);
    QVERIFY2(lastLog().startsWith("Auto COR : none "), qPrintable(lastLog()));
    c = st->calcParams();
    QVERIFY(!runLine(s, "ct_cor_auto_pair 0 3"));
    const CalcParams after = st->calcParams();
    QCOMPARE(after.recCor1, c.recCor1);
    QCOMPARE(after.recSlice2, c.recSlice2);
}

void TestSessionFlow::followedCentreReachesTheRun()
{
    // Recorded centres 30 at slice 0 and 33 at slice 3: while followed, slice 3 is
    // reconstructed at 33, else at the one centre.
    Session s;
    Settings *st = s.settings();
    loadWithReferences(s);
    st->set(K::Cor, scan.cor);
    st->set(K::SliceNo, 3);
    QVERIFY(runLine(s, "ct_recorded_cor_1 0 30"));
    QVERIFY(runLine(s, "ct_recorded_cor_2 3 33"));
    QCOMPARE(st->centreOf(3), scan.cor);
    st->set(K::FollowRecorded, true);
    QCOMPARE(st->centreOf(3), 33.0);
    QCOMPARE(st->centreOf(1), 31.0);
    // On a line of 64 pixels the centre c gives a sinogram of 2 floor(min(c, 63 - c)) - 1
    // samples, and a grid of that width made even: 58 at 33, 56 at 33.5.
    QVERIFY(!st->on(K::EngineCt2));
    QVERIFY(calc(s));
    QCOMPARE(s.singleSlice()->grid().size(), 58);

    // Off again, the one centre holds; a setup writes the switch only when on.
    QVERIFY(runLine(s, "ct_cor_follow_recorded 0"));
    QCOMPARE(st->centreOf(3), scan.cor);
    QVERIFY(calc(s));
    QCOMPARE(s.singleSlice()->grid().size(), 56);
    QVERIFY(!s.commandTable().find("ct_cor_follow_recorded")->value());
    QVERIFY(runLine(s, "ct_cor_follow_recorded 1"));
    QCOMPARE(s.commandTable().find("ct_cor_follow_recorded")->value(), QStringLiteral("1"));
}

void TestSessionFlow::axisChangeSetsEverythingAnew()
{
    // The set is 64 pixels wide and 4 high. Loaded with the axis horizontal, its slices are
    // columns; switched to vertical, everything is set as for a first load with that axis,
    // with one log line.
    Session s;
    Settings *st = s.settings();
    const auto region = [st] {
        const CalcRegion cr = st->calcRegion().value_or(CalcRegion{});
        return QList<double>{cr.x1, cr.z1, st->displayRegion().x1};
    };
    QVERIFY(load(s, dataDir));
    QVERIFY(!st->on(K::RotAxisVertical));
    QCOMPARE(st->integer(K::SliceNo), 32);
    QCOMPARE(st->real(K::Cor), 2.0);
    QCOMPARE(st->integer(K::SliceTo), 63);
    QCOMPARE(region(), (QList<double>{3, 3, 3}));
    {
        LogCapture log;
        st->set(K::RotAxisVertical, true);
        QCOMPARE(log.texts(QtInfoMsg).filter("Rotation axis vertical").size(), 1);
        // No warning of the other axis's values on the way.
        QCOMPARE(log.texts(QtWarningMsg).join(u'|'), QString());
    }
    QCOMPARE(st->integer(K::SliceNo), 2);
    QCOMPARE(st->real(K::Cor), 32.0);
    QCOMPARE(st->integer(K::SliceFrom), 0);
    QCOMPARE(st->integer(K::SliceTo), 3);
    QCOMPARE(region(), (QList<double>{63, 63, 63}));

    // A centre off the line is said before the run.
    st->set(K::Cor, 100.0);
    st->set(K::EngineCt2, false);
    LogCapture log;
    QVERIFY(calc(s));
    QVERIFY2(log.texts(QtWarningMsg)
                 .contains("The centre of rotation 100 lies outside the detector "
                           "line (0 .. 63): the slices will hold nothing"),
             qPrintable(log.texts(QtWarningMsg).join(u'|')));
}

void TestSessionFlow::centreScanMarksTheRightCentre()
{
    Session s;
    Settings *st = s.settings();
    loadWithReferences(s);
    st->set(K::SliceNo, 2);
    st->set(K::Cor, 30.0);
    QSignalSpy completed(&s, &Session::lineCompleted);
    QSignalSpy finished(&s, &Session::calcFinished);
    QSignalSpy figures(&s, &Session::scanFigure);
    QSignalSpy pictures(&s, &Session::scanPicture);
    QSignalSpy ended(&s, &Session::scanEnded);

    // Nine trials, one picture and one figure each; the least figure at the centre of the scan.
    QVERIFY(runLine(s, "ct_cor_scan 31.5 35.5 0.5"));
    QVERIFY(s.isCalculating());
    QVERIFY(s.scanning());
    QVERIFY(completed.wait(60000)); // the line completes when the scan has ended
    QCOMPARE(completed.count(), 1);
    QVERIFY(s.isIdle());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(figures.count(), 9);
    QCOMPARE(pictures.count(), 9);
    QMap<int, double> cors;
    double best = 0, least = 0;
    for (const QList<QVariant> &args : std::as_const(figures)) {
        const double cor = args.at(1).toDouble(), figure = args.at(2).toDouble();
        cors[args.at(0).toInt()] = cor;
        if (cors.size() == 1 || figure < least || (figure == least && cor < best)) {
            least = figure;
            best = cor;
        }
    }
    QCOMPARE(cors.size(), 9);
    for (int k = 0; k < 9; ++k)
        QCOMPARE(cors.value(k), 31.5 + 0.5 * k);
    QCOMPARE(best, scan.cor);
    for (const QList<QVariant> &args : std::as_const(pictures))
        QCOMPARE(args.at(1).toDouble(), cors.value(args.at(0).toInt()));
    QVERIFY2(lastLog().startsWith("Centre scan : best centre 33.5"), qPrintable(lastLog()));
    QCOMPARE(st->real(K::Cor), 30.0); // looked at, not taken

    // Scans that cannot run complete at once and fail.
    for (const QString &line :
         {QStringLiteral("ct_cor_scan 35 31 0.5"), QStringLiteral("ct_cor_scan 31 35 0"),
          QStringLiteral("ct_cor_scan 0 1000 0.01")}) {
        const int before = completed.count();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No centre scan from"));
        QVERIFY2(!runLine(s, line), qPrintable(line));
        QCOMPARE(completed.count(), before + 1);
        QVERIFY(s.isIdle());
    }
    QCOMPARE(finished.count(), 1);
}

QTEST_MAIN(TestSessionFlow)
#include "tst_sessionflow.moc"
