/*
 * Builds a synthetic CT-XAFS sample and the energy-dependent truth it is checked against. The
 * spectra from SpeciesSpectrum::at become per-material factors in xanesFactors, and those scale
 * the discs of xanesPhantom. xanesDrift shifts the phantom for each energy index, and
 * renderXanesSlice samples the shifted, scaled phantom directly. xanesKnownPoints repeats the disc
 * centres and densities that xanesPhantom uses, so the two must change together.
 */
#include "xanesphantom.h"

#include <QSaveFile>

#include <cmath>

namespace {
// The energy at which the matrix factor is exactly 1.
constexpr double edgeEv = 7112;
// Attenuation per pixel of the element and of the matrix, as fractions of 1 / radius.
constexpr double stateMu = 1.2;
// Dividing these by the radius keeps the total attenuation across the sample the same at any size;
// radius 100 gives 0.005 per pixel for the matrix.
constexpr double matrixMu = 0.5;
} // namespace

double SpeciesSpectrum::at(double energy) const
{
    // The error-function step rises from 0 to 1 and is at one half at e0.
    const double step = 0.5 * (1 + std::erf((energy - e0) / (std::sqrt(2.0) * stepWidth)));
    const double u = (energy - e0 - whiteLineOffset) / whiteLineWidth;
    return step + whiteLineHeight * std::exp(-0.5 * u * u);
}

double SpeciesSpectrum::steepestRise() const
{
    // Scans e0 ± 10 eV with central differences over ± 0.0005 eV; the strict comparison keeps the
    // first of equal slopes.
    double best = e0, slope = -1;
    for (double e = e0 - 10; e <= e0 + 10; e += 0.001) {
        const double d = (at(e + 0.0005) - at(e - 0.0005)) / 0.001;
        if (d > slope) {
            slope = d;
            best = e;
        }
    }
    return best;
}

const SpeciesSpectrum &reducedSpecies()
{
    static const SpeciesSpectrum s{7112, 2, 0.6, 6, 3};
    return s;
}

const SpeciesSpectrum &oxidisedSpecies()
{
    static const SpeciesSpectrum s{7120, 2, 1.2, 4, 2};
    return s;
}

std::vector<double> xanesEnergies(int count)
{
    // Raised to at least 6. Example count = 6: pre = 1, post = 1, edge = 4, giving 7062, then
    // 7100, 7113.3, 7126.7, 7140, then 7192.
    count = std::max(count, 6);
    const int pre = count / 5;
    const int post = count / 5;
    const int edge = count - pre - post;
    std::vector<double> e;
    for (int k = 0; k < pre; ++k)
        e.push_back(7062 + k * (7098.0 - 7062) / std::max(1, pre - 1));
    for (int k = 0; k < edge; ++k)
        e.push_back(7100 + k * 40.0 / (edge - 1));
    // k starts at 1 so that 7140, the last edge point, is not repeated; the last point is 7192.
    for (int k = 1; k <= post; ++k)
        e.push_back(7140 + k * 52.0 / post);
    // Tenths of an eV, as a monochromator table gives them (and file names stay short).
    for (double &v : e)
        v = std::round(v * 10) / 10;
    return e;
}

std::vector<double> xanesFactors(double energy)
{
    // Example at 7212 eV: 1 - 1e-3 * 100 = 0.9.
    const double matrix = 1 - 1e-3 * (energy - edgeEv);
    return {matrix, 0.3 + reducedSpecies().at(energy), 0.3 + oxidisedSpecies().at(energy)};
}

Phantom xanesPhantom(double radius)
{
    Phantom p;
    // Position and disc radius are fractions of radius; c stays 0, so each disc is a column along
    // the axis.
    auto disc = [&](double x, double z, double r, double mu, int material) {
        Ellipse e;
        e.x0 = x * radius;
        e.z0 = z * radius;
        e.a = e.b = r * radius;
        e.rho = mu / radius;
        e.material = material;
        p.ellipses.push_back(e);
    };
    disc(0, 0, 0.85, matrixMu, 0);
    disc(-0.42, -0.1, 0.24, stateMu, 1);
    disc(0.42, -0.1, 0.24, stateMu, 2);
    // Two discs at the same centre, one per state, each at half density: together they have the
    // density stateMu with a reduced fraction of 0.5.
    disc(0, 0.42, 0.22, stateMu / 2, 1);
    disc(0, 0.42, 0.22, stateMu / 2, 2);
    return p;
}

std::vector<KnownPoint> xanesKnownPoints(double radius)
{
    // These centres match the left, right and shared discs of xanesPhantom; the shared disc's two
    // halves add up to the same stateMu / radius.
    return {{-0.42 * radius, -0.1 * radius, 1.0, stateMu / radius},
            {0.42 * radius, -0.1 * radius, 0.0, stateMu / radius},
            {0, 0.42 * radius, 0.5, stateMu / radius}};
}

Drift xanesDrift(int index)
{
    // Example: index 0 gives dx = 0 and dz = 1.
    return {3.0 * std::sin(0.7 * index), 2.0 * std::cos(0.45 * index) - 1.0};
}

Phantom drifted(const Phantom &p, const Drift &d)
{
    Phantom moved = p;
    for (Ellipse &e : moved.ellipses) {
        e.x0 += d.dx;
        e.z0 += d.dz;
    }
    return moved;
}

std::vector<double> renderXanesSlice(int size, double radius, double energy, int index)
{
    const Phantom p = drifted(xanesPhantom(radius), xanesDrift(index));
    const std::vector<double> factors = xanesFactors(energy);
    std::vector<double> img(size_t(size) * size_t(size));
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            double sum = 0;
            // Sixteen samples at offsets 0.125, 0.375, 0.625 and 0.875 along each axis, so points
            // on a disc edge get a partial value.
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    sum += p.density(i - size / 2.0 + (a + 0.5) / 4, j - size / 2.0 + (b + 0.5) / 4,
                                     0, factors);
            img[size_t(j) * size_t(size) + size_t(i)] = sum / 16;
        }
    }
    return img;
}

bool writeSpeciesFile(const QString &path, const SpeciesSpectrum &species)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray text = QByteArrayLiteral("# energy (eV)  normalised absorbance\n");
    // 1201 lines, from 7000 to 7300 eV.
    for (int k = 0; k <= 1200; ++k) {
        const double e = 7000 + 0.25 * k;
        text +=
            QByteArray::number(e, 'f', 2) + ' ' + QByteArray::number(species.at(e), 'g', 10) + '\n';
    }
    file.write(text);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    return file.commit();
}
