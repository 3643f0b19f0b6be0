#pragma once

#include "processing/filteroptions.h"

#include <vector>

class Phantom;

// Phantom slices made as the engines make them, for tests of what the sinogram stage and the
// filter do to a reconstruction.

// The angles r pi / rows of a 180-degree set.
std::vector<double> halfTurnAngles(int rows);

// Exact projections of `phantom` on a line of `width` samples whose middle sample lies on the
// axis, one row per angle, row-major.
std::vector<double> phantomSinogram(const Phantom &phantom, int width,
                                    const std::vector<double> &thetas);

// A square slice, row-major.
struct SquareSlice
{
    int n = 0;
    std::vector<double> values;
    double at(int x, int z) const { return values[size_t(z) * size_t(n) + size_t(x)]; }
};

// The slice of n = evenLength(width) points a side: every row through the workspace with the
// filter options, then back-projected over the whole grid.
SquareSlice reconstructSinogram(const std::vector<double> &sgm, int width,
                                const std::vector<double> &thetas,
                                const FilterOptions &options = {});

// The RMS of a - b (of a alone when b is empty) over the circle inscribed in the slices.
double rmsInCircle(const SquareSlice &a, const SquareSlice &b = {});
