/*
 * Drives the CtView 3D view window through its child widgets, found by object name. It covers the
 * form's defaults, slice-set panels added with colours in turn, linked cross-section sliders,
 * loading grey slices through each panel's own file dialog, rendering, mouse turns and pans, wheel
 * zoom, closing, and saving by suffix. The picture size comes from the width and height fields,
 * but those are read only on a render. So most tests set the fields, load, and send a wheel event
 * with zero delta to force a render before reading currentPicture. The slice files are written
 * once in initTestCase and shared by every test.
 */
#include "panels/ctview.h"
#include "panels/slicesctrl.h"
#include "support/configstore.h"
#include "volume/slicedatas.h"
#include "widgets/dispa.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// A squared distance below 1e-20 counts as equal, so vectors reached by different arithmetic still
// compare equal.
static bool same(Vec3 a, Vec3 b)
{
    return dot(a - b, a - b) < 1e-20;
}

// The 3D view window: its form, its slice sets, the mouse on the picture and saving it.
class TestCtView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionDefaults();
    void addedSetsTakeColoursInTurn();
    void loadedSetRendersIntoThePicture();
    void mouseDragsTurnAndPan_data();
    void mouseDragsTurnAndPan();
    void dragShowsReducedPictureUntilRelease();
    void wheelZooms();
    void closingAnnouncesFinishing();
    void badPictureSizeRendersNothing_data();
    void badPictureSizeRendersNothing();
    void savesByTheSuffix_data();
    void savesByTheSuffix();
    void savesAtTheSizeTheFieldsShow();
    void keepAspectShowsThePictureUnstretched();

private:
    static void load(SlicesCtrl *c, const QStringList &files);
    static void setSize(CtView &v, const QString &w, const QString &h);
    static void wheel(CtView &v, int delta);
    // Aborts the whole run instead of returning null, so a renamed widget fails at once rather
    // than crashing later on a null pointer.
    template<typename T> static T *child(QObject &o, const char *name)
    {
        T *w = o.findChild<T *>(name);
        if (!w)
            qFatal("no child %s", name);
        return w;
    }

    // Holds the slice files for the life of the test object; slices lists their paths in the order
    // s0, s1, s2.
    QTemporaryDir dir;
    QStringList slices;
};

void TestCtView::initTestCase()
{
    QVERIFY(dir.isValid());
    // Three 8 x 6 grey slices with a range of 0 .. 200 each.
    for (int j = 0; j < 3; ++j) {
        QImage img(8, 6, QImage::Format_Grayscale8);
        // The body grey is 100, 120 and 140 for j = 0, 1, 2, so the slices differ while the two
        // corner pixels set below give them the same extremes.
        img.fill(QColor(100 + 20 * j, 100 + 20 * j, 100 + 20 * j));
        img.setPixelColor(0, 0, QColor(0, 0, 0));
        img.setPixelColor(7, 5, QColor(200, 200, 200));
        const QString path = dir.filePath(QString("s%1.png").arg(j));
        QVERIFY(img.save(path, "PNG"));
        slices << path;
    }
}

// Chooses the files in the panel's own dialog and waits for the load.
void TestCtView::load(SlicesCtrl *c, const QStringList &files)
{
    QTest::mouseClick(child<QPushButton>(*c, "selectB_"), Qt::LeftButton);
    QFileDialog *dlg = nullptr;
    // The last visible dialog among the panel's children is taken; hidden ones are skipped.
    for (QFileDialog *d : c->findChildren<QFileDialog *>())
        if (d->isVisible())
            dlg = d;
    QVERIFY(dlg);
    // Emitting filesSelected hands the list to the panel directly, without using the dialog's own
    // view.
    emit dlg->filesSelected(files);
    // QTRY_VERIFY keeps processing events until loading() turns false, so a load that finishes
    // later still lets the test go on.
    QTRY_VERIFY(!c->loading());
    dlg->close();
    QVERIFY(c->datas()->hasData);
}

void TestCtView::setSize(CtView &v, const QString &w, const QString &h)
{
    child<QLineEdit>(v, "imgPixWidth_")->setText(w);
    child<QLineEdit>(v, "imgPixHeight_")->setText(h);
}

void TestCtView::wheel(CtView &v, int delta)
{
    DispA *d = child<DispA>(v, "dispA_");
    // The event goes to the centre of the display and carries only a vertical angle delta, with no
    // pixel delta.
    const QPointF pos(d->width() / 2, d->height() / 2);
    QWheelEvent e(pos, d->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(d, &e);
}

void TestCtView::constructionDefaults()
{
    CtView v;
    QCOMPARE(v.objectName(), "CtView");
    QCOMPARE(v.windowTitle(), "ctView");
    QCOMPARE(child<QLineEdit>(v, "imgPixWidth_")->text(), "256");
    QCOMPARE(child<QLineEdit>(v, "imgPixHeight_")->text(), "256");
    QVERIFY(child<QCheckBox>(v, "linkCSection_")->isChecked());
    QCOMPARE(child<QPushButton>(v, "addSliceSet_")->text(), "Add Slice Set");
    QVERIFY(child<QPushButton>(v, "saveImage_")->toolTip().contains(" png "));
    QVERIFY(child<QLineEdit>(v, "imgPixWidth_")->whatsThis().contains("The size of screen."));
    QVERIFY(!v.useNativeDialog());

    QCOMPARE(v.sliceSets().size(), 1);
    SlicesCtrl *s = v.sliceSets().first();
    QVERIFY(!s->useNative());
    QCOMPARE(s->vColor(), QColor(0, 127, 127));
    QCOMPARE(s->alpha(), 255);
    // The cutting normal is unset until the view first turns.
    QVERIFY(same(s->csDir(), Vec3{0, 0, 0}));
    // A fresh view looks along +z.
    QVERIFY(same(v.viewState().nz, Vec3{0, 0, 1}));
    QVERIFY(v.currentPicture().isNull());
}

void TestCtView::addedSetsTakeColoursInTurn()
{
    CtView v;
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QPushButton>(v, "addSliceSet_"), Qt::LeftButton);
    // The first set gets alpha 255 and each added one 128. The volume and section colour pairs
    // repeat every three sets, so the fourth matches the first.
    const struct
    {
        QColor v, s;
        int alpha;
    } want[] = {
        {QColor(0, 127, 127), QColor(127, 0, 0), 255},
        {QColor(127, 0, 127), QColor(0, 127, 0), 128},
        {QColor(127, 127, 0), QColor(0, 0, 127), 128},
        {QColor(0, 127, 127), QColor(127, 0, 0), 128},
    };
    QCOMPARE(v.sliceSets().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SlicesCtrl *s = v.sliceSets()[i];
        QCOMPARE(s->vColor(), want[i].v);
        QCOMPARE(s->sColor(), want[i].s);
        QCOMPARE(s->alpha(), want[i].alpha);
        // Every panel, including added ones, is parented into the slicesCtrls_ frame.
        QCOMPARE(s->parentWidget(), child<QFrame>(v, "slicesCtrls_"));
    }

    // A linked cross-section slider moves every other panel's slider.
    child<QSlider>(*v.sliceSets()[2], "cSlider_")->setValue(40);
    for (SlicesCtrl *s : v.sliceSets())
        QCOMPARE(s->cSlider(), 40);
    child<QCheckBox>(v, "linkCSection_")->setChecked(false);
    // With the link off, moving set 0 to -10 must leave set 1 at the 40 it took while linked.
    child<QSlider>(*v.sliceSets()[0], "cSlider_")->setValue(-10);
    QCOMPARE(v.sliceSets()[1]->cSlider(), 40);
    // Adding sets and moving sections turns no cutting normal: it is unset until a turn.
    for (SlicesCtrl *s : v.sliceSets())
        QVERIFY(same(s->csDir(), Vec3{0, 0, 0}));
}

void TestCtView::loadedSetRendersIntoThePicture()
{
    CtView v;
    v.resize(300, 500);
    v.show();
    DispA *d = child<DispA>(v, "dispA_");
    // Before any data is loaded, the display paints white at its centre.
    QVERIFY(d->grab()
                .toImage()
                .convertToFormat(QImage::Format_RGB32)
                .pixelColor(d->width() / 2, d->height() / 2)
            == Qt::white);
    setSize(v, "40", "30");
    load(v.sliceSets().first(), slices);
    wheel(v, 0); // re-renders without zooming

    const QImage pic = v.currentPicture();
    QCOMPARE(pic.size(), QSize(40, 30));
    // The corner (0, 0) of the 40 x 30 picture stays background white, while the centre (20, 15)
    // falls on the volume.
    QCOMPARE(pic.pixelColor(0, 0), QColor(Qt::white));
    const QColor centre = pic.pixelColor(20, 15);
    QVERIFY(centre != QColor(Qt::white));
    // The first set's volume colour has zero red and equal green and blue, so the rendered centre
    // keeps green equal to blue with red below both.
    QVERIFY(centre.green() == centre.blue() && centre.red() < centre.green()); // volume colour

    // The display shows the picture stretched over it.
    const QImage shot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.pixelColor(d->width() / 2, d->height() / 2) != QColor(Qt::white));
}

void TestCtView::mouseDragsTurnAndPan_data()
{
    QTest::addColumn<QPointF>("from"); // display fractions, y downward
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("turnsNz");
    QTest::addColumn<bool>("turnsNx");
    QTest::addColumn<bool>("pans");

    // A drag from the middle turns both nz and nx. A drag starting in the top band (5% down) or
    // the left band turns only nx. The right button or shift with the left button pans, and
    // control with the left button does nothing.
    QTest::newRow("free") << QPointF(0.5, 0.5) << QPointF(0.7, 0.5) << int(Qt::LeftButton)
                          << int(Qt::NoModifier) << true << true << false;
    QTest::newRow("top band") << QPointF(0.5, 0.05) << QPointF(0.7, 0.05) << int(Qt::LeftButton)
                              << int(Qt::NoModifier) << false << true << false;
    QTest::newRow("left band") << QPointF(0.05, 0.5) << QPointF(0.05, 0.3) << int(Qt::LeftButton)
                               << int(Qt::NoModifier) << false << true << false;
    QTest::newRow("right pans") << QPointF(0.5, 0.5) << QPointF(0.7, 0.6) << int(Qt::RightButton)
                                << int(Qt::NoModifier) << false << false << true;
    QTest::newRow("shift-left pans")
        << QPointF(0.5, 0.5) << QPointF(0.3, 0.5) << int(Qt::LeftButton) << int(Qt::ShiftModifier)
        << false << false << true;
    QTest::newRow("ctrl-left nothing")
        << QPointF(0.5, 0.5) << QPointF(0.7, 0.7) << int(Qt::LeftButton) << int(Qt::ControlModifier)
        << false << false << false;
}

void TestCtView::mouseDragsTurnAndPan()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, turnsNz);
    QFETCH(bool, turnsNx);
    QFETCH(bool, pans);

    CtView v;
    v.resize(300, 500);
    v.show();
    setSize(v, "20", "20");
    wheel(v, 0); // a picture for the pan to scale by
    DispA *d = child<DispA>(v, "dispA_");
    const auto at = [d](QPointF f) {
        // Scales by size minus one, so a fraction of 1.0 lands on the last pixel rather than one
        // past it.
        return QPoint(int(f.x() * (d->width() - 1)), int(f.y() * (d->height() - 1)));
    };
    const Vec3 cutBefore = v.sliceSets().first()->csDir();
    const ViewState before = v.viewState();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(d, Qt::MouseButton(button), mods, at(from));
    QTest::mouseMove(d, at(to));
    QTest::mouseRelease(d, Qt::MouseButton(button), mods, at(to));
    const ViewState after = v.viewState();

    const auto moved = [](Vec3 a, Vec3 b) { return dot(a - b, a - b) > 1e-12; };
    QCOMPARE(moved(before.nz, after.nz), turnsNz);
    QCOMPARE(moved(before.nx, after.nx), turnsNx);
    QCOMPARE(moved(before.shift, after.shift), pans);
    // A turn turns the sets' cutting normal with the view; a pan leaves it.
    QVERIFY(same(v.sliceSets().first()->csDir(), turnsNx ? after.nz : cutBefore));
    // Released: a further move changes nothing.
    QTest::mouseMove(d, at(from));
    QVERIFY(!moved(v.viewState().nx, after.nx));
    QVERIFY(!moved(v.viewState().shift, after.shift));
}

void TestCtView::dragShowsReducedPictureUntilRelease()
{
    // Each budget gets a fresh view, so a reduced-picture state from one pass cannot carry into
    // the other.
    for (double budget : {1e9, 0.0}) {
        CtView v;
        v.resize(300, 500);
        v.show();
        v.setPreviewBudgetMs(budget); // 0: every full picture counts as slow; 1e9: none does
        setSize(v, "40", "30");
        load(v.sliceSets().first(), slices);
        wheel(v, 0);
        QCOMPARE(v.currentPicture().size(), QSize(40, 30));

        DispA *d = child<DispA>(v, "dispA_");
        const QPoint centre(d->width() / 2, d->height() / 2);
        QTest::mousePress(d, Qt::RightButton, Qt::NoModifier, centre);
        QTest::mouseMove(d, centre + QPoint(30, 10));
        // A tenth of each side when slow, showing the same part of the volume.
        QCOMPARE(v.currentPicture().size(), budget == 0 ? QSize(4, 3) : QSize(40, 30));
        QTest::mouseMove(d, centre + QPoint(50, 20));
        QTest::mouseRelease(d, Qt::RightButton, Qt::NoModifier, centre + QPoint(50, 20));
        // Releasing renders the full 40 x 30 picture again, and a pan leaves the scale at 1.
        QCOMPARE(v.currentPicture().size(), QSize(40, 30));
        QCOMPARE(v.viewState().scale, 1.0);

        // The pan moves by the full picture's extent (40 x 30 volume units across the display),
        // also while reduced pictures are shown.
        const Vec3 want{-50.0 / (d->width() - 1) * 40, -20.0 / (d->height() - 1) * 30, 0};
        QVERIFY2(same(v.viewState().shift, want),
                 qPrintable(QString("budget %1: %2 %3")
                                .arg(budget)
                                .arg(v.viewState().shift.x)
                                .arg(v.viewState().shift.y)));
    }
}

void TestCtView::wheelZooms()
{
    CtView v;
    wheel(v, 120);
    // One notch up (delta 120) multiplies the scale by 0.9 and each notch down divides it by 0.9,
    // so 1 * 0.9 / 0.9 / 0.9 gives 1/0.9.
    QCOMPARE(v.viewState().scale, 0.9);
    wheel(v, -120);
    wheel(v, -120);
    QCOMPARE(v.viewState().scale, 1 / 0.9);
}

void TestCtView::closingAnnouncesFinishing()
{
    CtView v;
    v.show();
    QSignalSpy finishing(&v, &CtView::finishing);
    QVERIFY(v.close());
    // Closing emits finishing exactly once and hides the window.
    QCOMPARE(finishing.count(), 1);
    QVERIFY(!v.isVisible());
}

void TestCtView::badPictureSizeRendersNothing_data()
{
    QTest::addColumn<QString>("w");
    QTest::addColumn<QString>("h");
    // Zero, negative, non-numeric and fractional sizes must each stop rendering.
    QTest::newRow("zero") << "0"
                          << "30";
    QTest::newRow("negative") << "30"
                              << "-4";
    QTest::newRow("text") << "abc"
                          << "30";
    QTest::newRow("fraction") << "30"
                              << "12.5";
}

void TestCtView::badPictureSizeRendersNothing()
{
    QFETCH(QString, w);
    QFETCH(QString, h);
    CtView v;
    load(v.sliceSets().first(), slices);
    setSize(v, "16", "16");
    wheel(v, 0);
    QVERIFY(!v.currentPicture().isNull());
    setSize(v, w, h);
    QVERIFY(!v.currentPicture().isNull()); // editing the fields alone does not re-render
    wheel(v, 0);
    // The next render with a rejected size clears the picture rather than keeping the old one.
    QVERIFY(v.currentPicture().isNull());
}

void TestCtView::savesByTheSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "raster", "svg", "" (nothing written) or "fails" (logged)
    QTest::newRow("PNG") << "out.PNG"
                         << "raster";
    QTest::newRow("svg") << "out.svg"
                         << "svg";
    QTest::newRow("unknown") << "out.xyz"
                             << "";
    // The sub-directory none does not exist in the temporary folder, so the write cannot succeed.
    QTest::newRow("unwritable") << "none/out.png"
                                << "fails";
}

void TestCtView::savesByTheSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QTemporaryDir out;
    CtView v(out.path());
    load(v.sliceSets().first(), slices);
    setSize(v, "24", "18");
    wheel(v, 0);

    QTest::mouseClick(child<QPushButton>(v, "saveImage_"), Qt::LeftButton);
    QFileDialog *dlg = v.lastSaveDialog();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->acceptMode(), QFileDialog::AcceptSave);
    // There is one catch-all filter, so the format depends only on the suffix typed.
    QCOMPARE(dlg->nameFilters(), QStringList{"Any (* *.*)"});
    QVERIFY(dlg->testOption(QFileDialog::DontUseNativeDialog));
    const QString path = out.filePath(name);
    if (kind == "fails")
        QTest::ignoreMessage(QtWarningMsg, qPrintable("3D view: can't save the picture " + path));
    emit dlg->fileSelected(path);

    if (kind.isEmpty() || kind == "fails") {
        QVERIFY(!QFile::exists(path));
    } else if (kind == "raster") {
        // Reading with an explicit png format ignores the upper-case suffix; the file must match
        // the current picture pixel for pixel.
        const QImage img(path, "png");
        QCOMPARE(img.size(), QSize(24, 18));
        QCOMPARE(img.convertToFormat(QImage::Format_ARGB32),
                 v.currentPicture().convertToFormat(QImage::Format_ARGB32));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray svg = f.readAll();
        QVERIFY(svg.contains("<svg"));
        // The viewBox carries the 24 x 18 picture size.
        QVERIFY(svg.contains("viewBox=\"0 0 24 18\""));
        QVERIFY(svg.count("<") > 40); // one element per painted pixel
    }
}

void TestCtView::savesAtTheSizeTheFieldsShow()
{
    // Sizes typed into the fields and not yet rendered are the sizes saved, by the button and
    // by view3d_save; the dialog starts in the data root until a folder was saved into.
    QTemporaryDir out;
    CtView v{QString()};
    load(v.sliceSets().first(), slices);
    setSize(v, "24", "18");
    wheel(v, 0);
    // selectAll followed by keyClicks replaces the text as typing would, through the edit's own
    // signals. The 48 x 40 typed here differs from the last rendered 24 x 18.
    for (const auto &[field, typed] : {std::pair{"imgPixWidth_", "48"}, {"imgPixHeight_", "40"}}) {
        auto *edit = child<QLineEdit>(v, field);
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(typed));
    }
    QTest::mouseClick(child<QPushButton>(v, "saveImage_"), Qt::LeftButton);
    QFileDialog *dlg = v.lastSaveDialog();
    // With an empty directory given to the constructor, the dialog opens in dataRoot().
    QCOMPARE(QDir(dlg->directory()).absolutePath(), QDir(dataRoot()).absolutePath());
    emit dlg->fileSelected(out.filePath("button.png"));
    QCOMPARE(QImage(out.filePath("button.png")).size(), QSize(48, 40));

    auto *width = child<QLineEdit>(v, "imgPixWidth_");
    width->selectAll();
    QTest::keyClicks(width, "30");
    // saveTo writes without a dialog, taking width 30 from the field just typed and keeping height
    // 40 from before.
    QVERIFY(v.saveTo(out.filePath("command.png")));
    QCOMPARE(QImage(out.filePath("command.png")).size(), QSize(30, 40));
}

void TestCtView::keepAspectShowsThePictureUnstretched()
{
    // Off (the classic look) the picture fills the panel; on, it keeps its shape, centred.
    CtView v{QString()};
    v.resize(600, 700);
    v.show();
    // pictureRect depends on the laid-out display size, which is settled only once the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    load(v.sliceSets().first(), slices);
    setSize(v, "40", "20");
    wheel(v, 0);
    DispA *d = child<DispA>(v, "dispA_");
    // With keepAspect unchecked, the picture rectangle is the whole display.
    QCOMPARE(v.pictureRect(), d->rect());
    auto *keep = child<QCheckBox>(v, "keepAspect_");
    QVERIFY(!keep->isChecked());
    QTest::mouseClick(keep, Qt::LeftButton);
    const QRect r = v.pictureRect();
    // A 40 x 20 picture keeps a 2:1 shape to within one pixel of rounding. It fills the display
    // along one axis and is centred on both.
    QVERIFY2(std::abs(r.width() - 2 * r.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height())));
    QVERIFY(r.width() == d->width() || r.height() == d->height());
    QVERIFY(std::abs(r.center().x() - d->rect().center().x()) <= 1);
    QVERIFY(std::abs(r.center().y() - d->rect().center().y()) <= 1);
}

QTEST_MAIN(TestCtView)
#include "tst_ctview.moc"
