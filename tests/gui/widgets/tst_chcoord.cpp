/*
 * Checks ChCoord's linear mapping between a screen range and a world range, and the panning and
 * zooming it does on a DispA surface in response to mouse input. Each interaction test builds a
 * fresh surface through prepare, sends presses and releases with QTest and moves and wheel turns
 * through the DisplayTest helpers. It then reads the world bounds wx0..wy1 and counts
 * ChCoord::updated and nowPos emissions with QSignalSpy. Each _data slot supplies the rows for the
 * slot of the same name without the suffix.
 */
#include "widgets/chcoord.h"
#include "widgets/dispa.h"
#include "mouseevents.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using DisplayTest::moveMouse;
using DisplayTest::turnWheel;

// Two corners of a range as handed to setScreen or setWorld; the corners keep their given order,
// so a row can describe a decreasing axis.
struct Window
{
    double x0, y0, x1, y1;
};
Q_DECLARE_METATYPE(Window)

// Coordinate mapping, and panning and zooming by itself when attached to a surface's recorder
// (DispA attaches them). The surface keeps the screen range set here: it is not painted.
class TestChCoord : public QObject
{
    Q_OBJECT

private slots:
    void transforms_data();
    void transforms();
    void panFollowsCursorOnlyWithPanStat_data();
    void panFollowsCursorOnlyWithPanStat();
    void rectangleZoomKeepsOrientation_data();
    void rectangleZoomKeepsOrientation();
    void rectangleZoomNeedsPlainRightDrag_data();
    void rectangleZoomNeedsPlainRightDrag();
    void wheelZoomsAboutCursorOutsideEdgeBands_data();
    void wheelZoomsAboutCursorOutsideEdgeBands();
    void wheelZoomCanBeSwitchedOff();
    void setMouseDetachesPreviousRecorder();
    void clearScaleZeroesWorld();

private:
    // A 200 x 100 surface whose world equals screen x and the row counted from the bottom.
    static void prepare(DispA &surface)
    {
        surface.resize(200, 100);
        // Screen y 99, the bottom row, is world 0 and screen y 0 is world 99, so world y = 99 -
        // screen y: screen (50, 50) is world (50, 49).
        surface.coord.setScreen(0, 99, 199, 0);
        surface.coord.setWorld(0, 0, 199, 99);
    }
};

void TestChCoord::transforms_data()
{
    // clang-format off
    QTest::addColumn<Window>("screen");
    QTest::addColumn<Window>("world");
    QTest::addColumn<QPointF>("worldPoint");
    QTest::addColumn<QPointF>("screenPoint");
    // x: 0.25 of the world range 0..1 is a quarter of 0..200, so 50; y: 0.75 is three quarters of
    // the way from screen 100 to 0, so 25.
    QTest::newRow("surface, y up") << Window{0, 100, 200, 0} << Window{0, 0, 1, 1}
                                   << QPointF(0.25, 0.75) << QPointF(50, 25);
    // x: (20 - 10) / 40 = 0.25 of 200 is 50; y: (20 - 60) / (10 - 60) = 0.8 of the way from screen
    // 100 to 0 is 20.
    QTest::newRow("image, y down") << Window{0, 100, 200, 0} << Window{10, 60, 50, 10}
                                   << QPointF(20, 20) << QPointF(50, 20);
    // x: 0 is half way from world 1 to -1, so half way from screen 200 to 0; y: -0.5 is 0.75 of
    // the way from 1 to -1, so 75.
    QTest::newRow("both axes decreasing") << Window{200, 0, 0, 100} << Window{1, 1, -1, -1}
                                          << QPointF(0, -0.5) << QPointF(100, 75);
    // Points past the window extrapolate: at 10 screen units per world unit, world -2 is -20 and
    // world 15 is 150.
    QTest::newRow("outside the window") << Window{0, 0, 100, 100} << Window{0, 0, 10, 10}
                                        << QPointF(-2, 15) << QPointF(-20, 150);
    // clang-format on
}

void TestChCoord::transforms()
{
    QFETCH(Window, screen);
    QFETCH(Window, world);
    QFETCH(QPointF, worldPoint);
    QFETCH(QPointF, screenPoint);
    ChCoord c;
    c.setScreen(screen.x0, screen.y0, screen.x1, screen.y1);
    c.setWorld(world.x0, world.y0, world.x1, world.y1);
    QCOMPARE(c.worldToScreenX(worldPoint.x()), screenPoint.x());
    QCOMPARE(c.worldToScreenY(worldPoint.y()), screenPoint.y());
    QCOMPARE(c.screenToWorldX(screenPoint.x()), worldPoint.x());
    QCOMPARE(c.screenToWorldY(screenPoint.y()), worldPoint.y());
    // Lengths scale without the offset, keeping the sign of the axis.
    const double kx = (screen.x1 - screen.x0) / (world.x1 - world.x0);
    const double ky = (screen.y1 - screen.y0) / (world.y1 - world.y0);
    QCOMPARE(c.worldToScreenDX(3), 3 * kx);
    QCOMPARE(c.worldToScreenDY(-2), -2 * ky);
}

// Only Shift with the left button pans; adding Ctrl or using the middle button must leave the
// window alone.
void TestChCoord::panFollowsCursorOnlyWithPanStat_data()
{
    // clang-format off
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("pans");
    QTest::newRow("shift+left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << false;
    QTest::newRow("shift+ctrl+left") << Qt::LeftButton << (Qt::ShiftModifier | Qt::ControlModifier) << false;
    QTest::newRow("shift+middle") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    // clang-format on
}

void TestChCoord::panFollowsCursorOnlyWithPanStat()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, pans);
    DispA surface;
    prepare(surface);
    ChCoord &c = surface.coord;
    QSignalSpy updated(&c, &ChCoord::updated);
    QSignalSpy nowPos(&c, &ChCoord::nowPos);

    // The press decides the mode: the moves below carry only the held button, no modifiers.
    QTest::mousePress(&surface, button, modifiers, QPoint(50, 50));
    const QPointF grabbed(c.screenToWorldX(50), c.screenToWorldY(50));
    // Presses emit updated too (the zoom tests count it), so clearing leaves only emissions caused
    // by the moves.
    updated.clear();
    moveMouse(&surface, QPoint(60, 40), {}, button);
    moveMouse(&surface, QPoint(75, 20), {}, button);

    QCOMPARE(nowPos.count(), 2);
    // Reported from the unpanned window: x 60, y 99 - 40 = 59.
    QCOMPARE(nowPos.at(0).at(0).toDouble(), 60.0); // before the window moved
    QCOMPARE(nowPos.at(0).at(1).toDouble(), 59.0);
    if (pans) {
        QCOMPARE(updated.count(), 2);
        // The grabbed point (50, 49) now sits under the last cursor position, and width 199 and
        // height 99 are unchanged: a pan only shifts the window.
        QCOMPARE(QPointF(c.screenToWorldX(75), c.screenToWorldY(20)), grabbed);
        QCOMPARE(c.wx1 - c.wx0, 199.0);
        QCOMPARE(c.wy1 - c.wy0, 99.0);
    } else {
        QCOMPARE(updated.count(), 0);
        QCOMPARE(c.wx0, 0.0);
        QCOMPARE(c.wy0, 0.0);
    }
    QTest::mouseRelease(&surface, button, modifiers, QPoint(75, 20));
    // No pan once released.
    moveMouse(&surface, QPoint(10, 10));
    // Unpanned, screen (75, 20) is still world (75, 99 - 20 = 79).
    QCOMPARE(QPointF(c.screenToWorldX(75), c.screenToWorldY(20)), pans ? grabbed : QPointF(75, 79));
}

// One rectangle dragged from each of its four corners; every row must give the same window with
// wx0 < wx1 and wy0 < wy1.
void TestChCoord::rectangleZoomKeepsOrientation_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("top-left to bottom-right") << QPoint(20, 10) << QPoint(120, 60);
    QTest::newRow("bottom-left to top-right") << QPoint(20, 60) << QPoint(120, 10);
    QTest::newRow("bottom-right to top-left") << QPoint(120, 60) << QPoint(20, 10);
    QTest::newRow("top-right to bottom-left") << QPoint(120, 10) << QPoint(20, 60);
    // clang-format on
}

void TestChCoord::rectangleZoomKeepsOrientation()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    DispA surface;
    prepare(surface);
    QSignalSpy updated(&surface.coord, &ChCoord::updated);
    QTest::mousePress(&surface, Qt::RightButton, {}, from);
    moveMouse(&surface, to, {}, Qt::RightButton);
    QTest::mouseRelease(&surface, Qt::RightButton, {}, to);
    QCOMPARE(updated.count(), 2); // press and release
    // Screen y 60 is world 39 (nearer the bottom, where the screen range starts), y 10 is 89.
    const ChCoord &c = surface.coord;
    QCOMPARE(c.wx0, 20.0);
    QCOMPARE(c.wx1, 120.0);
    QCOMPARE(c.wy0, 39.0);
    QCOMPARE(c.wy1, 89.0);
}

void TestChCoord::rectangleZoomNeedsPlainRightDrag_data()
{
    // clang-format off
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("to");
    // Rows that must leave the window as prepare set it: a modifier on the right button, the left
    // button, a release where the press was, and a drag keeping y at 10, which spans zero height.
    QTest::newRow("ctrl+right drag") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << QPoint(120, 60);
    QTest::newRow("left drag") << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(120, 60);
    QTest::newRow("right click") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(20, 10);
    QTest::newRow("right drag along a line") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(120, 10);
    // clang-format on
}

void TestChCoord::rectangleZoomNeedsPlainRightDrag()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, to);
    DispA surface;
    prepare(surface);
    QSignalSpy updated(&surface.coord, &ChCoord::updated);
    // No moves are sent, so press and release alone decide whether a rectangle is taken.
    QTest::mousePress(&surface, button, modifiers, QPoint(20, 10));
    QTest::mouseRelease(&surface, button, modifiers, to);
    QCOMPARE(updated.count(), 2);
    // An empty rectangle would make the window empty and every transform undefined.
    const ChCoord &c = surface.coord;
    QCOMPARE(QRectF(QPointF(c.wx0, c.wy0), QPointF(c.wx1, c.wy1)), QRectF(0, 0, 199, 99));
}

void TestChCoord::wheelZoomsAboutCursorOutsideEdgeBands_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<bool>("zoomsX");
    QTest::addColumn<bool>("zoomsY");
    QTest::addColumn<double>("factor");
    // Bands are 10 % of the range: x < 19.9 or x > 179.1, y < 9.9 or y > 89.1.
    QTest::newRow("middle") << QPoint(100, 50) << QPoint(0, 120) << true << true << 1 / 1.1;
    QTest::newRow("middle, backward") << QPoint(60, 30) << QPoint(0, -120) << true << true << 1.1;
    QTest::newRow("horizontal wheel zooms in") << QPoint(60, 30) << QPoint(120, 0) << true << true << 1 / 1.1;
    // In a left or right band only y zooms, in a top or bottom band only x; the corner row lies in
    // two bands and expects both axes to zoom.
    QTest::newRow("left band") << QPoint(5, 50) << QPoint(0, 120) << false << true << 1 / 1.1;
    QTest::newRow("right band") << QPoint(190, 50) << QPoint(0, 120) << false << true << 1 / 1.1;
    QTest::newRow("top band") << QPoint(100, 5) << QPoint(0, 120) << true << false << 1 / 1.1;
    // Two notches back still give a single step of 1.1 and a single updated.
    QTest::newRow("bottom band") << QPoint(100, 95) << QPoint(0, -240) << true << false << 1.1;
    QTest::newRow("corner") << QPoint(5, 95) << QPoint(0, 120) << true << true << 1 / 1.1;
    // Screen (20, 10) is just past the limits 19.9 and 9.9, so both axes zoom.
    QTest::newRow("just inside the middle") << QPoint(20, 10) << QPoint(0, 120) << true << true << 1 / 1.1;
    // clang-format on
}

void TestChCoord::wheelZoomsAboutCursorOutsideEdgeBands()
{
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, angleDelta);
    QFETCH(bool, zoomsX);
    QFETCH(bool, zoomsY);
    QFETCH(double, factor);
    DispA surface;
    prepare(surface);
    ChCoord &c = surface.coord;
    moveMouse(&surface, cursor);
    // Read before the turn, to prove afterwards that the zoom is centred on the cursor.
    const QPointF under(c.screenToWorldX(cursor.x()), c.screenToWorldY(cursor.y()));
    QSignalSpy updated(&c, &ChCoord::updated);
    turnWheel(&surface, cursor, angleDelta);
    QCOMPARE(updated.count(), 1);
    // For the middle row the width becomes 199 / 1.1, about 180.9; an axis inside a band keeps 199
    // or 99.
    QCOMPARE(c.wx1 - c.wx0, zoomsX ? 199 * factor : 199.0);
    QCOMPARE(c.wy1 - c.wy0, zoomsY ? 99 * factor : 99.0);
    // The world point under the cursor stays under it.
    QVERIFY(std::abs(c.screenToWorldX(cursor.x()) - under.x()) < 1e-9);
    QVERIFY(std::abs(c.screenToWorldY(cursor.y()) - under.y()) < 1e-9);
}

void TestChCoord::wheelZoomCanBeSwitchedOff()
{
    DispA surface;
    prepare(surface);
    surface.coord.wheelZoom = false;
    QSignalSpy updated(&surface.coord, &ChCoord::updated);
    turnWheel(&surface, QPoint(100, 50), QPoint(0, 120));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(surface.coord.wx1, 199.0);
}

void TestChCoord::setMouseDetachesPreviousRecorder()
{
    DispA surface;
    prepare(surface);
    ChCoord &c = surface.coord;
    MouseC other;
    // Attaches a different recorder, so events on the surface no longer drive this ChCoord: the
    // Shift+left drag below neither emits nor moves wx0.
    c.setMouse(&other);
    QCOMPARE(c.mouse, &other);
    QSignalSpy updated(&c, &ChCoord::updated);
    QTest::mousePress(&surface, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    moveMouse(&surface, QPoint(60, 40), {}, Qt::LeftButton);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(c.wx0, 0.0);
    c.setMouse(nullptr);
    c.mPressed(); // without a recorder every slot returns at once
    c.wheelMoved(1);
    QCOMPARE(updated.count(), 0);
}

void TestChCoord::clearScaleZeroesWorld()
{
    ChCoord c;
    c.setWorld(1, 2, 3, 4);
    // All four world bounds become 0, which compares equal to the null QRectF.
    c.clearScale();
    QCOMPARE(QRectF(QPointF(c.wx0, c.wy0), QPointF(c.wx1, c.wy1)), QRectF());
}

QTEST_MAIN(TestChCoord)
#include "tst_chcoord.moc"
