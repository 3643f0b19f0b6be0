/*
 * Produces and compares test slices: the angles of a half turn, exact phantom sinograms, and a
 * reconstruction that filters each sinogram row through the FFT workspace and back-projects the
 * rows onto a square grid of evenLength(width) points a side. rmsInCircle then measures how far
 * two such slices differ.
 */
#include "slicerecon.h"

#include "phantom.h"
#include "recon/backproject.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/slicepipeline.h"

#include <cmath>

std::vector<double> halfTurnAngles(int rows)
{
    std::vector<double> t;
    // Example: rows = 4 gives 0, pi/4, pi/2 and 3pi/4; pi itself is never included.
    for (int r = 0; r < rows; ++r)
        t.push_back(r * 3.141592653589793 / rows);
    return t;
}

std::vector<double> phantomSinogram(const Phantom &phantom, int width,
                                    const std::vector<double> &thetas)
{
    std::vector<double> sgm(size_t(width) * thetas.size());
    // Starting at -(width - 1) / 2 puts the middle sample on the axis: width 5 gives offsets -2 ..
    // 2, and for an even width the axis falls between two samples. All rows are at height 0.
    for (size_t r = 0; r < thetas.size(); ++r)
        phantom.projectLine(thetas[r], 0, -(width - 1) / 2.0, width,
                            sgm.data() + r * size_t(width));
    return sgm;
}

SquareSlice reconstructSinogram(const std::vector<double> &sgm, int width,
                                const std::vector<double> &thetas, const FilterOptions &options)
{
    const int rows = int(thetas.size());
    FftWorkspace ws;
    SquareSlice s;
    s.n = evenLength(width);
    // When the workspace cannot be built, the slice comes back with n set but no values.
    if (!ws.build(s.n, rows, options))
        return s;
    ws.setNormCount(rows);
    std::vector<const double *> input;
    // Pointers into sgm, which must hold rows * width values and outlive the filtering.
    for (int r = 0; r < rows; ++r)
        input.push_back(sgm.data() + size_t(r) * size_t(width));
    const std::vector<const double *> filtered = filterRows(ws, input);
    ReconGrid grid;
    grid.reset(s.n);
    backProjectRows(grid, filtered, thetas, {0, 0, double(s.n), double(s.n)});
    // Copied z by z so that SquareSlice::at(x, z) finds a point at z * n + x.
    for (int z = 0; z < s.n; ++z)
        for (int x = 0; x < s.n; ++x)
            s.values.push_back(grid.at(x, z));
    return s;
}

double rmsInCircle(const SquareSlice &a, const SquareSlice &b)
{
    const double g = a.n * 0.5;
    double squares = 0;
    int count = 0;
    for (int z = 0; z < a.n; ++z) {
        for (int x = 0; x < a.n; ++x) {
            // The strict test keeps the points strictly inside the circle of radius n / 2 around
            // (n / 2, n / 2).
            if ((x - g) * (x - g) + (z - g) * (z - g) < g * g) {
                const double d = a.at(x, z) - (b.values.empty() ? 0 : b.at(x, z));
                squares += d * d;
                ++count;
            }
        }
    }
    // With no point inside (n = 0) the result is 0 rather than a division by zero.
    return count > 0 ? std::sqrt(squares / count) : 0;
}
