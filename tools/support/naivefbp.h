#pragma once

#include "recon/backproject.h"
#include "recon/recongrid.h"

#include <vector>

struct HSgm;

// An independent filtered back-projection to check the engines against: the classic ramp
// filter by a direct discrete Fourier transform (no FFT library, no shared code with the
// workspace), then the plain per-point back-projection loop. Slow (n^2 per row): for small
// sinograms only.

// Row `row` of n samples filtered by the classic ramp: bin m weighted by (2 pi / n) min(m, n - m),
// the result divided by n * normCount.
std::vector<double> naiveRampFilter(const double *row, int n, int normCount);

// Rows [0, rows) of the sinogram (its first evenLength(width) samples), row r filtered and added
// at thetas[r] into a grid of that size over the region; normalised by the sinogram's height.
ReconGrid naiveReconstruction(const HSgm &sgm, int rows, const std::vector<double> &thetas,
                              const CalcRegion &region);
