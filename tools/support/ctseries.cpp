/*
 * Synthesises detector counts for a CT scan of an analytic phantom. CtScan gives the angle of each
 * projection and a flat field that falls off away from the detector centre. projectionCounts turns
 * the phantom's line integrals, row by row, into the dark level plus the attenuated flat, and
 * flatCounts and darkCounts give the matching reference frames. xafsPhantom sizes the phantom to
 * the scan, and xafsFactors gives the energy-dependent factors passed with it to each projection.
 * All counts are clamped to 16 bits.
 */
#include "ctseries.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.141592653589793;
constexpr double edgeEv = 7112;
} // namespace

double CtScan::angle(int k) const
{
    // Converts degrees to radians: k 90 of 180 projections over 180 degrees from origin 0 gives pi
    // / 2.
    return (originDeg + k * rangeDeg / projections) / 180 * pi;
}

double CtScan::flatAt(int u, int y) const
{
    const double cu = (u - width / 2.0) / width;
    // The max keeps a height of 0 from dividing by zero.
    const double cy = (y - height / 2.0) / std::max(height, 1);
    // The factor is 1 at the centre and falls to 1 - 0.075 - 0.05 = 0.875 of flat at the corner u
    // 0, y 0.
    return flat * (1.0 - 0.3 * cu * cu - 0.2 * cy * cy);
}

static std::uint32_t counts(double v)
{
    // Rounds and clamps to the 16-bit range: -3 gives 0, and 70000.4 gives 65535.
    return std::uint32_t(std::clamp(std::lround(v), 0L, 65535L));
}

std::vector<std::uint32_t> projectionCounts(const Phantom &phantom, const CtScan &scan, int k,
                                            const std::vector<double> &factors)
{
    std::vector<std::uint32_t> out(size_t(scan.width) * scan.height);
    const double theta = scan.angle(k);
    std::vector<double> p(size_t(scan.width));
    for (int y = 0; y < scan.height; ++y) {
        // p is refilled for each row and then turned into counts by exponential attenuation of the
        // flat.
        phantom.projectLine(theta, scan.heightOf(y), scan.offsetOf(0, y), scan.width, p.data(),
                            factors);
        for (int u = 0; u < scan.width; ++u) {
            out[size_t(y) * scan.width + u] =
                counts(scan.dark + scan.flatAt(u, y) * std::exp(-p[size_t(u)]));
        }
    }
    return out;
}

std::vector<std::uint32_t> flatCounts(const CtScan &scan)
{
    std::vector<std::uint32_t> out(size_t(scan.width) * scan.height);
    for (int y = 0; y < scan.height; ++y)
        for (int u = 0; u < scan.width; ++u)
            out[size_t(y) * scan.width + u] = counts(scan.dark + scan.flatAt(u, y));
    return out;
}

std::vector<std::uint32_t> darkCounts(const CtScan &scan)
{
    return std::vector<std::uint32_t>(size_t(scan.width) * scan.height, counts(scan.dark));
}

Phantom xafsPhantom(const CtScan &scan)
{
    // The object fits inside the detector on both sides of the centre of rotation.
    const double radius = 0.9 * std::min(scan.cor, scan.width - 1 - scan.cor);
    const double halfHeight = scan.height * 0.6;
    // About 1 absorbance across the middle of the head.
    Phantom p = Phantom::sheppLogan(radius, 4.0 / (2 * 0.92 * radius));
    for (Ellipse &e : p.ellipses) {
        // Every head ellipse gets the same c, 0.6 of the height, and y0 0.
        e.c = halfHeight;
        e.y0 = 0;
    }
    // The three grains are material 1 with this coefficient. Each row holds x0 and z0 as fractions
    // of the radius, a size fraction used for a, b and c (with c at least 2), and y0 as a fraction
    // of half the height.
    const double grainMu = 0.8 / radius;
    const double grains[][4] = {
        {0.3, 0.2, 0.08, 0.3}, {-0.35, -0.25, 0.06, -0.2}, {0.05, -0.45, 0.05, 0.0}};
    for (const auto &g : grains) {
        Ellipse e;
        e.rho = grainMu;
        e.x0 = g[0] * radius;
        e.z0 = g[1] * radius;
        e.a = e.b = g[2] * radius;
        e.c = std::max(2.0, g[2] * radius);
        e.y0 = g[3] * scan.height / 2;
        e.material = 1;
        p.ellipses.push_back(e);
    }
    return p;
}

std::vector<double> xafsFactors(double energyEv)
{
    // The first factor is (7112 / E)^3. The second adds an arctan step 2 eV wide, centred on 7112:
    // 7112 eV gives step 0.5 and the matrix factor x 0.65, 7150 eV gives about 0.9726, and 7090 eV
    // about 0.323.
    const double matrix = std::pow(edgeEv / energyEv, 3);
    const double step = 0.5 + std::atan((energyEv - edgeEv) / 2.0) / pi;
    return {matrix, matrix * (0.3 + 0.7 * step)};
}
