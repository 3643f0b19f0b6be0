/*
 * Ties filtering to back-projection, either for all rows of a slice or for a single sinogram row,
 * using the workspace's filtered rows as the input of the back-projection.
 */
#include "slicepipeline.h"

#include "fftworkspace.h"
#include "processing/hsgm.h"
#include "recongrid.h"

#include <vector>

void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, std::span<const double> thetas,
                      const CalcRegion &region, ReconGrid &grid)
{
    // Rows beyond the angle list or the sinogram height are skipped, and a negative height gives
    // no rows.
    const int rows = std::min(sgm.height, int(thetas.size()));
    // These point into the workspace's filtered rows, so the workspace must not be rebuilt before
    // backProjectRows returns.
    std::vector<const double *> filtered(size_t(std::max(rows, 0)), nullptr);
    for (int r = 0; r < rows; ++r) {
        workspace.filterRow(r, sgm.sgmRow(r));
        filtered[size_t(r)] = workspace.filtered(r);
    }
    // The angles are cut to the rows that were actually filtered.
    backProjectRows(grid, filtered, thetas.first(filtered.size()), region);
}

void reconstructRow(FftWorkspace &workspace, const HSgm &sgm, int r, double theta,
                    const CalcRegion &region, ReconGrid &grid)
{
    workspace.filterRow(r, sgm.sgmRow(r));
    backProject(grid, workspace.filtered(r), theta, region);
}
