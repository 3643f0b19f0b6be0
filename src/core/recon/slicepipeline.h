#pragma once

#include "recon/backproject.h"

#include <span>
#include <vector>

class FftWorkspace;
class ReconGrid;
struct HSgm;

// Filters `rows` through the workspace, row r into its filtered row r, and returns where the
// filtered rows are (valid until the workspace filters again). The workspace must be built for
// at least as many rows.
std::vector<const double *> filterRows(FftWorkspace &workspace,
                                       std::span<const double *const> rows);
// The same for the first `rows` rows of a sinogram.
std::vector<const double *> filterRows(FftWorkspace &workspace, const HSgm &sgm, int rows);

// Filtered back-projection of one sinogram: every row is transformed, weighted with the ramp
// and transformed back in the workspace, then all rows are added into the region of the grid,
// row r at angle thetas[r] (ProjectionAngles::ofRows). The workspace must be built for the grid
// size and at least the sinogram's rows; the grid keeps what it held (reset it first for a new
// slice).
void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, std::span<const double> thetas,
                      const CalcRegion &region, ReconGrid &grid);

// The same with the back-projection shared by `threads` threads (this one among them), each
// adding one band of grid rows (regionBand): the grid equals the one of a single thread.
void reconstructSlice(FftWorkspace &workspace, const HSgm &sgm, std::span<const double> thetas,
                      const CalcRegion &region, ReconGrid &grid, int threads);

// The same for row r alone, for a picture that grows one projection at a time; adding every
// row in order gives the same grid as reconstructSlice.
void reconstructRow(FftWorkspace &workspace, const HSgm &sgm, int r, double theta,
                    const CalcRegion &region, ReconGrid &grid);
