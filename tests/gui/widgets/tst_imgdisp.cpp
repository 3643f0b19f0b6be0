/*
 * Tests for the image displays: each test gives a display an image through `image` and
 * `newImage()`, often grabs the surface so it paints, then sends mouse and wheel events through
 * moveMouse and turnWheel. Checks cover the visible world rectangle `s`, the signals newS, newPos,
 * selectedAPoint and selectionMade, the selection state, and pixels of grabbed screenshots.
 * Expected world points come from worldAt, which uses only `s` and the surface size and so does
 * not depend on the display's own mapping. The (i + 3 j) mod 256 pattern lets a screenshot pixel
 * be matched to the image pixel it came from.
 */
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "widgets/imgdisp.h"
#include "widgets/imgdispwpv.h"
#include "widgets/rawdisp.h"
#include "widgets/readout.h"
#include "mouseevents.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using DisplayTest::moveMouse;
using DisplayTest::turnWheel;

// Image displays driven by mouse and wheel events on their surface.
class TestImgDisp : public QObject
{
    Q_OBJECT

private slots:
    void newImageInitialisesScaleOnce();
    void drawStretchesVisibleRect();
    void wheelZoomsAboutCursor_data();
    void wheelZoomsAboutCursor();
    void leftDragPansAndReportsPoint();
    void clicksReportPoints_data();
    void clicksReportPoints();
    void newPosTruncatesTowardZero();
    void shiftDragSelection_data();
    void shiftDragSelection();
    void shiftRightClickClearsSelection();
    void readOutFollowsCursorButNotAltMoves();
    void scaleResetFitsImageAndKeepsScaleSet();
    void colourBarIsPartOfTheDisplay();
    void saveImageWritesVisiblePart();
    void valueReadOutShowsItsBeginning();
    void keepAspectDrawsAndMapsSquarePixels_data();
    void keepAspectDrawsAndMapsSquarePixels();
    void keepAspectZoomKeepsPointUnderCursor();
    void keepAspectSwitchSitsInTheControlRow();

private:
    // A 200 x 100 surface showing a w x h image whose pixel (i, j) is (i + 3 j) mod 256.
    static std::unique_ptr<ImgDisp> shown(int w, int h);
};

// Writes one byte per pixel through scanLine so row padding is never touched. For example, pixel
// (37, 11) gets 37 + 33 = 70.
static QImage pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            img.scanLine(j)[i] = uchar((i + 3 * j) % 256);
    return img;
}

// Returns null if the window never gets exposed, so every caller must QVERIFY the result before
// using it. The image is set only after the resize and show, so on this first image newImage fits
// `s` to the image rectangle.
std::unique_ptr<ImgDisp> TestImgDisp::shown(int w, int h)
{
    auto d = std::make_unique<ImgDisp>();
    d->resize(200, 100);
    d->show();
    if (!QTest::qWaitForWindowExposed(d.get()))
        return nullptr;
    d->image = pattern(w, h);
    d->newImage();
    d->dispB()->grab(); // paints, which gives the coordinate object the surface size
    return d;
}

// World point under a surface position, from the visible rectangle alone.
static QPointF worldAt(const ImgDisp &d, QPointF pos)
{
    // Maps the surface linearly: world = s.origin + pos / surface size * s.size. With s = (0, 0,
    // 100, 50) on 200 x 100, pos (51, 31) gives (25.5, 15.5). It assumes `s` fills the whole
    // surface, so it does not hold while keep aspect leaves margins.
    const QSizeF size = d.dispB()->size();
    return {d.s.x() + pos.x() / size.width() * d.s.width(),
            d.s.y() + pos.y() / size.height() * d.s.height()};
}

void TestImgDisp::newImageInitialisesScaleOnce()
{
    ImgDisp d;
    d.resize(200, 100);
    QSignalSpy newS(&d, &ImgDisp::newS);
    // A zero-width image must leave scaleSet false and emit no newS.
    d.image = QImage(0, 10, QImage::Format_Grayscale8);
    d.newImage();
    QVERIFY(!d.scaleSet);
    QCOMPARE(newS.count(), 0);

    // The first non-empty image fits `s` to its own rectangle and reports that rectangle once
    // through newS.
    d.image = pattern(200, 100);
    d.newImage();
    QVERIFY(d.scaleSet);
    QCOMPARE(d.s, QRectF(0, 0, 200, 100));
    QCOMPARE(newS.count(), 1);
    QCOMPARE(newS.at(0).at(0).toRectF(), QRectF(0, 0, 200, 100));

    // A later image of another size is shown through the same rectangle.
    d.image = pattern(50, 40);
    d.newImage();
    QCOMPARE(d.s, QRectF(0, 0, 200, 100));
    QCOMPARE(newS.count(), 1);
}

void TestImgDisp::drawStretchesVisibleRect()
{
    // A 100 x 50 image on 200 x 100 gives each image pixel a 2 x 2 block. Sampling at (2x + 1, 2y
    // + 1) reads inside the block, away from its edges.
    auto d = shown(100, 50);
    QVERIFY(d);
    QImage shot = d->dispB()->grab().toImage();
    QCOMPARE(shot.size(), QSize(200, 100));
    for (QPoint p : {QPoint(0, 0), QPoint(37, 11), QPoint(99, 49)})
        QCOMPARE(qGray(shot.pixel(2 * p.x() + 1, 2 * p.y() + 1)), qGray(d->image.pixel(p)));

    // Part of the rectangle left of the image leaves the background white.
    d->s = QRectF(-50, 0, 100, 50);
    shot = d->dispB()->grab().toImage();
    QCOMPARE(qGray(shot.pixel(50, 50)), 255);
    // Image pixel (20, 10) covers surface x 140 to 141 and y 20 to 21, so (141, 21) lies inside
    // it.
    QCOMPARE(qGray(shot.pixel(101 + 2 * 20, 2 * 10 + 1)), qGray(d->image.pixel(20, 10)));
}

void TestImgDisp::wheelZoomsAboutCursor_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("factor"); // per step
    // A positive delta zooms in by 1 / 1.1 per step, and a negative one zooms out by 1.1.
    QTest::newRow("centre, three steps in") << QPoint(101, 51) << QPoint(0, 120) << 3 << 1 / 1.1;
    QTest::newRow("off centre, three steps in") << QPoint(31, 81) << QPoint(0, 120) << 3 << 1 / 1.1;
    QTest::newRow("off centre, out") << QPoint(171, 11) << QPoint(0, -120) << 2 << 1.1;
    // Unlike MouseC's wheel step, a horizontal delta and a 30-unit partial notch each count here
    // as one full step in.
    QTest::newRow("horizontal wheel zooms in") << QPoint(61, 41) << QPoint(120, 0) << 1 << 1 / 1.1;
    QTest::newRow("partial notch zooms in") << QPoint(61, 41) << QPoint(0, 30) << 1 << 1 / 1.1;
    // clang-format on
}

void TestImgDisp::wheelZoomsAboutCursor()
{
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, angleDelta);
    QFETCH(int, steps);
    QFETCH(double, factor);
    auto d = shown(100, 50); // cursor positions fall inside image pixels
    QVERIFY(d);
    DispB *b = d->dispB();
    QSignalSpy newS(d.get(), &ImgDisp::newS);
    moveMouse(b, cursor);
    // `under` is taken from `s` before any zoom. The assertions below then require the zoom to
    // keep this world point under the cursor.
    const QPointF under = worldAt(*d, cursor);
    for (int i = 0; i < steps; i++)
        turnWheel(b, cursor, angleDelta);
    QCOMPARE(newS.count(), steps);
    // For three steps in, the width becomes 100 / 1.1^3, about 75.13. The height shrinks by the
    // same factor, so the aspect stays 2:1.
    QCOMPARE(d->s.width(), 100 * std::pow(factor, steps));
    QCOMPARE(d->s.height(), 50 * std::pow(factor, steps));
    const QPointF now = worldAt(*d, cursor);
    QVERIFY(std::abs(now.x() - under.x()) < 1e-9 && std::abs(now.y() - under.y()) < 1e-9);
    // The coordinate object follows, so the read-out stays on the same pixel.
    QSignalSpy newPos(d.get(), &ImgDisp::newPos);
    moveMouse(b, cursor);
    // At the centre, (101, 51) maps to (50.5, 25.5), so newPos must report (50, 25).
    QCOMPARE(newPos.at(0).at(0).toInt(), int(under.x()));
    QCOMPARE(newPos.at(0).at(1).toInt(), int(under.y()));
}

void TestImgDisp::leftDragPansAndReportsPoint()
{
    // A 200 x 100 image on a 200 x 100 surface gives one world unit per surface pixel, so a
    // surface drag maps directly onto `s`.
    auto d = shown(200, 100);
    QVERIFY(d);
    DispB *b = d->dispB();
    QSignalSpy newS(d.get(), &ImgDisp::newS);
    QSignalSpy point(d.get(), &ImgDisp::selectedAPoint);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 50));
    moveMouse(b, QPoint(120, 60), {}, Qt::LeftButton);
    moveMouse(b, QPoint(130, 70), {}, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(130, 70));
    // The image point grabbed at (100, 50) is under the cursor now.
    QCOMPARE(d->s, QRectF(-30, -20, 200, 100));
    QCOMPARE(newS.count(), 2);
    QVERIFY(!d->dragging && !d->selected);
    QCOMPARE(point.count(), 1);
    // The reported point is the world point under the press, not the release point.
    QCOMPARE(point.at(0).at(0).toDouble(), 100.0);
    QCOMPARE(point.at(0).at(1).toDouble(), 50.0);
    QCOMPARE(point.at(0).at(2).value<MouseC::MStat>(), MouseC::MS_L);
}

void TestImgDisp::clicksReportPoints_data()
{
    // clang-format off
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("stat");
    // Stat values follow MouseC's press codes: 0 for an unmodified left press, 8 for an unmodified
    // right press.
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << true << 0;
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << true << 8;
    // Only unmodified left and right clicks report a point. Ctrl, Shift, Alt and the middle button
    // report nothing.
    QTest::newRow("ctrl+left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0;
    QTest::newRow("shift+left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0;
    QTest::newRow("shift+right") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0;
    QTest::newRow("alt+right") << Qt::RightButton << Qt::KeyboardModifiers(Qt::AltModifier) << false << 0;
    QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers() << false << 0;
    // clang-format on
}

void TestImgDisp::clicksReportPoints()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, reported);
    QFETCH(int, stat);
    auto d = shown(100, 50); // two surface pixels per image pixel
    QVERIFY(d);
    QSignalSpy point(d.get(), &ImgDisp::selectedAPoint);
    QTest::mouseClick(d->dispB(), button, modifiers, QPoint(51, 31));
    QCOMPARE(point.count(), reported ? 1 : 0);
    if (reported) {
        // Image coordinates, not truncated.
        QCOMPARE(point.at(0).at(0).toDouble(), 25.5);
        QCOMPARE(point.at(0).at(1).toDouble(), 15.5);
        QCOMPARE(int(point.at(0).at(2).value<MouseC::MStat>()), stat);
    }
    QCOMPARE(d->s, QRectF(0, 0, 100, 50)); // a click neither pans nor zooms
}

void TestImgDisp::newPosTruncatesTowardZero()
{
    auto d = shown(100, 50);
    QVERIFY(d);
    // Moving the origin to (-1, -1) puts negative world coordinates under the top-left surface
    // pixels.
    d->s = QRectF(-1, -1, 100, 50);
    QSignalSpy newPos(d.get(), &ImgDisp::newPos);
    moveMouse(d->dispB(), QPoint(1, 1)); // world (-0.5, -0.5)
    moveMouse(d->dispB(), QPoint(0, 0)); // world (-1, -1)
    moveMouse(d->dispB(), QPoint(5, 3)); // world (1.5, 0.5)
    moveMouse(d->dispB(), QPoint(199, 99)); // world (98.5, 48.5)
    // (-0.5, -0.5) must give 0, not -1, so newPos truncates with int rather than flooring. Each of
    // the four moves emits once.
    const QList<QPoint> expected{{0, 0}, {-1, -1}, {1, 0}, {98, 48}};
    QCOMPARE(newPos.count(), expected.size());
    for (int k = 0; k < expected.size(); k++)
        QCOMPARE(QPoint(newPos.at(k).at(0).toInt(), newPos.at(k).at(1).toInt()), expected[k]);
}

void TestImgDisp::shiftDragSelection_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRectF>("selection");
    // The stored selection is normalised to a top-left corner with positive size, whichever way
    // the drag went. Surface and world units match here.
    QTest::newRow("up and left") << QPoint(40, 30) << QPoint(10, 50) << true << QRectF(10, 30, 30, 20);
    QTest::newRow("down and right") << QPoint(10, 30) << QPoint(40, 50) << true << QRectF(10, 30, 30, 20);
    // A click and a drag along a horizontal line both leave `selected` false but still keep the
    // degenerate rectangle in `selection`.
    QTest::newRow("click") << QPoint(40, 30) << QPoint(40, 30) << false << QRectF(40, 30, 0, 0);
    QTest::newRow("along a line") << QPoint(10, 30) << QPoint(40, 30) << false << QRectF(10, 30, 30, 0);
    // clang-format on
}

void TestImgDisp::shiftDragSelection()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, selected);
    QFETCH(QRectF, selection);
    auto d = shown(200, 100);
    QVERIFY(d);
    DispB *b = d->dispB();
    QSignalSpy made(d.get(), &ImgDisp::selectionMade);
    QTest::mousePress(b, Qt::LeftButton, Qt::ShiftModifier, from);
    // The Shift-press alone starts dragging and clears any earlier selection before any move
    // arrives.
    QVERIFY(d->dragging);
    QVERIFY(!d->selected);
    // A click row sends no move at all, so press and release arrive at the same point.
    if (from != to)
        moveMouse(b, to, Qt::ShiftModifier, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::ShiftModifier, to);
    QVERIFY(!d->dragging);
    QCOMPARE(d->selected, selected);
    QCOMPARE(d->selection, selection);
    // A completed selection is reported once, when it is made; repaints report nothing.
    QCOMPARE(made.count(), selected ? 1 : 0);
    // Repainting must not emit selectionMade again.
    b->repaint();
    QCOMPARE(made.count(), selected ? 1 : 0);
    if (selected)
        QCOMPARE(made.first().first().toRectF(), selection);
    QCOMPARE(d->s, QRectF(0, 0, 200, 100)); // selecting does not pan
}

void TestImgDisp::shiftRightClickClearsSelection()
{
    auto d = shown(200, 100);
    QVERIFY(d);
    DispB *b = d->dispB();
    QTest::mousePress(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 30));
    moveMouse(b, QPoint(10, 50), Qt::ShiftModifier, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 50));
    QVERIFY(d->selected);
    // A new Shift-press starts over.
    QTest::mousePress(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(70, 60));
    QVERIFY(d->dragging && !d->selected);
    // The new press restarts `selection` as an empty rectangle at the press point.
    QCOMPARE(d->selection, QRectF(70, 60, 0, 0));
    moveMouse(b, QPoint(90, 80), Qt::ShiftModifier, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(90, 80));
    QVERIFY(d->selected);
    QTest::mouseClick(b, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    QVERIFY(!d->dragging && !d->selected);
    // Clearing leaves a null QRectF, not an empty rectangle at the click point.
    QCOMPARE(d->selection, QRectF());

    // The raw display's "Clear Sel." does the same, and is enabled only while there is a
    // selection to clear.
    RawDisp raw;
    raw.resize(400, 400);
    raw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&raw));
    raw.image = pattern(200, 100);
    raw.newImage();
    // The button is found by its object name, "ClearSel".
    QPushButton *clear = raw.findChild<QPushButton *>("ClearSel");
    QVERIFY(clear && clear->isVisible());
    QCOMPARE(clear->text(), QStringLiteral("Clear Sel."));
    QVERIFY(!clear->isEnabled());
    DispB *rb = raw.dispB();
    QTest::mousePress(rb, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 30));
    moveMouse(rb, QPoint(90, 80), Qt::ShiftModifier, Qt::LeftButton);
    QTest::mouseRelease(rb, Qt::LeftButton, Qt::ShiftModifier, QPoint(90, 80));
    QVERIFY(raw.selected);
    QVERIFY(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!raw.dragging && !raw.selected);
    QCOMPARE(raw.selection, QRectF());
    QVERIFY(!clear->isEnabled());
}

void TestImgDisp::readOutFollowsCursorButNotAltMoves()
{
    // A 1000 x 1000 image on the window's default surface size gives world points that differ from
    // surface points.
    RawDisp d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.image = pattern(1000, 1000);
    d.newImage();
    DispB *b = d.dispB();
    b->grab();
    auto *posX = d.findChild<QLineEdit *>("PosX");
    auto *posY = d.findChild<QLineEdit *>("PosY");
    auto *val = d.findChild<QLineEdit *>("Val");
    // All three read-outs start at "0", are read-only and share the same pale stylesheet.
    for (QLineEdit *e : {posX, posY, val}) {
        QVERIFY(e->isReadOnly());
        QCOMPARE(e->text(), QStringLiteral("0"));
        QCOMPARE(e->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 232);"));
    }
    QSignalSpy inv(&d, &ImgDispWPV::newPosInvY);
    // Half the width and a quarter of the height give a point whose x and y differ, so a swapped
    // or flipped coordinate would fail.
    const QPoint at(b->width() / 2, b->height() / 4);
    const QPointF w = worldAt(d, at);
    moveMouse(b, at);
    QCOMPARE(inv.count(), 1);
    // The signal carries the truncated world coordinates, the same values PosX and PosY show.
    QCOMPARE(inv.at(0).at(0).toDouble(), double(int(w.x())));
    QCOMPARE(inv.at(0).at(1).toDouble(), double(int(w.y()))); // not inverted
    QCOMPARE(posX->text(), QString::number(int(w.x())));
    QCOMPARE(posY->text(), QString::number(int(w.y())));
    // A move with Alt held must neither emit newPosInvY nor change the read-out.
    moveMouse(b, QPoint(3, 3), Qt::AltModifier);
    QCOMPARE(inv.count(), 1);
    QCOMPARE(posX->text(), QString::number(int(w.x())));

    d.setVal(1234567.0);
    // The text matches QString::number with 'g' and 6 significant digits: 1234567 gives
    // "1.23457e+06".
    QCOMPARE(val->text(), QStringLiteral("1.23457e+06"));
    d.setVal(-0.5);
    QCOMPARE(val->text(), QStringLiteral("-0.5"));
}

void TestImgDisp::scaleResetFitsImageAndKeepsScaleSet()
{
    ImgDispWPV d;
    QCOMPARE(d.width(), d.height()); // a square at construction
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.image = pattern(200, 100);
    d.newImage();
    DispB *b = d.dispB();
    b->grab();
    moveMouse(b, QPoint(20, 20));
    // One step in at (20, 20) is enough to move `s` off the fitted rectangle.
    turnWheel(b, QPoint(20, 20), QPoint(0, 120));
    QVERIFY(d.s != QRectF(0, 0, 200, 100));

    // A new image of another size keeps the zoom until Scale Reset.
    d.image = pattern(64, 32);
    d.newImage();
    // The zoomed rectangle, narrower than 200, is kept for the new 64 x 32 image.
    QVERIFY(d.s.width() < 200);
    QSignalSpy newS(&d, &ImgDisp::newS);
    auto *reset = d.findChild<QPushButton *>("ResetScale");
    QCOMPARE(reset->text(), QStringLiteral("Scale Reset"));
    QTest::mouseClick(reset, Qt::LeftButton);
    // Scale Reset fits `s` to the current image. It keeps scaleSet true and emits no newS.
    QCOMPARE(d.s, QRectF(0, 0, 64, 32));
    QVERIFY(d.scaleSet);
    QCOMPARE(newS.count(), 0);
    // The image fills the surface again: its last pixel is at the bottom-right corner.
    const QImage shot = b->grab().toImage();
    QCOMPARE(qGray(shot.pixel(b->width() - 1, b->height() - 1)), qGray(d.image.pixel(63, 31)));
}

void TestImgDisp::colourBarIsPartOfTheDisplay()
{
    ImgDispWCBar d;
    d.resize(300, 300);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    ColorBar *bar = d.cBar();
    QCOMPARE(bar->objectName(), QStringLiteral("CBar"));
    // The bar lies right of the surface and is at least 25 pixels wide. Its controls frame lies
    // below the surface and belongs to the same window.
    QVERIFY(bar->width() >= 25);
    // Right of the surface, with its controls under both.
    QVERIFY(bar->geometry().left() >= d.dispB()->geometry().right());
    QFrame *controls = bar->cBarUIBase();
    QCOMPARE(controls->window(), &d);
    QVERIFY(controls->geometry().top() >= d.dispB()->geometry().bottom());

    QSignalSpy newBar(&d, &ImgDispWCBar::newBar);
    // newBar must fire during the drag, before the release.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 2));
    moveMouse(bar, QPoint(5, bar->height() / 2), {}, Qt::LeftButton);
    QCOMPARE(newBar.count(), 1);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, bar->height() / 2));
    // The CFix check box sets the bar fixed.
    d.findChild<QCheckBox *>("CFix")->click();
    QVERIFY(bar->isFixed());
}

void TestImgDisp::saveImageWritesVisiblePart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The display is never shown, so saving needs no painted surface.
    ImgDisp d;
    d.image = pattern(200, 100);
    d.newImage();
    d.s = QRectF(10.7, 20.2, 50.9, 30.5);
    const QString name = dir.filePath("part.png");
    d.saveImage(name);
    const QImage saved(name);
    // Each field of `s` is truncated: (10.7, 20.2, 50.9, 30.5) saves the image part (10, 20, 50,
    // 30).
    QCOMPARE(saved.convertToFormat(QImage::Format_Grayscale8), d.image.copy(10, 20, 50, 30));

    // Saving into a missing directory only logs a warning and does not create the directory.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot save the image .*nowhere"));
    d.saveImage(dir.filePath("nowhere/part.png"));
}

void TestImgDisp::valueReadOutShowsItsBeginning()
{
    ImgDispWPV d;
    // A 200-wide window is too narrow for the full row, yet the Val field must stay wide enough
    // for its text.
    d.resize(200, 200); // squeezed: the row keeps the field's width
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto *val = d.findChild<QLineEdit *>("Val");
    for (double v : {60.0218, -0.00685511}) {
        d.setVal(v);
        const QString text = QString::number(v, 'g', 6);
        // The tooltip holds the full 6-digit text, and the cursor at position 0 keeps the
        // beginning visible.
        QCOMPARE(val->toolTip(), text);
        QCOMPARE(val->cursorPosition(), 0);
        QVERIFY(val->width() >= ReadOut::widthFor(val, text));
    }
}

void TestImgDisp::keepAspectDrawsAndMapsSquarePixels_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QRectF>("drawn");
    // A wide flat projection on a square surface and a square slice on a wide one, stretched
    // (the classic look) and kept; whole surface pixels per image pixel keep the sampling exact.
    QTest::newRow("projection stretched") << QSize(256, 32) << QSize(512, 512) << false
                                          << QRectF(0, 0, 512, 512);
    // Kept: scale = min(512 / 256, 512 / 32) = 2, giving 512 x 64. It is centred at y = (512 - 64)
    // / 2 = 224.
    QTest::newRow("projection kept") << QSize(256, 32) << QSize(512, 512) << true
                                     << QRectF(0, 224, 512, 64);
    QTest::newRow("slice stretched") << QSize(64, 64) << QSize(256, 128) << false
                                     << QRectF(0, 0, 256, 128);
    // Kept: scale = min(256 / 64, 128 / 64) = 2, giving 128 x 128. It is centred at x = (256 -
    // 128) / 2 = 64.
    QTest::newRow("slice kept") << QSize(64, 64) << QSize(256, 128) << true
                                << QRectF(64, 0, 128, 128);
}

void TestImgDisp::keepAspectDrawsAndMapsSquarePixels()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, surface);
    QFETCH(bool, keep);
    QFETCH(QRectF, drawn);
    ImgDisp d;
    // Fixing the surface size makes drawnRect independent of the window layout.
    d.dispB()->setFixedSize(surface);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Keep aspect is checked as off before the image arrives, so each row switches it explicitly.
    QVERIFY(!d.keepAspect()); // off until asked
    d.image = pattern(imageSize.width(), imageSize.height());
    d.newImage();
    d.keepAspectBox()->setChecked(keep);
    QCOMPARE(d.keepAspect(), keep);
    QCOMPARE(d.drawnRect(), drawn);

    // The pixels land inside the drawn rectangle; outside it the surface stays white.
    const QImage shot = d.dispB()->grab().toImage();
    // kx and ky are surface pixels per image pixel. Both are whole numbers in every row.
    const double kx = drawn.width() / imageSize.width();
    const double ky = drawn.height() / imageSize.height();
    const QPoint pixels[] = {{0, 0}, {imageSize.width() / 2, imageSize.height() / 3},
                             {imageSize.width() - 1, imageSize.height() - 1}};
    QSignalSpy point(&d, &ImgDisp::selectedAPoint);
    for (QPoint px : pixels) {
        // `at` is the centre of image pixel `px`. For "projection kept", px (128, 10) lands at (0
        // + 128.5 * 2, 224 + 10.5 * 2) = (257, 245).
        const QPoint at(int(drawn.x() + (px.x() + 0.5) * kx), int(drawn.y() + (px.y() + 0.5) * ky));
        QCOMPARE(qGray(shot.pixel(at)), qGray(d.image.pixel(px)));
        // A click there is reported in that image pixel.
        QTest::mouseClick(d.dispB(), Qt::LeftButton, {}, at);
        const QPointF world(point.last().at(0).toDouble(), point.last().at(1).toDouble());
        // Flooring the reported world point must give back `px`, so clicks map through the drawn
        // rectangle and not through the whole surface.
        QCOMPARE(QPoint(int(std::floor(world.x())), int(std::floor(world.y()))), px);
    }
    // A margin pixel is checked only when the drawn rectangle leaves at least a pixel above it or
    // to its left.
    if (drawn.y() > 1)
        QCOMPARE(qGray(shot.pixel(surface.width() / 2, int(drawn.y()) - 1)), 255);
    if (drawn.x() > 1)
        QCOMPARE(qGray(shot.pixel(int(drawn.x()) - 1, surface.height() / 2)), 255);
}

void TestImgDisp::keepAspectZoomKeepsPointUnderCursor()
{
    ImgDisp d;
    d.dispB()->setFixedSize(200, 200);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A 256 x 32 image on 200 x 200 is drawn as a 200 x 25 band at y 87.5, the same centring as
    // the data rows above. y 95 falls inside that band.
    d.image = pattern(256, 32);
    d.newImage();
    d.setKeepAspect(true);
    QVERIFY(d.keepAspectBox()->isChecked());
    const QPoint at(150, 95);
    moveMouse(d.dispB(), at);
    // The point is taken from the display's coord rather than worldAt, because worldAt ignores the
    // keep-aspect margins.
    const QPointF before(d.coord->screenToWorldX(at.x()), d.coord->screenToWorldY(at.y()));
    turnWheel(d.dispB(), at, QPoint(0, 120));
    QVERIFY(d.s.width() < 256);
    // Zooming keeps the 8:1 ratio of `s`.
    QCOMPARE(d.s.width() / d.s.height(), 256.0 / 32.0);
    QSignalSpy point(&d, &ImgDisp::selectedAPoint);
    QTest::mouseClick(d.dispB(), Qt::LeftButton, {}, at);
    QVERIFY(qAbs(point.at(0).at(0).toDouble() - before.x()) < 1e-9);
    QVERIFY(qAbs(point.at(0).at(1).toDouble() - before.y()) < 1e-9);
    // Still square pixels.
    const QRectF r = d.drawnRect();
    // Square pixels mean equal surface pixels per world unit along x and y.
    QVERIFY(qAbs(r.width() / d.s.width() - r.height() / d.s.height()) < 1e-9);
}

void TestImgDisp::keepAspectSwitchSitsInTheControlRow()
{
    ImgDispWPV d;
    d.resize(400, 400);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto *box = d.findChild<QCheckBox *>("KeepAspect");
    QVERIFY(box);
    QCOMPARE(box, d.keepAspectBox());
    QCOMPARE(box->text(), QStringLiteral("Keep Aspect"));
    QVERIFY(box->isVisible());
    QVERIFY(!box->isChecked());
    // The check box sits below the surface, in the control row.
    QVERIFY(box->geometry().top() >= d.dispB()->geometry().bottom());
    box->click();
    QVERIFY(d.keepAspect());
}

QTEST_MAIN(TestImgDisp)
#include "tst_imgdisp.moc"
