#include "recon/dispatch.h"

#include <QTest>

#include <memory>
#include <vector>

// The dispatcher of automatic runs, with worker busy flags that the test clears as workers
// would when they report.
class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void rangeWithStepOnFourWorkers();
    void downwardRange();
    void percentages_data();
    void percentages();
    void oneSliceOnSeveralWorkers();
    void hugeStepLeavesTheRange();
    void blocksInRangeOrder();
};

struct Pool
{
    explicit Pool(int n) : flags(size_t(n))
    {
        for (auto &f : flags)
            busy << &f;
    }
    std::vector<std::atomic<bool>> flags;
    QList<std::atomic<bool> *> busy;
};

void TestDispatch::rangeWithStepOnFourWorkers()
{
    Pool pool(4);
    long long next = 0;
    DispatchResult r = dispatchSlices(next, 0, 10, 5, pool.busy);
    QCOMPARE(r.started, (QList<std::pair<int, int>>{{0, 0}, {1, 5}, {2, 10}}));
    QCOMPARE(next, 15);
    QCOMPARE(r.busyCount, 3);
    QVERIFY(!r.finished);
    // Workers 0 and 1 report: nothing more to hand out, and the run goes on.
    pool.flags[0] = false;
    r = dispatchSlices(next, 0, 10, 5, pool.busy);
    QVERIFY(r.started.isEmpty());
    QVERIFY(!r.finished);
    pool.flags[1] = false;
    QVERIFY(!dispatchSlices(next, 0, 10, 5, pool.busy).finished);
    // The third report ends it.
    pool.flags[2] = false;
    r = dispatchSlices(next, 0, 10, 5, pool.busy);
    QVERIFY(r.finished);
    QCOMPARE(r.percent, 100.0);
}

void TestDispatch::downwardRange()
{
    Pool pool(2);
    long long next = 10;
    QList<int> handedOut;
    for (int turn = 0; turn < 20; ++turn) {
        const DispatchResult r = dispatchSlices(next, 10, 0, -1, pool.busy);
        for (const auto &[worker, slice] : r.started)
            handedOut << slice;
        if (r.finished)
            break;
        pool.flags[0] = false; // both report before the next turn
        pool.flags[1] = false;
    }
    QCOMPARE(handedOut, (QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    QCOMPARE(next, -1);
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
    QCOMPARE(QString::number(dispatchPercent(next, from, to, step, busy), 'f', 1), text);
}

void TestDispatch::oneSliceOnSeveralWorkers()
{
    Pool pool(3);
    long long next = 7;
    DispatchResult r = dispatchSlices(next, 7, 7, 1, pool.busy);
    QCOMPARE(r.started.size(), 1);
    pool.flags[0] = false;
    r = dispatchSlices(next, 7, 7, 1, pool.busy);
    QVERIFY(r.started.isEmpty());
    QVERIFY(r.finished);
}

void TestDispatch::hugeStepLeavesTheRange()
{
    Pool pool(2);
    long long next = 1;
    const DispatchResult r = dispatchSlices(next, 1, 10, 2147483647, pool.busy);
    QCOMPARE(r.started.size(), 1);
    QCOMPARE(next, 2147483648LL);
    pool.flags[0] = false;
    QVERIFY(dispatchSlices(next, 1, 10, 2147483647, pool.busy).finished);
}

void TestDispatch::blocksInRangeOrder()
{
    // Blocks of up to four slices, in the order of the range and its step; the end of the range
    // gives a short block, and a worker that reports gets the next block.
    Pool pool(2);
    long long next = 20;
    DispatchResult r = dispatchSlices(next, 20, 2, -2, pool.busy, 4);
    QCOMPARE(r.started,
             (QList<std::pair<int, int>>{
                 {0, 20}, {0, 18}, {0, 16}, {0, 14}, {1, 12}, {1, 10}, {1, 8}, {1, 6}}));
    QCOMPARE(r.busyCount, 2);
    pool.flags[1] = false;
    r = dispatchSlices(next, 20, 2, -2, pool.busy, 4);
    QCOMPARE(r.started, (QList<std::pair<int, int>>{{1, 4}, {1, 2}}));
    QVERIFY(!r.finished);
    pool.flags[0] = false;
    pool.flags[1] = false;
    r = dispatchSlices(next, 20, 2, -2, pool.busy, 4);
    QVERIFY(r.started.isEmpty());
    QVERIFY(r.finished);
}

QTEST_APPLESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
