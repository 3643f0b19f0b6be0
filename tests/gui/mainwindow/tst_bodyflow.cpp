#include "support/configstore.h"
#include "support/messagelog.h"
#include "automation/batch.h"
#include "ctseries.h"
#include "widgets/chcoord.h"
#include "widgets/colorbar.h"
#include "widgets/rawdisp.h"
#include "eventbarrier.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "logcapture.h"
#include "mainwindow/body.h"
#include "mainwindow/corscandialog.h"
#include "naivefbp.h"
#include "processing/hsgm.h"
#include "panels/sinogram.h"
#include "recon/backproject.h"
#include "panels/ctcalc.h"
#include "recon/ctcalc2.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "recon/recongrid.h"
#include "io/resultfile.h"
#include "recon/workerpool.h"
#include "ui_body.h"
#include "volume/slicedata.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>
#include <vector>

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

} // namespace

class TestBodyFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tabsInOrder();
    void tabsOfEveryWorker();
    void loadInitialisesFromTheFirstSet_data();
    void loadInitialisesFromTheFirstSet();
    void keepConditionsAndRefusedFiles();
    void clicksOnTheRawImage();
    void engineChoiceFollowsAutoExec();
    void i0MatchingByEnergy();
    void reconstructRangeOnWorkersWithAutoSave();
    void stopDuringRunLetsDispatchedSlicesFinish();
    void singleSliceOnWorkerZero();
    void bothEnginesAgree();
    void rangeWithoutWorkersEnds();
    void lateReportsOfAStoppedRunEndNoNewRun();
    void configLinesWaitForTheLoadTheyStarted();
    void resultsOfARunKeepItsSubFolders();
    void newDataDuringARunStopItFirst();
    void refusedFilesKeepTheAnglesOfTheOthers();
    void everyRangeRunEndsWithASummary_data();
    void everyRangeRunEndsWithASummary();
    void tiffOfEverySliceHoldsTheRawValues();
    void referenceImageOfAnotherSizeTurnsRed_data();
    void referenceImageOfAnotherSizeTurnsRed();
    void ct1WithASaveSwitchSaysItSavesNothing();
    void qualityOptionsReachTheSavedSlices();

    void centreFoundAutomatically();
    void followedCentreReachesEveryView();
    void axisChangeSetsEverythingAnew();
    void centreScanMarksTheRightCentre();

private:
    void loadData(Body &body, const QString &dir);
    // The phantom set loaded with a vertical axis and its centre, and an automatic run of
    // slices 0 to 3 on one worker, ready for "Calc".
    void prepareRange(Body &body);
    // The scan's set with its I0 and background images, axis vertical.
    void loadWithReferences(Body &body);
    // Carries out one batch line as the runner does; the run's flag after it.
    static bool runLine(Body &body, const QString &line);
    QTemporaryDir tmp;
    CtScan scan;
    QString dataDir, i0File, darkFile;
    QString narrowI0File; // half as wide as the projections
};

void TestBodyFlow::initTestCase()
{
    QVERIFY(tmp.isValid());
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

void TestBodyFlow::loadData(Body &body, const QString &dir)
{
    body.form()->CTFiles->loadDir(dir, {"*.img"});
    QTRY_VERIFY(!body.isLoading());
}

void TestBodyFlow::loadWithReferences(Body &body)
{
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    f->I0ImgSel->fileSelected0(i0File);
    f->BGImgSel->fileSelected0(darkFile);
    loadData(body, dataDir);
}

bool TestBodyFlow::runLine(Body &body, const QString &line)
{
    body.batchRunner()->ok = true;
    body.batchExCmd(parseCommand(line));
    return body.batchRunner()->ok;
}

void TestBodyFlow::prepareRange(Body &body)
{
    ProcCtrl *proc = body.form()->procCtrl;
    proc->setRotAxIsV(true);
    loadData(body, dataDir);
    proc->setCor(scan.cor);
    proc->setSliceFrom(0);
    proc->setSliceTo(3);
    proc->setAutoExec(true);
    proc->setThreads(1);
}

void TestBodyFlow::qualityOptionsReachTheSavedSlices()
{
    // The same range saved with the classic filter and with padding, a window and ring
    // removal: the options change the values, the file says which were used, and the 3D view
    // reads it as any other result file.
    // Whether the sinogram tab notes the ring removal, as the run starts.
    bool noted = false;
    auto runWith = [&](const QStringList &lines, const QString &out) {
        Body body;
        prepareRange(body);
        Ui::Body *f = body.form();
        f->SelectDataSaveDir->setPath(out);
        f->SelectDataSaveDir->setAddTag("7112eV");
        f->SaveInSubFolders->setChecked(false);
        f->AutoSaveData->setChecked(true);
        for (const QString &line : lines)
            runLine(body, line);
        noted = !body.sinogramPanel()->findChild<QWidget *>("RingRemovalNote")->isHidden();
        QTest::mouseClick(f->CalcCT, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 120000);
    };
    const QString classicDir = tmp.filePath("classic filter"), tunedDir = tmp.filePath("tuned");
    runWith({}, classicDir);
    QVERIFY(!noted);
    runWith({"ct_filter_padding zero", "ct_filter_window hamming", "ct_ring_removal 5"}, tunedDir);
    QVERIFY(noted);

    const QString name = "/7112eV-00002.dat";
    QStringList classicHeader, tunedHeader;
    const Grid classic = readResult(classicDir + name, &classicHeader);
    QTRY_VERIFY(QFileInfo::exists(tunedDir + name));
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

void TestBodyFlow::tabsInOrder()
{
    Body body;
    QStringList texts;
    for (int i = 0; i < body.form()->ImgsTab->count(); ++i)
        texts << body.form()->ImgsTab->tabText(i);
    QCOMPARE(texts,
             QStringList({"Raw Image", "Sinogram", "CT Reconstructed Image", "CT2", "I0 Image",
                          "BG Image", "CT Images", "3D View"}));
    // A worker computes what Calc deals to it: its panel has no Calc of its own.
    for (const char *name : {"StartCalc", "CalcAtOnce"})
        QVERIFY(body.workerPanels().first()->findChild<QWidget *>(name)->isHidden());
    // One worker per hardware thread, and the thread count at 80 % of them (all of one or two).
    const int workers = QThread::idealThreadCount();
    QCOMPARE(body.workers().size(), workers);
    QCOMPARE(body.form()->procCtrl->threads(),
             std::max(1, workers <= 2 ? workers : int(workers * 0.8)));
}

void TestBodyFlow::tabsOfEveryWorker()
{
    ConfigStore::instance().setEntry("show_all_ct2_images", "1", " 1");
    Body body;
    ConfigStore::instance().setEntry("show_all_ct2_images", "0", " 0");
    const int workers = QThread::idealThreadCount();
    QTabWidget *tabs = body.form()->ImgsTab;
    QCOMPARE(tabs->count(), 7 + workers);
    QCOMPARE(tabs->tabText(6), QStringLiteral("3D View"));
    for (int k = 1; k <= workers; ++k)
        QCOMPARE(tabs->tabText(6 + k), QStringLiteral("CT2 %1").arg(k));
}

void TestBodyFlow::loadInitialisesFromTheFirstSet_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("sliceTo");
    QTest::addColumn<int>("sliceNo");
    QTest::addColumn<double>("cor");
    QTest::addColumn<double>("regionEnd");
    QTest::newRow("vertical axis") << true << 3 << 2 << 32.0 << 63.0;
    QTest::newRow("horizontal axis") << false << 63 << 32 << 2.0 << 3.0;
}

void TestBodyFlow::loadInitialisesFromTheFirstSet()
{
    QFETCH(bool, vertical);
    QFETCH(int, sliceTo);
    QFETCH(int, sliceNo);
    QFETCH(double, cor);
    QFETCH(double, regionEnd);
    Body body;
    ProcCtrl *proc = body.form()->procCtrl;
    proc->setRotAxIsV(vertical);
    loadData(body, dataDir);
    QCOMPARE(body.imageSet()->count(), scan.projections);
    QCOMPARE(proc->sliceTo(), sliceTo);
    QCOMPARE(proc->sliceNo(), sliceNo);
    QCOMPARE(proc->cor(), cor);
    QCOMPARE(proc->dataSetImages(), scan.projections);
    const CalcRegion cr = body.ctCalcPanel()->calcRegion();
    QCOMPARE(cr.x1, regionEnd);
    QCOMPARE(cr.z1, regionEnd);
    for (CtCalc2Ui *panel : body.workerPanels())
        QCOMPARE(panel->calcRegion().x1, regionEnd);
    QCOMPARE(body.form()->CTFiles->files().size(), scan.projections);
    QVERIFY(!body.rawDisplay()->image.isNull());
}

void TestBodyFlow::keepConditionsAndRefusedFiles()
{
    // A second set of another width, with one image of a third size that is refused.
    const QString other = tmp.filePath("other");
    QDir().mkpath(other);
    for (int k = 0; k < 3; ++k)
        QVERIFY(writeItex16(QStringLiteral("%1/o-%2.img").arg(other).arg(k), 40, 6,
                            std::vector<std::uint32_t>(240, 1000)));
    QVERIFY(writeItex16(other + "/o-9.img", 7, 7, std::vector<std::uint32_t>(49, 1000)));

    Body body;
    ProcCtrl *proc = body.form()->procCtrl;
    proc->setRotAxIsV(true);
    loadData(body, dataDir);
    proc->setSliceNo(1);
    proc->setCor(30.25);

    // Kept: slice, centre and regions stay for a set of the same detector line.
    QVERIFY(body.form()->CTFiles->keepConditions());
    loadData(body, dataDir);
    QCOMPARE(proc->sliceNo(), 1);
    QCOMPARE(proc->cor(), 30.25);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 63.0);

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
    loadData(body, other);
    QCOMPARE(body.imageSet()->count(), 3);
    QCOMPARE(body.form()->CTFiles->files().size(), 3); // the refused file is not listed
    QCOMPARE(proc->sliceNo(), 3);
    QCOMPARE(proc->cor(), 20.0);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 39.0);
    for (CtCalc2Ui *panel : body.workerPanels())
        QCOMPARE(panel->calcRegion().x1, 39.0);
    proc->setSliceNo(1);

    // Not kept: everything follows the new set.
    body.form()->CTFiles->setKeepConditions(false);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Mismatch image size: \\(40, 6\\) != \\(7, 7\\)"));
    QTest::ignoreMessage(QtWarningMsg,
                         "1 of 4 files of the data set were refused; their "
                         "projections are left out");
    loadData(body, other);
    QCOMPARE(proc->sliceNo(), 3);
    QCOMPARE(proc->cor(), 20.0);
    QCOMPARE(proc->sliceTo(), 5);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 39.0);
}

void TestBodyFlow::clicksOnTheRawImage()
{
    Body body;
    ProcCtrl *proc = body.form()->procCtrl;
    proc->setRotAxIsV(true);
    loadData(body, dataDir);
    RawDisp *raw = body.rawDisplay();
    raw->resize(300, 300);
    raw->show();
    QVERIFY(QTest::qWaitForWindowExposed(raw));
    QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 20.5),
                              Q_ARG(double, 2.7), Q_ARG(MouseC::MStat, MouseC::MS_R));
    QCOMPARE(proc->cor(), 20.5);
    QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 20.5),
                              Q_ARG(double, 1.7), Q_ARG(MouseC::MStat, MouseC::MS_L));
    QCOMPARE(proc->sliceNo(), 1);
    for (MouseC::MStat s : {MouseC::MS_CL, MouseC::MS_SL, MouseC::MS_CR})
        QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 3),
                                  Q_ARG(double, 3), Q_ARG(MouseC::MStat, s));
    QCOMPARE(proc->sliceNo(), 1);
    QCOMPARE(proc->cor(), 20.5);

    // A selection across the axis makes a square region, along it the slice range.
    emit raw->selectionMade(QRectF(10, 1, 20, 2));
    QCOMPARE(proc->sliceFrom(), 1);
    QCOMPARE(proc->sliceTo(), 3);
    const CalcRegion cr = body.workerPanels().first()->calcRegion();
    QCOMPARE(cr.x0, 10.0);
    QCOMPARE(cr.z0, 10.0);
    QCOMPARE(cr.x1, 30.0);
    QCOMPARE(body.ctCalcPanel()->calcRegion().z1, 30.0);

    // Values typed after the selection stand while the selection stays drawn.
    raw->selection = QRectF(10, 1, 20, 2);
    raw->selected = true;
    proc->setSliceFrom(0);
    body.ctCalcPanel()->setCR(0, 0, 63, 63);
    raw->dispB()->repaint();
    QCOMPARE(proc->sliceFrom(), 0);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 63.0);
}

void TestBodyFlow::engineChoiceFollowsAutoExec()
{
    Body body;
    body.form()->procCtrl->setAutoExec(true);
    QVERIFY(body.form()->SelectCt2->isChecked());
    body.form()->SelectCt1->click();
    QVERIFY(!body.form()->procCtrl->autoExec());

    // The fixed colour scale reaches every reconstruction panel.
    body.setColorMin(-0.5);
    body.setColorMax(2);
    body.setFixColorScale(true);
    for (ColorBar *bar : {body.workerPanels().first()->findChild<ColorBar *>(),
                          body.ctCalcPanel()->findChild<ColorBar *>()}) {
        QVERIFY(bar->isFixed());
        QCOMPARE(bar->mapping().minV, -0.5);
        QCOMPARE(bar->mapping().maxV, 2.0);
    }
    QVERIFY(!body.rawDisplay()->cBar()->isFixed());
}

void TestBodyFlow::i0MatchingByEnergy()
{
    const QString dir = tmp.filePath("i0set");
    QDir().mkpath(dir + "/run");
    QStringList i0s;
    for (const char *name : {"i0-7100eV-0.img", "i0-7110eV-0.img", "i0-7114eV-0.img"}) {
        i0s << dir + "/" + QLatin1String(name);
        QVERIFY(writeItex16(i0s.last(), 4, 2, std::vector<std::uint32_t>(8, 100)));
    }
    QVERIFY(writeItex16(dir + "/run/s-7112eV-0.img", 4, 2, std::vector<std::uint32_t>(8, 50)));

    Body body;
    // No I0 list: the empty file name is selected (and is no image).
    body.form()->SelDDir->aDirSelected(dir + "/run");
    body.form()->SelDDir->set();
    QVERIFY(body.form()->I0ImgSel->path().isEmpty());
    QTRY_VERIFY(!body.isLoading());

    body.form()->SelI0Files->filesChosen(i0s);
    // 7112 eV lies 2 eV from 7110 and from 7114: the earlier one wins.
    body.form()->SelDDir->set();
    QCOMPARE(body.form()->I0ImgSel->path(), i0s.at(1));
    QCOMPARE(body.form()->SelectDataSaveDir->addTag(), QStringLiteral("7112eV"));
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(body.imageSet()->count(), 1);
}

void TestBodyFlow::reconstructRangeOnWorkersWithAutoSave()
{
    const QString out = tmp.filePath("out");
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    proc->setRotAxIsV(true);
    f->I0ImgSel->fileSelected0(i0File);
    f->BGImgSel->fileSelected0(darkFile);
    loadData(body, dataDir);
    proc->setCor(scan.cor);

    for (SelectAFile *panel : {f->SelectDataSaveDir, f->SelectImageSaveDir}) {
        panel->setPath(out + (panel == f->SelectDataSaveDir ? "/data" : "/images"));
        panel->setName("Fe");
        panel->setAddTag("7112eV");
    }
    f->AutoSaveData->setChecked(true);
    f->AutoSaveImage->setChecked(true);
    f->SubOfEnergy->setChecked(true);
    f->SubOfSlice->setChecked(true);
    proc->setSliceFrom(3);
    proc->setSliceTo(0);
    proc->setAutoExec(true);
    proc->setThreads(99);
    QVERIFY(f->SelectCt2->isChecked());

    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QVERIFY(body.isCalcRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 120000);
    QCOMPARE(f->ProgPerCent->text(), QStringLiteral("100.0 %"));
    QCOMPARE(f->CalcCT->styleSheet(), QStringLiteral("background-color: rgb(213, 245, 255);"));

    // Every slice in both sub-folders, data and picture.
    QStringList expected;
    for (int s = 0; s < 4; ++s) {
        const QString no = QString::asprintf("%05d", s);
        for (const QString &sub : {QStringLiteral("7112eV"), no}) {
            expected << QStringLiteral("%1/data/%2/Fe-7112eV-%3.dat").arg(out, sub, no)
                     << QStringLiteral("%1/images/%2/Fe-7112eV-%3.png").arg(out, sub, no);
        }
    }
    for (const QString &file : expected)
        QTRY_VERIFY2(QFileInfo::exists(file), qPrintable(file));

    // The collection holds every slice in order.
    QCOMPARE(body.ctImages()->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(body.ctImages()->slice(i), i);

    // The saved grid is about twice the attenuation per pixel, in the right places, on a small
    // negative constant that the unpadded circular filter adds: fitted from points inside the
    // grid's circle but outside the object.
    QStringList header;
    const Grid g = readResult(out + "/data/00002/Fe-7112eV-00002.dat", &header);
    QCOMPARE(header.first(), QStringLiteral("#ZRVK-CTImg"));
    const int n = 56; // even part of the sinogram width 2 * 29 - 1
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

void TestBodyFlow::stopDuringRunLetsDispatchedSlicesFinish()
{
    const QString out = tmp.filePath("stopped");
    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    f->SelectDataSaveDir->setPath(out);
    f->AutoSaveData->setChecked(true);
    f->SaveInSubFolders->setChecked(false);
    body.workerPool()->setMaxBlock(1); // one slice at a time, so that the stop leaves some

    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton); // stop at once: slice 0 is already handed out
    QVERIFY(!body.isCalcRunning());
    // The stop is no success: the summary says how far the run came. It comes when every
    // slice handed out is computed and saved, so no other slice was dealt after the stop.
    const QString summary = QStringLiteral("1 of 4 slices computed, 1 saved: the run was stopped");
    QTRY_COMPARE(body.workerPanels().first()->summary(), summary);
    QVERIFY(QFileInfo::exists(out + "/-00000.dat"));
    QVERIFY(!QFileInfo::exists(out + "/-00001.dat"));
    QTRY_VERIFY(f->LastMessage->text().endsWith(" " + summary));
}

void TestBodyFlow::singleSliceOnWorkerZero()
{
    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    loadData(body, dataDir);
    f->procCtrl->setCor(scan.cor);
    f->procCtrl->setSliceNo(1);
    f->SelectCt2->setChecked(true);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY(!body.isCalcRunning());
    QCOMPARE(body.ctImages()->count(), 1);
    QCOMPARE(body.ctImages()->slice(0), 1);
    QTRY_VERIFY(!body.workers().first()->busy);
    QCOMPARE(body.workers().first()->grid().size(), 56);
}

void TestBodyFlow::bothEnginesAgree()
{
    Body body;
    Ui::Body *f = body.form();
    loadWithReferences(body);
    f->procCtrl->setCor(scan.cor);
    f->procCtrl->setSliceNo(2);
    // Each engine's picture comes to the front when Calc starts it.
    f->ImgsTab->setCurrentIndex(0);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton); // CT1
    QCOMPARE(f->ImgsTab->tabText(f->ImgsTab->currentIndex()), "CT Reconstructed Image");
    QTRY_VERIFY(!body.isCalcRunning());
    f->SelectCt2->setChecked(true);
    f->ImgsTab->setCurrentIndex(0);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QCOMPARE(f->ImgsTab->tabText(f->ImgsTab->currentIndex()), "CT2");
    QTRY_VERIFY(!body.isCalcRunning());
    QTRY_VERIFY(!body.workers().first()->busy);
    // The collection names the slice with the energy of its data set.
    QTRY_COMPARE(body.ctImages()->shownCaption(), QStringLiteral("Slice 2, 7112eV"));
    const ReconGrid &one = body.ctCalcPanel()->grid();
    const ReconGrid &two = body.workers().first()->grid();
    QCOMPARE(one.size(), two.size());
    double worst = 0;
    for (int z = 0; z < one.size(); ++z)
        for (int x = 0; x < one.size(); ++x)
            worst = std::max(worst, std::abs(one.at(x, z) - two.at(x, z)));
    QVERIFY2(worst < 1e-12, qPrintable(QString::number(worst)));
}

void TestBodyFlow::rangeWithoutWorkersEnds()
{
    // Automatic execution with the single-slice engine (possible by commands) ends at once
    // instead of leaving the run, and a batch line waiting for it, hanging.
    Body body;
    loadData(body, dataDir);
    body.form()->procCtrl->setAutoExec(true);
    body.form()->SelectCt1->setChecked(true);
    QSignalSpy finished(&body, &Body::calcFinished);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^A slice range is reconstructed on CT2"));
    QTest::mouseClick(body.form()->CalcCT, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!body.isCalcRunning());
}

void TestBodyFlow::lateReportsOfAStoppedRunEndNoNewRun()
{
    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    loadData(body, dataDir);
    f->procCtrl->setCor(scan.cor);
    f->procCtrl->setSliceFrom(0);
    f->procCtrl->setSliceTo(3);
    f->procCtrl->setAutoExec(true);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton); // stopped; its workers still report
    f->procCtrl->setAutoExec(false);
    f->SelectCt2->setChecked(true);
    f->procCtrl->setSliceNo(2);
    QSignalSpy finished(&body, &Body::calcFinished);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    // The run ends with worker 0's own report on slice 2, and only then.
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!body.workers().first()->busy);
    QTRY_VERIFY(body.ctImages()->count() >= 1);
    // Whatever the stopped run's workers still had to say has been heard: no second end.
    QVERIFY(drainThreadsOf(QList<QObject *>(body.workers().cbegin(), body.workers().cend())));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(body.ctImages()->slice(body.ctImages()->count() - 1), 2);
}

void TestBodyFlow::configLinesWaitForTheLoadTheyStarted()
{
    // A reconstruction asked for right after a load in the configuration runs on the whole set,
    // not on the files that happen to be in.
    QStringList &lines = ConfigStore::instance().configLines;
    const QStringList kept = lines;
    lines << QStringLiteral("ct_rot_ax_is_v 1")
          << QStringLiteral("images_load %1 *.img").arg(dataDir)
          << QStringLiteral("ct_cor %1").arg(scan.cor) << QStringLiteral("ct_proc_slice 2")
          << QStringLiteral("calc_exec");
    Body body;
    lines = kept;
    QVERIFY(body.isLoading());
    QTRY_VERIFY(!body.isLoading() && !body.isCalcRunning());
    QCOMPARE(body.calcParams().sliceNo, 2);
    const ReconGrid fromConfig = body.ctCalcPanel()->grid();
    QCOMPARE(fromConfig.size(), 56);

    QTest::mouseClick(body.form()->CalcCT, Qt::LeftButton);
    QTRY_VERIFY(!body.isCalcRunning());
    QCOMPARE(largestDifference(fromConfig, body.ctCalcPanel()->grid()), 0.0);

    // "Calc" pressed while the files load starts once they are all in; pressed twice, it still
    // starts (and does not stop what the first press started).
    QSignalSpy finished(&body, &Body::calcFinished);
    body.form()->CTFiles->loadDir(dataDir, {"*.img"});
    QVERIFY(body.isLoading());
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    QTest::ignoreMessage(QtWarningMsg, "Calc waits until the files have loaded");
    QTest::ignoreMessage(QtWarningMsg, "A reconstruction is running already");
    QTest::mouseClick(body.form()->CalcCT, Qt::LeftButton);
    QTest::mouseClick(body.form()->CalcCT, Qt::LeftButton);
    QVERIFY(!body.isCalcRunning());
    QTRY_COMPARE(finished.count(), 1);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(body.imageSet()->count(), scan.projections);
    QCOMPARE(largestDifference(fromConfig, body.ctCalcPanel()->grid()), 0.0);
}

void TestBodyFlow::resultsOfARunKeepItsSubFolders()
{
    // Switching the sub-folders off right after a start (as a batch does before its next run)
    // moves none of this run's files.
    const QString out = tmp.filePath("folders");
    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    f->SelectDataSaveDir->setPath(out);
    f->AutoSaveData->setChecked(true);
    f->SaveInSubFolders->setChecked(true);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    f->SaveInSubFolders->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 60000);
    for (int s = 0; s < 4; ++s) {
        const QString no = QString::asprintf("%05d", s);
        QTRY_VERIFY(QFileInfo::exists(QStringLiteral("%1/%2/-%2.dat").arg(out, no)));
        QVERIFY(!QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, no)));
    }
}

void TestBodyFlow::newDataDuringARunStopItFirst()
{
    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    QSignalSpy finished(&body, &Body::calcFinished);

    // Choosing the data again while the range runs: the run stops as the Calc button stops it,
    // its workers finish before the set changes, and it does not end as complete.
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QVERIFY(body.isCalcRunning());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    f->CTFiles->loadDir(dataDir, {"*.img"});
    QVERIFY(!body.isCalcRunning());
    QVERIFY(!body.workerPool()->anyBusy());
    QCOMPARE(finished.count(), 1);
    QVERIFY(f->ProgPerCent->text() != QStringLiteral("100.0 %"));
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(body.imageSet()->count(), scan.projections);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1); // no late end of the stopped run

    // The same for a new I0 image.
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QVERIFY(body.isCalcRunning());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    f->I0ImgSel->fileSelected0(i0File);
    QVERIFY(!body.isCalcRunning());
    QVERIFY(!body.workerPool()->anyBusy());
    QCOMPARE(finished.count(), 2);

    // A single slice drawn projection by projection goes on with the sinogram it took, but its
    // run is over: its own end later reports no second end (a series would skip a data set).
    f->SelectCt1->setChecked(true);
    f->procCtrl->setAutoExec(false);
    body.ctCalcPanel()->findChild<QCheckBox *>("CalcAtOnce")->setChecked(false);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QVERIFY(body.isCalcRunning());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconstruction stopped"));
    f->BGImgSel->fileSelected0(darkFile);
    QCOMPARE(finished.count(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!body.ctCalcPanel()->isRunning(), 30000);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 3);
}

void TestBodyFlow::refusedFilesKeepTheAnglesOfTheOthers()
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

    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    f->I0ImgSel->fileSelected0(i0File);
    f->BGImgSel->fileSelected0(darkFile);
    auto calc = [&](bool ct2) {
        (ct2 ? f->SelectCt2 : f->SelectCt1)->setChecked(true);
        QTest::mouseClick(f->CalcCT, Qt::LeftButton);
        QTRY_VERIFY(!body.isCalcRunning());
        QTRY_VERIFY(!body.workers().first()->busy);
    };
    loadData(body, fullDir);
    f->procCtrl->setCor(scan.cor);
    f->procCtrl->setSliceNo(2);
    calc(false);
    const double full = correlation(body.ctCalcPanel()->grid(), phantom);

    expectRefusals(refused, refused, scan.projections);
    loadData(body, gapDir);
    QCOMPARE(body.imageSet()->count(), scan.projections - refused);
    // The angular step is the range over the files selected, not over the images loaded.
    QCOMPARE(f->procCtrl->dataSetImages(), scan.projections);
    QCOMPARE(f->seekCtrl->maximum(), scan.projections - refused - 1);
    calc(false);
    const ReconGrid ct1 = body.ctCalcPanel()->grid();
    const double withGaps = correlation(ct1, phantom);
    const double spread = correlation(evenlySpread(*body.sinogramPanel()->record()), phantom);
    qInfo("correlation with the phantom: all files %.4f, 12 refused %.4f, spread evenly %.4f", full,
          withGaps, spread);
    // Measured: 0.948 whole, 0.939 with the gaps, 0.835 with the loaded images spread evenly.
    QVERIFY2(withGaps > full - 0.02, qPrintable(QString::number(withGaps)));
    QVERIFY2(withGaps > spread + 0.05, qPrintable(QString::number(spread)));

    // The other engine gives the same slice, with the same angles and normalisation.
    calc(true);
    const double ct2Diff = largestDifference(ct1, body.workers().first()->grid());
    QVERIFY2(ct2Diff < 1e-12, qPrintable(QString::number(ct2Diff)));

    // Added in two parts, the later files go on from the positions of the earlier ones,
    // refused files included: the same slice.
    expectRefusals(9, 9, 45);
    f->CTFiles->filesChosen(gapFiles.mid(0, 45));
    QTRY_VERIFY(!body.isLoading());
    expectRefusals(3, refused, scan.projections);
    f->CTFiles->setLoadNewFiles(false);
    f->CTFiles->filesChosen(gapFiles.mid(45));
    QTRY_VERIFY(!body.isLoading());
    f->CTFiles->setLoadNewFiles(true);
    QCOMPARE(body.imageSet()->count(), scan.projections - refused);
    QCOMPARE(f->procCtrl->dataSetImages(), scan.projections);
    calc(false);
    QCOMPARE(largestDifference(ct1, body.ctCalcPanel()->grid()), 0.0);
}

void TestBodyFlow::everyRangeRunEndsWithASummary_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<int>("tiff"); // 0: no TIFF, 1: TIFF, 2: TIFF into an unwritable directory
    QTest::addColumn<double>("cor");
    QTest::addColumn<QString>("summary"); // %1: the file that could not be written
    QTest::addColumn<QString>("progress");
    QTest::newRow("saved") << true << true << 0 << scan.cor << "4 of 4 slices computed, 4 saved"
                           << "100.0 %";
    QTest::newRow("nothing asked to save")
        << false << true << 0 << scan.cor << "4 of 4 slices computed, 0 saved"
        << "100.0 %";
    QTest::newRow("unwritable directory")
        << true << false << 0 << scan.cor
        << "4 of 4 slices computed, 0 saved: Can't write result data file : %1"
        << "100.0 %";
    QTest::newRow("centre on the edge")
        << true << true << 0 << 0.5
        << "0 of 4 slices computed, 0 saved: 4 slice(s) refused, see the messages before"
        << "0.0 %";
    QTest::newRow("data and TIFF saved")
        << true << true << 1 << scan.cor << "4 of 4 slices computed, 4 saved"
        << "100.0 %";
    QTest::newRow("TIFF alone saved")
        << false << true << 1 << scan.cor << "4 of 4 slices computed, 4 saved"
        << "100.0 %";
    QTest::newRow("unwritable TIFF directory")
        << true << true << 2 << scan.cor
        << "4 of 4 slices computed, 0 saved: Can't write result TIFF file : %1"
        << "100.0 %";
}

void TestBodyFlow::everyRangeRunEndsWithASummary()
{
    QFETCH(bool, save);
    QFETCH(bool, writable);
    QFETCH(int, tiff);
    QFETCH(double, cor);
    QFETCH(QString, summary);
    QFETCH(QString, progress);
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

    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    f->procCtrl->setCor(cor);
    f->SelectDataSaveDir->setPath(out);
    f->AutoSaveData->setChecked(save);
    f->SelectTiffSaveDir->setPath(tiffOut);
    f->AutoSaveTiff->setChecked(tiff > 0);
    f->SaveInSubFolders->setChecked(false);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 60000);
    QCOMPARE(f->ProgPerCent->text(), progress);
    // The summary waits for the saver, then shows on the worker panel and the message line.
    QTRY_COMPARE(body.workerPanels().first()->summary(), summary);
    QTRY_VERIFY2(f->LastMessage->text().endsWith(" " + summary),
                 qPrintable(f->LastMessage->text()));
    if (cor != scan.cor) {
        // Each refusal was told before, with its reason.
        int told = 0;
        for (const MessageLog::Entry &e : MessageLog::instance()->history())
            told += e.text
                == "Centre of rotation 0.5 lies too close to the edge of the detector "
                   "line (0 .. 63)";
        QVERIFY(told >= 4);
    }
    if (summary.endsWith(", 4 saved")) {
        for (int s = 0; s < 4; ++s) {
            QCOMPARE(QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, sliceNoText(s))),
                     save);
            QCOMPARE(QFileInfo::exists(QStringLiteral("%1/-%2.tif").arg(tiffOut, sliceNoText(s))),
                     tiff == 1);
        }
    }
    if (tiff == 2) {
        // The data files are there; the summary counts a slice as saved only with all its files.
        for (int s = 0; s < 4; ++s)
            QVERIFY(QFileInfo::exists(QStringLiteral("%1/-%2.dat").arg(out, sliceNoText(s))));
    }
}

void TestBodyFlow::tiffOfEverySliceHoldsTheRawValues()
{
    // The TIFF of a slice goes into its own directory, named and sorted into sub-folders as the
    // data file, and holds the values of the data file without offset and limits, to float
    // precision.
    const QString out = tmp.filePath("tiffs");
    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    const QStringList lines = {
        "auto_save_data 1", "auto_save_data_path " + out + "/data", "auto_save_data_name Fe",
        "auto_save_data_tag 7112eV", "auto_save_data_digits 9",
        // Values above 0.03 are written as 0 + offset into the data file, not into the TIFF.
        "auto_save_data_upper_limit 0.03", "auto_save_tiff 1",
        "auto_save_tiff_path " + out + "/tif", "auto_save_in_sub_folders 1",
        "auto_save_in_sub_folders_of_energy 1", "auto_save_in_sub_folders_of_slice 0"};
    for (const QString &line : lines)
        QVERIFY2(runLine(body, line), qPrintable(line));
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 60000);
    QTRY_COMPARE(body.workerPanels().first()->summary(),
                 QStringLiteral("4 of 4 slices computed, 4 saved"));

    const double offset = 10;
    int clipped = 0, compared = 0;
    for (int s = 0; s < 4; ++s) {
        const QString name = QStringLiteral("Fe-7112eV-%1").arg(sliceNoText(s));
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
                                          .arg(s)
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

void TestBodyFlow::referenceImageOfAnotherSizeTurnsRed_data()
{
    QTest::addColumn<bool>("i0Panel");
    QTest::addColumn<bool>("beforeProjections");
    QTest::newRow("I0 after the projections") << true << false;
    QTest::newRow("I0 before the projections") << true << true;
    QTest::newRow("background after the projections") << false << false;
    QTest::newRow("background before the projections") << false << true;
}

void TestBodyFlow::referenceImageOfAnotherSizeTurnsRed()
{
    QFETCH(bool, i0Panel);
    QFETCH(bool, beforeProjections);
    Body body;
    Ui::Body *f = body.form();
    SelectAImgFile *panel = i0Panel ? f->I0ImgSel : f->BGImgSel;
    auto *field = panel->findChild<QLineEdit *>("FilePath");
    QVERIFY(field);
    const QString red = QStringLiteral("background-color: rgb(255, 192, 192);");
    const QString green = QStringLiteral("background-color: rgb(211, 255, 241);");
    f->procCtrl->setRotAxIsV(true);

    MessageLog::instance()->clear();
    if (beforeProjections) {
        panel->fileSelected0(narrowI0File);
        QCOMPARE(field->styleSheet(), green); // readable, and nothing to compare it with yet
        loadData(body, dataDir);
    } else {
        loadData(body, dataDir);
        panel->fileSelected0(narrowI0File);
    }
    QCOMPARE(field->styleSheet(), red);
    const QString message =
        QStringLiteral("%1 image size (32, 4) differs from the projections (64, 4) : %2")
            .arg(i0Panel ? "I0" : "Background", narrowI0File);
    QTRY_VERIFY2(f->LastMessage->text().endsWith(" " + message),
                 qPrintable(f->LastMessage->text()));
    // Said once, however often the sizes are checked again (the end of loading checks too).
    int said = 0;
    for (const MessageLog::Entry &e : MessageLog::instance()->history())
        said += e.text == message;
    QCOMPARE(said, 1);

    // An unreadable file looks the same.
    panel->fileSelected0(tmp.filePath("missing.img"));
    QCOMPARE(field->styleSheet(), red);
    // One of the right size is taken.
    panel->fileSelected0(i0Panel ? i0File : darkFile);
    QCOMPARE(field->styleSheet(), green);
}

void TestBodyFlow::ct1WithASaveSwitchSaysItSavesNothing()
{
    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    loadData(body, dataDir);
    f->procCtrl->setCor(scan.cor);
    QVERIFY(f->SelectCt1->isChecked());
    f->AutoSaveData->setChecked(true);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY(!body.isCalcRunning());
    QTRY_VERIFY2(f->LastMessage->text().endsWith(" CT1 saves no files: choose CT2 to save slices"),
                 qPrintable(f->LastMessage->text()));
}

void TestBodyFlow::centreFoundAutomatically()
{
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    loadWithReferences(body);
    proc->setSliceNo(1);
    auto run = [&](const QString &line) { return runLine(body, line); };
    auto lastLog = [] { return MessageLog::instance()->history().last().text; };

    // The button and the command set the centre the scan was made with, and say so.
    proc->setCor(30);
    QTest::mouseClick(proc->findChild<QPushButton *>("AutoCor"), Qt::LeftButton);
    QVERIFY2(std::abs(proc->cor() - scan.cor) <= 0.25, qPrintable(QString::number(proc->cor())));
    proc->setCor(37);
    QVERIFY(run("ct_cor_auto"));
    QVERIFY2(std::abs(proc->cor() - scan.cor) <= 0.25, qPrintable(QString::number(proc->cor())));
    QVERIFY2(lastLog().startsWith("Auto COR : " + QString::number(proc->cor(), 'f', 2) + " "),
             qPrintable(lastLog()));

    // A pair records both slices with their centres, names the slice of each estimate and
    // has the slices follow the line through them.
    QVERIFY(!proc->followRecorded());
    QVERIFY(run("ct_cor_auto_pair 0 3"));
    CalcParams c;
    proc->fillCalcParams(c, false, false);
    QCOMPARE(c.recSlice1, 0);
    QCOMPARE(c.recSlice2, 3);
    QVERIFY(std::abs(c.recCor1 - scan.cor) <= 0.25 && std::abs(c.recCor2 - scan.cor) <= 0.25);
    QVERIFY(proc->followRecorded());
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
    f->I0ImgSel->clear0();
    f->BGImgSel->clear0();
    loadData(body, noiseDir);
    proc->setCor(31.5);
    QVERIFY(!run("ct_cor_auto"));
    QCOMPARE(proc->cor(), 31.5);
    QVERIFY2(lastLog().startsWith("Auto COR : none "), qPrintable(lastLog()));
    proc->fillCalcParams(c, false, false);
    QVERIFY(!run("ct_cor_auto_pair 0 3"));
    CalcParams after;
    proc->fillCalcParams(after, false, false);
    QCOMPARE(after.recCor1, c.recCor1);
    QCOMPARE(after.recSlice2, c.recSlice2);
}

void TestBodyFlow::followedCentreReachesEveryView()
{
    // Recorded centres 30 at slice 0 and 33 at slice 3: with "Follow Rec." the current slice 3
    // is shown, proposed for a scan and reconstructed by CT1 at 33, without it at the centre.
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    body.show();
    loadWithReferences(body);
    proc->setCor(scan.cor);
    proc->setSliceNo(3);
    QVERIFY(runLine(body, "ct_recorded_cor_1 0 30"));
    QVERIFY(runLine(body, "ct_recorded_cor_2 3 33"));
    // On a line of 64 pixels the centre c gives a sinogram of 2 floor(min(c, 63 - c)) - 1.
    QCOMPARE(body.sinogramPanel()->record()->width, 57); // at 33.5
    QTest::mouseClick(proc->findChild<QCheckBox *>("FollowRecCoR"), Qt::LeftButton);
    QVERIFY(proc->followRecorded());
    QCOMPARE(proc->centreOf(3), 33.0);
    QCOMPARE(proc->centreOf(1), 31.0);
    QCOMPARE(body.sinogramPanel()->record()->width, 59); // at 33
    f->SelectCt1->setChecked(true);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY(!body.isCalcRunning());
    QCOMPARE(body.ctCalcPanel()->grid().size(), 58);
    QTest::mouseClick(proc->findChild<QPushButton *>("CorScan"), Qt::LeftButton);
    auto *from = body.corScanDialog()->findChild<QDoubleSpinBox *>("ScanFrom");
    QCOMPARE(from->value(), 28.0);
    body.corScanDialog()->hide();

    // Off again, the one centre holds; a setup writes the switch only when on.
    QVERIFY(runLine(body, "ct_cor_follow_recorded 0"));
    QCOMPARE(body.sinogramPanel()->record()->width, 57);
    QVERIFY(!body.commandTable().find("ct_cor_follow_recorded")->value());
    QVERIFY(runLine(body, "ct_cor_follow_recorded 1"));
    QCOMPARE(body.commandTable().find("ct_cor_follow_recorded")->value(), QStringLiteral("1"));
}

void TestBodyFlow::axisChangeSetsEverythingAnew()
{
    // The set is 64 pixels wide and 4 high. Loaded with the axis horizontal, its slices are
    // columns; switched to vertical by a click, everything is set as for a first load with that
    // axis, with one log line.
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    body.show();
    loadData(body, dataDir);
    QVERIFY(!proc->rotAxIsV());
    QCOMPARE(proc->sliceNo(), 32);
    QCOMPARE(proc->cor(), 2.0);
    QCOMPARE(proc->sliceTo(), 63);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 3.0);
    {
        LogCapture log;
        QTest::mouseClick(proc->findChild<QRadioButton *>("RotAxV"), Qt::LeftButton);
        QVERIFY(proc->rotAxIsV());
        QCOMPARE(log.texts(QtInfoMsg).filter("Rotation axis vertical").size(), 1);
        // No warning of the other axis's values on the way.
        QCOMPARE(log.texts(QtWarningMsg).join(u'|'), QString());
    }
    QCOMPARE(proc->sliceNo(), 2);
    QCOMPARE(proc->cor(), 32.0);
    QCOMPARE(proc->sliceFrom(), 0);
    QCOMPARE(proc->sliceTo(), 3);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 63.0);
    QCOMPARE(body.workerPanels().first()->calcRegion().z1, 63.0);

    // A centre off the line is said before the run.
    proc->setCor(100);
    f->SelectCt1->setChecked(true);
    LogCapture log;
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QTRY_VERIFY(!body.isCalcRunning());
    QVERIFY2(log.texts(QtWarningMsg)
                 .contains("The centre of rotation 100 lies outside the detector "
                           "line (0 .. 63): the slices will hold nothing"),
             qPrintable(log.texts(QtWarningMsg).join(u'|')));
}

void TestBodyFlow::centreScanMarksTheRightCentre()
{
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    loadWithReferences(body);
    proc->setSliceNo(2);
    proc->setCor(30);
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    QSignalSpy ended(&body, &Body::batchCalcFinished);
    auto run = [&](const QString &line) { return runLine(body, line); };

    // Nine trials: one picture each in "CT Images" under its centre, one point each in the plot,
    // and the least figure at the centre of the scan.
    QVERIFY(run("ct_cor_scan 31.5 35.5 0.5"));
    QVERIFY(body.isCalcRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 60000);
    QTRY_COMPARE(ended.count(), 1);
    CorScanPlot *plot = body.corScanDialog()->plot();
    QCOMPARE(plot->points().size(), 9);
    QCOMPARE(plot->best(), scan.cor);
    CtDisp *images = body.ctImages();
    QCOMPARE(images->count(), 9);
    images->seeker()->setValue(4);
    QCOMPARE(images->shownCaption(), QStringLiteral("Centre 33.5"));
    QVERIFY(
        MessageLog::instance()->history().last().text.startsWith("Centre scan : best centre 33.5"));
    QCOMPARE(proc->cor(), 30.0); // looked at, not taken

    // "Use Best" takes it; a click on the plot takes the nearest point.
    body.corScanDialog()->show();
    QVERIFY(QTest::qWaitForWindowExposed(body.corScanDialog()));
    QTest::mouseClick(body.corScanDialog()->findChild<QPushButton *>("UseBest"), Qt::LeftButton);
    QCOMPARE(proc->cor(), scan.cor);
    // The centres at the ends of the axis are written whole, the first under the axis' start.
    const QList<QRectF> labels = plot->centreLabelRects();
    QCOMPARE(labels.size(), 2);
    for (const QRectF &label : labels)
        QVERIFY(QRectF(plot->rect()).contains(label));
    QTest::mouseClick(plot, Qt::LeftButton, {},
                      QPoint(int(labels.first().center().x()) + 2, plot->height() / 2));
    QCOMPARE(proc->cor(), 31.5);
    // Wide centres at a narrow plot stay inside too.
    plot->clear();
    plot->addPoint(1120.25, 2);
    plot->addPoint(1134.25, 1);
    plot->resize(plot->minimumSize());
    for (const QRectF &label : plot->centreLabelRects())
        QVERIFY(QRectF(plot->rect()).contains(label));

    // Scans that cannot run complete at once and fail.
    for (const QString &line :
         {QStringLiteral("ct_cor_scan 35 31 0.5"), QStringLiteral("ct_cor_scan 31 35 0"),
          QStringLiteral("ct_cor_scan 0 1000 0.01")}) {
        const int before = done.count();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No centre scan from"));
        QVERIFY2(!run(line), qPrintable(line));
        QCOMPARE(done.count(), before + 1);
        QVERIFY(!body.isCalcRunning());
    }
}

QTEST_MAIN(TestBodyFlow)
#include "tst_bodyflow.moc"
