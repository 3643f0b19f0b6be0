/*
 * Checks analyseSpectrum, computeXanesMaps, xanesRegionSpectrum and readXanesReference against
 * spectra built in closed form. Each spectrum is an error-function step with a Gaussian white
 * line, sampled on gridEnergies and laid on a sloping background. cleanWindows places the pre-edge
 * and post-edge windows where every species is flat, so the normalisation, edge jump, noise, E0,
 * white line and linear-combination fractions can be compared with values known in advance.
 * Planted pixel kinds test masking, and a stack of random mixtures checks that maps built with
 * different thread counts agree bit for bit and match each pixel analysed alone, rounded to float.
 * Bad parameters, stacks and reference files must be refused with a message.
 */
#include "spectra/xanesanalysis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Edge energy given to the analysis; the windows of cleanWindows and the white-line range are
// counted from it.
constexpr double nominalEdge = 7115;
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// Coarse below and above the edge, 1 eV across it, as a CT-XAFS series is taken.
std::vector<double> gridEnergies()
{
    // 79 energies: 12 every 5 eV from 7040 to 7095, 45 every 1 eV from 7096 to 7140, and 22 every
    // 5 eV from 7145 to 7250. Index 5 is 7065 eV, index 30 is 7114 eV and index 40 is 7124 eV.
    std::vector<double> e;
    for (int x = 7040; x <= 7095; x += 5)
        e.push_back(x);
    for (int x = 7096; x <= 7140; ++x)
        e.push_back(x);
    for (int x = 7145; x <= 7250; x += 5)
        e.push_back(x);
    return e;
}

// A normalised spectrum: an error-function step of rms width `width` at e0 and a Gaussian white
// line. Below 7095 eV and above 7155 eV every species here is 0 and 1 to far below 1e-12, so
// pre-edge and post-edge fits over those energies see the background alone.
struct Species
{
    // e0 and width place the step, width being its rms in eV; lineAt, lineHeight and lineWidth
    // place the Gaussian line, lineWidth being its sigma.
    double e0, width, lineAt, lineHeight, lineWidth;
};
const Species speciesA{7112, 1.5, 7116, 0.6, 2.5};
const Species speciesB{7120, 1.5, 7124, 0.3, 3.0};
const Species speciesC{7108, 1.2, 7111, 0.2, 2.0};
// No white line, since its height is 0; a lineWidth of 1 only keeps the division in shape away
// from zero.
const Species plainStep{7113, 1.5, 7113, 0, 1};

// The step is 0 far below e0, 0.5 at e0 and 1 far above it; the line adds lineHeight at lineAt.
double shape(const Species &s, double e)
{
    const double step = 0.5 * std::erfc(-(e - s.e0) / (std::sqrt(2.0) * s.width));
    const double z = (e - s.lineAt) / s.lineWidth;
    return step + s.lineHeight * std::exp(-0.5 * z * z);
}

XanesParams cleanWindows()
{
    // Every setting not given here keeps the default of XanesParams.
    XanesParams p;
    p.edge = nominalEdge;
    p.preFrom = -50; // 7065..7095 eV
    p.preTo = -20;
    p.postFrom = 40; // 7155 eV to the end
    return p;
}

// Samples scale times the shape of s on the spectra's own grid, so reference values line up with
// the spectra index by index.
XanesReference reference(const Species &s, double scale, const QString &name)
{
    XanesReference r;
    r.name = name;
    r.energies = gridEnergies();
    for (double e : r.energies)
        r.values.push_back(scale * shape(s, e));
    return r;
}

// A species and how much of it a mixture holds.
struct Component
{
    Species species;
    double fraction;
};

// Absorbance of a slice pixel: a sloping background plus `jump` times the mixture.
std::vector<double> mixture(const std::vector<Component> &parts, double jump = 1.3,
                            double offset = 0.1, double slope = 2e-5)
{
    std::vector<double> mu;
    for (double e : gridEnergies()) {
        double n = 0;
        for (const Component &p : parts)
            n += p.fraction * shape(p.species, e);
        mu.push_back(offset + slope * e + jump * n);
    }
    return mu;
}

// Sums over the length of a; b must be at least as long.
double dot(const std::vector<double> &a, const std::vector<double> &b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// True when b rounded to float has the same bits as a, or when both are NaN, so -0 and +0 count as
// different. Used to check each map value against the double result of analyseSpectrum.
bool sameFloat(float a, double b)
{
    const float f = float(b);
    return (std::isnan(a) && std::isnan(f)) || std::memcmp(&a, &f, sizeof a) == 0;
}

} // namespace

// Normalisation, edge, white line and linear-combination fits of analytic spectra, the maps of
// a slice built from them, and the reference file reader.
class TestXanesAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void edgeJumpOfKnownStep_data();
    void edgeJumpOfKnownStep();
    void e0OfSymmetricStep_data();
    void e0OfSymmetricStep();
    void whiteLine_data();
    void whiteLine();
    void fractionsOfMixtures_data();
    void fractionsOfMixtures();
    void negativeFractionIsClippedWithoutSum();
    void identicalReferencesStillFit();
    void maskedSpectra_data();
    void maskedSpectra();
    void refusedAnalyses_data();
    void refusedAnalyses();
    void refusedStacks_data();
    void refusedStacks();
    void mapsMatchSpectraForAnyThreadCount();
    void regionSpectrum();
    void readReference_data();
    void readReference();
};

void TestXanesAnalysis::edgeJumpOfKnownStep_data()
{
    // The post-edge level as 1 + q x + r x^2, x = (E - edge) / 100 eV, which a polynomial of the
    // order fits exactly; the jump is its value at the edge.
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("r");
    // Order 0: the level rises as the background falls, leaving the absorbance flat.
    QTest::newRow("flat, order 0") << 0 << 1e-5 * 100 / 0.8 << 0.0;
    QTest::newRow("sloping, order 1") << 1 << -0.15 << 0.0;
    QTest::newRow("curved, order 2") << 2 << -0.2 << 0.08;
}

void TestXanesAnalysis::edgeJumpOfKnownStep()
{
    QFETCH(int, order);
    QFETCH(double, q);
    QFETCH(double, r);
    const double jump = 0.8;
    const std::vector<double> energies = gridEnergies();
    std::vector<double> mu;
    std::vector<double> level;
    for (double e : energies) {
        const double x = (e - nominalEdge) / 100;
        level.push_back(1 + q * x + r * x * x);
        mu.push_back(0.3 - 1e-5 * e + jump * shape(plainStep, e) * level.back());
    }
    XanesParams params = cleanWindows();
    params.normOrder = order;
    XanesSpectrum s;
    QString error;
    QVERIFY2(analyseSpectrum(energies, mu, params, {}, &s, &error), qPrintable(error));
    QVERIFY(!s.masked);
    // At the edge x is 0 and level is 1, so the jump must be 0.8 to within 1e-9.
    QVERIFY2(std::abs(s.edgeJump - jump) < 1e-9, qPrintable(QString::number(s.edgeJump, 'g', 15)));
    // The pre-edge data lie exactly on a line, so the noise is only rounding.
    QVERIFY2(s.noise < 1e-12, qPrintable(QString::number(s.noise)));
    for (size_t i = 0; i < energies.size(); ++i) {
        // Normalised values are checked at 7155 eV and above, where they must equal level, and at
        // 7095 eV and below, where they must be 0. qnan marks the energies in between, which are
        // skipped.
        const double expected = energies[i] >= 7155 ? level[i] : energies[i] <= 7095 ? 0 : qnan;
        if (!std::isnan(expected))
            QVERIFY2(std::abs(s.normalised[i] - expected) < 1e-9,
                     qPrintable(QStringLiteral("%1 eV: %2 for %3")
                                    .arg(energies[i])
                                    .arg(s.normalised[i])
                                    .arg(expected)));
    }
    // Without references there are no fractions, and rfactor is NaN.
    QVERIFY(s.fractions.empty());
    QVERIFY(std::isnan(s.rfactor));
}

void TestXanesAnalysis::e0OfSymmetricStep_data()
{
    // The derivative of an error-function step is a Gaussian, symmetric about E0, and so are its
    // central differences. Sampled symmetrically (E0 on a grid energy) the parabola's vertex is
    // E0 itself. Off the grid, a parabola through three samples of a Gaussian of rms width
    // 1.5 steps misses its peak by at most 0.02 steps (3 steps wide: 0.005), so 0.05 eV on the
    // 1 eV grid; a wrong vertex formula or a missing refinement is off by up to 0.5 eV.
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("on a grid energy") << 7113.0 << 1.5 << 1e-6;
    QTest::newRow("a third of a step above") << 7113.33 << 1.5 << 0.05;
    QTest::newRow("halfway between") << 7113.5 << 1.5 << 0.05;
    QTest::newRow("just below a grid energy") << 7117.8 << 1.5 << 0.05;
    QTest::newRow("wide step") << 7110.6 << 3.0 << 0.02;
}

void TestXanesAnalysis::e0OfSymmetricStep()
{
    QFETCH(double, e0);
    QFETCH(double, width);
    QFETCH(double, tolerance);
    // A plain step at e0, with a line height of 0.
    const Species step{e0, width, e0, 0, 1};
    XanesSpectrum s;
    QString error;
    // A single species at the default jump of mixture.
    QVERIFY2(analyseSpectrum(gridEnergies(), mixture({{step, 1}}), cleanWindows(), {}, &s, &error),
             qPrintable(error));
    QVERIFY2(std::abs(s.e0 - e0) < tolerance,
             qPrintable(QStringLiteral("E0 %1 for %2").arg(s.e0, 0, 'f', 4).arg(e0)));
}

void TestXanesAnalysis::whiteLine_data()
{
    QTest::addColumn<double>("range");
    // 30 eV from 7115 eV takes in the line of species A at 7116 eV.
    QTest::newRow("default range") << 30.0;
    // 0.5 eV leaves 7115 eV as the only grid energy, before the peak at 7116 eV.
    QTest::newRow("range ends before the peak") << 0.5;
    // A range of 0 keeps only the edge energy, 7115 eV, which lies on the grid.
    QTest::newRow("edge energy alone") << 0.0;
}

void TestXanesAnalysis::whiteLine()
{
    // The largest normalised value on the grid within [edge, edge + range], found here from the
    // analytic shape of species A.
    QFETCH(double, range);
    const std::vector<double> energies = gridEnergies();
    // A starting height of -1 lets the first grid energy in range win, since the shape of A is
    // never negative. The energy stays NaN only if no grid energy lies in range.
    double expectedEnergy = qnan, expectedHeight = -1;
    for (double e : energies)
        if (e >= nominalEdge && e <= nominalEdge + range && shape(speciesA, e) > expectedHeight) {
            expectedHeight = shape(speciesA, e);
            expectedEnergy = e;
        }
    XanesParams params = cleanWindows();
    params.whiteLineRange = range;
    XanesSpectrum s;
    QString error;
    QVERIFY2(analyseSpectrum(energies, mixture({{speciesA, 1}}), params, {}, &s, &error),
             qPrintable(error));
    // Both are grid energies, so they compare exactly.
    QCOMPARE(s.whiteLineEnergy, expectedEnergy);
    // The height is compared with the shape itself, so normalisation must turn mu back into it.
    QVERIFY2(std::abs(s.whiteLineHeight - expectedHeight) < 1e-9,
             qPrintable(QStringLiteral("%1 for %2").arg(s.whiteLineHeight).arg(expectedHeight)));
}

void TestXanesAnalysis::fractionsOfMixtures_data()
{
    // A mixture of the species normalises to the same mixture of their normalised spectra, so
    // the fit must give back the fractions to rounding. The B reference may be stored at a
    // different scale; then, free of the sum, its fraction scales inversely.
    QTest::addColumn<double>("fA");
    QTest::addColumn<double>("fB");
    QTest::addColumn<double>("fC");
    QTest::addColumn<bool>("withC");
    QTest::addColumn<double>("scaleB");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<double>("expectA");
    QTest::addColumn<double>("expectB");
    QTest::addColumn<double>("expectC");
    QTest::addColumn<bool>("exact"); // the fit reproduces the data
    QTest::newRow("0.3 A + 0.7 B")
        << 0.3 << 0.7 << 0.0 << false << 1.0 << true << 0.3 << 0.7 << 0.0 << true;
    QTest::newRow("A alone") << 1.0 << 0.0 << 0.0 << false << 1.0 << true << 1.0 << 0.0 << 0.0
                             << true;
    QTest::newRow("three species")
        << 0.2 << 0.5 << 0.3 << true << 1.0 << true << 0.2 << 0.5 << 0.3 << true;
    QTest::newRow("two of three species")
        << 0.4 << 0.0 << 0.6 << true << 1.0 << true << 0.4 << 0.0 << 0.6 << true;
    QTest::newRow("free sum, B stored twice as strong")
        << 0.3 << 0.7 << 0.0 << false << 2.0 << false << 0.3 << 0.35 << 0.0 << true;
    QTest::newRow("free sum, three species, B stored at half strength")
        << 0.25 << 0.25 << 0.5 << true << 0.5 << false << 0.25 << 0.5 << 0.5 << true;
    // Summing to one, the residual along f_A + f_B = 1 is a parabola in f_B least at -0.3: the
    // bound puts it at 0.
    QTest::newRow("negative B clipped, summing to one")
        << 1.3 << -0.3 << 0.0 << false << 1.0 << true << 1.0 << 0.0 << 0.0 << false;
}

void TestXanesAnalysis::fractionsOfMixtures()
{
    QFETCH(double, fA);
    QFETCH(double, fB);
    QFETCH(double, fC);
    QFETCH(bool, withC);
    QFETCH(double, scaleB);
    QFETCH(bool, sumToOne);
    QFETCH(double, expectA);
    QFETCH(double, expectB);
    QFETCH(double, expectC);
    QFETCH(bool, exact);
    // B's values are scaled by scaleB, and C is added only when withC is set.
    std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                     reference(speciesB, scaleB, QStringLiteral("B"))};
    std::vector<double> expected{expectA, expectB};
    if (withC) {
        refs.push_back(reference(speciesC, 1, QStringLiteral("C")));
        expected.push_back(expectC);
    }
    XanesParams params = cleanWindows();
    params.sumToOne = sumToOne;
    XanesSpectrum s;
    QString error;
    // The mixture always includes C, with fC 0 on rows without it.
    const std::vector<double> mu = mixture({{speciesA, fA}, {speciesB, fB}, {speciesC, fC}});
    QVERIFY2(analyseSpectrum(gridEnergies(), mu, params, refs, &s, &error), qPrintable(error));
    QVERIFY(!s.masked);
    QCOMPARE(s.fractions.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        // No fraction may be negative.
        QVERIFY2(s.fractions[k] >= 0, qPrintable(QString::number(s.fractions[k])));
        QVERIFY2(std::abs(s.fractions[k] - expected[k]) < 1e-6,
                 qPrintable(QStringLiteral("fraction %1: %2 for %3")
                                .arg(k)
                                .arg(s.fractions[k], 0, 'g', 12)
                                .arg(expected[k])));
    }
    // An exact row must fit to rounding; the clipped row must leave a residual.
    if (exact)
        QVERIFY2(s.rfactor < 1e-12, qPrintable(QString::number(s.rfactor)));
    else
        QVERIFY2(s.rfactor > 1e-6, qPrintable(QString::number(s.rfactor)));
    // The fit curve is the sum of the components, each the fraction times its reference.
    for (size_t i = 0; i < s.energies.size(); ++i) {
        double sum = 0;
        for (size_t k = 0; k < refs.size(); ++k) {
            const double component = s.fractions[k] * refs[k].values[i];
            QVERIFY(std::abs(s.components[k][i] - component) < 1e-12);
            sum += component;
        }
        QVERIFY(std::abs(s.fit[i] - sum) < 1e-12);
    }
}

void TestXanesAnalysis::negativeFractionIsClippedWithoutSum()
{
    // 1.3 A - 0.3 B: with f_B held at 0 the best f_A is the projection <n,a>/<a,a>, and by
    // Cauchy-Schwarz the residual then has no component along +B, so that is the optimum.
    const std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                           reference(speciesB, 1, QStringLiteral("B"))};
    std::vector<double> n;
    for (size_t i = 0; i < refs[0].values.size(); ++i)
        n.push_back(1.3 * refs[0].values[i] - 0.3 * refs[1].values[i]);
    // The best f_A with f_B held at 0.
    const double fA = dot(n, refs[0].values) / dot(refs[0].values, refs[0].values);
    std::vector<double> residual;
    for (size_t i = 0; i < n.size(); ++i)
        residual.push_back(n[i] - fA * refs[0].values[i]);
    // The residual points away from +B, so raising f_B from 0 makes it grow: the derivative of |r
    // - f_B b|² at f_B = 0 is -2 <r, b>, which is positive here.
    QVERIFY(dot(residual, refs[1].values) < 0);
    // R-factor as the sum of squared residuals over the sum of squared data; the analysis must
    // match it to a relative 1e-9.
    const double rfactor = dot(residual, residual) / dot(n, n);

    XanesParams params = cleanWindows();
    params.sumToOne = false;
    XanesSpectrum s;
    QString error;
    // The analysis normalises this mixture back to n, because it is built from the same species at
    // mixture's default jump.
    QVERIFY2(analyseSpectrum(gridEnergies(), mixture({{speciesA, 1.3}, {speciesB, -0.3}}), params,
                             refs, &s, &error),
             qPrintable(error));
    QCOMPARE(s.fractions.size(), size_t(2));
    QVERIFY2(std::abs(s.fractions[0] - fA) < 1e-9,
             qPrintable(QStringLiteral("%1 for %2").arg(s.fractions[0]).arg(fA)));
    QCOMPARE(s.fractions[1], 0.0);
    QVERIFY2(std::abs(s.rfactor - rfactor) < 1e-9 * rfactor,
             qPrintable(QStringLiteral("%1 for %2").arg(s.rfactor).arg(rfactor)));
}

void TestXanesAnalysis::identicalReferencesStillFit()
{
    // Two copies of one reference have no unique split; any split with the right sum fits.
    const std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                           reference(speciesA, 1, QStringLiteral("A again"))};
    // With and without the sum constraint, both fractions must be non-negative, add up to 1 and
    // reproduce the data.
    for (bool sumToOne : {true, false}) {
        XanesParams params = cleanWindows();
        params.sumToOne = sumToOne;
        XanesSpectrum s;
        QString error;
        QVERIFY2(
            analyseSpectrum(gridEnergies(), mixture({{speciesA, 1}}), params, refs, &s, &error),
            qPrintable(error));
        QCOMPARE(s.fractions.size(), size_t(2));
        QVERIFY(s.fractions[0] >= 0 && s.fractions[1] >= 0);
        QVERIFY2(std::abs(s.fractions[0] + s.fractions[1] - 1) < 1e-9,
                 qPrintable(QStringLiteral("%1 + %2").arg(s.fractions[0]).arg(s.fractions[1])));
        QVERIFY2(s.rfactor < 1e-12, qPrintable(QString::number(s.rfactor)));
    }
}

namespace {

// Kinds of pixel spectrum; maskedSpectra_data expects every one except Clear to be masked.
enum class Kind { AllZero, NanInside, InfInside, NoiseOnly, EdgeBelowNoise, FallingEdge, Clear };

// Adds "noise" of rms 0.01 to the pre-edge window (7065..7095 eV, 7 energies): a pattern with
// no constant or linear part, so the line fit keeps the background and leaves exactly this rms.
void addPreEdgeNoise(std::vector<double> &mu)
{
    // The pattern sums to 0, and the sum of k × pattern over k = -3 to 3 is also 0. On the 7
    // equally spaced energies it therefore has no constant or linear part. Its squares add to 84,
    // or 12 per energy.
    const double pattern[7] = {5, 0, -3, -4, -3, 0, 5}; // rms sqrt(12)
    const std::vector<double> energies = gridEnergies();
    // k counts the pre-edge energies in order.
    int k = 0;
    for (size_t i = 0; i < energies.size(); ++i)
        if (energies[i] >= 7065 && energies[i] <= 7095)
            mu[i] += 0.01 * pattern[k++] / std::sqrt(12.0);
}

// A pixel spectrum of the given kind.
std::vector<double> spectrumOfKind(Kind kind)
{
    // Every kind starts from a half-and-half mixture of A and B.
    std::vector<double> mu = mixture({{speciesA, 0.5}, {speciesB, 0.5}});
    switch (kind) {
    case Kind::AllZero:
        std::fill(mu.begin(), mu.end(), 0.0);
        break;
    case Kind::NanInside:
        // 7114 eV, on the edge.
        mu[30] = qnan;
        break;
    case Kind::InfInside:
        // 7065 eV, the first energy of the pre-edge window.
        mu[5] = std::numeric_limits<double>::infinity();
        break;
    case Kind::NoiseOnly:
        // A jump of 0 leaves the background alone, plus noise.
        mu = mixture({}, 0);
        addPreEdgeNoise(mu);
        break;
    case Kind::EdgeBelowNoise: // 4.9 sigma
        // The noise rms is 0.01, so a jump of 0.049 is 4.9 times it, and Clear's 0.051 is 5.1
        // times it. Together the two rows pin the masking limit between these ratios.
        mu = mixture({{speciesA, 1}}, 0.049);
        addPreEdgeNoise(mu);
        break;
    case Kind::FallingEdge:
        // A jump of -0.5 on an offset of 1, so the absorbance falls across the edge.
        mu = mixture({{speciesA, 1}}, -0.5, 1.0);
        break;
    case Kind::Clear: // 5.1 sigma
        mu = mixture({{speciesA, 1}}, 0.051);
        addPreEdgeNoise(mu);
        break;
    }
    return mu;
}

} // namespace

void TestXanesAnalysis::maskedSpectra_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("masked");
    QTest::newRow("all zero") << int(Kind::AllZero) << true;
    QTest::newRow("NaN at one energy") << int(Kind::NanInside) << true;
    QTest::newRow("infinity at one energy") << int(Kind::InfInside) << true;
    QTest::newRow("noise without an edge") << int(Kind::NoiseOnly) << true;
    QTest::newRow("edge of 4.9 sigma") << int(Kind::EdgeBelowNoise) << true;
    QTest::newRow("falling edge") << int(Kind::FallingEdge) << true;
    QTest::newRow("edge of 5.1 sigma") << int(Kind::Clear) << false;
}

void TestXanesAnalysis::maskedSpectra()
{
    QFETCH(int, kind);
    QFETCH(bool, masked);
    const std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                           reference(speciesB, 1, QStringLiteral("B"))};
    XanesSpectrum s;
    QString error;
    QVERIFY2(analyseSpectrum(gridEnergies(), spectrumOfKind(Kind(kind)), cleanWindows(), refs, &s,
                             &error),
             qPrintable(error));
    QCOMPARE(s.masked, masked);
    if (Kind(kind) == Kind::EdgeBelowNoise || Kind(kind) == Kind::Clear) {
        // With the noise pattern, the noise must be 0.01 and the edge jump the mixture's own, both
        // to within 1e-12, whether or not the spectrum is masked.
        QVERIFY2(std::abs(s.noise - 0.01) < 1e-12, qPrintable(QString::number(s.noise)));
        QVERIFY2(std::abs(s.edgeJump - (kind == int(Kind::Clear) ? 0.051 : 0.049)) < 1e-12,
                 qPrintable(QString::number(s.edgeJump)));
    }
    // A masked spectrum carries NaN in every result, including both fractions, which are present
    // even then; an unmasked one carries none.
    const double results[] = {s.e0,      s.whiteLineEnergy, s.whiteLineHeight,
                              s.rfactor, s.fractions[0],    s.fractions[1]};
    for (double v : results)
        QCOMPARE(std::isnan(v), masked);
    // At 7124 eV, normalised or fit is NaN exactly when the spectrum is masked.
    QCOMPARE(std::isnan(s.normalised[40]) || std::isnan(s.fit[40]), masked);
}

void TestXanesAnalysis::refusedAnalyses_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // a piece of the error text
    QTest::newRow("pre-edge window without energies") << "preEmpty"
                                                      << "pre-edge window";
    QTest::newRow("pre-edge window with one energy") << "preOne"
                                                     << "holds 1 energy";
    QTest::newRow("post-edge window too short for order 2") << "postShort"
                                                            << "holds 2 energies";
    QTest::newRow("decreasing energies") << "decreasing"
                                         << "increase strictly";
    QTest::newRow("repeated energy") << "repeated"
                                     << "increase strictly";
    QTest::newRow("no edge energy") << "noEdge"
                                    << "edge energy";
    QTest::newRow("post-edge order 3") << "order3"
                                       << "order";
    QTest::newRow("windows overlap") << "overlap"
                                     << "must end before";
    QTest::newRow("nine references") << "nineRefs"
                                     << "at most 8";
    QTest::newRow("references cover too few energies") << "narrowRefs"
                                                       << "needs at least 3";
    QTest::newRow("reference energies decrease") << "badRef"
                                                 << "do not increase";
    QTest::newRow("reference of zeros") << "zeroRef"
                                        << "is zero";
    QTest::newRow("spectrum shorter than the energies") << "shortMu"
                                                        << "values for";
}

void TestXanesAnalysis::refusedAnalyses()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    std::vector<double> energies = gridEnergies();
    std::vector<double> mu = mixture({{speciesA, 0.5}, {speciesB, 0.5}});
    XanesParams params = cleanWindows();
    std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                     reference(speciesB, 1, QStringLiteral("B"))};
    if (fault == QLatin1String("preEmpty")) {
        // -200 to -180 eV puts the window at 6915 to 6935 eV, below the grid.
        params.preFrom = -200;
        params.preTo = -180;
    } else if (fault == QLatin1String("preOne")) {
        // -22 to -20 eV holds 7095 eV alone.
        params.preFrom = -22; // 7095 eV alone
    } else if (fault == QLatin1String("postShort")) {
        // 7245 to 7250 eV holds two energies, too few for a quadratic.
        params.postFrom = 130; // 7245 and 7250 eV
        params.normOrder = 2;
    } else if (fault == QLatin1String("decreasing")) {
        // 7104 and 7105 eV change places.
        std::swap(energies[20], energies[21]);
    } else if (fault == QLatin1String("repeated")) {
        energies[21] = energies[20];
    } else if (fault == QLatin1String("noEdge")) {
        params.edge = 0;
    } else if (fault == QLatin1String("order3")) {
        params.normOrder = 3;
    } else if (fault == QLatin1String("overlap")) {
        // The post-edge window would start at -30 eV, before the pre-edge window ends at -20 eV.
        params.postFrom = -30;
    } else if (fault == QLatin1String("nineRefs")) {
        // Nine copies of reference A.
        refs.assign(9, refs[0]);
    } else if (fault == QLatin1String("narrowRefs")) {
        for (XanesReference &r : refs) {
            // These references span 7000 to 7045 eV, which holds only the grid energies 7040 and
            // 7045.
            r.energies = {7000, 7045};
            r.values = {0, 0.1};
        }
    } else if (fault == QLatin1String("badRef")) {
        // The fourth and fifth energies of B change places.
        std::swap(refs[1].energies[3], refs[1].energies[4]);
    } else if (fault == QLatin1String("zeroRef")) {
        std::fill(refs[1].values.begin(), refs[1].values.end(), 0.0);
    } else if (fault == QLatin1String("shortMu")) {
        // One value fewer than there are energies.
        mu.pop_back();
    }
    XanesSpectrum s;
    QString error;
    QVERIFY(!analyseSpectrum(energies, mu, params, refs, &s, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A stack holds one value per energy for every pixel, which a short spectrum cannot supply.
    if (mu.size() != energies.size())
        return;

    // The maps of a 3 x 2 slice of that spectrum are refused alike and left alone.
    std::vector<std::vector<float>> images(energies.size());
    XanesStack stack;
    stack.width = 3;
    stack.height = 2;
    stack.energies = energies;
    for (size_t i = 0; i < energies.size(); ++i) {
        images[i].assign(6, float(mu[i]));
        stack.images.push_back(images[i].data());
    }
    XanesMaps maps;
    // A width of -7 marks maps as untouched; a refused call must neither change it nor fill any
    // map.
    maps.width = -7;
    QString mapError;
    QVERIFY(!computeXanesMaps(stack, params, refs, 1, &maps, &mapError));
    // The stack must be refused with the same error text as the spectrum.
    QCOMPARE(mapError, error);
    QCOMPARE(maps.width, -7);
    QVERIFY(maps.edgeJump.empty());
}

void TestXanesAnalysis::refusedStacks_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no pixels") << "noPixels"
                               << "no pixels";
    QTest::newRow("an image missing") << "nullImage"
                                      << "missing";
    QTest::newRow("fewer images than energies") << "fewerImages"
                                                << "slices for";
}

void TestXanesAnalysis::refusedStacks()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    const std::vector<double> energies = gridEnergies();
    std::vector<float> image(4, 1.0f);
    XanesStack stack;
    stack.width = 2;
    stack.height = 2;
    stack.energies = energies;
    // Every energy points at one 2 × 2 image of ones.
    stack.images.assign(energies.size(), image.data());
    if (fault == QLatin1String("noPixels"))
        stack.height = 0;
    else if (fault == QLatin1String("nullImage"))
        stack.images[10] = nullptr;
    else if (fault == QLatin1String("fewerImages"))
        stack.images.pop_back();
    XanesMaps maps;
    QString error;
    // Two threads and no references, so only the planted fault can cause the refusal.
    QVERIFY(!computeXanesMaps(stack, cleanWindows(), {}, 2, &maps, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    std::vector<double> mu;
    // The region spectrum of the same stack is refused too.
    QVERIFY(!xanesRegionSpectrum(stack, 0, 0, 2, 2, &mu, &error));
}

void TestXanesAnalysis::mapsMatchSpectraForAnyThreadCount()
{
    // A slice wider than a block of pixels gathered at a time, of random mixtures of A and B,
    // with the kinds of pixels to be masked planted in it.
    const int width = 301, height = 7;
    const std::vector<double> energies = gridEnergies();
    const size_t pixels = size_t(width) * height;
    std::vector<std::vector<float>> images(energies.size(), std::vector<float>(pixels));
    // The true B fraction of each random pixel; NaN on planted pixels.
    std::vector<double> trueB(pixels, qnan);
    std::vector<unsigned char> planted(pixels, 0);
    // A fixed seed, so every run builds the same slice.
    std::mt19937 random(99);
    std::uniform_real_distribution<double> unit(0, 1);
    for (size_t p = 0; p < pixels; ++p) {
        std::vector<double> mu;
        // Pixels 5, 102, 199 and so on, 22 in all, cycle through five kinds that must be masked.
        if (p % 97 == 5) {
            const Kind kinds[] = {Kind::AllZero, Kind::NanInside, Kind::InfInside, Kind::NoiseOnly,
                                  Kind::FallingEdge};
            mu = spectrumOfKind(kinds[(p / 97) % 5]);
            planted[p] = 1;
        } else {
            const double fB = unit(random);
            trueB[p] = fB;
            // f_B is uniform in [0, 1), the jump in [0.5, 1.5) and the offset in [0, 0.2).
            mu = mixture({{speciesA, 1 - fB}, {speciesB, fB}}, 0.5 + unit(random),
                         0.2 * unit(random));
        }
        for (size_t i = 0; i < energies.size(); ++i)
            images[i][p] = float(mu[i]);
    }
    XanesStack stack;
    stack.width = width;
    stack.height = height;
    stack.energies = energies;
    for (const auto &image : images)
        stack.images.push_back(image.data());
    const std::vector<XanesReference> refs{reference(speciesA, 1, QStringLiteral("A")),
                                           reference(speciesB, 1, QStringLiteral("B"))};
    const XanesParams params = cleanWindows();

    XanesMaps one;
    QString error;
    QVERIFY2(computeXanesMaps(stack, params, refs, 1, &one, &error), qPrintable(error));
    QCOMPARE(one.width, width);
    QCOMPARE(one.height, height);
    QCOMPARE(one.names, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(one.fractions.size(), size_t(2));
    // The mask must mark the planted pixels and no random mixture.
    QCOMPARE(one.mask, planted);
    QCOMPARE(one.maskedCount, int(std::count(planted.begin(), planted.end(), 1)));

    auto same = [](const std::vector<float> &a, const std::vector<float> &b) {
        // Compares maps bit for bit, four bytes per value.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
    };
    // Maps built with 2, 3 and 0 threads must equal the single-thread maps bit for bit.
    for (int threads : {2, 3, 0}) {
        XanesMaps other;
        QVERIFY2(computeXanesMaps(stack, params, refs, threads, &other, &error), qPrintable(error));
        QVERIFY2(same(one.edgeJump, other.edgeJump) && same(one.noise, other.noise)
                     && same(one.e0, other.e0) && same(one.whiteLineEnergy, other.whiteLineEnergy)
                     && same(one.whiteLineHeight, other.whiteLineHeight)
                     && same(one.rfactor, other.rfactor)
                     && same(one.fractions[0], other.fractions[0])
                     && same(one.fractions[1], other.fractions[1]) && one.mask == other.mask,
                 qPrintable(QStringLiteral("%1 threads").arg(threads)));
    }

    // Each pixel as analyseSpectrum sees it.
    for (size_t p = 0; p < pixels; ++p) {
        // The pixel's float values widened to double, exactly as the stack holds them.
        std::vector<double> mu;
        for (size_t i = 0; i < energies.size(); ++i)
            mu.push_back(images[i][p]);
        XanesSpectrum s;
        QVERIFY2(analyseSpectrum(energies, mu, params, refs, &s, &error), qPrintable(error));
        const QByteArray where = QByteArray::number(qulonglong(p));
        QCOMPARE(s.masked, bool(one.mask[p]));
        if (s.masked) {
            const float values[] = {one.edgeJump[p],        one.noise[p],           one.e0[p],
                                    one.whiteLineEnergy[p], one.whiteLineHeight[p], one.rfactor[p],
                                    one.fractions[0][p],    one.fractions[1][p]};
            for (float v : values)
                QVERIFY2(std::isnan(v), where.constData());
            continue;
        }
        // Each map value must be the double result of analyseSpectrum rounded to float.
        QVERIFY2(sameFloat(one.edgeJump[p], s.edgeJump) && sameFloat(one.noise[p], s.noise)
                     && sameFloat(one.e0[p], s.e0)
                     && sameFloat(one.whiteLineEnergy[p], s.whiteLineEnergy)
                     && sameFloat(one.whiteLineHeight[p], s.whiteLineHeight)
                     && sameFloat(one.rfactor[p], s.rfactor)
                     && sameFloat(one.fractions[0][p], s.fractions[0])
                     && sameFloat(one.fractions[1][p], s.fractions[1]),
                 where.constData());
        // Single precision slices hold the mixture to about 1e-7 of the absorbance.
        QVERIFY2(std::abs(one.fractions[1][p] - trueB[p]) < 1e-4,
                 qPrintable(QStringLiteral("pixel %1: %2 for %3")
                                .arg(p)
                                .arg(one.fractions[1][p])
                                .arg(trueB[p])));
    }
}

void TestXanesAnalysis::regionSpectrum()
{
    // A 3 x 2 slice whose pixels each hold one value at every energy, one of them NaN at one
    // energy: the region's mean leaves that pixel out.
    const std::vector<double> energies = gridEnergies();
    // Pixel p holds 2 to the power p at every energy: 1, 2, 4, 8, 16 and 32 across the 3 × 2
    // slice.
    const float values[6] = {1, 2, 4, 8, 16, 32};
    std::vector<std::vector<float>> images(energies.size(), std::vector<float>(values, values + 6));
    // Pixel 4, at x 1 and y 1, is NaN at energy index 3 only.
    images[3][4] = std::numeric_limits<float>::quiet_NaN();
    XanesStack stack;
    stack.width = 3;
    stack.height = 2;
    stack.energies = energies;
    for (const auto &image : images)
        stack.images.push_back(image.data());
    std::vector<double> mu;
    QString error;
    // A 5 × 5 region from (1, 0) reaches past the slice; only pixels 1, 2, 4 and 5 lie inside it.
    // Pixel 4 is left out at every energy, even at index 0 where its value is finite.
    QVERIFY2(xanesRegionSpectrum(stack, 1, 0, 5, 5, &mu, &error), qPrintable(error));
    QCOMPARE(mu.size(), energies.size());
    QCOMPARE(mu[0], (2.0 + 4 + 32) / 3); // pixels 1, 2 and 5; 4 holds a NaN
    // The single pixel at (2, 1) is pixel 5.
    QVERIFY2(xanesRegionSpectrum(stack, 2, 1, 1, 1, &mu, &error), qPrintable(error));
    QCOMPARE(mu[10], 32.0);
    QVERIFY(!xanesRegionSpectrum(stack, 1, 1, 1, 1, &mu, &error)); // the NaN pixel alone
    QVERIFY(!xanesRegionSpectrum(stack, 3, 0, 2, 2, &mu, &error)); // outside
    QVERIFY(!xanesRegionSpectrum(stack, 0, 0, 0, 2, &mu, &error)); // empty
}

void TestXanesAnalysis::readReference_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("missing"); // no file at all
    QTest::addColumn<int>("points"); // read, or -1 when refused
    QTest::addColumn<QString>("message"); // a piece of the error text
    const QString none;
    QTest::newRow("plain") << QByteArray("7100 0.1\n7110 0.5\n7120.5 1.25\n") << false << 3 << none;
    // A UTF-8 byte-order mark, CRLF lines, a tab, comma and semicolon separators, and trailing
    // comments must all give the same three points.
    QTest::newRow("comments, blank lines, CRLF, tabs, commas")
        << QByteArray("\xEF\xBB\xBF# Cu foil\r\n\r\n7100\t0.1 # pre-edge\r\n7110,0.5\r\n"
                      "  7120.5 ; 1.25\r\n# end\r\n")
        << false << 3 << none;
    QTest::newRow("no newline at the end")
        << QByteArray("7100 0.1\n7110 0.5\n7120.5 1.25") << false << 3 << none;
    QTest::newRow("word for a number")
        << QByteArray("7100 0.1\n7110 0.5\n7120 one\n") << false << -1 << "line 3";
    QTest::newRow("one column") << QByteArray("7100 0.1\n7110\n7120 1\n") << false << -1
                                << "line 2";
    QTest::newRow("three columns")
        << QByteArray("energy mu ref\n7100 0.1 2\n") << false << -1 << "line 1";
    QTest::newRow("energies decrease")
        << QByteArray("7100 0.1\n7110 0.5\n7105 1\n") << false << -1 << "line 3";
    QTest::newRow("nan value") << QByteArray("# x\n7100 nan\n7110 1\n") << false << -1 << "line 2";
    // Binary bytes including NUL characters; the length leaves out the array's terminating zero.
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
    QTest::newRow("binary") << QByteArray(png, sizeof png - 1) << false << -1 << "line 1";
    // 100000 digits with no newline.
    QTest::newRow("endless line") << QByteArray(100000, '7') << false << -1 << "line 1";
    // A single point is too few, and an empty file reports 0 points.
    QTest::newRow("one point") << QByteArray("7100 0.1\n") << false << -1 << "1 data point";
    QTest::newRow("empty") << QByteArray() << false << -1 << "0 data point";
    QTest::newRow("no file") << QByteArray() << true << -1 << "Cannot open";
}

void TestXanesAnalysis::readReference()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(int, points);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cu-foil.txt"));
    if (!missing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    XanesReference ref;
    // Set beforehand, so a refused read can be seen to leave the reference alone.
    ref.name = QStringLiteral("untouched");
    QString error;
    // An empty name makes the file's base name, "cu-foil", the reference's name.
    const bool ok = readXanesReference(path, QString(), &ref, &error);
    if (points < 0) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(ref.name, QStringLiteral("untouched"));
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(ref.name, QStringLiteral("cu-foil"));
    QCOMPARE(ref.energies, (std::vector<double>{7100, 7110, 7120.5}));
    QCOMPARE(ref.values, (std::vector<double>{0.1, 0.5, 1.25}));
    // A name that is given is used instead.
    QVERIFY(readXanesReference(path, QStringLiteral("Cu(0)"), &ref, &error));
    QCOMPARE(ref.name, QStringLiteral("Cu(0)"));
}

QTEST_MAIN(TestXanesAnalysis)
#include "tst_xanesanalysis.moc"
