/*
 * Checks the dispatch helpers with data-driven Qt tests. nextBlock is called over and over with
 * one shared cursor to deal a range into blocks of slices, and dispatchPercent turns a cursor and
 * a busy count into a progress figure. The blocks test also checks that sliceInRange rejects the
 * cursor once the blocks run out.
 */
#include "recon/dispatch.h"

#include <QTest>

// The dealing of automatic runs: blocks of a range, and the progress.
class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void percentages_data();
    void percentages();
};

void TestDispatch::blocks_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("block");
    QTest::addColumn<QList<QList<int>>>("blocks");
    QTest::newRow("step 5, one at a time")
        << 0 << 10 << 5 << 1 << QList<QList<int>>{{0}, {5}, {10}};
    QTest::newRow("downward") << 3 << 0 << -1 << 1 << QList<QList<int>>{{3}, {2}, {1}, {0}};
    QTest::newRow("one slice") << 7 << 7 << 1 << 4 << QList<QList<int>>{{7}};
    // From 20 down to 2 by 2 there are ten slices, so blocks of four give 4, 4 and then 2.
    QTest::newRow("blocks of four, downward by two, a short one at the end")
        << 20 << 2 << -2 << 4 << QList<QList<int>>{{20, 18, 16, 14}, {12, 10, 8, 6}, {4, 2}};
    QTest::newRow("block 0 counts as 1") << 1 << 2 << 1 << 0 << QList<QList<int>>{{1}, {2}};
    // The step beyond the int range leaves the range without overflowing.
    QTest::newRow("huge step") << 1 << 10 << 2147483647 << 8 << QList<QList<int>>{{1}};
}

void TestDispatch::blocks()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, block);
    QFETCH(QList<QList<int>>, blocks);
    // The cursor is a long long: in the huge-step row it reaches 1 + 2147483647, which is past the
    // int maximum.
    long long next = from;
    QList<QList<int>> got;
    // The cap of ten blocks makes a cursor that never leaves the range fail the comparison instead
    // of looping forever.
    for (QList<int> b; !(b = nextBlock(next, from, to, step, block)).isEmpty() && got.size() < 10;)
        got << b;
    QCOMPARE(got, blocks);
    // After the last block the cursor must lie outside the range, which is why nextBlock returned
    // empty.
    QVERIFY(!sliceInRange(next, from, to));
}

void TestDispatch::percentages_data()
{
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("busy");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("11 slices, 8 dispatched")      << 80  << 0   << 100 << 10  << 8 << "9.0";
    QTest::newRow("upward step 1")                << 5   << 0   << 10  << 1   << 2 << "36.3";
    // 0 to 10 by 1 and 10 to 0 by -1 both hold 11 slices, so the same cursor distance gives the
    // same figure.
    QTest::newRow("downward step -1, same count") << 5   << 10  << 0   << -1  << 2 << "36.3";
    QTest::newRow("downward step -5")             << -5  << 10  << 0   << -5  << 3 << "33.3";
    QTest::newRow("all done")                     << 15  << 0   << 10  << 5   << 0 << "100.0";
    // A step against the range hands out the first slice only: done is 100 %.
    QTest::newRow("step against the range, done") << -1  << 0   << 10  << -1  << 0 << "100.0";
    // clang-format on
}

void TestDispatch::percentages()
{
    QFETCH(int, next);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, busy);
    QFETCH(QString, text);
    // The result is compared as one-decimal text rather than as an exact double.
    QCOMPARE(QString::number(dispatchPercent(next, from, to, step, busy), 'f', 1), text);
}

// Runs the test slots without creating an application object.
QTEST_APPLESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
