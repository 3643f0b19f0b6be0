/*
 * Drives a SeekCtrl through its child widgets, found by object name: the "Inc" and "Dec" tool
 * buttons, the "Seek" slider and the "Index" spin box. After each input, every test checks that
 * the slider, the spin box and SeekCtrl::value() agree. A QSignalSpy on newIndex shows how often
 * it fires and with which index.
 */
#include "widgets/seekctrl.h"

#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

// The seek control: arrows step by 10 within the range, slider and spin box stay in step.
class TestSeekCtrl : public QObject
{
    Q_OBJECT

private slots:
    void arrowsStepByTen_data();
    void arrowsStepByTen();
    void typedIndexMovesSlider();
    void sliderDragMovesSpinBox();
};

// Each row gives the maximum, the starting index, the button's object name and the expected index;
// the result is clamped to 0..max, so 20 + 10 becomes 25 and 7 - 10 becomes 0.
void TestSeekCtrl::arrowsStepByTen_data()
{
    // clang-format off
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("end");
    QTest::newRow("inc stops at the maximum") << 25 << 20 << "Inc" << 25;
    QTest::newRow("inc at the maximum") << 25 << 25 << "Inc" << 25;
    QTest::newRow("inc by ten") << 100 << 42 << "Inc" << 52;
    QTest::newRow("dec from 7 to 0") << 25 << 7 << "Dec" << 0;
    QTest::newRow("dec from 10 to 0") << 25 << 10 << "Dec" << 0;
    QTest::newRow("dec by ten") << 100 << 42 << "Dec" << 32;
    QTest::newRow("dec at 0") << 25 << 0 << "Dec" << 0;
    // clang-format on
}

void TestSeekCtrl::arrowsStepByTen()
{
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, end);
    SeekCtrl seek;
    seek.setMaximum(max);
    seek.setValue(start);
    seek.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seek));
    auto *slider = seek.findChild<QSlider *>("Seek");
    auto *index = seek.findChild<QSpinBox *>("Index");
    // setMaximum and setValue on SeekCtrl must have reached both children before any click.
    QCOMPARE(slider->value(), start);
    QCOMPARE(slider->maximum(), max);
    QCOMPARE(index->maximum(), max);

    QSignalSpy newIndex(&seek, &SeekCtrl::newIndex);
    QTest::mouseClick(seek.findChild<QToolButton *>(button), Qt::LeftButton);
    QCOMPARE(slider->value(), end);
    QCOMPARE(index->value(), end);
    QCOMPARE(seek.value(), end);
    // A click that cannot move the index, such as Inc at the maximum, must emit nothing; otherwise
    // it may emit more than once, but every emission carries the final index.
    if (end == start) {
        QCOMPARE(newIndex.count(), 0);
    } else {
        QVERIFY(newIndex.count() > 0);
        for (const QList<QVariant> &args : newIndex)
            QCOMPARE(args.at(0).toInt(), end);
    }
}

void TestSeekCtrl::typedIndexMovesSlider()
{
    SeekCtrl seek;
    seek.setMaximum(30);
    seek.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seek));
    auto *index = seek.findChild<QSpinBox *>("Index");
    QSignalSpy newIndex(&seek, &SeekCtrl::newIndex);
    // selectAll makes the typed digits replace the current 0 instead of being added to it.
    index->selectAll();
    QTest::keyClicks(index, "12");
    QCOMPARE(newIndex.count(), 0); // nothing while typing: no detour over index 1
    // Return commits the typed text, which gives exactly one newIndex, carrying 12.
    QTest::keyClick(index, Qt::Key_Return);
    QCOMPARE(seek.findChild<QSlider *>("Seek")->value(), 12);
    QCOMPARE(newIndex.count(), 1);
    QCOMPARE(newIndex.at(0).at(0).toInt(), 12);
}

void TestSeekCtrl::sliderDragMovesSpinBox()
{
    SeekCtrl seek;
    seek.resize(428, 29);
    seek.setMaximum(100);
    seek.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seek));
    auto *slider = seek.findChild<QSlider *>("Seek");
    // The handle's rectangle comes from a style option filled like the slider's own, so the press
    // lands on the handle whatever style is in use.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = Qt::Horizontal;
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    QSignalSpy newIndex(&seek, &SeekCtrl::newIndex);
    // Pressing on the handle, moving to the slider's last pixel and releasing drags to the
    // maximum; only the last emission is checked, since a drag may emit more than once.
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(slider, QPoint(slider->width() - 1, handle.center().y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {},
                        QPoint(slider->width() - 1, handle.center().y()));
    QCOMPARE(slider->value(), 100);
    QCOMPARE(seek.findChild<QSpinBox *>("Index")->value(), 100);
    QVERIFY(!newIndex.isEmpty());
    QCOMPARE(newIndex.last().at(0).toInt(), 100);
}

QTEST_MAIN(TestSeekCtrl)
#include "tst_seekctrl.moc"
