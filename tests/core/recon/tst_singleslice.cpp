// The single-slice engine (CT1) without a window: both modes against the independent
// reconstruction, ending early, the calculation region and a run without a sinogram.
#include "ctseries.h"
#include "eventbarrier.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "naivefbp.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/runsnapshot.h"
#include "recon/singleslice.h"
#include "session/settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The angles of `count` projections from image `first` of a set of `images` over 180 degrees.
std::vector<double> halfTurnAngles(int first, int count, int images)
{
    std::vector<double> thetas;
    for (int r = 0; r < count; ++r)
        thetas.push_back((first + r) * std::numbers::pi / images);
    return thetas;
}

// Agreement of two sums of the same projections by different arithmetic (the FFT against the
// direct transform): a few ulps of the largest value per projection.
double tolerance(const ReconGrid &grid)
{
    double largest = 0;
    for (int z = 0; z < grid.size(); ++z)
        for (int x = 0; x < grid.size(); ++x)
            largest = std::max(largest, std::abs(grid.at(x, z)));
    return 1e-9 * std::max(largest, 1e-3);
}

// What the session hands the engine: the parameters and the calculation region as the settings
// hold them now.
RunSnapshotPtr runOf(const Settings &settings)
{
    auto run = std::make_shared<RunSnapshot>();
    run->params = settings.calcParams();
    run->region = settings.calcRegion();
    return run;
}

} // namespace

class TestSingleSlice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void atOnceReconstructsTheCurrentSlice();
    void atOnceLeavesTheEventLoopResponsive();
    void oneByOneGrowsProjectionByProjection();
    void endingEarlyKeepsThePartialSum();
    void calcRegionLimitsTheWork();
    void withoutSinogramTheRunEnds_data();
    void withoutSinogramTheRunEnds();

private:
    // The sinogram of slice 1 as the generator makes it.
    HSgm sinogram(const PartialDataSet &partial = {}) const;

    static constexpr double mu = 0.05;
    static constexpr double discX = 12, discZ = -7;
    CtScan scan;
    QTemporaryDir dir;
    ImgDatas set;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Ptr = nullptr;
    ImgData *bgPtr = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SingleSlice> engine;
};

void TestSingleSlice::initTestCase()
{
    // A disc of radius 8 at (12, -7) from the centre of rotation, the same at every height;
    // 60 projections over 180 degrees of 68 x 3 pixels, centre of rotation on pixel 33, so the
    // sinogram has 65 samples and the grid 64.
    scan.width = 68;
    scan.height = 3;
    scan.projections = 60;
    scan.cor = 33;
    Phantom disc;
    disc.ellipses.push_back({mu, 8, 8, discX, discZ, 0, 0, 0, 0});
    QVERIFY(dir.isValid());
    for (int k = 0; k < scan.projections; ++k) {
        const QString file = dir.filePath(QStringLiteral("p-%1.img").arg(k, 3, 10, QChar(u'0')));
        QVERIFY(writeItex16(file, scan.width, scan.height, projectionCounts(disc, scan, k)));
        QVERIFY(set.add(file));
    }
    QVERIFY(writeItex16(dir.filePath("i0.img"), scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(dir.filePath("bg.img"), scan.width, scan.height, darkCounts(scan)));
    i0.reset(newImgData(ImgFileType::Itex));
    bg.reset(newImgData(ImgFileType::Itex));
    i0->filePath = dir.filePath("i0.img");
    bg->filePath = dir.filePath("bg.img");
    QVERIFY(i0->load() && bg->load());
    i0Ptr = i0.get();
    bgPtr = bg.get();
    set.i0Img = &i0Ptr;
    set.bgImg = &bgPtr;
}

void TestSingleSlice::init()
{
    settings = std::make_unique<Settings>();
    settings->set(Settings::RotAxisVertical, true);
    settings->set(Settings::SliceNo, 1);
    settings->set(Settings::Cor, scan.cor);
    settings->set(Settings::DataSetImages, QString::number(set.count()));
    engine = std::make_unique<SingleSlice>();
    engine->setImageSet(&set);
    // As the session does: a run without a region used the whole grid, which is the region from
    // now on.
    connect(engine.get(), &SingleSlice::regionDefaulted, settings.get(),
            [this](int n) { settings->setCalcRegion(0, 0, n, n); });
}

void TestSingleSlice::cleanup()
{
    engine.reset();
    settings.reset();
}

HSgm TestSingleSlice::sinogram(const PartialDataSet &partial) const
{
    HSgm s;
    if (!makeSinogram(set, s, true, scan.cor, 1, partial))
        qFatal("no sinogram of the test set");
    return s;
}

void TestSingleSlice::atOnceReconstructsTheCurrentSlice()
{
    QSignalSpy started(engine.get(), &SingleSlice::started);
    QSignalSpy defaulted(engine.get(), &SingleSlice::regionDefaulted);
    QSignalSpy changed(engine.get(), &SingleSlice::gridChanged);
    QSignalSpy finished(engine.get(), &SingleSlice::finished);
    QVERIFY(engine->grid().isEmpty());
    engine->start(runOf(*settings), true);
    QVERIFY(engine->isRunning()); // on a thread of its own
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toInt(), 1);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!engine->isRunning());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(engine->slice(), 1);

    // No region was set: the slice took the whole grid, which the settings now hold.
    QCOMPARE(defaulted.count(), 1);
    QCOMPARE(defaulted.at(0).at(0).toInt(), 64);
    QVERIFY(settings->calcRegion().has_value());
    QCOMPARE(settings->real(Settings::CalcX1), 64.0);
    QCOMPARE(settings->real(Settings::CalcZ1), 64.0);

    const ReconGrid &grid = engine->grid();
    QCOMPARE(grid.size(), 64);
    const HSgm s = sinogram();
    QCOMPARE(s.height, 60);
    const ReconGrid expected =
        naiveReconstruction(s, 60, halfTurnAngles(0, 60, 60), {0, 0, 64, 64});
    QVERIFY(largestDifference(grid, expected) < tolerance(expected));
    // The disc reads about 2 mu, the empty mirror point about 0.
    const double disc = grid.at(32 + int(discX), 32 + int(discZ));
    const double empty = grid.at(32 - int(discX), 32 - int(discZ));
    QVERIFY2(std::abs(disc - empty - 2 * mu) < 0.1 * 2 * mu,
             qPrintable(QStringLiteral("disc %1, empty %2").arg(disc).arg(empty)));

    // Shared by three threads, the slice is the same to the last bit.
    const ReconGrid alone = grid;
    finished.clear();
    settings->set(Settings::Threads, 3);
    engine->start(runOf(*settings), true);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(largestDifference(engine->grid(), alone), 0.0);
    settings->set(Settings::Threads, 1);
    started.clear();

    // Started twice before the first calculation has ended: the slice is computed once, and the
    // ended start reports nothing.
    finished.clear();
    changed.clear();
    engine->start(runOf(*settings), true);
    engine->start(runOf(*settings), true);
    QCOMPARE(started.count(), 2);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(drainThreadsOf({engine.get()}));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(defaulted.count(), 1); // the region the first run defaulted is set now
    QVERIFY(largestDifference(engine->grid(), expected) < tolerance(expected));
}

void TestSingleSlice::atOnceLeavesTheEventLoopResponsive()
{
    // A slice of 512 x 512 points from 400 projections takes a good tenth of a second even
    // optimised: a timer of the calling thread must keep firing while it is computed.
    CtScan big;
    big.width = 516;
    big.height = 2;
    big.projections = 400;
    big.cor = 257;
    Phantom disc;
    disc.ellipses.push_back({mu, 60, 60, 40, -20, 0, 0, 0, 0});
    QTemporaryDir bigDir;
    QVERIFY(bigDir.isValid());
    ImgDatas bigSet;
    for (int k = 0; k < big.projections; ++k) {
        const QString file = bigDir.filePath(QStringLiteral("b-%1.img").arg(k, 3, 10, QChar('0')));
        QVERIFY(writeItex16(file, big.width, big.height, projectionCounts(disc, big, k)));
        QVERIFY(bigSet.add(file));
    }
    QVERIFY(writeItex16(bigDir.filePath("i0.img"), big.width, big.height, flatCounts(big)));
    std::unique_ptr<ImgData> flat(newImgData(ImgFileType::Itex));
    flat->filePath = bigDir.filePath("i0.img");
    QVERIFY(flat->load());
    ImgData *flatPtr = flat.get();
    ImgData *noDark = nullptr;
    bigSet.i0Img = &flatPtr;
    bigSet.bgImg = &noDark;
    engine->setImageSet(&bigSet);
    settings->set(Settings::SliceNo, 0);
    settings->set(Settings::Cor, big.cor);
    settings->set(Settings::DataSetImages, QString::number(bigSet.count()));

    QSignalSpy finished(engine.get(), &SingleSlice::finished);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    engine->start(runOf(*settings), true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    timer.stop();
    QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    QCOMPARE(engine->grid().size(), 512);
    // The slice computed off the calling thread is the reference's.
    HSgm s;
    QVERIFY(makeSinogram(bigSet, s, true, big.cor, 0, {}));
    const ReconGrid expected = naiveReconstruction(
        s, big.projections, halfTurnAngles(0, big.projections, big.projections), {0, 0, 512, 512});
    QVERIFY(largestDifference(engine->grid(), expected) < tolerance(expected));
}

void TestSingleSlice::oneByOneGrowsProjectionByProjection()
{
    // Three projections of a partial set, one per event-loop turn; the grid after each step is
    // the sum of the projections so far.
    settings->set(Settings::UsePartial, true);
    settings->set(Settings::StartImageNo, QStringLiteral("20"));
    settings->set(Settings::UsingImages, QStringLiteral("3"));
    const HSgm original = sinogram({true, 3, 20});
    QCOMPARE(original.height, 3);
    const std::vector<double> thetas = halfTurnAngles(20, 3, 60);

    QSignalSpy finished(engine.get(), &SingleSlice::finished);
    QList<double> steps; // largest difference from the expected partial sum, per step
    QList<int> turns; // steps done when the event loop had its turn after each step
    connect(engine.get(), &SingleSlice::gridChanged, this, [&] {
        const ReconGrid expected =
            naiveReconstruction(original, int(steps.size()) + 1, thetas, {0, 0, 64, 64});
        steps << largestDifference(engine->grid(), expected) / tolerance(expected);
        QMetaObject::invokeMethod(
            this, [&] { turns << int(steps.size()); }, Qt::QueuedConnection);
        // The settings move on meanwhile: the calculation keeps the snapshot it started with.
        settings->set(Settings::Cor, scan.cor + 1.5);
        settings->set(Settings::StartImageNo, QStringLiteral("0"));
    });
    engine->start(runOf(*settings), false);
    QVERIFY(engine->isRunning());
    QVERIFY(steps.isEmpty()); // the first step comes from the event loop
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!engine->isRunning());
    QCOMPARE(steps.size(), 3);
    for (double d : steps) // in tolerances
        QVERIFY2(d < 1, qPrintable(QString::number(d)));
    QVERIFY(drainThreadsOf({engine.get()}));
    QCOMPARE(turns, (QList<int>{1, 2, 3}));
}

void TestSingleSlice::endingEarlyKeepsThePartialSum()
{
    QSignalSpy finished(engine.get(), &SingleSlice::finished);
    QSignalSpy stepped(engine.get(), &SingleSlice::gridChanged);
    const HSgm s = sinogram();
    const std::vector<double> thetas = halfTurnAngles(0, 60, 60);

    // The session stops the calculation right after the second step.
    const auto stop = connect(engine.get(), &SingleSlice::gridChanged, this, [&] {
        if (stepped.count() == 2)
            engine->stop();
    });
    engine->start(runOf(*settings), false);
    QTRY_COMPARE(finished.count(), 1);
    disconnect(stop);
    QVERIFY(!engine->isRunning());
    // The step queued before the stop has had its turn once this returns: it must not count.
    QVERIFY(drainThreadsOf({engine.get()}));
    QCOMPARE(stepped.count(), 2);
    QCOMPARE(finished.count(), 1);
    const ReconGrid two = naiveReconstruction(s, 2, thetas, {0, 0, 64, 64});
    QVERIFY(largestDifference(engine->grid(), two) < tolerance(two));

    // Started, ended and started again before any step ran: the steps of the ended start that
    // are still on their way must not count. The grid starts from zero and every projection is
    // added once.
    stepped.clear();
    engine->start(runOf(*settings), false);
    engine->stop();
    QCOMPARE(finished.count(), 2);
    engine->start(runOf(*settings), false);
    QTRY_COMPARE(finished.count(), 3);
    QVERIFY(drainThreadsOf({engine.get()}));
    QCOMPARE(finished.count(), 3);
    QCOMPARE(stepped.count(), 60);
    const ReconGrid all = naiveReconstruction(s, 60, thetas, {0, 0, 64, 64});
    QVERIFY(largestDifference(engine->grid(), all) < tolerance(all));
}

void TestSingleSlice::calcRegionLimitsTheWork()
{
    // A region set before the start: only its points are computed, and it stays as it is.
    settings->setCalcRegion(20, 10.5, 40.2, 30);
    QSignalSpy defaulted(engine.get(), &SingleSlice::regionDefaulted);
    QSignalSpy finished(engine.get(), &SingleSlice::finished);
    engine->start(runOf(*settings), true);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(defaulted.count(), 0);
    QCOMPARE(settings->real(Settings::CalcX1), 40.2);
    const ReconGrid &grid = engine->grid();
    QCOMPARE(grid.size(), 64);
    for (int z = 0; z < 64; ++z) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 20 && x <= 40 && z >= 10 && z < 30;
            if (!inside && grid.at(x, z) != 0)
                QFAIL(qPrintable(
                    QStringLiteral("(%1, %2) outside is %3").arg(x).arg(z).arg(grid.at(x, z))));
        }
    }
    QVERIFY(grid.at(32, 20) != 0);
    const ReconGrid expected =
        naiveReconstruction(sinogram(), 60, halfTurnAngles(0, 60, 60), {20, 10.5, 40.2, 30});
    QVERIFY(largestDifference(grid, expected) < tolerance(expected));
}

void TestSingleSlice::withoutSinogramTheRunEnds_data()
{
    QTest::addColumn<bool>("withSet");
    QTest::addColumn<double>("cor");
    // The centre too close to the edge: the generator refuses.
    QTest::newRow("centre at the edge") << true << 0.5;
    QTest::newRow("no image set") << false << 33.0;
}

void TestSingleSlice::withoutSinogramTheRunEnds()
{
    // The run ends at once, so that whoever waits for it goes on.
    QFETCH(bool, withSet);
    QFETCH(double, cor);
    SingleSlice lonely;
    if (withSet)
        lonely.setImageSet(&set);
    settings->set(Settings::Cor, cor);
    QSignalSpy started(&lonely, &SingleSlice::started);
    QSignalSpy changed(&lonely, &SingleSlice::gridChanged);
    QSignalSpy finished(&lonely, &SingleSlice::finished);
    for (bool atOnce : {true, false}) {
        QTest::ignoreMessage(QtWarningMsg, "No sinogram to reconstruct");
        lonely.start(runOf(*settings), atOnce);
        QCOMPARE(finished.count(), atOnce ? 1 : 2);
        QVERIFY(!lonely.isRunning());
    }
    QCOMPARE(started.count(), 2);
    QVERIFY(drainThreadsOf({&lonely}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(finished.count(), 2);
    QVERIFY(lonely.grid().isEmpty());
}

QTEST_GUILESS_MAIN(TestSingleSlice)
#include "tst_singleslice.moc"
