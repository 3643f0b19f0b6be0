/*
 * Filters sinogram rows in an FFT workspace and back-projects them into a grid: the whole slice at
 * once, the slice split by bands of grid rows over several threads, or one row at a time. The
 * filtered-row pointers point into the workspace and stay valid only until it filters again. Each
 * slice uses as many rows as both the sinogram and the angle list have.
 */
#include "recon/slicepipeline.h"

#include "processing/hsgm.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"

#include <algorithm>
#include <thread>
#include <vector>

std::vector<const double *> filterRows(FftWorkspace &workspace, std::span<const double *const> rows)
{
    std::vector<const double *> filtered(rows.size(), nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        workspace.filterRow(int(r), rows[r]);
        filtered[r] = workspace.filtered(int(r));
    }
    return filtered;
}

std::vector<const double *> filterRows(FftWorkspace &workspace, const HSgm &sgm, int rows)
{
    // A negative count gives no rows, and a count above the sinogram's height is cut to it.
    std::vector<const double *> input(size_t(std::clamp(rows, 0, sgm.height)));
    for (size_t r = 0; r < input.size(); ++r)
        input[r] = sgm.sgmRow(int(r));
    return filterRows(workspace, input);
}

void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, std::span<const double> thetas,
                      const CalcRegion &region, ReconGrid &grid)
{
    const std::vector<const double *> filtered =
        filterRows(workspace, sgm, std::min(sgm.height, int(thetas.size())));
    // With 180 angles but 170 rows, only the first 170 angles are used.
    backProjectRows(grid, filtered, thetas.first(filtered.size()), region);
}

void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, std::span<const double> thetas,
                      const CalcRegion &region, ReconGrid &grid, int threads)
{
    const std::vector<const double *> filtered =
        filterRows(workspace, sgm, std::min(sgm.height, int(thetas.size())));
    const std::span<const double> used = thetas.first(filtered.size());
    // A thread count of zero or less still gives one part, done by this thread.
    const int parts = std::max(threads, 1);
    const auto band = [&](int part) {
        // Each part writes only its own band of grid rows, so the threads never add into the same
        // point.
        backProjectRows(grid, filtered, used, regionBand(region, grid.size(), part, parts));
    };
    std::vector<std::thread> others;
    for (int part = 1; part < parts; ++part)
        others.emplace_back(band, part);
    // The calling thread does band 0 itself, and the joins keep `filtered` and `grid` alive while
    // the other threads still use them.
    band(0);
    for (std::thread &t : others)
        t.join();
}

void reconstructRow(FftWorkspace &workspace, const HSgm &sgm, int r, double theta,
                    const CalcRegion &region, ReconGrid &grid)
{
    workspace.filterRow(r, sgm.sgmRow(r));
    backProject(grid, workspace.filtered(r), theta, region);
}
