#pragma once

#include <span>
#include <vector>

struct CalcParams;
struct HSgm;
class ReconGrid;

// The calculation region, in grid coordinates: columns from trunc(x0) while x < x1, rows from
// trunc(z0) while z < z1. Parts beyond the grid or outside its inscribed circle are ignored.
struct CalcRegion
{
    double x0 = 0;
    double z0 = 0;
    double x1 = 0;
    double z1 = 0;
};

// Part `part` of `parts` of a region: rows cut so that each part holds about as many grid
// points inside the circle of an n-point grid, in order; the columns stay. The parts together
// are the region, so adding each part's points gives the region's, to the last bit.
CalcRegion regionBand(const CalcRegion &region, int n, int part, int parts);

// Projection angles, in radians, of the files of a data set: the file k positions after the first
// position a sinogram may use (`first`, the start of a partial set) lies at k * step + offset.
struct ProjectionAngles
{
    double step = 0;
    double offset = 0;
    int first = 0;

    double at(int k) const { return k * step + offset; }
    // The angle of each row of `s`, from the position of the image the row was made from, so
    // that a refused file leaves a gap rather than shifting every later projection.
    std::vector<double> ofRows(const HSgm &s) const;
};

// The angles for a sinogram made with the parameters `p` from a set of `selectedFiles` files
// (refused ones included): step = range / files (the parameters' image count, or selectedFiles
// when they carry none), offset = the angle of the first position the generator may use plus
// the angle origin.
ProjectionAngles projectionAngles(const CalcParams &p, int selectedFiles);

// Adds filtered projection `row` (grid.size() samples, sample n / 2 on the centre of rotation),
// taken at angle theta, into the grid points of the region that lie strictly inside the grid's
// inscribed circle: point (x, z) receives the row linearly interpolated at
// w = (x - g) cos(theta) - (z - g) sin(theta) + g, g = n / 2, when floor(w) lies in 0 .. n - 2.
// Points outside the circle are never touched. A non-finite angle adds nothing.
void backProject(ReconGrid &grid, const double *row, double theta, const CalcRegion &region);

// Which code adds the projections; the results are the same to the last bit.
enum class BackProjectKernel {
    Fastest, // the widest vector code of the processor where it has it
    Portable, // plain C++ for any x86-64 (and what the others fall back to)
    Avx2, // the AVX2 code, also on a processor that has wider vectors
};

// The same for several projections, in order, with results equal to one backProject per row.
// Several projections are added per pass over a grid row, which is much faster.
void backProjectRows(ReconGrid &grid, std::span<const double *const> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel = BackProjectKernel::Fastest);

// The plain loop over every point of the region with its circle and index tests: the
// reference that the fast kernels are checked and measured against.
void backProjectReference(ReconGrid &grid, const double *row, double theta,
                          const CalcRegion &region);
