/*
 * Exercises the DispA, DispB and ExLabel drawing widgets and the DispAWLayout frame that hosts a
 * DispB, mostly through their coord (ChCoord) and mouse (MouseC) members. Mouse input comes from
 * the moveMouse and turnWheel helpers or from QTest. The tests read back the recorder's fields and
 * signals, the order of the paint signals and pixels of grabbed images. Several tests are driven
 * by a "kind" string: makeSurface turns it into a widget, and coordOf and mouseOf return that
 * widget's matching member.
 */
#include "widgets/dispa.h"
#include "widgets/dispawlayout.h"
#include "widgets/dispb.h"
#include "widgets/exlabel.h"
#include "mouseevents.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using DisplayTest::moveMouse;
using DisplayTest::turnWheel;

// Drawing surfaces: screen ranges, paint layers, recording of mouse events.
class TestSurfaces : public QObject
{
    Q_OBJECT

private slots:
    void screenRangeAfterPaint_data();
    void screenRangeAfterPaint();
    void layersPaintInOrderOverBackground();
    void altMovesAreIgnored_data();
    void altMovesAreIgnored();
    void dispBWheelKeepsFractionalSteps_data();
    void dispBWheelKeepsFractionalSteps();
    void dispAWLayoutForwardsSurfaceSignals();
    void enterAndLeave_data();
    void enterAndLeave();
    void exLabelRecordsAndDrawsOverText();
};

// Any kind other than "DispA" or "DispB" yields an ExLabel.
static std::unique_ptr<QWidget> makeSurface(const QString &kind)
{
    if (kind == "DispA")
        return std::make_unique<DispA>();
    if (kind == "DispB")
        return std::make_unique<DispB>();
    return std::make_unique<ExLabel>();
}

static ChCoord &coordOf(QWidget *w)
{
    if (auto *a = qobject_cast<DispA *>(w))
        return a->coord;
    if (auto *b = qobject_cast<DispB *>(w))
        return b->coord;
    // Precondition: w is one of the three surface types, because anything that is neither DispA
    // nor DispB is treated as an ExLabel.
    return static_cast<ExLabel *>(w)->coord;
}

static MouseC &mouseOf(QWidget *w)
{
    if (auto *a = qobject_cast<DispA *>(w))
        return a->mouse;
    if (auto *b = qobject_cast<DispB *>(w))
        return b->mouse;
    return static_cast<ExLabel *>(w)->mouse;
}

// Rows give the screen coordinates expected for world 1 on a 200 x 100 widget: DispA maps the far
// edge to the last pixel (199, 99), while DispB and ExLabel map it to one beyond (200, 100).
void TestSurfaces::screenRangeAfterPaint_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("right"); // screen x of world x 1 with world 0..1
    QTest::addColumn<double>("bottom");
    QTest::newRow("DispA, last pixel") << "DispA" << 199.0 << 99.0;
    QTest::newRow("DispB, one beyond") << "DispB" << 200.0 << 100.0;
    QTest::newRow("ExLabel, one beyond") << "ExLabel" << 200.0 << 100.0;
    // clang-format on
}

void TestSurfaces::screenRangeAfterPaint()
{
    QFETCH(QString, kind);
    QFETCH(double, right);
    QFETCH(double, bottom);
    auto w = makeSurface(kind);
    w->resize(200, 100);
    // grab() runs a paint without showing the widget; the mapping is checked only after that
    // paint.
    w->grab();
    ChCoord &c = coordOf(w.get());
    c.setWorld(0, 0, 1, 1);
    QCOMPARE(c.worldToScreenX(0), 0.0);
    QCOMPARE(c.worldToScreenX(1), right);
    // y grows upward: world 0 is the bottom edge.
    QCOMPARE(c.worldToScreenY(0), bottom);
    QCOMPARE(c.worldToScreenY(1), 0.0);
}

void TestSurfaces::layersPaintInOrderOverBackground()
{
    DispA a;
    a.resize(40, 30);
    a.background = Qt::red;
    DispAWLayout frame;
    frame.resize(40, 30);
    QStringList order;
    // record makes one slot per layer name; the inner lambda keeps its own copy of the name,
    // appends it to order and checks that the painter it receives is active, so the signal must
    // fire during painting.
    const auto record = [&order](const QString &name) {
        return [&order, name](QPainter *p) {
            QVERIFY(p && p->isActive());
            order << name;
        };
    };
    connect(&a, &DispA::drawImage0, this, record("a0"));
    connect(&a, &DispA::drawImage1, this, record("a1"));
    connect(&a, &DispA::drawImage2, this, record("a2"));
    connect(&frame, &DispAWLayout::drawImage0, this, record("b0"));
    connect(&frame, &DispAWLayout::drawImage1, this, record("b1"));
    connect(&frame, &DispAWLayout::drawImage2, this, record("b2"));

    // DispA is grabbed before the frame, so its layers must all come first; each widget emits
    // layers 0, 1 and 2 in that order, once per grab.
    const QImage pa = a.grab().toImage();
    const QImage pb = frame.grab().toImage();
    QCOMPARE(order, QStringList({"a0", "a1", "a2", "b0", "b1", "b2"}));
    // No slot paints anything, so DispA's centre pixel shows its red background, and the frame's
    // surface shows white at the same point.
    QCOMPARE(pa.pixelColor(20, 15), QColor(Qt::red));
    QCOMPARE(pb.pixelColor(20, 15), QColor(Qt::white));
}

void TestSurfaces::altMovesAreIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("DispA") << "DispA";
    QTest::newRow("DispB") << "DispB";
}

// Moves with Alt held, with or without other keys or buttons, are dropped entirely: no mMoved is
// emitted and x, y and the previous position stay unchanged.
void TestSurfaces::altMovesAreIgnored()
{
    QFETCH(QString, kind);
    auto w = makeSurface(kind);
    w->resize(100, 100);
    MouseC &m = mouseOf(w.get());
    QSignalSpy moved(&m, &MouseC::mMoved);
    moveMouse(w.get(), QPoint(10, 20));
    moveMouse(w.get(), QPoint(50, 60), Qt::AltModifier);
    moveMouse(w.get(), QPoint(55, 65), Qt::AltModifier | Qt::ShiftModifier, Qt::LeftButton);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(QPoint(m.x, m.y), QPoint(10, 20));
    // Tracking resumes at the next move without Alt.
    moveMouse(w.get(), QPoint(70, 80));
    QCOMPARE(QPoint(m.x, m.y), QPoint(70, 80));
    // The previous position skips the ignored Alt moves and is the last recorded one.
    QCOMPARE(QPoint(m.prevX, m.prevY), QPoint(10, 20));
}

void TestSurfaces::dispBWheelKeepsFractionalSteps_data()
{
    // clang-format off
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<double>("steps");
    QTest::addColumn<double>("factor");
    QTest::newRow("half notch") << QPoint(0, 60) << 0.5 << 1 / 1.1;
    QTest::newRow("half notch back") << QPoint(0, -60) << -0.5 << 1.1;
    QTest::newRow("horizontal only zooms in") << QPoint(120, 0) << 0.0 << 1 / 1.1;
    QTest::newRow("two notches") << QPoint(0, 240) << 2.0 << 1 / 1.1;
    // clang-format on
}

void TestSurfaces::dispBWheelKeepsFractionalSteps()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(double, steps);
    QFETCH(double, factor);
    DispB b;
    b.resize(100, 100);
    QSignalSpy wheel(&b, &DispB::wheelMoved0);
    QSignalSpy recorder(&b.mouse, &MouseC::wMoved);
    turnWheel(&b, QPoint(50, 50), angleDelta);
    QCOMPARE(wheel.count(), 1);
    // DispB handles the wheel itself: it emits wheelMoved0 once, and its recorder's wMoved stays
    // silent.
    QCOMPARE(recorder.count(), 0);
    QCOMPARE(b.wheelSteps, steps);
    QCOMPARE(b.zoomFactor, factor);
}

void TestSurfaces::dispAWLayoutForwardsSurfaceSignals()
{
    DispAWLayout frame;
    frame.resize(200, 100);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // dispB() returns the hosted surface, named "dispB" and drawn without a frame.
    DispB *b = frame.dispB();
    QCOMPARE(b->objectName(), QStringLiteral("dispB"));
    QCOMPARE(b->frameShape(), QFrame::NoFrame);
    // The surface fills the frame: the grid has no margins.
    QCOMPARE(b->geometry(), frame.rect());

    QSignalSpy moved(&frame, &DispAWLayout::mouseMoved0);
    QSignalSpy pressed(&frame, &DispAWLayout::mousePressed0);
    QSignalSpy released(&frame, &DispAWLayout::mouseReleased0);
    QSignalSpy dClicked(&frame, &DispAWLayout::mouseDoubleClicked0);
    QSignalSpy wheel(&frame, &DispAWLayout::wheelMoved0);
    // Each event is sent straight to the inner DispB and must come out exactly once on the frame's
    // matching signal.
    moveMouse(b, QPoint(5, 6));
    QCOMPARE(moved.count(), 1);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 6));
    QCOMPARE(pressed.count(), 1);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 6));
    QCOMPARE(released.count(), 1);
    QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(5, 6));
    QCOMPARE(dClicked.count(), 1);
    turnWheel(b, QPoint(5, 6), QPoint(0, 120));
    QCOMPARE(wheel.count(), 1);
}

void TestSurfaces::enterAndLeave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("DispA") << "DispA";
    QTest::newRow("ExLabel") << "ExLabel";
}

void TestSurfaces::enterAndLeave()
{
    QFETCH(QString, kind);
    auto w = makeSurface(kind);
    w->resize(100, 100);
    MouseC &m = mouseOf(w.get());
    QStringList events;
    connect(&m, &MouseC::mEntered, this, [&] { events << "entered"; });
    connect(&m, &MouseC::mLeaved, this, [&] { events << "left"; });
    // mEnterLeave carries true on entering and false on leaving, recorded here as "inside" and
    // "outside".
    connect(&m, &MouseC::mEnterLeave, this, [&](bool f) { events << (f ? "inside" : "outside"); });

    // QEnterEvent takes the local, window and screen positions; sending it and the Leave event
    // directly needs no real cursor and no shown window.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w.get(), &enter);
    QVERIFY(m.inside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.get(), &leave);
    QVERIFY(!m.inside);
    // For each transition the specific signal comes before mEnterLeave, and m.inside follows the
    // last event.
    QCOMPARE(events, QStringList({"entered", "inside", "left", "outside"}));
}

void TestSurfaces::exLabelRecordsAndDrawsOverText()
{
    ExLabel label;
    label.resize(60, 40);
    label.setText("histogram");
    QCOMPARE(label.text(), QStringLiteral("histogram"));
    int draws = 0;
    // The slot paints a blue 10 x 10 square in the corner; it must run once per paint, and its
    // painting must show in the grabbed image.
    connect(&label, &ExLabel::draw, this, [&](QPainter *p) {
        ++draws;
        p->fillRect(0, 0, 10, 10, Qt::blue);
    });
    const QImage shot = label.grab().toImage();
    QCOMPARE(draws, 1);
    QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::blue));

    QSignalSpy pressed(&label.mouse, &MouseC::mPressed);
    QSignalSpy wheel(&label.mouse, &MouseC::wMoved);
    QTest::mousePress(&label, Qt::RightButton, {}, QPoint(30, 20));
    QCOMPARE(pressed.count(), 1);
    // A right-button press is recorded by pressStat() as MS_R.
    QCOMPARE(label.mouse.pressStat(), MouseC::MS_R);
    // Alt does not stop a label from tracking.
    moveMouse(&label, QPoint(40, 25), Qt::AltModifier);
    QCOMPARE(QPoint(label.mouse.x, label.mouse.y), QPoint(40, 25));
    turnWheel(&label, QPoint(40, 25), QPoint(0, -120));
    QCOMPARE(wheel.count(), 1);
    // Unlike DispB, the label passes the wheel to its recorder; one notch back (-120) is reported
    // as -1.
    QCOMPARE(wheel.at(0).at(0).toInt(), -1);
}

QTEST_MAIN(TestSurfaces)
#include "tst_surfaces.moc"
