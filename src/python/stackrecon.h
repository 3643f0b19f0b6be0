#pragma once

#include "processing/filteroptions.h"
#include "recon/backproject.h"
#include "recon/recongrid.h"

#include <optional>
#include <span>
#include <vector>

// Reconstruction of sinograms held in memory (the Python module's numpy arrays), by the same
// steps as the workers of a range run: each sinogram resampled around its centre, rings
// removed, rows filtered and normalised by the projection count, slices of one size added
// side by side by the slab kernel, each thread adding one band of every grid. A slice equals
// the one the program computes from the same sinogram, to the last bit in double precision.

struct StackOptions
{
    FilterOptions filter;
    int ringRemoval = 0;
    Precision precision = Precision::Double;
    int threads = 0; // 0: one per core
    // In grid coordinates of the largest slice; none: every slice whole.
    std::optional<CalcRegion> region;
};

// One sinogram: `rows` rows of `width` samples, row-major. With a centre (a detector position
// of the row) it is resampled around it as the program's sinogram generator resamples a
// detector line; without one it is taken as it stands, its middle sample width / 2 (of the even
// part) on the axis.
struct StackSinogram
{
    const double *values = nullptr;
    std::optional<double> centre;
};

// The half-width h of the resampled row (2h - 1 samples); 0 when the centre lies too close to
// an end of a row of `width` samples to resample around it (the program refuses it then).
int resampleHalfWidth(double centre, int width);

// The grid size a sinogram gives: even, at least 2 when usable, else 0.
int stackGridSize(const StackSinogram &s, int width);

// Linear resampling of a row around the centre, into 2h - 1 samples: out[j] = line[k] +
// f (line[k + 1] - line[k]), k = floor(c) + j - (h - 1), f = c - floor(c).
void resampleRow(const double *line, double centre, int h, double *out);

// Reconstructs every sinogram (all of `width` samples and thetas.size() rows, angles in
// radians) into its own grid, of stackGridSize() points a side. Throws std::invalid_argument
// for a sinogram that cannot be reconstructed (its index in the message).
std::vector<ReconGrid> reconstructStack(std::span<const StackSinogram> sinograms, int width,
                                        std::span<const double> thetas,
                                        const StackOptions &options);
