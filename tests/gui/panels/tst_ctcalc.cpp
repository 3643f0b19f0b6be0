#include "ctseries.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "naivefbp.h"
#include "panels/procctrl.h"
#include "panels/sinogram.h"
#include "panels/ctcalc.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// What the panel should hold after back-projecting rows [0, rows) of a sinogram record, from
// the independent reconstruction (a direct transform and the plain loop).
ReconGrid expectedGrid(const HSgm &s, int rows, const ProjectionAngles &angles,
                       const CalcRegion &region)
{
    std::vector<double> thetas;
    for (int r = 0; r < rows; ++r)
        thetas.push_back(angles.at(r));
    return naiveReconstruction(s, rows, thetas, region);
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

} // namespace

// The single-slice panel: both modes, the regions, the read-out and the colour bar.
class TestCtCalc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void atOnceReconstructsTheCurrentSlice();
    void atOnceLeavesTheWindowResponsive();
    void oneByOneGrowsProjectionByProjection();
    void endingEarlyKeepsThePartialSum();
    void regionSetters();
    void calcRegionLimitsTheWork();
    void withoutSinogramTheRunEnds();
    void colourBarAndSaveSettings();

private:
    template<typename T> T *child(const char *name)
    {
        return calc->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) { return child<QLineEdit>(name)->text(); }
    CalcRegion region()
    {
        return {text("Crx0").toDouble(), text("Crz0").toDouble(), text("Crx1").toDouble(),
                text("Crz1").toDouble()};
    }
    ProjectionAngles anglesNow()
    {
        proc->fillCalcParams(params, true, false);
        return projectionAngles(params, set.count());
    }

    static constexpr double mu = 0.05;
    static constexpr double discX = 12, discZ = -7;
    CtScan scan;
    QTemporaryDir dir;
    ImgDatas set;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Ptr = nullptr;
    ImgData *bgPtr = nullptr;
    CalcParams params;
    ProcCtrl *proc = nullptr;
    Sinogram *sino = nullptr;
    CtCalc *calc = nullptr;
};

void TestCtCalc::initTestCase()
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

void TestCtCalc::init()
{
    proc = new ProcCtrl;
    sino = new Sinogram;
    sino->setProcCtrl(proc);
    sino->setImgDatas(&set);
    proc->setRotAxIsV(true);
    proc->setSliceNo(1);
    proc->setCor(scan.cor);
    proc->setDataSetImages(set.count());
    proc->fillCalcParams(params, true, false);
    calc = new CtCalc(&params);
    calc->setSinogram(sino);
    calc->resize(700, 700);
    calc->show();
    QVERIFY(QTest::qWaitForWindowExposed(calc));
}

void TestCtCalc::cleanup()
{
    delete calc;
    delete sino;
    delete proc;
    calc = nullptr;
    sino = nullptr;
    proc = nullptr;
}

void TestCtCalc::atOnceReconstructsTheCurrentSlice()
{
    QCOMPARE(calc->windowTitle(), QStringLiteral("CT Calc"));
    QVERIFY(child<QCheckBox>("CalcAtOnce")->isChecked());
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    // The button only asks: the main window decides whether to start or stop.
    QSignalSpy asked(calc, &CtCalc::askToStartCalc);
    QTest::mouseClick(child<QPushButton>("StartCalc"), Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    QVERIFY(calc->grid().isEmpty());
    QSignalSpy crUpdated(calc, &CtCalc::cRUpdated);
    calc->calcCt();
    QVERIFY(!calc->isRunning()); // at once: never "running"; a thread of its own computes
    QTRY_COMPARE(finished.count(), 1);

    // The CR was never set: it becomes the whole grid.
    QCOMPARE(crUpdated.count(), 1);
    QCOMPARE(region().x1, 64.0);
    QCOMPARE(text("Crz1"), QStringLiteral("64"));
    QCOMPARE(text("ShowSliceNo"), QStringLiteral("1"));
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QVERIFY(time.match(text("StartT")).hasMatch());
    QVERIFY(time.match(text("EndT")).hasMatch());
    QVERIFY(text("SpentT").toDouble() >= 0);

    const ReconGrid &grid = calc->grid();
    QCOMPARE(grid.size(), 64);
    const ReconGrid expected =
        expectedGrid(*sino->record(), sino->record()->height, anglesNow(), {0, 0, 64, 64});
    QVERIFY(largestDifference(grid, expected) < tolerance(expected));
    // The disc reads about 2 mu, the empty mirror point about 0.
    const double disc = grid.at(32 + int(discX), 32 + int(discZ));
    const double empty = grid.at(32 - int(discX), 32 - int(discZ));
    QVERIFY2(std::abs(disc - empty - 2 * mu) < 0.1 * 2 * mu,
             qPrintable(QStringLiteral("disc %1, empty %2").arg(disc).arg(empty)));

    // The picture: the whole grid through the colour bar, whose range is the grid's.
    auto *disp = child<ImgDispWPV>("DispCt");
    QCOMPARE(disp->image.size(), QSize(64, 64));
    double minV, maxV;
    grid.valueRange(minV, maxV);
    QCOMPARE(calc->resultMin(), minV);
    QCOMPARE(calc->resultMax(), maxV);
    QCOMPARE(disp->cBar()->mapping().minV, minV);
    QCOMPARE(disp->cBar()->mapping().maxV, maxV);
    for (const auto &[x, z] : {std::pair{44, 25}, std::pair{0, 0}, std::pair{10, 50}})
        QCOMPARE(int(disp->image.pixel(x, z) & 0xff),
                 disp->cBar()->mapping().valueToGray(grid.at(x, z)));
    // The first picture shows the whole grid: that is the DR.
    QCOMPARE(text("Drx1"), QStringLiteral("64"));

    // Started twice before the first calculation has run: the slice is computed once.
    calc->calcCt();
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 2);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 2);
    QVERIFY(largestDifference(grid, expected) < tolerance(expected));

    // The read-out truncates toward zero and ignores points off the grid.
    auto *val = disp->findChild<QLineEdit *>("Val");
    QMetaObject::invokeMethod(calc, "noticedNewPos", Q_ARG(double, -0.5), Q_ARG(double, 3.2));
    QCOMPARE(val->text(), QString::number(grid.at(0, 3), 'g', 6));
    QMetaObject::invokeMethod(calc, "noticedNewPos", Q_ARG(double, 44.9), Q_ARG(double, 25.1));
    QCOMPARE(val->text(), QString::number(grid.at(44, 25), 'g', 6));
    for (const auto &[x, z] : {std::pair{-1.0, 3.0}, std::pair{64.0, 3.0}, std::pair{3.0, 1e300},
                               std::pair{qQNaN(), 3.0}}) {
        QMetaObject::invokeMethod(calc, "noticedNewPos", Q_ARG(double, x), Q_ARG(double, z));
        QCOMPARE(val->text(), QString::number(grid.at(44, 25), 'g', 6));
    }
}

void TestCtCalc::atOnceLeavesTheWindowResponsive()
{
    // A slice of 512 x 512 points from 400 projections takes a good tenth of a second even
    // optimised: a timer of the GUI thread must keep firing while it is computed.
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
    sino->setImgDatas(&bigSet);
    proc->setSliceNo(0);
    proc->setCor(big.cor);
    proc->setDataSetImages(bigSet.count());
    proc->fillCalcParams(params, true, false);

    QSignalSpy finished(calc, &CtCalc::calcFinished);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    calc->calcCt();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    timer.stop();
    QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    QCOMPARE(calc->grid().size(), 512);
    // The slice computed off the GUI thread is the reference's, and it is what is shown.
    const ReconGrid expected =
        expectedGrid(*sino->record(), big.projections, projectionAngles(params, bigSet.count()),
                     {0, 0, 512, 512});
    QVERIFY(largestDifference(calc->grid(), expected) < tolerance(expected));
    QCOMPARE(child<ImgDispWPV>("DispCt")->image.size(), QSize(512, 512));
    sino->setImgDatas(&set);
}

void TestCtCalc::oneByOneGrowsProjectionByProjection()
{
    // Three projections of a partial set, one per event-loop turn; the grid after each step is
    // the sum of the projections so far.
    proc->setUsePartialDataSet(true);
    proc->setDataSetStartImageNo(20);
    proc->setDataSetUsingImages(3);
    QMetaObject::invokeMethod(proc, "dataSetUsingImagesUpdated");
    const HSgm original = *sino->record();
    QCOMPARE(original.height, 3);
    const ProjectionAngles angles = anglesNow();
    QVERIFY(std::abs(angles.at(0) - 20 * 3.141592653589793 / 60) < 1e-12);

    child<QCheckBox>("CalcAtOnce")->setChecked(false);
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    QList<double> steps; // largest difference from the expected partial sum, per step
    QList<double> barMax;
    connect(calc, &CtCalc::finishedCalcOne, this, [&] {
        const ReconGrid expected =
            expectedGrid(original, int(steps.size()) + 1, angles, {0, 0, 64, 64});
        steps << largestDifference(calc->grid(), expected) / tolerance(expected);
        barMax << child<ImgDispWPV>("DispCt")->cBar()->mapping().maxV;
        // The slice panel moves on meanwhile: the calculation keeps its own copy.
        proc->setCor(scan.cor + 1.5);
    });
    calc->calcCt();
    QVERIFY(calc->isRunning());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!calc->isRunning());
    QCOMPARE(steps.size(), 3);
    for (double d : steps) // in tolerances
        QVERIFY2(d < 1, qPrintable(QString::number(d)));
    // The picture was made after every step, with the range of the partial sum.
    QCOMPARE(barMax.size(), 3);
    QVERIFY(barMax[0] != barMax[2]);
    QCOMPARE(barMax[2], calc->resultMax());
    QCOMPARE(sino->record()->width, 63); // the panel's record did change
}

void TestCtCalc::endingEarlyKeepsThePartialSum()
{
    child<QCheckBox>("CalcAtOnce")->setChecked(false);
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    QSignalSpy stepped(calc, &CtCalc::finishedCalcOne);
    const HSgm sinogram = *sino->record();
    const ProjectionAngles angles = anglesNow();

    // A second click on "Calc" right after the second step ends the calculation.
    const auto click = connect(calc, &CtCalc::finishedCalcOne, calc, [&] {
        if (stepped.count() == 2)
            calc->calcCt();
    });
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 1);
    disconnect(click);
    QVERIFY(!calc->isRunning());
    QTest::qWait(50); // steps still queued must not run
    QCOMPARE(stepped.count(), 2);
    const ReconGrid two = expectedGrid(sinogram, 2, angles, region());
    QVERIFY(largestDifference(calc->grid(), two) < tolerance(two));

    // Started, ended and started again before any step ran: the steps of the ended start that
    // are still on their way must not count. The grid starts from zero and every projection is
    // added once.
    stepped.clear();
    calc->calcCt();
    calc->calcCt();
    QCOMPARE(finished.count(), 2);
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 3);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 3);
    QCOMPARE(stepped.count(), 60);
    const ReconGrid all = expectedGrid(sinogram, 60, angles, region());
    QVERIFY(largestDifference(calc->grid(), all) < tolerance(all));
}

void TestCtCalc::regionSetters()
{
    QSignalSpy cr(calc, &CtCalc::cRUpdated);
    QSignalSpy dr(calc, &CtCalc::dRUpdated);
    QCOMPARE(text("Crx1"), QStringLiteral("2047"));

    calc->setCR(0, 0, 2047, 2047); // the values already shown: nothing
    QCOMPARE(cr.count(), 0);
    calc->setCR(0, 0, 2047, 1000); // only rz1 changes
    QCOMPARE(cr.count(), 1);
    QCOMPARE(cr.at(0).at(3).toDouble(), 1000.0);
    calc->setCR(0, 0, 2047, 1000.0000001); // the same once written with six digits
    QCOMPARE(cr.count(), 1);
    calc->setCR(qQNaN(), 0, 2047, 1000);
    calc->setCR(qQNaN(), 0, 2047, 1000); // not a number twice is no change either
    QCOMPARE(cr.count(), 2);

    // Zooming the display shows the visible rectangle as DR; "Set To C. Region" takes it
    // as CR, widened to whole pixels.
    auto *disp = child<ImgDispWPV>("DispCt");
    QMetaObject::invokeMethod(calc, "noticedNewS", Q_ARG(QRectF, QRectF(100.5, 200.2, 50, 60)));
    QCOMPARE(dr.count(), 1);
    QCOMPARE(text("Drx0"), QStringLiteral("100.5"));
    QCOMPARE(text("Drz0"), QStringLiteral("200.2"));
    QCOMPARE(text("Drx1"), QStringLiteral("150.5"));
    QCOMPARE(text("Drz1"), QStringLiteral("260.2"));
    QTest::mouseClick(child<QPushButton>("SetCRegion"), Qt::LeftButton);
    QCOMPARE(text("Crx0"), QStringLiteral("100"));
    QCOMPARE(text("Crz0"), QStringLiteral("200"));
    QCOMPARE(text("Crx1"), QStringLiteral("151"));
    QCOMPARE(text("Crz1"), QStringLiteral("261"));
    QCOMPARE(cr.count(), 3);

    // setDR moves the display and announces the change once.
    calc->setDR(10, 20, 30, 60);
    QCOMPARE(dr.count(), 2);
    QCOMPARE(disp->s, QRectF(10, 20, 20, 40));
    QVERIFY(disp->scaleSet);
    calc->setDR(10, 20, 30, 60);
    QCOMPARE(dr.count(), 2);
}

void TestCtCalc::calcRegionLimitsTheWork()
{
    // A CR chosen before the first start is kept: only its points are computed.
    calc->setCR(20, 10.5, 40.2, 30);
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(text("Crx1"), QStringLiteral("40.2"));
    const ReconGrid &grid = calc->grid();
    for (int z = 0; z < 64; ++z) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 20 && x <= 40 && z >= 10 && z < 30;
            if (!inside)
                QCOMPARE(grid.at(x, z), 0.0);
        }
    }
    QVERIFY(grid.at(32, 20) != 0);
    const ReconGrid expected = expectedGrid(*sino->record(), 60, anglesNow(), region());
    QVERIFY(largestDifference(grid, expected) < tolerance(expected));
}

void TestCtCalc::withoutSinogramTheRunEnds()
{
    // A centre too close to the edge: the sinogram panel never built a record. The run ends
    // at once, so that whoever waits for it goes on.
    ProcCtrl otherProc;
    Sinogram empty;
    empty.setProcCtrl(&otherProc);
    empty.setImgDatas(&set);
    otherProc.setCor(0.5);
    CtCalc lonely(&params);
    lonely.setSinogram(&empty);
    QSignalSpy finished(&lonely, &CtCalc::calcFinished);
    QTest::ignoreMessage(QtWarningMsg, "No sinogram to reconstruct");
    lonely.calcCt();
    QCOMPARE(finished.count(), 1);
    QVERIFY(lonely.grid().isEmpty());

    CtCalc unlinked(&params);
    QSignalSpy unlinkedFinished(&unlinked, &CtCalc::calcFinished);
    QTest::ignoreMessage(QtWarningMsg, "No sinogram to reconstruct");
    unlinked.calcCt();
    QCOMPARE(unlinkedFinished.count(), 1);
    // Regenerating the picture of an empty grid does nothing.
    unlinked.genResImage();
    QVERIFY(unlinked.findChild<ImgDispWPV *>("DispCt")->image.isNull());
}

void TestCtCalc::colourBarAndSaveSettings()
{
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 1);
    auto *disp = child<ImgDispWPV>("DispCt");
    ColorBar *bar = disp->cBar();

    // A fixed bar keeps the forced range, and the picture follows it at once.
    calc->setFixColorScale(true);
    QVERIFY(bar->isFixed());
    calc->setCBarMinMaxForced(0, 2 * mu);
    QCOMPARE(bar->mapping().minV, 0.0);
    QCOMPARE(bar->mapping().maxV, 2 * mu);
    const int x = 32 + int(discX), z = 32 + int(discZ);
    QCOMPARE(int(disp->image.pixel(x, z) & 0xff), bar->valueToGray(calc->grid().at(x, z)));
    calc->calcCt();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(bar->mapping().maxV, 2 * mu);
    // Once free again, the next change of the bar takes the grid's range.
    calc->setFixColorScale(false);
    QVERIFY(!bar->isFixed());
    emit disp->newBar();
    QCOMPARE(bar->mapping().maxV, calc->resultMax());

    calc->setSaveImage(true, "/tmp/img", "slice", "Fe");
    calc->setSaveData(false, "/tmp/dat", "data", "K");
    QCOMPARE(calc->imageSaving(), (SaveSettings{true, "/tmp/img", "slice", "Fe", {}}));
    QCOMPARE(calc->dataSaving(), (SaveSettings{false, "/tmp/dat", "data", "K", {}}));
}

QTEST_MAIN(TestCtCalc)
#include "tst_ctcalc.moc"
