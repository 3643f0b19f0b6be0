#include "processing/calcparams.h"
#include "recon/fftworkspace.h"

#include <QTest>

#include <cmath>
#include <vector>

// The ramp filter of the reconstruction and the sizes it is built for.
class TestFftWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void constantRowFiltersToZero();
    void impulseGivesTheRampKernel_data();
    void impulseGivesTheRampKernel();
    void paddedImpulseGivesTheBandLimitedKernel_data();
    void paddedImpulseGivesTheBandLimitedKernel();
    void rowsKeepTheirOwnBuffers();
    void plansAreReusedWhileTheSizesStay();
    void transformLength_data();
    void transformLength();
    void sizingCorFollowsRecordedPairs_data();
    void sizingCorFollowsRecordedPairs();
};

void TestFftWorkspace::constantRowFiltersToZero()
{
    FftWorkspace ws;
    QVERIFY(ws.build(128, 2));
    ws.setNormCount(2);
    // The row is longer than n: only the first n samples count.
    std::vector<double> row(129, 3.75);
    row[128] = 1e6;
    ws.filterRow(1, row.data());
    for (int i = 0; i < 128; ++i)
        QVERIFY2(std::abs(ws.filtered(1)[i]) < 1e-12, qPrintable(QString::number(i)));
}

void TestFftWorkspace::impulseGivesTheRampKernel_data()
{
    QTest::addColumn<int>("normCount");
    QTest::addColumn<double>("scale"); // 1 / (n * normCount), or 1 without a count
    // clang-format off
    QTest::newRow("three projections") << 3 << 1.0 / (8 * 3);
    QTest::newRow("one projection")    << 1 << 1.0 / 8;
    QTest::newRow("no count")          << 0 << 1.0;
    // clang-format on
}

void TestFftWorkspace::impulseGivesTheRampKernel()
{
    QFETCH(int, normCount);
    QFETCH(double, scale);
    const int n = 8;
    FftWorkspace ws;
    QVERIFY(ws.build(n, 1));
    ws.setNormCount(normCount);
    const double impulse[n] = {1, 0, 0, 0, 0, 0, 0, 0};
    ws.filterRow(0, impulse);
    // The spectrum of the impulse is 1 everywhere, so the result is the inverse transform of
    // the weights b * (0, 1, 2, 3, 4, 3, 2, 1), b = pi / 4: a real, even kernel.
    const double pi = 3.141592653589793;
    const double weights[n] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int i = 0; i < n; ++i) {
        double expected = 0;
        for (int m = 0; m < n; ++m)
            expected += weights[m] * pi / 4 * std::cos(2 * pi * m * i / n);
        QVERIFY2(std::abs(ws.filtered(0)[i] - expected * scale) < 1e-12,
                 qPrintable(QStringLiteral("sample %1: %2, expected %3")
                                .arg(i)
                                .arg(ws.filtered(0)[i])
                                .arg(expected * scale)));
    }
    // Sample 0 is the sum of the weights: 16 b = 4 pi.
    QVERIFY(std::abs(ws.filtered(0)[0] - 4 * pi * scale) < 1e-12);
}

void TestFftWorkspace::paddedImpulseGivesTheBandLimitedKernel_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("length"); // of the transform
    QTest::newRow("zero, 8 -> 16") << 8 << int(FilterPadding::Zero) << 16;
    QTest::newRow("zero, 2044 -> 4096") << 2044 << int(FilterPadding::Zero) << 4096;
    QTest::newRow("edge, 26 -> 54") << 26 << int(FilterPadding::Edge) << 54;
}

void TestFftWorkspace::paddedImpulseGivesTheBandLimitedKernel()
{
    // An impulse in the middle of a row that is 0 at both ends: zero and edge padding both
    // see zeros beyond it, and the filtered row is the ramp kernel 2 pi (1/4 at 0, -1 / (pi k)^2
    // at odd distances k, 0 at even ones) over the projection count, not wrapped round.
    QFETCH(int, n);
    QFETCH(int, padding);
    QFETCH(int, length);
    const double pi = 3.141592653589793;
    FftWorkspace ws;
    QVERIFY(ws.build(n, 1, {FilterPadding(padding), FilterWindow::RamLak}));
    QCOMPARE(ws.transformLength(), length);
    ws.setNormCount(2);
    std::vector<double> row(size_t(n), 0.0);
    const int middle = n / 2;
    row[size_t(middle)] = 1;
    ws.filterRow(0, row.data());
    for (int i = 0; i < n; ++i) {
        const int k = std::abs(i - middle);
        const double kernel = k == 0 ? 0.25 : k % 2 ? -1 / (pi * pi * k * k) : 0;
        QVERIFY2(std::abs(ws.filtered(0)[i] - 2 * pi * kernel / 2) < 1e-12,
                 qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(ws.filtered(0)[i])));
    }
}

void TestFftWorkspace::rowsKeepTheirOwnBuffers()
{
    // Filtering the rows first to last and last to first gives the same filtered rows: no row
    // overwrites another's.
    const int n = 16, rows = 3;
    std::vector<double> sgm(size_t(n) * rows);
    for (size_t i = 0; i < sgm.size(); ++i)
        sgm[i] = std::sin(0.7 * double(i)) + double(i % 5);
    FftWorkspace forward, backward;
    for (FftWorkspace *ws : {&forward, &backward}) {
        QVERIFY(ws->build(n, rows));
        ws->setNormCount(rows);
    }
    for (int r = 0; r < rows; ++r) {
        forward.filterRow(r, sgm.data() + r * n);
        backward.filterRow(rows - 1 - r, sgm.data() + (rows - 1 - r) * n);
    }
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < n; ++i)
            QCOMPARE(backward.filtered(r)[i], forward.filtered(r)[i]);
}

void TestFftWorkspace::plansAreReusedWhileTheSizesStay()
{
    FftWorkspace ws;
    QCOMPARE(ws.n(), 0);
    QVERIFY(ws.build(2044, 4));
    QCOMPARE(ws.builds(), 1);
    QVERIFY(ws.build(2044, 4)); // same sizes: kept
    QCOMPARE(ws.builds(), 1);
    QVERIFY(ws.build(2044, 5)); // only the projection count changes: rebuilt
    QCOMPARE(ws.builds(), 2);
    QCOMPARE(ws.projCount(), 5);
    QVERIFY(ws.build(1020, 5));
    QCOMPARE(ws.builds(), 3);
    QCOMPARE(ws.n(), 1020);

    // Below length 2 nothing is built and the workspace stays as it was.
    QVERIFY(!ws.build(1, 5));
    QVERIFY(!ws.build(0, 5));
    QVERIFY(!ws.build(8, -1));
    QCOMPARE(ws.n(), 1020);
    QCOMPARE(ws.builds(), 3);

    ws.release();
    QCOMPARE(ws.n(), 0);
    QCOMPARE(ws.projCount(), 0);
    QVERIFY(ws.build(1020, 5)); // after a release the same sizes are built anew
    QCOMPARE(ws.builds(), 4);
}

void TestFftWorkspace::transformLength_data()
{
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("n");
    // clang-format off
    QTest::newRow("half-pixel centre")  << 1023.5  << 2048 << 2044;
    QTest::newRow("off-centre")         << 100.25  << 2048 << 198;
    QTest::newRow("near the far edge")  << 2040.0  << 2048 << 12;
    QTest::newRow("h = 1: width 1")     << 1.0     << 2048 << 0;
    QTest::newRow("h = 2: width 3")     << 2.0     << 2048 << 2;
    QTest::newRow("outside")            << -5.0    << 2048 << 0;
    QTest::newRow("not a number")       << qQNaN() << 2048 << 0;
    // clang-format on
}

void TestFftWorkspace::transformLength()
{
    QFETCH(double, cor);
    QFETCH(int, line);
    QFETCH(int, n);
    QCOMPARE(::transformLength(cor, line), n);
}

void TestFftWorkspace::sizingCorFollowsRecordedPairs_data()
{
    QTest::addColumn<int>("slice1");
    QTest::addColumn<int>("slice2");
    QTest::addColumn<double>("cor");
    // clang-format off
    QTest::newRow("two pairs")        << 100 << 900 << 1024.0;
    QTest::newRow("reversed pairs")   << 900 << 100 << 1024.0;
    QTest::newRow("one pair")         << 100 << -1  << 1000.5;
    QTest::newRow("the same slice")   << 100 << 100 << 1000.5;
    // clang-format on
}

void TestFftWorkspace::sizingCorFollowsRecordedPairs()
{
    QFETCH(int, slice1);
    QFETCH(int, slice2);
    QFETCH(double, cor);
    CalcParams p;
    p.cor = 1000.5;
    p.recSlice1 = slice1;
    p.recCor1 = slice1 == 100 ? 1020 : 1028;
    p.recSlice2 = slice2;
    p.recCor2 = slice2 == 900 ? 1028 : 1020;
    QCOMPARE(sizingCor(p, 500), cor);
}

QTEST_MAIN(TestFftWorkspace)
#include "tst_fftworkspace.moc"
