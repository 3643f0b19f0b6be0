#include "phantom.h"
#include "processing/filteroptions.h"
#include "recon/fftworkspace.h"
#include "slicerecon.h"

#include <QTest>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double mu = 0.02;
// A detector line of 2h - 1 samples around the centre, reconstructed on a grid of 2h - 2.
constexpr int h = 129;
constexpr int width = 2 * h - 1;
constexpr int rows = 400;

std::vector<double> sinogramOf(const Phantom &phantom)
{
    return phantomSinogram(phantom, width, halfTurnAngles(rows));
}

SquareSlice reconstruct(const std::vector<double> &sgm, const FilterOptions &options)
{
    return reconstructSinogram(sgm, width, halfTurnAngles(rows), options);
}

// How a slice compares with 2 mu of the phantom inside the circle of radius `radius` around the
// grid centre: the constant offset that fits best (the mean difference), and the RMS error
// before and after taking it out.
struct Fit
{
    double offset = 0;
    double rms = 0;
    double rmsAfterOffset = 0;
};

Fit fitOf(const SquareSlice &s, const Phantom &phantom, double radius)
{
    const double g = s.n * 0.5;
    std::vector<double> truth, got;
    for (int z = 0; z < s.n; ++z) {
        for (int x = 0; x < s.n; ++x) {
            if ((x - g) * (x - g) + (z - g) * (z - g) < radius * radius) {
                truth.push_back(2 * phantom.density(x - g, z - g));
                got.push_back(s.at(x, z));
            }
        }
    }
    const double count = double(truth.size());
    double mt = 0, mg = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        mt += truth[i] / count;
        mg += got[i] / count;
    }
    double squares = 0, squaresAfter = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        squares += (got[i] - truth[i]) * (got[i] - truth[i]);
        const double d = got[i] - truth[i] - (mg - mt);
        squaresAfter += d * d;
    }
    Fit f;
    f.offset = mg - mt;
    f.rms = std::sqrt(squares / count);
    f.rmsAfterOffset = std::sqrt(squaresAfter / count);
    return f;
}

} // namespace

// The filter's padding and windows: their words, the transform lengths, and what they do to
// slices of analytic phantoms.
class TestFilterOptions : public QObject
{
    Q_OBJECT

private slots:
    void wordsRoundTrip();
    void fastLengths_data();
    void fastLengths();
    void headerLinesOnlyWhenNotClassic();
    void paddingOnTheHeadPhantom_data();
    void paddingOnTheHeadPhantom();
    void windowsTradeNoiseKeepingTheScale();
    void edgePaddingForASampleWiderThanTheLine();
};

void TestFilterOptions::wordsRoundTrip()
{
    for (FilterPadding p : {FilterPadding::None, FilterPadding::Zero, FilterPadding::Edge})
        QCOMPARE(paddingFromWord(paddingWord(p)), std::optional(p));
    for (FilterWindow w : {FilterWindow::RamLak, FilterWindow::SheppLogan, FilterWindow::Cosine,
                           FilterWindow::Hamming, FilterWindow::Hann})
        QCOMPARE(windowFromWord(windowWord(w)), std::optional(w));
    QCOMPARE(windowFromWord("Shepp-Logan"), std::optional(FilterWindow::SheppLogan));
    for (const char *bad : {"", "ram-lak", " zero", "hanning", "1"}) {
        QVERIFY(!paddingFromWord(bad));
        QVERIFY(!windowFromWord(bad));
    }
}

void TestFilterOptions::fastLengths_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("length");
    QTest::newRow("below 2") << 0 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("7 -> 8") << 7 << 8;
    QTest::newRow("2 x 2044 -> 4096") << 4088 << 4096;
    QTest::newRow("2 x 2048") << 4096 << 4096;
    QTest::newRow("2 x 1530 -> 3072") << 3060 << 3072;
    QTest::newRow("2 x 1011 -> 2025") << 2022 << 2025;
}

void TestFilterOptions::fastLengths()
{
    QFETCH(int, minimum);
    QFETCH(int, length);
    QCOMPARE(fastFftLength(minimum), length);
}

void TestFilterOptions::headerLinesOnlyWhenNotClassic()
{
    QCOMPARE(qualityHeaderLines({}, 0), QByteArray());
    QCOMPARE(qualityHeaderLines({}, 2), QByteArray()); // sizes below 3 filter nothing
    QCOMPARE(qualityHeaderLines({FilterPadding::Edge, FilterWindow::Hann}, 21),
             QByteArray("# Filter_Padding : edge\n# Filter_Window  : hann\n"
                        "# Ring_Removal   : 21\n"));
}

void TestFilterOptions::paddingOnTheHeadPhantom_data()
{
    QTest::addColumn<int>("padding");
    QTest::newRow("zero") << int(FilterPadding::Zero);
    QTest::newRow("edge") << int(FilterPadding::Edge);
}

void TestFilterOptions::paddingOnTheHeadPhantom()
{
    // The head phantom filling most of the line: the unpadded filter wraps round the row, so
    // every filtered row sums to zero and the slice sits low. Padded, it must have no offset
    // worth the name and a smaller error. (The head lies inside the line, so both paddings see
    // zeros beyond its ends; the scale is checked on the uniform disc below.)
    QFETCH(int, padding);
    const Phantom head = Phantom::sheppLogan(0.85 * (h - 1), mu);
    const std::vector<double> sgm = sinogramOf(head);
    const double radius = h - 1;
    const Fit classic = fitOf(reconstruct(sgm, {}), head, radius);
    const Fit padded = fitOf(reconstruct(sgm, {FilterPadding(padding), FilterWindow::RamLak}),
                             head, radius);
    const double peak = 2 * mu;
    qInfo("unpadded: offset %.2f %% of the peak, RMS error %.3g mu (%.3g mu without the offset); "
          "padded: offset %.3f %%, RMS error %.3g mu (%.3g mu)",
          100 * classic.offset / peak, classic.rms / mu, classic.rmsAfterOffset / mu,
          100 * padded.offset / peak, padded.rms / mu, padded.rmsAfterOffset / mu);
    QVERIFY2(std::abs(padded.offset) < 0.005 * peak, qPrintable(QString::number(padded.offset / peak)));
    QVERIFY2(padded.rms <= 0.7 * classic.rms, qPrintable(QString::number(padded.rms / classic.rms)));
}

void TestFilterOptions::windowsTradeNoiseKeepingTheScale()
{
    // A uniform disc from noisy projections: every window keeps the level of the disc at 2 mu
    // (the classic filter's scale), and each smoother window leaves less noise than the sharper
    // one before it.
    Phantom disc;
    disc.ellipses.push_back({mu, 90, 90});
    std::vector<double> sgm = sinogramOf(disc);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.02);
    for (double &v : sgm)
        v += noise(random);
    double previousNoise = INFINITY;
    for (FilterWindow w : {FilterWindow::RamLak, FilterWindow::SheppLogan, FilterWindow::Cosine,
                           FilterWindow::Hamming, FilterWindow::Hann}) {
        const SquareSlice s = reconstruct(sgm, {FilterPadding::Zero, w});
        // Level and spread of the disc's inner part, away from its edge.
        double sum = 0, squares = 0;
        int count = 0;
        const double g = s.n * 0.5;
        for (int z = 0; z < s.n; ++z) {
            for (int x = 0; x < s.n; ++x) {
                if ((x - g) * (x - g) + (z - g) * (z - g) < 60 * 60) {
                    sum += s.at(x, z);
                    squares += s.at(x, z) * s.at(x, z);
                    ++count;
                }
            }
        }
        const double level = sum / count;
        const double spread = std::sqrt(std::max(0.0, squares / count - level * level));
        qInfo("%s: level %.4f mu, noise %.4g mu", qPrintable(windowWord(w)), level / mu,
              spread / mu);
        QVERIFY2(std::abs(level - 2 * mu) < 0.01 * 2 * mu, qPrintable(windowWord(w)));
        QVERIFY2(spread < previousNoise, qPrintable(windowWord(w)));
        previousNoise = spread;
    }
}

void TestFilterOptions::edgePaddingForASampleWiderThanTheLine()
{
    // A disc wider than the line (the detector sees only its middle): zeros beyond the ends
    // read as a sharp drop and lift the slice towards its edge; the end values continue the
    // sample, so edge padding keeps the inner part flatter.
    Phantom wide;
    wide.ellipses.push_back({mu, 2.5 * h, 2.5 * h});
    const std::vector<double> sgm = sinogramOf(wide);
    auto unevenness = [&](const FilterOptions &options) {
        const SquareSlice s = reconstruct(sgm, options);
        const double g = s.n * 0.5;
        double low = INFINITY, high = -INFINITY;
        for (int z = 0; z < s.n; ++z) {
            for (int x = 0; x < s.n; ++x) {
                if ((x - g) * (x - g) + (z - g) * (z - g) < 0.8 * g * 0.8 * g) {
                    low = std::min(low, s.at(x, z));
                    high = std::max(high, s.at(x, z));
                }
            }
        }
        return high - low;
    };
    const double zero = unevenness({FilterPadding::Zero, FilterWindow::RamLak});
    const double edge = unevenness({FilterPadding::Edge, FilterWindow::RamLak});
    qInfo("spread over 80 %% of the field: zero padding %.3g mu, edge padding %.3g mu", zero / mu,
          edge / mu);
    QVERIFY2(edge < 0.5 * zero, qPrintable(QString::number(edge / zero)));
}

QTEST_MAIN(TestFilterOptions)
#include "tst_filteroptions.moc"
