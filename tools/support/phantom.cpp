/*
 * Evaluates an ellipse phantom at a point and along parallel rays in closed form. density adds the
 * rho of every ellipse whose cross-section at height y contains the point. projectLine adds, for
 * each ellipse, rho times the chord the ray cuts through it over a row of detector offsets, and
 * project is projectLine for one ray. Both shrink an ellipsoid's half-axes by sectionScale at that
 * height and multiply rho by the material factor from factorOf, so a point sample and a projection
 * of the same phantom agree.
 */
#include "phantom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

double factorOf(const Ellipse &e, const std::vector<double> &factors)
{
    // A material index outside the list, negative or past its end (as with the default empty
    // list), leaves rho unscaled.
    return e.material >= 0 && size_t(e.material) < factors.size() ? factors[size_t(e.material)]
                                                                  : 1.0;
}

// The cross-section of an ellipsoid at height y scales its half-axes by this factor (0: none).
double sectionScale(const Ellipse &e, double y)
{
    // With c <= 0 the ellipse is a column: the same section at every height.
    if (e.c <= 0)
        return 1.0;
    const double u = (y - e.y0) / e.c;
    // Example: c = 10, y0 = 0, y = 6 gives u = 0.6 and a scale of 0.8; at |y - y0| >= c the
    // section is empty and the ellipse is skipped.
    return u * u < 1 ? std::sqrt(1 - u * u) : 0.0;
}

} // namespace

// Lengths scale by radius and densities by mu, angles stay in degrees, and no row sets c, so every
// ellipse is a column along Y.
Phantom Phantom::sheppLogan(double radius, double mu)
{
    // rho, a, b, x0, z0, phi on the unit disc.
    static const double table[10][6] = {
        {1.0, 0.69, 0.92, 0, 0, 0},        {-0.8, 0.6624, 0.874, 0, -0.0184, 0},
        {-0.2, 0.11, 0.31, 0.22, 0, -18},  {-0.2, 0.16, 0.41, -0.22, 0, 18},
        {0.1, 0.21, 0.25, 0, 0.35, 0},     {0.1, 0.046, 0.046, 0, 0.1, 0},
        {0.1, 0.046, 0.046, 0, -0.1, 0},   {0.1, 0.046, 0.023, -0.08, -0.605, 0},
        {0.1, 0.023, 0.023, 0, -0.606, 0}, {0.1, 0.023, 0.046, 0.06, -0.605, 0},
    };
    Phantom p;
    for (const auto &row : table) {
        Ellipse e;
        e.rho = row[0] * mu;
        e.a = row[1] * radius;
        e.b = row[2] * radius;
        e.x0 = row[3] * radius;
        e.z0 = row[4] * radius;
        e.phiDeg = row[5];
        p.ellipses.push_back(e);
    }
    return p;
}

double Phantom::density(double x, double z, double y, const std::vector<double> &factors) const
{
    double sum = 0;
    for (const Ellipse &e : ellipses) {
        const double k = sectionScale(e, y);
        if (k <= 0)
            continue;
        const double phi = e.phiDeg / 180 * pi;
        const double dx = x - e.x0, dz = z - e.z0;
        // u and v are the point's coordinates along the ellipse's own axes, divided by the scaled
        // half-axes; the point counts as inside when u² + v² <= 1, boundary included.
        const double u = (dx * std::cos(phi) + dz * std::sin(phi)) / (e.a * k);
        const double v = (-dx * std::sin(phi) + dz * std::cos(phi)) / (e.b * k);
        if (u * u + v * v <= 1)
            sum += e.rho * factorOf(e, factors);
    }
    return sum;
}

double Phantom::project(double t, double theta, double y, const std::vector<double> &factors) const
{
    double sum = 0;
    projectLine(theta, y, t, 1, &sum, factors);
    return sum;
}

void Phantom::projectLine(double theta, double y, double tFirst, int count, double *out,
                          const std::vector<double> &factors) const
{
    // out is overwritten rather than added to, so the caller's buffer need not be cleared first.
    std::fill(out, out + count, 0.0);
    // Normal of the ray: (cos theta, -sin theta).
    const double nx = std::cos(theta), nz = -std::sin(theta);
    for (const Ellipse &e : ellipses) {
        const double k = sectionScale(e, y);
        if (k <= 0)
            continue;
        const double a = e.a * k, b = e.b * k;
        const double phi = e.phiDeg / 180 * pi;
        const double alongA = nx * std::cos(phi) + nz * std::sin(phi);
        const double alongB = -nx * std::sin(phi) + nz * std::cos(phi);
        // s2 is the square of the ellipse's half-extent along the ray normal, so a ray meets it
        // only when |tau| < sqrt(s2).
        const double s2 = a * a * alongA * alongA + b * b * alongB * alongB;
        const double centre = e.x0 * nx + e.z0 * nz;
        // The chord at distance tau is 2ab sqrt(s2 - tau²) / s2; scale holds all of it but the
        // root. Example: a circle a = b = 10 gives s2 = 100, and tau = 6 gives 2 * 100 / 100 * 8 =
        // 16, the chord 2 sqrt(100 - 36).
        const double scale = e.rho * factorOf(e, factors) * 2 * a * b / s2;
        for (int i = 0; i < count; ++i) {
            // Offsets step by one pixel from tFirst; tau is the ray's distance from where the
            // ellipse centre projects onto the normal.
            const double tau = tFirst + i - centre;
            if (tau * tau < s2)
                out[i] += scale * std::sqrt(s2 - tau * tau);
        }
    }
}
