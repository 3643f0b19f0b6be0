/*
 * Drives the processing-control panel with Qt Test through its named child widgets and its public
 * setters. The tests check that each value signal fires only when the stored value actually
 * changes, how numbers are written back into the fields, and what fillCalcParams copies into a
 * CalcParams. init builds and shows a fresh panel before every test function and cleanup deletes
 * it, so no value carries over from one test to the next. Widgets are found by object name, so a
 * renamed child makes child() return null and the test crash instead of failing.
 */
#include "panels/procctrl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

class TestProcCtrl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void editingEmitsOnlyOnChange();
    void settersFormatAndSignal();
    void axisFollowsClicksAndSetter();
    void recordedCentres();
    void snapshot_data();
    void snapshot();
    void partialFieldsFollowTheSwitch();
    void threadLimit();
    void initialThreads_data();
    void initialThreads();

private:
    // Returns the panel's descendant of type T with this object name, or null if none matches; no
    // caller checks for null.
    template<typename T> T *child(const char *name)
    {
        return panel->findChild<T *>(QLatin1String(name));
    }
    void typeInto(const char *name, const QString &text);
    ProcCtrl *panel = nullptr;
};

void TestProcCtrl::init()
{
    panel = new ProcCtrl;
    panel->show();
    // Waiting for the window to be exposed means later clicks and isVisible checks act on a mapped
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
}

void TestProcCtrl::cleanup()
{
    delete panel;
    panel = nullptr;
}

// Selecting all first makes the typed text replace the field's content instead of being inserted
// into it. Return ends the edit, and each test expects the panel to hold the value from that point
// on.
void TestProcCtrl::typeInto(const char *name, const QString &text)
{
    auto *edit = child<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void TestProcCtrl::editingEmitsOnlyOnChange()
{
    // Both fields start at 1000, so typing "1000" into SliceNo next must count as no change and
    // emit nothing.
    QCOMPARE(panel->sliceNo(), 1000);
    QCOMPARE(panel->cor(), 1000.0);
    QSignalSpy slice(panel, &ProcCtrl::sliceNoUpdated);
    QSignalSpy cor(panel, &ProcCtrl::corUpdated);
    QSignalSpy angle(panel, &ProcCtrl::angleOriginUpdated);

    typeInto("SliceNo", "1000");
    QCOMPARE(slice.count(), 0);
    typeInto("SliceNo", "512");
    QCOMPARE(slice.count(), 1);
    QCOMPARE(panel->sliceNo(), 512);

    // The second identical entry equals the stored centre, so only the first one emits.
    typeInto("Cor", "1023.75");
    typeInto("Cor", "1023.75");
    QCOMPARE(cor.count(), 1);
    QCOMPARE(panel->cor(), 1023.75);

    // The angle origin starts at 0, so typing "0" emits nothing.
    typeInto("AngleOriginDeg", "0");
    QCOMPARE(angle.count(), 0);
    typeInto("AngleOriginDeg", "1.5");
    typeInto("AngleOriginDeg", "1.5");
    QCOMPARE(angle.count(), 1);
    QCOMPARE(panel->angleOriginDeg(), 1.5);

    // Text that does not parse as an integer is taken as 0.
    typeInto("DataSetUsingImages", "abc");
    QCOMPARE(panel->dataSetUsingImages(), 0);
}

void TestProcCtrl::settersFormatAndSignal()
{
    QSignalSpy cor(panel, &ProcCtrl::corUpdated);
    QSignalSpy slice(panel, &ProcCtrl::sliceNoUpdated);
    // Signal count so far: 1023.5 gives 1, its repeat gives none, 1234567 gives 2, and each NaN
    // adds one more, reaching 4.
    panel->setCor(1023.5);
    QCOMPARE(child<QLineEdit>("Cor")->text(), QStringLiteral("1023.5"));
    panel->setCor(1023.5);
    QCOMPARE(cor.count(), 1);
    panel->setCor(1234567);
    // Six significant digits in general format: 1234567 becomes 1.23457e+06.
    QCOMPARE(child<QLineEdit>("Cor")->text(), QStringLiteral("1.23457e+06"));
    panel->setCor(qQNaN());
    panel->setCor(qQNaN());
    QCOMPARE(cor.count(), 4); // NaN never equals the stored value

    // The setters follow the same no-change rule: 1000 is already the slice, so nothing is
    // emitted.
    panel->setSliceNo(1000);
    QCOMPARE(slice.count(), 0);
    panel->setSliceNo(7);
    QCOMPARE(child<QLineEdit>("SliceNo")->text(), QStringLiteral("7"));
    QCOMPARE(slice.count(), 1);

    panel->setDataSetRangeDeg(360);
    panel->setAngleOriginDeg(-0.1234567);
    QCOMPARE(child<QLineEdit>("DataSetRangeDeg")->text(), QStringLiteral("360"));
    // A whole number prints without a decimal point; -0.1234567 rounded to six significant digits
    // gives -0.123457.
    QCOMPARE(child<QLineEdit>("AngleOriginDeg")->text(), QStringLiteral("-0.123457"));
}

void TestProcCtrl::axisFollowsClicksAndSetter()
{
    QSignalSpy axis(panel, &ProcCtrl::rotAxUpdated);
    // The first click switches the axis and emits once; clicking the already checked button again
    // emits nothing.
    QTest::mouseClick(child<QRadioButton>("RotAxV"), Qt::LeftButton);
    QVERIFY(panel->rotAxIsV());
    QTest::mouseClick(child<QRadioButton>("RotAxV"), Qt::LeftButton);
    QCOMPARE(axis.count(), 1);
    // Setting the value the axis already has emits nothing; switching it to false emits and checks
    // the H button.
    panel->setRotAxIsV(true);
    QCOMPARE(axis.count(), 1);
    panel->setRotAxIsV(false);
    QCOMPARE(axis.count(), 2);
    QVERIFY(child<QRadioButton>("RotAxH")->isChecked());
}

void TestProcCtrl::recordedCentres()
{
    panel->setSliceNo(100);
    panel->setCor(1023.5);
    // Each record goes into slot 1 and pushes the previous one into slot 2, so after two records
    // slot 1 holds the latest, shown as "<centre> at <slice>".
    QTest::mouseClick(child<QPushButton>("RecCoR"), Qt::LeftButton);
    panel->setSliceNo(900);
    panel->setCor(1025);
    QTest::mouseClick(child<QPushButton>("RecCoR"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>("RecordedCoR1")->text(), QStringLiteral("1025 at 900"));
    QCOMPARE(child<QLineEdit>("RecordedCoR2")->text(), QStringLiteral("1023.5 at 100"));

    CalcParams p;
    panel->fillCalcParams(p, true, false);
    QCOMPARE(p.recSlice1, 900);
    QCOMPARE(p.recCor2, 1023.5);

    QTest::mouseClick(child<QPushButton>("ClearRecCoR"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>("RecordedCoR1")->text().isEmpty());
    QVERIFY(child<QLineEdit>("RecordedCoR2")->text().isEmpty());
    // After clearing, both slots are empty and read back as slice -1 and centre 0.
    panel->fillCalcParams(p, true, false);
    QCOMPARE(p.recSlice1, -1);
    QCOMPARE(p.recCor1, 0.0);
}

void TestProcCtrl::snapshot_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("snapshotStep");
    // clang-format off
    QTest::newRow("downwards")          << 500 << 100 << 10  << -10;
    // In every row the expected snapshot step has the opposite sign of the set step. For INT_MIN,
    // whose negation would overflow int, the expectation is INT_MAX.
    QTest::newRow("upwards, negative")  << 100 << 500 << -10 << 10;
    QTest::newRow("one slice")          << 100 << 100 << -3  << 3;
    QTest::newRow("most negative step") << 0   << 9   << INT_MIN << INT_MAX;
    // clang-format on
}

void TestProcCtrl::snapshot()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, snapshotStep);
    panel->setSliceFrom(from);
    panel->setSliceTo(to);
    panel->setSliceStep(step);
    panel->setDataSetStartImageNo(12); // taken whether or not the partial set is on
    panel->setDataSetImages(1800);
    panel->setAutoExec(true);

    CalcParams p;
    // Preset to 99 so the comparison below proves that fillCalcParams overwrites it with the
    // panel's 10.
    p.dataUpperLimit = 99;
    panel->fillCalcParams(p, false, true);
    QCOMPARE(p.sliceFrom, from);
    QCOMPARE(p.sliceTo, to);
    QCOMPARE(p.sliceStep, snapshotStep);
    QCOMPARE(p.dataSetStartImageNo, 12);
    // The start image number is copied even though the partial set is off.
    QVERIFY(!p.usePartialDataSet);
    QCOMPARE(p.dataSetImages, 1800);
    QVERIFY(p.autoExec);
    QVERIFY(!p.calcCt1);
    QVERIFY(p.calcCt2);
    // The range, limits and offset are never set in this test; these are the values the panel
    // starts with.
    QCOMPARE(p.dataSetRangeDeg, 180.0);
    QCOMPARE(p.dataUpperLimit, 10.0);
    QCOMPARE(p.dataLowerLimit, -10.0);
    QCOMPARE(p.dataOffset, 10.0);
}

void TestProcCtrl::partialFieldsFollowTheSwitch()
{
    auto *params = child<QWidget>("UsePartialDataSetParams");
    // The partial-set fields stay hidden until the switch is on. The setter and the click each
    // emit once, for 2 in all.
    QVERIFY(!params->isVisible());
    QSignalSpy partial(panel, &ProcCtrl::usePartialDataSetUpdated);
    panel->setUsePartialDataSet(true);
    QVERIFY(params->isVisible());
    typeInto("DataSetUsingImages", "90");
    QTest::mouseClick(child<QCheckBox>("UsePartialDataSet"), Qt::LeftButton);
    QVERIFY(!params->isVisible());
    QCOMPARE(partial.count(), 2);
    // Turning the switch off keeps the typed 90 in the field and in partialDataSet, with use
    // false.
    QCOMPARE(child<QLineEdit>("DataSetUsingImages")->text(), QStringLiteral("90"));
    QCOMPARE(panel->partialDataSet().usingImages, 90);
    QVERIFY(!panel->partialDataSet().use);
}

void TestProcCtrl::threadLimit()
{
    panel->setMaxThreads(4);
    QCOMPARE(child<QLabel>("MaxThreads")->text(), QStringLiteral("/4"));
    // int(3.2) is 3, which is within the limit of 4; the 9 set next is clamped down to 4.
    panel->setThreads(int(4 * 0.8));
    QCOMPARE(panel->threads(), 3);
    panel->setThreads(9);
    QCOMPARE(panel->threads(), 4);
}

void TestProcCtrl::initialThreads_data()
{
    QTest::addColumn<int>("hardware");
    QTest::addColumn<int>("start");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("two: both, not one") << 2 << 2;
    // From three upward the start is 80% of the hardware count, truncated (4 gives 3.2, so 3; 16
    // gives 12.8, so 12). Below three the full count is used, so 2 stays 2 where 80% would give 1.
    QTest::newRow("three") << 3 << 2;
    QTest::newRow("four") << 4 << 3;
    QTest::newRow("eight") << 8 << 6;
    QTest::newRow("sixteen") << 16 << 12;
}

void TestProcCtrl::initialThreads()
{
    QFETCH(int, hardware);
    QFETCH(int, start);
    QCOMPARE(initialThreadCount(hardware), start);
    // The spin box takes the start value as it is, within its limit.
    panel->setMaxThreads(hardware);
    panel->setThreads(initialThreadCount(hardware));
    QCOMPARE(panel->threads(), start);
}

// QTEST_MAIN supplies a main that creates the application object and runs every private slot. The
// moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestProcCtrl)
#include "tst_procctrl.moc"
