/*
 * Tests MouseC, the recorder a drawing surface holds as `mouse`, by sending it real press, move,
 * release, double-click and wheel events and reading its fields and signals. pressStat counts 0 to
 * 7 for the left button and adds 8 for the right. The middle button always gives 16. The
 * pressShift, pressCtrl and pressAlt flags are true only when exactly that one modifier is held.
 */
#include "widgets/dispa.h"
#include "widgets/dispb.h"
#include "mouseevents.h"

#include <QSignalSpy>
#include <QTest>

using DisplayTest::moveMouse;
using DisplayTest::turnWheel;

// The mouse recorder, fed by real events on the drawing surfaces.
class TestMouseC : public QObject
{
    Q_OBJECT

private slots:
    void pressStat_data();
    void pressStat();
    void recordsMovePressReleaseAndDoubleClick();
    void wheelStep_data();
    void wheelStep();
};

void TestMouseC::pressStat_data()
{
    // clang-format off
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("stat");
    QTest::addColumn<bool>("shift"); // pressShift, pressCtrl, pressAlt: exactly that modifier
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");

    using K = Qt::KeyboardModifiers;
    const K S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier;
    // Modifier order within each button: none 0, Shift 1, Ctrl 2, Alt 3, Shift+Ctrl 4, Shift+Alt
    // 5, Ctrl+Alt 6, all three 7.
    QTest::newRow("L") << Qt::LeftButton << K() << 0 << false << false << false;
    QTest::newRow("SL") << Qt::LeftButton << S << 1 << true << false << false;
    QTest::newRow("CL") << Qt::LeftButton << C << 2 << false << true << false;
    QTest::newRow("AL") << Qt::LeftButton << A << 3 << false << false << true;
    QTest::newRow("SCL sets neither flag") << Qt::LeftButton << (S | C) << 4 << false << false << false;
    QTest::newRow("SAL") << Qt::LeftButton << (S | A) << 5 << false << false << false;
    QTest::newRow("CAL") << Qt::LeftButton << (C | A) << 6 << false << false << false;
    QTest::newRow("SCAL") << Qt::LeftButton << (S | C | A) << 7 << false << false << false;
    QTest::newRow("R") << Qt::RightButton << K() << 8 << false << false << false;
    QTest::newRow("SR") << Qt::RightButton << S << 9 << true << false << false;
    QTest::newRow("CR") << Qt::RightButton << C << 10 << false << true << false;
    QTest::newRow("AR") << Qt::RightButton << A << 11 << false << false << true;
    QTest::newRow("SCR") << Qt::RightButton << (S | C) << 12 << false << false << false;
    QTest::newRow("SAR") << Qt::RightButton << (S | A) << 13 << false << false << false;
    QTest::newRow("CAR") << Qt::RightButton << (C | A) << 14 << false << false << false;
    QTest::newRow("SCAR") << Qt::RightButton << (S | C | A) << 15 << false << false << false;
    // Other modifier bits do not count for the code, but break the equality tests.
    QTest::newRow("keypad L") << Qt::LeftButton << K(Qt::KeypadModifier) << 0 << false << false << false;
    QTest::newRow("meta+shift R") << Qt::RightButton << (S | Qt::MetaModifier) << 9 << false << false << false;
    // The middle button gives 16 with or without Shift, while the exact-modifier flags still
    // follow the keys.
    QTest::newRow("middle") << Qt::MiddleButton << K() << 16 << false << false << false;
    QTest::newRow("middle+shift") << Qt::MiddleButton << S << 16 << true << false << false;
    // clang-format on
}

void TestMouseC::pressStat()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, stat);
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);

    DispB surface;
    surface.resize(100, 100);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QTest::mousePress(&surface, button, modifiers, QPoint(10, 20));
    const MouseC &m = surface.mouse;
    QCOMPARE(int(m.pressStat()), stat);
    QCOMPARE(m.pressShift, shift);
    QCOMPARE(m.pressCtrl, ctrl);
    QCOMPARE(m.pressAlt, alt);
    QCOMPARE(m.pressLeft, button == Qt::LeftButton);
    QCOMPARE(m.pressRight, button == Qt::RightButton);
    QVERIFY(m.pressed);
    // The release ends each row with no button held.
    QTest::mouseRelease(&surface, button, modifiers, QPoint(10, 20));
}

void TestMouseC::recordsMovePressReleaseAndDoubleClick()
{
    DispB surface;
    surface.resize(200, 100);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    const MouseC &m = surface.mouse;
    QSignalSpy moved(&m, &MouseC::mMoved);
    QSignalSpy pressed(&m, &MouseC::mPressed);
    QSignalSpy released(&m, &MouseC::mReleased);
    QSignalSpy dClicked(&m, &MouseC::mDClicked);

    moveMouse(&surface, QPoint(30, 40), Qt::ShiftModifier);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(QPoint(m.x, m.y), QPoint(30, 40));
    QVERIFY(m.moveShift);
    QCOMPARE(m.modifiers, Qt::ShiftModifier);

    QTest::mousePress(&surface, Qt::RightButton, Qt::ControlModifier, QPoint(50, 60));
    QCOMPARE(pressed.count(), 1);
    // A press copies the last move position into prevX and prevY before recording its own.
    QCOMPARE(QPoint(m.prevX, m.prevY), QPoint(30, 40));
    QCOMPARE(QPoint(m.pressX, m.pressY), QPoint(50, 60));
    QCOMPARE(m.pressButton, Qt::RightButton);
    QCOMPARE(m.pressModifiers, Qt::ControlModifier);
    QVERIFY(m.pressed && m.pressRight && m.pressCtrl);

    moveMouse(&surface, QPoint(70, 80), {}, Qt::RightButton);
    // moveShift follows the current move's modifiers, so a move without Shift clears it.
    QVERIFY(!m.moveShift);
    // After the press, the previous position is the press point.
    QCOMPARE(QPoint(m.prevX, m.prevY), QPoint(50, 60));

    QTest::mouseRelease(&surface, Qt::RightButton, Qt::NoModifier, QPoint(90, 95));
    QCOMPARE(released.count(), 1);
    QCOMPARE(QPoint(m.releaseX, m.releaseY), QPoint(90, 95));
    // A release takes the last move (70, 80) as the previous position.
    QCOMPARE(QPoint(m.prevX, m.prevY), QPoint(70, 80));
    QCOMPARE(m.releaseButton, Qt::RightButton);
    QVERIFY(!m.pressed && !m.pressRight);
    // The press is still on record after the release.
    QCOMPARE(m.pressStat(), MouseC::MS_CR);

    // A double click records its own position and leaves the current one alone.
    QTest::mouseDClick(&surface, Qt::LeftButton, Qt::AltModifier, QPoint(12, 13));
    QCOMPARE(dClicked.count(), 1);
    QCOMPARE(QPoint(m.dClickX, m.dClickY), QPoint(12, 13));
    QCOMPARE(m.dClickButton, Qt::LeftButton);
    QCOMPARE(m.dClickModifiers, Qt::AltModifier);
    // A double click also updates the current modifiers.
    QCOMPARE(m.modifiers, Qt::AltModifier);
}

void TestMouseC::wheelStep_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("step");
    QTest::newRow("one notch") << QPoint(0, 120) << 1;
    // The step is angleDelta.y() / 120, truncated toward zero: -240 gives -2 and 60 gives 0.
    QTest::newRow("two notches back") << QPoint(0, -240) << -2;
    QTest::newRow("partial notch") << QPoint(0, 60) << 0;
    // -200 / 120 = -1.67, which truncates to -1, not -2.
    QTest::newRow("partial back, toward zero") << QPoint(0, -200) << -1;
    // The x part of the delta is ignored.
    QTest::newRow("horizontal only") << QPoint(120, 0) << 0;
    // clang-format on
}

void TestMouseC::wheelStep()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(int, step);
    DispA surface;
    surface.resize(100, 100);
    QSignalSpy wheel(&surface.mouse, &MouseC::wMoved);
    // The surface is never shown, and the wheel event still reaches the recorder.
    turnWheel(&surface, QPoint(50, 50), angleDelta);
    // wMoved fires once per event, even when the step is 0.
    QCOMPARE(wheel.count(), 1);
    QCOMPARE(wheel.at(0).at(0).toInt(), step);
}

QTEST_MAIN(TestMouseC)
#include "tst_mousec.moc"
