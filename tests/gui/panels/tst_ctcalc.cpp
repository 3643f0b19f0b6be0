// The single-slice panel as a view of a real engine and settings: the Start button, the picture
// and its colour bar, the read-out, the regions, "At Once", times and the slice number.
#include "ctseries.h"
#include "eventbarrier.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "panels/ctcalc.h"
#include "recon/runsnapshot.h"
#include "recon/singleslice.h"
#include "session/settings.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestCtCalc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startOnlyAsks();
    void atOnceBoxIsTheSetting();
    void showsTheSliceWithTimes();
    void emptyGridShowsNothing();
    void colourBarFollowsTheGrid_data();
    void colourBarFollowsTheGrid();
    void readOutTruncatesTowardZero();
    void regionFieldsAreTheSettings();

private:
    template<typename T> T *child(const char *name)
    {
        return calc->findChild<T *>(QLatin1String(name));
    }
    QString text(const char *name) { return child<QLineEdit>(name)->text(); }
    ImgDispWPV *disp() { return child<ImgDispWPV>("DispCt"); }
    // Starts the engine as the session does, with a snapshot of the settings now, and waits for
    // the end.
    bool runToEnd();

    static constexpr double mu = 0.05;
    static constexpr double discX = 12, discZ = -7;
    CtScan scan;
    QTemporaryDir dir;
    ImgDatas set;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Ptr = nullptr;
    ImgData *bgPtr = nullptr;
    Settings *settings = nullptr;
    SingleSlice *engine = nullptr;
    CtCalc *calc = nullptr;
};

void TestCtCalc::initTestCase()
{
    // A disc of radius 8 at (12, -7) from the centre of rotation; 60 projections over 180
    // degrees of 68 x 3 pixels, centre of rotation on pixel 33: a grid of 64.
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
    settings = new Settings;
    settings->set(Settings::RotAxisVertical, true);
    settings->set(Settings::SliceNo, 1);
    settings->set(Settings::Cor, scan.cor);
    settings->set(Settings::DataSetImages, QString::number(set.count()));
    engine = new SingleSlice;
    engine->setImageSet(&set);
    // As the session does: a run without a region used the whole grid, the region from now on.
    connect(engine, &SingleSlice::regionDefaulted, settings,
            [this](int n) { settings->setCalcRegion(0, 0, n, n); });
    calc = new CtCalc;
    calc->setEngine(engine, settings);
    calc->resize(700, 700);
    calc->show();
    QVERIFY(QTest::qWaitForWindowExposed(calc));
}

void TestCtCalc::cleanup()
{
    delete calc;
    delete engine;
    delete settings;
    calc = nullptr;
    engine = nullptr;
    settings = nullptr;
}

bool TestCtCalc::runToEnd()
{
    QSignalSpy finished(calc, &CtCalc::calcFinished);
    auto run = std::make_shared<RunSnapshot>();
    run->params = settings->calcParams();
    run->region = settings->calcRegion();
    engine->start(run, settings->on(Settings::Ct1AtOnce));
    return finished.count() == 1 || finished.wait(30000);
}

void TestCtCalc::startOnlyAsks()
{
    QCOMPARE(calc->windowTitle(), QStringLiteral("CT Calc"));
    // The button only asks: the session decides whether to start or stop.
    QSignalSpy asked(calc, &CtCalc::askToStartCalc);
    QSignalSpy started(engine, &SingleSlice::started);
    QTest::mouseClick(child<QPushButton>("StartCalc"), Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    calc->calcCt();
    QCOMPARE(asked.count(), 2);
    QVERIFY(drainThreadsOf({engine}));
    QCOMPARE(started.count(), 0);
    QVERIFY(!calc->isRunning());
    QVERIFY(calc->grid().isEmpty());
}

void TestCtCalc::atOnceBoxIsTheSetting()
{
    auto *box = child<QCheckBox>("CalcAtOnce");
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!settings->on(Settings::Ct1AtOnce));
    settings->set(Settings::Ct1AtOnce, true); // a command line, say
    QVERIFY(box->isChecked());
}

void TestCtCalc::showsTheSliceWithTimes()
{
    QVERIFY(runToEnd());
    QCOMPARE(calc->grid().size(), 64);
    QCOMPARE(text("ShowSliceNo"), QStringLiteral("1"));
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QVERIFY(time.match(text("StartT")).hasMatch());
    QVERIFY(time.match(text("EndT")).hasMatch());
    QVERIFY(text("SpentT").toDouble() >= 0);
    // The region defaulted to the whole grid: the fields show the settings.
    QCOMPARE(text("Crx1"), QStringLiteral("64"));
    QCOMPARE(text("Crz1"), QStringLiteral("64"));
    // The first picture shows the whole grid: that is the DR, in the settings too.
    QCOMPARE(disp()->image.size(), QSize(64, 64));
    QCOMPARE(text("Drx1"), QStringLiteral("64"));
    QCOMPARE(settings->real(Settings::DispZ1), 64.0);

    // The next slice number is shown when it starts.
    settings->set(Settings::SliceNo, 2);
    QVERIFY(runToEnd());
    QCOMPARE(text("ShowSliceNo"), QStringLiteral("2"));
}

void TestCtCalc::emptyGridShowsNothing()
{
    // An engine without data: the run ends at once and the panel shows that it ended.
    SingleSlice unlinked;
    CtCalc panel;
    panel.setEngine(&unlinked, settings);
    QSignalSpy finished(&panel, &CtCalc::calcFinished);
    QTest::ignoreMessage(QtWarningMsg, "No sinogram to reconstruct");
    unlinked.start(snapshotOf(settings->calcParams()), true);
    QCOMPARE(finished.count(), 1);
    auto field = [&](const char *name) {
        return panel.findChild<QLineEdit *>(QLatin1String(name))->text();
    };
    QCOMPARE(field("ShowSliceNo"), QStringLiteral("1"));
    QVERIFY(!field("EndT").isEmpty());
    QVERIFY(!field("SpentT").isEmpty());
    // Regenerating the picture of an empty grid does nothing.
    panel.genResImage();
    QVERIFY(panel.findChild<ImgDispWPV *>("DispCt")->image.isNull());
}

void TestCtCalc::colourBarFollowsTheGrid_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("free, at once") << false << true;
    QTest::newRow("free, one by one") << false << false;
    QTest::newRow("fixed, at once") << true << true;
    QTest::newRow("fixed, one by one") << true << false;
}

void TestCtCalc::colourBarFollowsTheGrid()
{
    // After every change of the grid the picture is the grid through the bar: a fixed bar keeps
    // the range forced on it, a free one takes the grid's range.
    QFETCH(bool, fixed);
    QFETCH(bool, atOnce);
    settings->set(Settings::Ct1AtOnce, atOnce);
    ColorBar *bar = disp()->cBar();
    if (fixed) {
        calc->setFixColorScale(true);
        QVERIFY(bar->isFixed());
        calc->setCBarMinMaxForced(0, 2 * mu);
    }
    const int discPx = 32 + int(discX), discPz = 32 + int(discZ);
    const std::pair<int, int> points[] = {{discPx, discPz}, {0, 0}, {10, 50}, {32, 32}};
    QStringList wrong;
    int pictures = 0;
    connect(calc, &CtCalc::finishedCalcOne, this, [&] {
        ++pictures;
        double lo, hi;
        calc->grid().valueRange(lo, hi);
        const double wantMin = fixed ? 0 : lo, wantMax = fixed ? 2 * mu : hi;
        if (bar->mapping().minV != wantMin || bar->mapping().maxV != wantMax)
            wrong << QStringLiteral("picture %1: bar %2 .. %3, not %4 .. %5")
                         .arg(pictures)
                         .arg(bar->mapping().minV)
                         .arg(bar->mapping().maxV)
                         .arg(wantMin)
                         .arg(wantMax);
        for (const auto &[x, z] : points)
            if (int(disp()->image.pixel(x, z) & 0xff) != bar->valueToGray(calc->grid().at(x, z)))
                wrong << QStringLiteral("picture %1: grey at (%2, %3)").arg(pictures).arg(x).arg(z);
    });
    QVERIFY(runToEnd());
    QCOMPARE(wrong, QStringList());
    QCOMPARE(pictures, atOnce ? 1 : scan.projections);
    double lo, hi;
    calc->grid().valueRange(lo, hi);
    QCOMPARE(calc->resultMin(), lo);
    QCOMPARE(calc->resultMax(), hi);
    if (!fixed)
        return;

    // A range forced on the fixed bar reaches the picture at once.
    calc->setCBarMinMaxForced(-mu, mu);
    QCOMPARE(bar->mapping().maxV, mu);
    QCOMPARE(int(disp()->image.pixel(discPx, discPz) & 0xff),
             bar->valueToGray(calc->grid().at(discPx, discPz)));
    // Once free again, the next change of the bar takes the grid's range.
    calc->setFixColorScale(false);
    QVERIFY(!bar->isFixed());
    emit disp()->newBar();
    QCOMPARE(bar->mapping().minV, lo);
    QCOMPARE(bar->mapping().maxV, hi);
}

void TestCtCalc::readOutTruncatesTowardZero()
{
    QVERIFY(runToEnd());
    const ReconGrid &grid = calc->grid();
    QCOMPARE(grid.size(), 64);
    auto *val = disp()->findChild<QLineEdit *>("Val");
    emit disp()->newPosInvY(-0.5, 3.2);
    QCOMPARE(val->text(), QString::number(grid.at(0, 3), 'g', 6));
    emit disp()->newPosInvY(44.9, 25.1);
    QCOMPARE(val->text(), QString::number(grid.at(44, 25), 'g', 6));
    // Points off the grid leave the read-out as it was.
    for (const auto &[x, z] : {std::pair{-1.0, 3.0}, std::pair{64.0, 3.0}, std::pair{3.0, 1e300},
                               std::pair{qQNaN(), 3.0}}) {
        emit disp()->newPosInvY(x, z);
        QCOMPARE(val->text(), QString::number(grid.at(44, 25), 'g', 6));
    }
}

void TestCtCalc::regionFieldsAreTheSettings()
{
    QSignalSpy cr(calc, &CtCalc::cRUpdated);
    QSignalSpy dr(calc, &CtCalc::dRUpdated);
    QCOMPARE(text("Crx1"), QStringLiteral("2047"));
    QVERIFY(!settings->calcRegion());

    // The values already shown: the fields announce nothing, but the region is set now.
    calc->setCR(0, 0, 2047, 2047);
    QCOMPARE(cr.count(), 0);
    QVERIFY(settings->calcRegion());
    calc->setCR(0, 0, 2047, 1000); // only rz1 changes
    QCOMPARE(cr.count(), 1);
    QCOMPARE(cr.at(0).at(3).toDouble(), 1000.0);
    QCOMPARE(settings->real(Settings::CalcZ1), 1000.0);
    calc->setCR(0, 0, 2047, 1000.0000001); // the same once written with six digits
    QCOMPARE(cr.count(), 1);
    calc->setCR(qQNaN(), 0, 2047, 1000);
    calc->setCR(qQNaN(), 0, 2047, 1000); // not a number twice is no change either
    QCOMPARE(cr.count(), 2);

    // Set elsewhere (a command line): the fields show it.
    settings->setCalcRegion(5, 6, 7.25, 8);
    QCOMPARE(cr.count(), 3);
    QCOMPARE(QStringList({text("Crx0"), text("Crz0"), text("Crx1"), text("Crz1")}),
             QStringList({"5", "6", "7.25", "8"}));
    // Typed into a field: the region of the next run.
    auto *x0 = child<QLineEdit>("Crx0");
    x0->selectAll();
    QTest::keyClicks(x0, QStringLiteral("3.5"));
    QTest::keyClick(x0, Qt::Key_Return);
    QCOMPARE(settings->calcRegion()->x0, 3.5);
    QCOMPARE(settings->calcRegion()->z0, 6.0);
    QCOMPARE(settings->calcRegion()->x1, 7.25);
    QCOMPARE(settings->calcRegion()->z1, 8.0);

    // Zooming the display shows the visible rectangle as DR; "Set To C. Region" takes it as
    // CR, widened to whole pixels.
    emit disp()->newS(QRectF(100.5, 200.2, 50, 60));
    QCOMPARE(dr.count(), 1);
    QCOMPARE(QStringList({text("Drx0"), text("Drz0"), text("Drx1"), text("Drz1")}),
             QStringList({"100.5", "200.2", "150.5", "260.2"}));
    QVERIFY(settings->on(Settings::DispRegionSet));
    QCOMPARE(settings->real(Settings::DispX1), 150.5);
    QTest::mouseClick(child<QPushButton>("SetCRegion"), Qt::LeftButton);
    QCOMPARE(QStringList({text("Crx0"), text("Crz0"), text("Crx1"), text("Crz1")}),
             QStringList({"100", "200", "151", "261"}));
    QCOMPARE(settings->real(Settings::CalcX0), 100.0);
    QCOMPARE(settings->real(Settings::CalcZ1), 261.0);
    QCOMPARE(cr.count(), 4);

    // setDR moves the display and announces the change once.
    calc->setDR(10, 20, 30, 60);
    QCOMPARE(dr.count(), 2);
    QCOMPARE(disp()->s, QRectF(10, 20, 20, 40));
    QVERIFY(disp()->scaleSet);
    QCOMPARE(settings->real(Settings::DispZ1), 60.0);
    calc->setDR(10, 20, 30, 60);
    QCOMPARE(dr.count(), 2);
}

QTEST_MAIN(TestCtCalc)
#include "tst_ctcalc.moc"
