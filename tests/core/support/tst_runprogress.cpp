/*
 * Drives RunProgress through rows of updates on a clock that the test moves by hand. At the end it
 * checks the progress line and the output kind that the last update asked for. Each row gives
 * whether output goes to a terminal, the slices finished and the clock time at each update; the
 * first update, with 0 finished, starts the timing. The output kind shows when a terminal redraws
 * in place, when a log gets a new line and when nothing is shown.
 */
#include "support/runprogress.h"

#include <QTest>

// The progress line of an unattended run, on a clock the test sets.
class TestRunProgress : public QObject
{
    Q_OBJECT

private slots:
    void updates_data();
    void updates();
};

using Output = RunProgress::Output;
// Registers the enum with the meta-type system so it can fill a QTest column and be read by
// QFETCH.
Q_DECLARE_METATYPE(RunProgress::Output)

void TestRunProgress::updates_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("setNumber"); // 0: no series
    QTest::addColumn<int>("total");
    // The updates in order: slices finished, and the clock then in milliseconds.
    QTest::addColumn<QList<int>>("finished");
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<Output>("output"); // of the last update
    QTest::addColumn<QString>("line");

    // clang-format off
    QTest::newRow("first slice, terminal") << true << 0 << 100 << QList{0, 1} << QList{0, 500}
        << Output::InPlace << "slices 1/100, 2.0 slices/s, 00:00:50 left";
    QTest::newRow("first slice, log") << false << 0 << 100 << QList{0, 1} << QList{0, 500}
        << Output::None << "slices 1/100, 2.0 slices/s, 00:00:50 left";
    QTest::newRow("mid-range, time left rounded up") << true << 0 << 100 << QList{0, 45}
        << QList{0, 23684} << Output::InPlace << "slices 45/100, 1.9 slices/s, 00:00:29 left";
    QTest::newRow("mid-range, log within the interval") << false << 0 << 100 << QList{0, 45}
        << QList{0, 23684} << Output::None << "slices 45/100, 1.9 slices/s, 00:00:29 left";
    // 40 of 100 slices at 50 s is 0.8 slices/s with 75 s left, and the log gets a line now.
    QTest::newRow("log, a tenth on after the interval") << false << 0 << 100 << QList{0, 40}
        << QList{0, 50000} << Output::Line << "slices 40/100, 0.8 slices/s, 00:01:15 left";
    QTest::newRow("log, the same tenth again") << false << 0 << 100 << QList{0, 40, 49}
        << QList{0, 50000, 90000} << Output::None
        << "slices 49/100, 0.54 slices/s, 00:01:34 left";
    QTest::newRow("terminal, a quick second slice waits") << true << 0 << 100 << QList{0, 1, 2}
        << QList{0, 10, 50} << Output::None << "slices 2/100, 40.0 slices/s, 00:00:03 left";
    QTest::newRow("done, log") << false << 0 << 100 << QList{0, 100} << QList{0, 40000}
        << Output::Line << "slices 100/100, 2.5 slices/s, 00:00:00 left";
    // A finished range ends with a full line, even right after an update that was held back.
    QTest::newRow("done right after a quick slice") << true << 0 << 3 << QList{0, 2, 3}
        << QList{0, 10, 12} << Output::Line << "slices 3/3, 250.0 slices/s, 00:00:00 left";
    QTest::newRow("slow slices, hours left") << true << 0 << 3 << QList{0, 1} << QList{0, 3600000}
        << Output::InPlace << "slices 1/3, 0.00028 slices/s, 02:00:00 left";
    // With no time gone, the rate and the time left show as dashes, unless the range is done.
    QTest::newRow("zero elapsed time") << true << 0 << 10 << QList{0, 3} << QList{1000, 1000}
        << Output::InPlace << "slices 3/10, -- slices/s, --:--:-- left";
    QTest::newRow("zero elapsed time, done") << false << 0 << 2 << QList{0, 2} << QList{0, 0}
        << Output::Line << "slices 2/2, -- slices/s, 00:00:00 left";
    QTest::newRow("a new range starts the clock again") << false << 0 << 4
        << QList{0, 4, 0, 4} << QList{0, 1000, 5000, 7000} << Output::Line
        << "slices 4/4, 2.0 slices/s, 00:00:00 left";
    QTest::newRow("series prefix") << true << 3 << 100 << QList{0, 45} << QList{0, 23684}
        << Output::InPlace << "[set 3/7 7112eV] slices 45/100, 1.9 slices/s, 00:00:29 left";
    QTest::newRow("series prefix, set done") << false << 7 << 2 << QList{0, 2} << QList{0, 4000}
        << Output::Line << "[set 7/7 7112eV] slices 2/2, 0.5 slices/s, 00:00:00 left";
    // clang-format on
}

void TestRunProgress::updates()
{
    QFETCH(bool, terminal);
    QFETCH(int, setNumber);
    QFETCH(int, total);
    QFETCH(QList<int>, finished);
    QFETCH(QList<int>, at);
    QFETCH(Output, output);
    QFETCH(QString, line);

    qint64 now = 0;
    // The clock lambda reads now by reference, so each update sees the time set just before it.
    RunProgress progress(terminal, [&now] { return now; });
    // A series position given before files of no series are chosen counts no more.
    progress.setDataSet(2, 7, "7150eV");
    progress.setDataSet(setNumber, 7, "7112eV");
    Output last = Output::None;
    for (qsizetype k = 0; k < finished.size(); ++k) {
        now = at.at(k);
        last = progress.update(finished.at(k), total);
    }
    // Only the line and the output kind of the last update are checked.
    QCOMPARE(progress.line(), line);
    QCOMPARE(last, output);
}

QTEST_GUILESS_MAIN(TestRunProgress)
#include "tst_runprogress.moc"
