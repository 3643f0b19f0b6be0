/*
 * Reference filtered back-projection: naiveRampFilter ramp-filters a row by explicit forward and
 * inverse DFT sums over shared cosine and sine tables, and naiveReconstruction filters each
 * sinogram row and adds it into the grid.
 */
#include "naivefbp.h"

#include "processing/hsgm.h"

#include <cmath>

std::vector<double> naiveRampFilter(const double *row, int n, int normCount)
{
    constexpr double pi = 3.141592653589793;
    std::vector<double> cosTable(static_cast<size_t>(n)), sinTable(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        cosTable[size_t(k)] = std::cos(2 * pi * k / n);
        sinTable[size_t(k)] = std::sin(2 * pi * k / n);
    }
    // Spectrum X[m] = sum_j x[j] exp(-2 pi i j m / n), weighted by the ramp.
    std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    for (int m = 0; m < n; ++m) {
        double sr = 0, si = 0;
        for (int j = 0; j < n; ++j) {
            // Indices reduce mod n because the tables are periodic; the product is taken in long
            // long so that j * m cannot overflow int.
            const size_t t = size_t((long long)j * m % n);
            sr += row[j] * cosTable[t];
            si -= row[j] * sinTable[t];
        }
        // The ramp is symmetric about n / 2: for n = 8, m = 3 and m = 5 both get 3 * 2 pi / 8, and
        // m = 0 gets 0, which removes the mean.
        const double weight = 2 * pi / n * std::min(m, n - m);
        re[size_t(m)] = sr * weight;
        im[size_t(m)] = si * weight;
    }
    // The real part of the inverse sum, normalised.
    std::vector<double> out(static_cast<size_t>(n));
    // A normCount below 1 counts as 1.
    const double scale = 1.0 / (double(n) * std::max(normCount, 1));
    for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int m = 0; m < n; ++m) {
            const size_t t = size_t((long long)j * m % n);
            s += re[size_t(m)] * cosTable[t] - im[size_t(m)] * sinTable[t];
        }
        out[size_t(j)] = s * scale;
    }
    return out;
}

ReconGrid naiveReconstruction(const HSgm &sgm, int rows, const std::vector<double> &thetas,
                              const CalcRegion &region)
{
    // Odd widths drop the last sample: width 257 gives n = 256.
    const int n = sgm.width - sgm.width % 2;
    ReconGrid grid;
    grid.reset(n);
    // Stops at the smallest of rows, the sinogram height and the number of angles.
    for (int r = 0; r < rows && r < sgm.height && size_t(r) < thetas.size(); ++r) {
        const std::vector<double> filtered = naiveRampFilter(sgm.sgmRow(r), n, sgm.height);
        backProjectReference(grid, filtered.data(), thetas[size_t(r)], region);
    }
    return grid;
}
