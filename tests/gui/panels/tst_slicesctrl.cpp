/*
 * Exercises the slice-set control panel through its widgets, its own file dialog and the
 * background load it starts. All inputs are small PNGs written by writeSlice into one temporary
 * directory that every test shares. load acts as a user would: it clicks the select button, finds
 * the visible dialog, checks how it is set up, emits filesSelected and then polls loading() until
 * the load is done. Ranges, thresholds and the name list can only be read after that. Each test
 * builds its own panel, so only the files in dir carry over between tests; data-driven tests take
 * their rows from the _data function of the same name.
 */
#include "../widgets/mouseevents.h"
#include "widgets/exlabel.h"
#include "volume/slicedatas.h"
#include "panels/slicesctrl.h"
#include "widgets/readout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

// The controls of one slice set: loading through the file dialog, the threshold window as
// values and percentages, the histogram drag, opacity and colours, and what the renderer reads.
class TestSlicesCtrl : public QObject
{
    Q_OBJECT

private slots:
    void startsExpandedWithItsDefaults();
    void reloadKeepsThePercentWindow();
    void loadWithoutFilesShowsTheEmptyRange();
    void emptyRangeLeavesTheThresholds_data();
    void emptyRangeLeavesTheThresholds();
    void typedThresholdUpdatesItsPartner_data();
    void typedThresholdUpdatesItsPartner();
    void histogramDragMovesTheNearerLine();
    void opacityIsBroughtIntoRange_data();
    void opacityIsBroughtIntoRange();
    void colourDialogStoresTheColour();
    void showSwitchesCollapseThePanel();
    void lookFollowsTheControls();
    void unturnedCutRemovesAllOrNothing_data();
    void unturnedCutRemovesAllOrNothing();
    void destroyedWhileLoading();
    void choiceDuringALoadIsWaitedFor();

private:
    QString writeSlice(const QString &name, int low, int high);
    // With goTo left empty, the dialog keeps whatever directory it already shows.
    static void load(SlicesCtrl &c, const QStringList &files, const QString &goTo = QString());
    static void type(QLineEdit *e, const QString &text);
    // Stops the whole run with the missing name instead of returning null, so a renamed widget is
    // reported at once.
    template<typename T> static T *child(SlicesCtrl &c, const char *name)
    {
        T *w = c.findChild<T *>(name);
        if (!w)
            qFatal("no child %s", name);
        return w;
    }

    // Created once for the whole run; a later write under the same name overwrites the earlier
    // file.
    QTemporaryDir dir;
};

// A grey picture halfway between `low` and `high`, with one pixel of each: the slice's range is
// low .. high.
QString TestSlicesCtrl::writeSlice(const QString &name, int low, int high)
{
    // Grayscale8 holds only levels 0 to 255, so low and high must lie in that range. The fill is
    // the integer midpoint: 0 and 200 give 100, 20 and 100 give 60.
    QImage img(8, 6, QImage::Format_Grayscale8);
    const int mid = (low + high) / 2;
    img.fill(QColor(mid, mid, mid));
    img.setPixelColor(0, 0, QColor(low, low, low));
    img.setPixelColor(3, 2, QColor(high, high, high));
    const QString path = dir.filePath(name);
    if (!img.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Chooses the files in the panel's own dialog, as a user would, and waits for the load.
void TestSlicesCtrl::load(SlicesCtrl &c, const QStringList &files, const QString &goTo)
{
    QTest::mouseClick(child<QPushButton>(c, "selectB_"), Qt::LeftButton);
    QFileDialog *dlg = nullptr;
    // The last visible dialog is taken because the panel can hold more than one QFileDialog child
    // once its dialog has been replaced.
    for (QFileDialog *d : c.findChildren<QFileDialog *>())
        if (d->isVisible())
            dlg = d;
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), "Select Data Files");
    QCOMPARE(dlg->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dlg->nameFilters(), QStringList({"Data Files (*.dat *.png)", "Any Files (* *.*)"}));
    QVERIFY(dlg->testOption(QFileDialog::DontUseNativeDialog));
    // Setting the directory before the selection is what makes the panel remember it;
    // reloadKeepsThePercentWindow checks this through c.dir().
    if (!goTo.isEmpty())
        dlg->setDirectory(goTo);
    // Emitting the signal skips any interaction with the dialog and also bypasses its name
    // filters, so even a .txt file reaches the loader.
    emit dlg->filesSelected(files);
    // The load runs in the background: loading() is true right after the selection, and
    // QTRY_VERIFY spins the event loop until it turns false or the default timeout runs out.
    QVERIFY(c.loading());
    QTRY_VERIFY(!c.loading());
    // Closing the dialog leaves it hidden, so the next load finds only the dialog that is shown
    // then.
    dlg->close();
}

// Same steps as typing a new value: empty the field, type the text, then Return to finish the
// edit.
void TestSlicesCtrl::type(QLineEdit *e, const QString &text)
{
    e->clear();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

void TestSlicesCtrl::startsExpandedWithItsDefaults()
{
    SlicesCtrl c(dir.path());
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(c.windowTitle(), "Load Slices");
    QVERIFY(!child<QCheckBox>(c, "showB_")->isVisible());
    QVERIFY(child<QFrame>(c, "slicesCtrlFrame_")->isVisible());
    QVERIFY(!child<QCheckBox>(c, "showCSection_")->isChecked());
    QVERIFY(child<QCheckBox>(c, "showVolume_")->isChecked());
    QCOMPARE(child<QLineEdit>(c, "maxThPC_")->text(), "100.0");
    QCOMPARE(child<QSlider>(c, "cSlider_")->minimum(), -100);
    QVERIFY(child<QLineEdit>(c, "alpha_")->whatsThis().contains("Opacity of the object."));
    // The swatch is 15 x 27 pixels filled with the surface colour, sampled near its centre.
    const QImage swatch = child<QLabel>(c, "dispSColor_")->pixmap().toImage();
    QCOMPARE(swatch.size(), QSize(15, 27));
    QCOMPARE(swatch.pixelColor(7, 13), QColor(127, 0, 0));
    QCOMPARE(c.vColor(), QColor(0, 127, 127));
    QVERIFY(!c.useNative());
    // The value fields hold a value of a data range whole.
    for (const char *name : {"rMinV_", "rMaxV_", "minTh_", "maxTh_"}) {
        QLineEdit *field = child<QLineEdit>(c, name);
        // Each field must be at least as wide as two sample numbers: a longer positive one and a
        // small negative one with many digits.
        QVERIFY2(field->width() >= ReadOut::widthFor(field, "9.99182")
                     && field->width() >= ReadOut::widthFor(field, "-0.000685511"),
                 name);
    }
}

void TestSlicesCtrl::reloadKeepsThePercentWindow()
{
    SlicesCtrl c(dir.path());
    c.show();
    // The percentages are set before any data exist; they must survive both loads below.
    type(child<QLineEdit>(c, "minThPC_"), "10");
    type(child<QLineEdit>(c, "maxThPC_"), "90");

    QSignalSpy paint(&c, &SlicesCtrl::paintPImg);
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    const QString sub = dir.filePath("sub");
    // The range covers both files, 0 .. 200 and 20 .. 100, so it is 0 .. 200, and 10% to 90% of it
    // gives 20 and 180.
    load(c, {writeSlice("a0.png", 0, 200), writeSlice("a1.png", 20, 100)}, sub);
    QVERIFY(!paint.isEmpty());
    QCOMPARE(child<QLineEdit>(c, "rMinV_")->text(), "0");
    QCOMPARE(child<QLineEdit>(c, "rMaxV_")->text(), "200");
    QCOMPARE(child<QLineEdit>(c, "minTh_")->text(), "20");
    QCOMPARE(child<QLineEdit>(c, "maxTh_")->text(), "180");
    QCOMPARE(child<QComboBox>(c, "nameList_")->count(), 2);
    QVERIFY(c.datas()->histReady);

    // The dialog was replaced: the new one starts where the old one was.
    load(c, {writeSlice("b0.png", 50, 250)});
    QCOMPARE(child<QComboBox>(c, "nameList_")->count(), 1);
    QCOMPARE(child<QLineEdit>(c, "minThPC_")->text(), "10");
    QCOMPARE(child<QLineEdit>(c, "maxThPC_")->text(), "90");
    // The new range is 50 .. 250 with a span of 200: 50 + 0.1 * 200 = 70 and 50 + 0.9 * 200 = 230.
    QCOMPARE(child<QLineEdit>(c, "minTh_")->text(), "70");
    QCOMPARE(child<QLineEdit>(c, "maxTh_")->text(), "230");
    // The directory chosen in the first load is kept, although this load passed none.
    QCOMPARE(c.dir(), QDir(sub).absolutePath());
}

void TestSlicesCtrl::loadWithoutFilesShowsTheEmptyRange()
{
    SlicesCtrl c(dir.path());
    load(c, {dir.filePath("missing.dat")});
    // With no file read, the range stays at its empty starting values, the largest double and its
    // negative, printed with six significant digits.
    QCOMPARE(child<QLineEdit>(c, "rMinV_")->text(), "1.79769e+308");
    QCOMPARE(child<QLineEdit>(c, "rMaxV_")->text(), "-1.79769e+308");
    QCOMPARE(child<QComboBox>(c, "nameList_")->count(), 0);
}

void TestSlicesCtrl::emptyRangeLeavesTheThresholds_data()
{
    // clang-format off
    QTest::addColumn<bool>("flat"); // false: a load without data
    QTest::addColumn<QString>("field"); // typed into after the load; empty: the load alone
    QTest::addColumn<QString>("typed");
    QTest::newRow("no data") << false << QString() << QString();
    QTest::newRow("no data, typed percentage") << false << "minThPC_" << "20";
    QTest::newRow("flat range") << true << QString() << QString();
    QTest::newRow("flat range, typed value") << true << "maxTh_" << "5";
    // clang-format on
}

// A range with no span gives the conversions between values and percentages nothing to divide
// by: the limit fields keep their numbers, and each attempt leaves one line in the log.
void TestSlicesCtrl::emptyRangeLeavesTheThresholds()
{
    QFETCH(bool, flat);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    // A file that does not exist gives a load without data.
    QStringList files{dir.filePath("missing.dat")};
    if (flat) {
        // Two values that differ only beyond the six digits the range fields show.
        files = {dir.filePath("flat.txt")};
        QFile f(files.first());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("## 240301\n# X-NUM 3\n# Y-NUM 2\n0 0 5.0000001\n1 0 5.0000002\n");
    }
    SlicesCtrl c(dir.path());
    // The window is set before the load so there is a known set of four texts to compare against
    // afterwards.
    type(child<QLineEdit>(c, "minThPC_"), "10");
    type(child<QLineEdit>(c, "maxThPC_"), "90");
    const QStringList all{"minTh_", "maxTh_", "minThPC_", "maxThPC_"};
    QStringList before;
    for (const QString &n : all)
        before << child<QLineEdit>(c, qPrintable(n))->text();

    const QRegularExpression logLine("^Slice set: empty data range .*left as they are$");
    // One warning is expected for the load and a second for the typed field. failOnWarning makes
    // any further matching warning fail the test, so the count must be exact. Both must be
    // registered before the load.
    QTest::ignoreMessage(QtWarningMsg, logLine);
    if (!field.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, logLine);
    QTest::failOnWarning(logLine);
    load(c, files);
    // A flat range shows the same text in both range fields.
    if (flat)
        QCOMPARE(child<QLineEdit>(c, "rMaxV_")->text(), child<QLineEdit>(c, "rMinV_")->text());
    if (!field.isEmpty()) {
        type(child<QLineEdit>(c, qPrintable(field)), typed);
        // The typed field must show exactly what was typed; the other three keep their earlier
        // text.
        before[all.indexOf(field)] = typed;
    }
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(child<QLineEdit>(c, qPrintable(all[i]))->text(), before[i]);
}

void TestSlicesCtrl::typedThresholdUpdatesItsPartner_data()
{
    // clang-format off
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("expected");
    // On a 0 .. 200 range: 50 is 25%, 150 is 75%, 12.5% is 25, and 120% gives 240 with no
    // clamping.
    QTest::newRow("lower value") << "minTh_" << "50" << "minThPC_" << "25";
    QTest::newRow("upper value") << "maxTh_" << "150" << "maxThPC_" << "75";
    QTest::newRow("lower percent") << "minThPC_" << "12.5" << "minTh_" << "25";
    QTest::newRow("upper percent, beyond the range") << "maxThPC_" << "120" << "maxTh_" << "240";
    QTest::newRow("not a number reads as 0") << "minTh_" << "abc" << "minThPC_" << "0";
    // clang-format on
}

void TestSlicesCtrl::typedThresholdUpdatesItsPartner()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, partner);
    QFETCH(QString, expected);
    SlicesCtrl c(dir.path());
    load(c, {writeSlice("r.png", 0, 200)});
    const QStringList all{"minTh_", "maxTh_", "minThPC_", "maxThPC_"};
    QStringList before;
    for (const QString &n : all)
        before << child<QLineEdit>(c, qPrintable(n))->text();

    // The spy starts after the load, so only repaints caused by the typed edit count.
    QSignalSpy paint(&c, &SlicesCtrl::paintPImg);
    type(child<QLineEdit>(c, qPrintable(field)), typed);
    QCOMPARE(child<QLineEdit>(c, qPrintable(partner))->text(), expected);
    QVERIFY(!paint.isEmpty());
    // Apart from the typed field and its partner, no field changes.
    for (int i = 0; i < all.size(); ++i)
        if (all[i] != field && all[i] != partner)
            QCOMPARE(child<QLineEdit>(c, qPrintable(all[i]))->text(), before[i]);
}

void TestSlicesCtrl::histogramDragMovesTheNearerLine()
{
    SlicesCtrl c(dir.path());
    auto *h = child<ExLabel>(c, "dispH_");
    // With 101 pixels, x from 0 to 100 maps onto 0% to 100%, one pixel each.
    h->setFixedSize(101, 40); // one pixel per percent
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    const QColor red(255, 0, 0);
    // Before any load the histogram is plain white.
    QCOMPARE(h->grab().toImage().pixelColor(0, 5), QColor(Qt::white)); // nothing loaded yet
    load(c, {writeSlice("h.png", 0, 200)});
    type(child<QLineEdit>(c, "minThPC_"), "10");
    type(child<QLineEdit>(c, "maxThPC_"), "90");
    const QImage shot = h->grab().toImage();
    // Both threshold lines are red over the full height at x 10 and x 90, and not in between.
    for (int y : {0, 20, 39}) {
        QCOMPARE(shot.pixelColor(10, y), red);
        QCOMPARE(shot.pixelColor(90, y), red);
    }
    QVERIFY(shot.pixelColor(50, 0) != red);
    auto *minPC = child<QLineEdit>(c, "minThPC_");
    auto *maxPC = child<QLineEdit>(c, "maxThPC_");

    // Halfway grabs the upper line.
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(50, 20));
    DisplayTest::moveMouse(h, QPoint(70, 20), {}, Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(70, 20));
    QCOMPARE(maxPC->text(), "70");
    QCOMPARE(child<QLineEdit>(c, "maxTh_")->text(), "140");
    QCOMPARE(minPC->text(), "10");
    QCOMPARE(h->grab().toImage().pixelColor(70, 20), red);

    // The lower line may pass the upper one.
    QTest::mousePress(h, Qt::LeftButton, {}, QPoint(39, 20));
    DisplayTest::moveMouse(h, QPoint(95, 20), {}, Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(95, 20));
    QCOMPARE(minPC->text(), "95");
    QCOMPARE(child<QLineEdit>(c, "minTh_")->text(), "190");
    QCOMPARE(maxPC->text(), "70");

    // Only a plain left drag moves a line; after release nothing is held.
    QTest::mousePress(h, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 20));
    DisplayTest::moveMouse(h, QPoint(20, 20), Qt::ShiftModifier, Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    // A move with no button held after the release changes nothing.
    DisplayTest::moveMouse(h, QPoint(30, 20));
    QCOMPARE(minPC->text(), "95");
    QCOMPARE(maxPC->text(), "70");
}

void TestSlicesCtrl::opacityIsBroughtIntoRange_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("alpha");
    // Integers are clamped to 0 .. 255. "1.5" stays in the field as typed, but alpha() reads 0.
    // Every row repaints exactly once.
    QTest::newRow("above") << "300" << "255" << 255;
    QTest::newRow("below") << "-5" << "0" << 0;
    QTest::newRow("inside") << "128" << "128" << 128;
    QTest::newRow("not an integer stays") << "1.5" << "1.5" << 0;
    // clang-format on
}

void TestSlicesCtrl::opacityIsBroughtIntoRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, alpha);
    SlicesCtrl c(dir.path());
    QSignalSpy paint(&c, &SlicesCtrl::paintPImg);
    type(child<QLineEdit>(c, "alpha_"), typed);
    QCOMPARE(child<QLineEdit>(c, "alpha_")->text(), shown);
    QCOMPARE(c.alpha(), alpha);
    QCOMPARE(paint.count(), 1);

    // For rows that parse as an integer, setAlpha must clamp the same way the typed entry does.
    bool ok = false;
    const int n = typed.toInt(&ok);
    if (ok) {
        SlicesCtrl d(dir.path());
        d.setAlpha(n);
        QCOMPARE(d.alpha(), alpha);
    }
}

void TestSlicesCtrl::colourDialogStoresTheColour()
{
    SlicesCtrl c(dir.path());
    c.show();
    QSignalSpy paint(&c, &SlicesCtrl::paintPImg);
    QTest::mouseClick(child<QPushButton>(c, "selVColor_"), Qt::LeftButton);
    auto *dlg = c.findChild<QColorDialog *>();
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), "Select Volume Color");
    // The dialog opens on the current volume colour. Accepting stores the new colour, repaints
    // once and leaves the surface colour as it was.
    QCOMPARE(dlg->currentColor(), QColor(0, 127, 127));
    dlg->setCurrentColor(QColor(10, 20, 30));
    dlg->accept();
    QCOMPARE(c.vColor(), QColor(10, 20, 30));
    QCOMPARE(c.sColor(), QColor(127, 0, 0));
    QCOMPARE(paint.count(), 1);
    const QImage swatch = child<QLabel>(c, "dispVColor_")->pixmap().toImage();
    QCOMPARE(swatch.pixelColor(0, 0), QColor(10, 20, 30));
}

void TestSlicesCtrl::showSwitchesCollapseThePanel()
{
    SlicesCtrl c(dir.path());
    // The setup number appears in the text of both switches.
    c.setSetupNumber(2);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    auto *showB = child<QCheckBox>(c, "showB_");
    auto *showB2 = child<QCheckBox>(c, "showB2_");
    auto *frame = child<QFrame>(c, "slicesCtrlFrame_");
    QCOMPARE(showB->text(), "Show Setup 2");
    QCOMPARE(showB2->text(), "Show Setup 2");

    // Unchecking the inner switch collapses the panel: the frame hides and the outer switch
    // appears, unchecked.
    QTest::mouseClick(showB2, Qt::LeftButton);
    QVERIFY(showB->isVisible());
    QVERIFY(!showB->isChecked());
    QVERIFY(!frame->isVisible());

    // Checking the outer switch expands the panel again, hides that switch and checks the inner
    // one.
    QTest::mouseClick(showB, Qt::LeftButton);
    QVERIFY(!showB->isVisible());
    QVERIFY(showB2->isChecked());
    QVERIFY(frame->isVisible());
}

void TestSlicesCtrl::lookFollowsTheControls()
{
    SlicesCtrl c(dir.path());
    QSignalSpy slider(&c, &SlicesCtrl::changedSliderStat);
    QSignalSpy paint(&c, &SlicesCtrl::paintPImg);
    // The slider move and the checkbox click together bring one changedSliderStat and one
    // paintPImg.
    child<QSlider>(c, "cSlider_")->setValue(-40);
    QTest::mouseClick(child<QCheckBox>(c, "showCSection_"), Qt::LeftButton);
    QCOMPARE(slider.count(), 1);
    QCOMPARE(paint.count(), 1);

    SetLook l = c.look();
    QCOMPARE(l.cSlider, -40);
    QVERIFY(l.showCSection);
    QCOMPARE(l.csDir.x, 0.0); // the view has not turned yet
    QCOMPARE(l.csDir.z, 0.0);
    QCOMPARE(l.vColor, QColor(0, 127, 127));
    QCOMPARE(l.highPC, 100.0);

    // While the direction is not fixed, newNz replaces it. Fixing it emits changedSliderStat
    // again, after which newNz is ignored, but initNz still sets the direction.
    c.newNz({0, 0, 1});
    QCOMPARE(c.look().csDir.z, 1.0);
    QTest::mouseClick(child<QCheckBox>(c, "csFixDir_"), Qt::LeftButton);
    QCOMPARE(slider.count(), 2);
    c.newNz({1, 0, 0});
    QCOMPARE(c.look().csDir.z, 1.0); // fixed
    c.initNz({0, 1, 0});
    QCOMPARE(c.look().csDir.y, 1.0);

    c.setSColor(Qt::green);
    c.setAlpha(77);
    type(child<QLineEdit>(c, "minThPC_"), "5");
    l = c.look();
    QCOMPARE(l.sColor, QColor(Qt::green));
    QCOMPARE(l.alpha, 77);
    QCOMPARE(l.lowPC, 5.0);
    // The frame is on by default; this test never touches it.
    QVERIFY(l.showFrame);
}

void TestSlicesCtrl::unturnedCutRemovesAllOrNothing_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("below 0") << -30 << false;
    QTest::newRow("at 0") << 0 << false;
    QTest::newRow("above 0") << 30 << true;
}

// Until the view turns, the cutting plane has no normal: the cut keeps all or nothing.
void TestSlicesCtrl::unturnedCutRemovesAllOrNothing()
{
    QFETCH(int, position);
    QFETCH(bool, drawn);
    SlicesCtrl c(dir.path());
    load(c, {writeSlice("c0.png", 10, 250), writeSlice("c1.png", 10, 250)});
    // The frame starts on, so this click turns it off; any non-white pixel then comes from the
    // data alone.
    QTest::mouseClick(child<QCheckBox>(c, "showFrame_"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(c, "showCSection_"), Qt::LeftButton);
    // Positions at or below 0 remove everything; positions above 0 keep everything.
    child<QSlider>(c, "cSlider_")->setValue(position);
    // One set with its look, rendered at 16 x 16 with a default ViewState.
    const QImage img = renderPicture({{c.datas(), c.look()}}, ViewState(), 16, 16);
    bool any = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            any = any || img.pixelColor(x, y) != QColor(Qt::white);
    QCOMPARE(any, drawn);
}

// The loader thread finishes and stops before the data it loads go away.
void TestSlicesCtrl::destroyedWhileLoading()
{
    QStringList files;
    for (int i = 0; i < 20; ++i)
        files << writeSlice(QString("d%1.png").arg(i), 0, 100 + i);
    // Twenty files make the load long enough that the panel is deleted on the heap while the
    // loader is still running; the test passes if this ends without a crash.
    auto *c = new SlicesCtrl(dir.path());
    QTest::mouseClick(child<QPushButton>(*c, "selectB_"), Qt::LeftButton);
    auto *dlg = c->findChild<QFileDialog *>();
    QVERIFY(dlg);
    emit dlg->filesSelected(files);
    delete c;
}

// Files chosen while others still load: the panel stays loading (so nothing reads the data the
// loader writes) until the later choice is in, and shows only that one.
void TestSlicesCtrl::choiceDuringALoadIsWaitedFor()
{
    QStringList first;
    for (int i = 0; i < 20; ++i)
        first << writeSlice(QString("e%1.png").arg(i), 0, 100 + i);
    const QString later = writeSlice("later.png", 50, 250);
    SlicesCtrl c(dir.path());
    QList<double> shownMax;
    // The check runs when the load finishes: loading() must already be false, and each emission
    // records the range maximum shown at that moment.
    connect(&c, &SlicesCtrl::filesLoaded, this, [&] {
        QVERIFY(!c.loading());
        shownMax << c.rMax();
    });
    c.loadFiles(first);
    // The second choice comes while the first load is still running.
    c.loadFiles({later});
    QVERIFY(c.loading());
    QTRY_VERIFY(!c.loading());
    // Only one filesLoaded arrives, with the later file's maximum of 250, and the first twenty
    // files leave nothing in the name list.
    QCOMPARE(shownMax, QList<double>{250});
    QCOMPARE(child<QComboBox>(c, "nameList_")->count(), 1);
    QCOMPARE(c.datas()->ss(), 1);
}

// Runs every private slot under a QApplication; the moc include is needed for the Q_OBJECT class
// defined in this file.
QTEST_MAIN(TestSlicesCtrl)
#include "tst_slicesctrl.moc"
