#include "phantom.h"
#include "processing/ringremoval.h"
#include "slicerecon.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A detector line of 2h - 1 samples around the centre, 360 projections over 180 degrees.
constexpr int h = 128;
constexpr int width = 2 * h - 1;
constexpr int rows = 360;

SquareSlice reconstruct(const std::vector<double> &sgm)
{
    return reconstructSinogram(sgm, width, halfTurnAngles(rows));
}

} // namespace

// The sorting-based stripe filter: exact on a small case, and on the rings of a phantom slice.
class TestRingRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void smallSizesLeaveTheSinogramAlone_data();
    void smallSizesLeaveTheSinogramAlone();
    void stripeOnShuffledColumnsIsRemovedExactly_data();
    void stripeOnShuffledColumnsIsRemovedExactly();
    void ringsOfGainErrorsShrink_data();
    void ringsOfGainErrorsShrink();

private:
    std::vector<double> m_clean; // sinogram
    SquareSlice m_cleanSlice;
};

void TestRingRemoval::initTestCase()
{
    // The head phantom fills most of the line.
    m_clean = phantomSinogram(Phantom::sheppLogan(0.8 * h, 0.02), width, halfTurnAngles(rows));
    m_cleanSlice = reconstruct(m_clean);
}

void TestRingRemoval::smallSizesLeaveTheSinogramAlone_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("negative") << -21;
}

void TestRingRemoval::smallSizesLeaveTheSinogramAlone()
{
    QFETCH(int, size);
    std::vector<double> sgm = m_clean;
    removeRings(sgm.data(), width, rows, size);
    QVERIFY(std::memcmp(sgm.data(), m_clean.data(), sgm.size() * sizeof(double)) == 0);
}

void TestRingRemoval::stripeOnShuffledColumnsIsRemovedExactly_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stripe"); // column
    QTest::newRow("inside, size 3") << 3 << 2;
    QTest::newRow("inside, size 4") << 4 << 3;
    QTest::newRow("first column, size 5") << 5 << 0;
    QTest::newRow("last column, size 5") << 5 << 5;
    QTest::newRow("window wider than the line") << 31 << 4;
}

void TestRingRemoval::stripeOnShuffledColumnsIsRemovedExactly()
{
    // Every column holds the same values in its own order, so the sorted sinogram has equal
    // columns but for the stripe; the filter must take exactly the stripe's shift out.
    QFETCH(int, size);
    QFETCH(int, stripe);
    const int w = 6;
    const int n = 4;
    const double values[n] = {1, 2.5, 3, 7};
    std::vector<double> base(size_t(w) * n);
    for (int r = 0; r < n; ++r)
        for (int j = 0; j < w; ++j)
            base[size_t(r) * w + j] = values[(r + j * 3) % n];
    std::vector<double> sgm = base;
    for (int r = 0; r < n; ++r)
        sgm[size_t(r) * w + stripe] += 10; // a pixel's gain error, in absorbance
    removeRings(sgm.data(), w, n, size);
    for (int r = 0; r < n; ++r)
        for (int j = 0; j < w; ++j)
            QVERIFY2(sgm[size_t(r) * w + j] == base[size_t(r) * w + j],
                     qPrintable(QStringLiteral("row %1 column %2: %3 for %4")
                                    .arg(r)
                                    .arg(j)
                                    .arg(sgm[size_t(r) * w + j])
                                    .arg(base[size_t(r) * w + j])));
}

void TestRingRemoval::ringsOfGainErrorsShrink_data()
{
    // Sizes up to about a twentieth of the line, as wide as a user sets them at 2048 pixels.
    QTest::addColumn<int>("size");
    QTest::newRow("3") << 3;
    QTest::newRow("4") << 4;
    QTest::newRow("5") << 5;
    QTest::newRow("11") << 11;
}

void TestRingRemoval::ringsOfGainErrorsShrink()
{
    // Gain errors of 15 % on 1 % of the pixels: the absorbance of those columns shifted by
    // -ln 1.15 (a pixel counting 15 % more) or +ln 1.15 (15 % less). One column lies in the air
    // near the end of the line, two cross the head.
    QFETCH(int, size);
    std::vector<double> striped = m_clean;
    const int columns[] = {4, 100, 170};
    const double shift[] = {std::log(1.15), -std::log(1.15), std::log(1.15)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            striped[size_t(r) * width + columns[c]] += shift[c];
    const double ringsBefore = rmsInCircle(reconstruct(striped), m_cleanSlice);
    removeRings(striped.data(), width, rows, size);
    const double ringsAfter = rmsInCircle(reconstruct(striped), m_cleanSlice);

    // The head's skull and ventricles are sharp edges that a filter along the line may shave.
    std::vector<double> clean = m_clean;
    removeRings(clean.data(), width, rows, size);
    const double change = rmsInCircle(reconstruct(clean), m_cleanSlice) / rmsInCircle(m_cleanSlice);

    qInfo("size %d: ring error %.4g -> %.4g (%.1f x smaller); stripe-free slice changed %.3f %%",
          size, ringsBefore, ringsAfter, ringsBefore / ringsAfter, 100 * change);
    QVERIFY2(ringsAfter * 5 < ringsBefore, qPrintable(QString::number(ringsBefore / ringsAfter)));
    QVERIFY2(change < 0.01, qPrintable(QString::number(change)));
}

QTEST_MAIN(TestRingRemoval)
#include "tst_ringremoval.moc"
