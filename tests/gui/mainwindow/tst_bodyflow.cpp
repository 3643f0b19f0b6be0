// What the window makes of a session's flow: its tabs, the panels that show the loaded set,
// clicks on the raw image, the engine buttons, the reference fields' colours, the progress and
// summary of a run, pictures brought to the front, the sinogram tab's ring-removal note, the
// centre and axis controls and the centre scan's plot. What the session does with the same
// actions is tested without a window in tests/core/session/tst_sessionflow.cpp.
#include "automation/batch.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "mainwindow/body.h"
#include "mainwindow/corscandialog.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "panels/sinogram.h"
#include "processing/hsgm.h"
#include "recon/ctcalc2.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "ui_body.h"
#include "widgets/colorbar.h"
#include "widgets/rawdisp.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// A disc of one material with a denser disc off the centre.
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

const QString idleStyle = QStringLiteral("background-color: rgb(213, 245, 255);");
const QString runningStyle = QStringLiteral("background-color: rgb(255, 255, 128);");

} // namespace

class TestBodyFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tabsInOrder();
    void tabsOfEveryWorker();
    void panelsShowTheLoadedSet();
    void seriesPanelsShowTheMatchingI0();
    void clicksOnTheRawImage();
    void engineChoiceFollowsAutoExec();
    void referenceImageOfAnotherSizeTurnsRed_data();
    void referenceImageOfAnotherSizeTurnsRed();

    void calcShowsProgressAndSummary_data();
    void calcShowsProgressAndSummary();
    void eachEngineComesToTheFront();
    void ringRemovalIsNotedOnTheSinogramTab();

    void centreAndAxisButtons();
    void followedCentreReachesEveryView();
    void centreScanPlot();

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

void TestBodyFlow::panelsShowTheLoadedSet()
{
    // A second set of another width, with one image of a third size that is refused.
    const QString other = tmp.filePath("other");
    QDir().mkpath(other);
    for (int k = 0; k < 3; ++k)
        QVERIFY(writeItex16(QStringLiteral("%1/o-%2.img").arg(other).arg(k), 40, 6,
                            std::vector<std::uint32_t>(240, 1000)));
    QVERIFY(writeItex16(other + "/o-9.img", 7, 7, std::vector<std::uint32_t>(49, 1000)));

    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    proc->setRotAxIsV(true);
    loadData(body, dataDir);
    // The controls show what the set initialised, the list its files, the raw image the first.
    QCOMPARE(proc->sliceNo(), 2);
    QCOMPARE(proc->cor(), 32.0);
    QCOMPARE(proc->sliceTo(), 3);
    QCOMPARE(proc->dataSetImages(), scan.projections);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 63.0);
    for (CtCalc2Ui *panel : body.workerPanels())
        QCOMPARE(panel->calcRegion().x1, 63.0);
    QCOMPARE(f->CTFiles->files().size(), scan.projections);
    QCOMPARE(f->seekCtrl->maximum(), scan.projections - 1);
    QVERIFY(!body.rawDisplay()->image.isNull());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Mismatch image size: \\(40, 6\\) != \\(7, 7\\)"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The detector line of the new data set has 40 "
                                            "pixels, not 64"));
    QTest::ignoreMessage(QtWarningMsg,
                         "1 of 4 files of the data set were refused; their "
                         "projections are left out");
    loadData(body, other);
    QCOMPARE(f->CTFiles->files().size(), 3); // the refused file is not listed
    QCOMPARE(f->seekCtrl->maximum(), 2);
    QCOMPARE(proc->sliceNo(), 3);
    QCOMPARE(proc->cor(), 20.0);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 39.0);
    for (CtCalc2Ui *panel : body.workerPanels())
        QCOMPARE(panel->calcRegion().x1, 39.0);
}

void TestBodyFlow::seriesPanelsShowTheMatchingI0()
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
    // 7112 eV lies 2 eV from 7110 and from 7114: the earlier one is shown.
    body.form()->SelDDir->set();
    QCOMPARE(body.form()->I0ImgSel->path(), i0s.at(1));
    QCOMPARE(body.form()->SelectDataSaveDir->addTag(), QStringLiteral("7112eV"));
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(body.imageSet()->count(), 1);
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

    // An unreadable file looks the same.
    panel->fileSelected0(tmp.filePath("missing.img"));
    QCOMPARE(field->styleSheet(), red);
    // One of the right size is taken.
    panel->fileSelected0(i0Panel ? i0File : darkFile);
    QCOMPARE(field->styleSheet(), green);
}

void TestBodyFlow::calcShowsProgressAndSummary_data()
{
    QTest::addColumn<double>("cor");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("pictures");
    QTest::newRow("saved") << scan.cor << "4 of 4 slices computed, 4 saved"
                           << "100.0 %" << 4;
    QTest::newRow("centre on the edge")
        << 0.5
        << "0 of 4 slices computed, 0 saved: no sinogram for 4 slices: the centre of rotation 0.5 "
           "lies too close to the edge of the detector line (0 .. 63)"
        << "0.0 %" << 0;
}

void TestBodyFlow::calcShowsProgressAndSummary()
{
    QFETCH(double, cor);
    QFETCH(QString, summary);
    QFETCH(QString, progress);
    QFETCH(int, pictures);
    QTemporaryDir dir;
    Body body;
    Ui::Body *f = body.form();
    prepareRange(body);
    f->procCtrl->setCor(cor);
    f->SelectDataSaveDir->setPath(dir.filePath("out"));
    f->AutoSaveData->setChecked(true);
    f->SaveInSubFolders->setChecked(false);
    QTest::mouseClick(f->CalcCT, Qt::LeftButton);
    QVERIFY(body.isCalcRunning());
    QCOMPARE(f->CalcCT->styleSheet(), runningStyle);
    QTRY_VERIFY_WITH_TIMEOUT(!body.isCalcRunning(), 60000);
    QCOMPARE(f->ProgPerCent->text(), progress);
    QCOMPARE(f->CalcCT->styleSheet(), idleStyle);
    // The summary waits for the saver, then shows on the worker panel and the message line.
    QTRY_COMPARE(body.workerPanels().first()->summary(), summary);
    QTRY_VERIFY2(f->LastMessage->text().endsWith(" " + summary),
                 qPrintable(f->LastMessage->text()));
    // The collection holds the pictures of the slices in order.
    QCOMPARE(body.ctImages()->count(), pictures);
    for (int i = 0; i < pictures; ++i)
        QCOMPARE(body.ctImages()->slice(i), i);
}

void TestBodyFlow::eachEngineComesToTheFront()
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
    // The collection names the slice with the energy of its data set.
    QTRY_COMPARE(body.ctImages()->shownCaption(), QStringLiteral("Slice 2, 7112eV"));
}

void TestBodyFlow::ringRemovalIsNotedOnTheSinogramTab()
{
    Body body;
    prepareRange(body);
    QWidget *note = body.sinogramPanel()->findChild<QWidget *>("RingRemovalNote");
    QVERIFY(note);
    QVERIFY(note->isHidden());
    QVERIFY(runLine(body, "ct_ring_removal 5"));
    QVERIFY(!note->isHidden());
}

void TestBodyFlow::centreAndAxisButtons()
{
    // The set is 64 pixels wide and 4 high, loaded with the axis horizontal: a click on
    // "vertical" sets slice, centre and regions as for a first load with that axis.
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    body.show();
    loadData(body, dataDir);
    QVERIFY(!proc->rotAxIsV());
    QCOMPARE(proc->sliceNo(), 32);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 3.0);
    QTest::mouseClick(proc->findChild<QRadioButton *>("RotAxV"), Qt::LeftButton);
    QVERIFY(proc->rotAxIsV());
    QCOMPARE(proc->sliceNo(), 2);
    QCOMPARE(proc->cor(), 32.0);
    QCOMPARE(proc->sliceTo(), 3);
    QCOMPARE(body.ctCalcPanel()->calcRegion().x1, 63.0);
    QCOMPARE(body.workerPanels().first()->calcRegion().z1, 63.0);

    // "Auto" sets the centre the scan was made with.
    f->I0ImgSel->fileSelected0(i0File);
    f->BGImgSel->fileSelected0(darkFile);
    proc->setSliceNo(1);
    proc->setCor(30);
    QTest::mouseClick(proc->findChild<QPushButton *>("AutoCor"), Qt::LeftButton);
    QVERIFY2(std::abs(proc->cor() - scan.cor) <= 0.25, qPrintable(QString::number(proc->cor())));
}

void TestBodyFlow::followedCentreReachesEveryView()
{
    // Recorded centres 30 at slice 0 and 33 at slice 3: with "Follow Rec." the current slice 3
    // is shown and proposed for a scan at 33, without it at the centre.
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
    QCOMPARE(body.sinogramPanel()->record()->width, 59); // at 33
    QTest::mouseClick(proc->findChild<QPushButton *>("CorScan"), Qt::LeftButton);
    auto *from = body.corScanDialog()->findChild<QDoubleSpinBox *>("ScanFrom");
    QCOMPARE(from->value(), 28.0);
    body.corScanDialog()->hide();

    // Off again, the one centre holds.
    QVERIFY(runLine(body, "ct_cor_follow_recorded 0"));
    QVERIFY(!proc->followRecorded());
    QCOMPARE(body.sinogramPanel()->record()->width, 57);
}

void TestBodyFlow::centreScanPlot()
{
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    loadWithReferences(body);
    proc->setSliceNo(2);
    proc->setCor(30);
    QSignalSpy ended(&body, &Body::calcFinished);

    // Nine trials: one picture each in "CT Images" under its centre, one point each in the plot,
    // and the least figure at the centre of the scan.
    QVERIFY(runLine(body, "ct_cor_scan 31.5 35.5 0.5"));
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
    QCOMPARE(proc->cor(), 30.0); // looked at, not taken

    // "Use Best" takes it; a click on the plot takes the nearest point.
    body.corScanDialog()->show();
    QVERIFY(QTest::qWaitForWindowExposed(body.corScanDialog()));
    QTest::mouseClick(body.corScanDialog()->findChild<QPushButton *>("UseBest"), Qt::LeftButton);
    QCOMPARE(proc->cor(), scan.cor);
    // A click near a point takes its centre: a little right of the first point is still
    // nearest to it.
    const QPointF first = plot->viewPointOf(0);
    QVERIFY(QRectF(plot->rect()).contains(first));
    QVERIFY(QRectF(plot->rect()).contains(plot->viewPointOf(8)));
    QTest::mouseClick(plot->viewport(), Qt::LeftButton, {},
                      QPoint(int(first.x()) + 2, plot->height() / 2));
    QCOMPARE(proc->cor(), 31.5);
    QTest::mouseClick(plot->viewport(), Qt::LeftButton, {}, plot->viewPointOf(6).toPoint());
    QCOMPARE(proc->cor(), 34.5);
}

QTEST_MAIN(TestBodyFlow)
#include "tst_bodyflow.moc"
