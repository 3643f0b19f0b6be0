/*
 * Checks ColorMapping, which turns a value into a grey level 0..255 from a value range minV..maxV
 * and a window lo..hi given as fractions of that range, and ColorBar, the widget that holds one
 * mapping. Widget tests drag on the bar to move a window end, type into the Min and Max fields of
 * the frame cBarUIBase returns, toggle its Fix box and grab the painted ramp. Each counts newBar
 * and fixChanged with QSignalSpy. Rows list ColorMapping fields in the order minV, maxV, lo, hi.
 */
#include "widgets/colorbar.h"
#include "processing/colormapping.h"
#include "widgets/readout.h"
#include "mouseevents.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using DisplayTest::moveMouse;

// The colour mapping and the bar that owns it: grey levels at the edges, grabbing and dragging
// the window ends, the Min/Max/Fix controls and the painted ramp.
class TestColorBar : public QObject
{
    Q_OBJECT

private slots:
    void valueToGray_data();
    void valueToGray();
    void barConvertsThroughItsMapping();
    void dragsTheNearerWindowEnd_data();
    void dragsTheNearerWindowEnd();
    void editedRangeEmitsNewBar_data();
    void editedRangeEmitsNewBar();
    void settersShowRangeSilently();
    void rangeFieldsShowTheBeginning_data();
    void rangeFieldsShowTheBeginning();
    void fixFollowsCheckBox();
    void rampStartsAtBottom();
};

void TestColorBar::valueToGray_data()
{
    // clang-format off
    QTest::addColumn<ColorMapping>("map");
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("gray");
    const ColorMapping unit{0, 1, 0, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected levels fit grey = floor(256 × position in the window), clipped to 0..255: 0.5
    // gives 128, 0.996 gives 254.98 so 254, 1.0 gives 256 so 255.
    QTest::newRow("middle") << unit << 0.5 << 128;
    QTest::newRow("top") << unit << 1.0 << 255;
    QTest::newRow("below") << unit << -3.0 << 0;
    QTest::newRow("above") << unit << 7.0 << 255;
    QTest::newRow("255 begins at 255/256") << unit << 255.0 / 256 << 255;
    QTest::newRow("just below 255/256") << unit << 0.996 << 254;
    QTest::newRow("first step") << unit << 1.0 / 256 << 1;
    QTest::newRow("below first step") << unit << 0.0039 << 0;
    // NaN and minus infinity are expected black, plus infinity white.
    QTest::newRow("not a number is black") << unit << nan << 0;
    QTest::newRow("infinity") << unit << inf << 255;
    QTest::newRow("minus infinity") << unit << -inf << 0;
    // 200 sits half way along 100..300, so 128.
    QTest::newRow("range 100..300") << ColorMapping{100, 300, 0, 1} << 200.0 << 128;
    QTest::newRow("window middle") << ColorMapping{0, 1, 0.25, 0.75} << 0.5 << 128;
    QTest::newRow("window low end") << ColorMapping{0, 1, 0.25, 0.75} << 0.25 << 0;
    QTest::newRow("window high end") << ColorMapping{0, 1, 0.25, 0.75} << 0.75 << 255;
    // With lo 1 and hi 0 the ramp runs backward: 0.25 is 0.75 of the way from lo to hi, so 192.
    QTest::newRow("inverted window") << ColorMapping{0, 1, 1, 0} << 0.25 << 192;
    QTest::newRow("inverted window, top") << ColorMapping{0, 1, 1, 0} << 1.0 << 0;
    // A range or window of zero width acts as a threshold: only values strictly above it are
    // white, the rest black.
    QTest::newRow("empty range, above") << ColorMapping{5, 5, 0, 1} << 6.0 << 255;
    QTest::newRow("empty range, at") << ColorMapping{5, 5, 0, 1} << 5.0 << 0;
    QTest::newRow("empty range, below") << ColorMapping{5, 5, 0, 1} << 4.0 << 0;
    QTest::newRow("threshold window, above") << ColorMapping{0, 1, 0.5, 0.5} << 0.6 << 255;
    QTest::newRow("threshold window, at") << ColorMapping{0, 1, 0.5, 0.5} << 0.5 << 0;
    QTest::newRow("threshold window, below") << ColorMapping{0, 1, 0.5, 0.5} << 0.4 << 0;
    // clang-format on
}

void TestColorBar::valueToGray()
{
    QFETCH(ColorMapping, map);
    QFETCH(double, v);
    QFETCH(int, gray);
    QCOMPARE(map.valueToGray(v), gray);
}

void TestColorBar::barConvertsThroughItsMapping()
{
    ColorBar bar;
    QCOMPARE(bar.mapping(), (ColorMapping{0, 1, 0, 1}));
    QCOMPARE(bar.valueToGray(0.5), 128);
    QCOMPARE(bar.valueToGray(1), 255);
    QCOMPARE(bar.valueToGray(-3), 0);
    bar.setMinV(-10);
    bar.setMaxV(10);
    // The setters change only the range; the window stays 0..1, so 0 in -10..10 sits at fraction
    // 0.5 and maps to 128.
    QCOMPARE(bar.mapping(), (ColorMapping{-10, 10, 0, 1}));
    QCOMPARE(bar.valueToGray(0), 128);
}

void TestColorBar::dragsTheNearerWindowEnd_data()
{
    // clang-format off
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("pressY"); // the bar is 200 high: fraction = (200 - y) / 200
    QTest::addColumn<int>("moveY");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // Press y 20 is fraction 0.9, nearer hi (1) than lo (0), so hi follows the cursor to y 50,
    // fraction 0.75.
    QTest::newRow("near the top grabs hi") << Qt::LeftButton << 20 << 50 << 0.0 << 0.75;
    // y 190 is fraction 0.05, nearer lo, which moves to y 150, fraction 0.25.
    QTest::newRow("near the bottom grabs lo") << Qt::LeftButton << 190 << 150 << 0.25 << 1.0;
    // y 100 is fraction 0.5, equally far from both ends, so neither is grabbed and the mapping
    // stays 0..1.
    QTest::newRow("exact tie grabs nothing") << Qt::LeftButton << 100 << 150 << 0.0 << 1.0;
    QTest::newRow("one pixel off the tie") << Qt::LeftButton << 101 << 150 << 0.25 << 1.0;
    QTest::newRow("right button grabs too") << Qt::RightButton << 30 << 100 << 0.0 << 0.5;
    // Dragging past the top carries hi beyond 1: y -20 is fraction 1.1.
    QTest::newRow("beyond the top end") << Qt::LeftButton << 5 << -20 << 0.0 << 1.1;
    // lo, grabbed at fraction 0.1 and dragged to the top, is expected to end at 1.0, equal to hi.
    QTest::newRow("lo dragged above hi") << Qt::LeftButton << 180 << 0 << 1.0 << 1.0;
    // clang-format on
}

void TestColorBar::dragsTheNearerWindowEnd()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, pressY);
    QFETCH(int, moveY);
    QFETCH(double, lo);
    QFETCH(double, hi);
    ColorBar bar;
    bar.resize(25, 200);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy newBar(&bar, &ColorBar::newBar);

    QTest::mousePress(&bar, button, {}, QPoint(10, pressY));
    QCOMPARE(newBar.count(), 0);
    // Integer half way between press and target, so the grabbed end passes through one
    // intermediate position.
    moveMouse(&bar, QPoint(10, (pressY + moveY) / 2), {}, button);
    moveMouse(&bar, QPoint(10, moveY), {}, button);
    QCOMPARE(newBar.count(), 2); // every move with a button held, grabbed or not
    QTest::mouseRelease(&bar, button, {}, QPoint(10, moveY));
    QCOMPARE(newBar.count(), 2);
    QCOMPARE(bar.mapping().lo, lo);
    QCOMPARE(bar.mapping().hi, hi);

    // Released: moving changes nothing.
    moveMouse(&bar, QPoint(10, 199));
    QCOMPARE(newBar.count(), 2);
    QCOMPARE(bar.mapping().lo, lo);
    QCOMPARE(bar.mapping().hi, hi);
}

void TestColorBar::editedRangeEmitsNewBar_data()
{
    // clang-format off
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    // Text that is not a number sets the end to 0 rather than being rejected.
    QTest::newRow("min, letters read as 0") << "CMinLE" << "abc" << 0.0;
    QTest::newRow("min, negative") << "CMinLE" << "-2.5" << -2.5;
    QTest::newRow("max, exponent") << "CMaxLE" << "1e3" << 1000.0;
    QTest::newRow("max, letters read as 0") << "CMaxLE" << "x1" << 0.0;
    // clang-format on
}

void TestColorBar::editedRangeEmitsNewBar()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, value);
    ColorBar bar;
    bar.setMinV(3);
    bar.setMaxV(4);
    QFrame *controls = bar.cBarUIBase();
    controls->show();
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    auto *edit = controls->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QSignalSpy newBar(&bar, &ColorBar::newBar);
    edit->clear();
    QTest::keyClicks(edit, typed);
    // Typing alone does not apply the value; Return does, with one newBar.
    QCOMPARE(newBar.count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(newBar.count(), 1);
    const ColorMapping m = bar.mapping();
    QCOMPARE(field == "CMinLE" ? m.minV : m.maxV, value);
    // The end not edited keeps the value set before: Max 4 or Min 3.
    QCOMPARE(field == "CMinLE" ? m.maxV : m.minV, field == "CMinLE" ? 4.0 : 3.0);
}

void TestColorBar::settersShowRangeSilently()
{
    ColorBar bar;
    QFrame *controls = bar.cBarUIBase();
    QCOMPARE(controls->objectName(), QStringLiteral("CBarUIBase"));
    auto *minLE = controls->findChild<QLineEdit *>("CMinLE");
    auto *maxLE = controls->findChild<QLineEdit *>("CMaxLE");
    QCOMPARE(minLE->text(), QStringLiteral("0"));
    QCOMPARE(maxLE->text(), QStringLiteral("1"));
    QVERIFY(minLE->maximumWidth() >= ReadOut::widthFor(minLE, ReadOut::typicalNumber()));
    QCOMPARE(minLE->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(controls->findChild<QLabel *>("CMinLbl")->text(), QStringLiteral("Min"));
    QCOMPARE(controls->findChild<QLabel *>("CMaxLbl")->text(), QStringLiteral("Max"));

    QSignalSpy newBar(&bar, &ColorBar::newBar);
    // Both setters are expected to leave newBar silent while the fields show six significant
    // digits, switching to an exponent for 1234567.
    bar.setMinV(-0.000123456789);
    bar.setMaxV(1234567.0);
    QCOMPARE(newBar.count(), 0);
    QCOMPARE(minLE->text(), QStringLiteral("-0.000123457"));
    QCOMPARE(maxLE->text(), QStringLiteral("1.23457e+06"));
    // The mapping keeps the exact values, not the shown digits.
    QCOMPARE(bar.mapping().minV, -0.000123456789);
}

void TestColorBar::rangeFieldsShowTheBeginning_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fitsWhole");
    // Values of various magnitudes, each expected in six significant digits and wide enough to
    // show whole in the field.
    QTest::newRow("small negative") << -0.00685511 << "-0.00685511" << true;
    QTest::newRow("offset") << 60.0218 << "60.0218" << true;
    QTest::newRow("large") << 1234567.0 << "1.23457e+06" << true;
    QTest::newRow("longest") << -0.000123456789 << "-0.000123457" << true;
    QTest::newRow("small exponent") << -1.23456e-05 << "-1.23456e-05" << true;
}

void TestColorBar::rangeFieldsShowTheBeginning()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(bool, fitsWhole);
    ColorBar bar;
    QFrame *controls = bar.cBarUIBase();
    controls->show();
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    // Both ends are set in turn on one bar, so after the loop Min and Max hold the same value.
    for (const char *name : {"CMinLE", "CMaxLE"}) {
        auto *field = controls->findChild<QLineEdit *>(name);
        if (QByteArray(name) == "CMinLE")
            bar.setMinV(value);
        else
            bar.setMaxV(value);
        QCOMPARE(field->text(), shown);
        // The tooltip carries the full text too.
        QCOMPARE(field->toolTip(), shown);
        // Text wider than the field shows its start ("-0.00..."), never its tail.
        QCOMPARE(field->cursorPosition(), 0);
        if (fitsWhole)
            QVERIFY2(field->width() >= ReadOut::widthFor(field, shown),
                     qPrintable(QStringLiteral("%1 px for %2").arg(field->width()).arg(shown)));
    }
}

void TestColorBar::fixFollowsCheckBox()
{
    ColorBar bar;
    auto *fix = bar.cBarUIBase()->findChild<QCheckBox *>("CFix");
    QCOMPARE(fix->text(), QStringLiteral("Fix"));
    QVERIFY(!bar.isFixed());
    QSignalSpy changed(&bar, &ColorBar::fixChanged);
    // The second call changes nothing, so fixChanged fires once for the two calls and once more
    // for the click: two in all.
    bar.setFixColorScale(true);
    bar.setFixColorScale(true); // no change, no signal
    QVERIFY(fix->isChecked());
    QVERIFY(bar.isFixed());
    bar.cBarUIBase()->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.cBarUIBase()));
    QTest::mouseClick(fix, Qt::LeftButton);
    QVERIFY(!bar.isFixed());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toBool(), false);
}

void TestColorBar::rampStartsAtBottom()
{
    ColorBar bar;
    // 256 rows give one grey level per row.
    bar.resize(25, 256);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QImage shot = bar.grab().toImage();
    // Column 1 is clear of the labels. With 256 rows, row y shows grey 255 - y.
    for (int y : {255, 200, 128, 1})
        QCOMPARE(qGray(shot.pixel(1, y)), 255 - y);
    QCOMPARE(shot.pixelColor(1, 0), QColor(0, 192, 255)); // the hi marker

    // Drag hi down to the middle: above it everything is white, the marker moves there.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(1, 10));
    moveMouse(&bar, QPoint(1, 128), {}, Qt::LeftButton);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(1, 128));
    QCOMPARE(bar.mapping().hi, 0.5);
    // Grabbed again to see the ramp repainted after the drag.
    shot = bar.grab().toImage();
    QCOMPARE(shot.pixelColor(1, 128), QColor(0, 192, 255));
    QCOMPARE(qGray(shot.pixel(1, 100)), 255);
    QCOMPARE(qGray(shot.pixel(1, 191)), 128); // fraction 0.25 is half way up the window
}

QTEST_MAIN(TestColorBar)
#include "tst_colorbar.moc"
