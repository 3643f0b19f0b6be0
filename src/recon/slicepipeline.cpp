#include "slicepipeline.h"

#include "fftworkspace.h"
#include "processing/hsgm.h"
#include "recongrid.h"

#include <vector>

void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, const ProjectionAngles &angles,
                      const CalcRegion &region, ReconGrid &grid)
{
    const int rows = sgm.height;
    std::vector<const double *> filtered(size_t(rows), nullptr);
    std::vector<double> thetas(size_t(rows), 0.0);
    for (int r = 0; r < rows; ++r)
        workspace.forwardRow(r, sgm.sgmRow(r));
    for (int r = 0; r < rows; ++r) {
        workspace.filterRow(r);
        filtered[size_t(r)] = workspace.filtered(r);
        thetas[size_t(r)] = angles.at(r);
    }
    backProjectRows(grid, filtered, thetas, region);
}

void reconstructRow(FftWorkspace &workspace, const HSgm &sgm, int r, const ProjectionAngles &angles,
                    const CalcRegion &region, ReconGrid &grid)
{
    workspace.forwardRow(r, sgm.sgmRow(r));
    workspace.filterRow(r);
    backProject(grid, workspace.filtered(r), angles.at(r), region);
}
