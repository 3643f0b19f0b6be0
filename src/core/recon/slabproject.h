#pragma once

#include "recon/backproject.h"

#include <span>
#include <vector>

class ReconGrid;

// Several slices of a parallel-beam set share their geometry: for a grid point and an angle, the
// detector position, its integer part and its fraction are the same in every slice. A slab
// kernel computes them once and adds the slices side by side with contiguous vector loads: the
// filtered rows of `width` slices are interleaved node by node, and so are their grid points.

// The buffers of a slab kernel: the interleaved points and tables. Kept from call to call by a
// caller that back-projects many slabs, it spares allocating (and the system's clearing of)
// hundreds of megabytes per slab.
struct SlabScratch
{
    std::vector<double> slab;
    std::vector<double> tables;
    std::vector<float> slabFloat;
    std::vector<float> tablesFloat;
    void release()
    {
        slab = {};
        tables = {};
        slabFloat = {};
        tablesFloat = {};
    }
};

// Slices added side by side by the kernel's code: 8 with AVX-512, 4 with AVX2 or portable code;
// in single precision 16 with AVX-512, 8 with AVX2 (and FMA) or portable code.
int slabWidth(BackProjectKernel kernel = BackProjectKernel::Fastest);
int slabWidthFloat(BackProjectKernel kernel = BackProjectKernel::Fastest);

// Slices a worker reconstructs together: the slab width, or fewer when the grids, the slab's
// copy of them and the filtered rows of `workers` workers (n x n points from `rows` projections
// per slice) would take more than `budgetBytes`; at least 1.
int slabSlices(int n, int rows, int workers, double budgetBytes,
               BackProjectKernel kernel = BackProjectKernel::Fastest, bool single = false);

// Adds rows[j][r] at angle thetas[r], r in order, into grids[j] for every slice j: each grid
// ends exactly (to the last bit) as backProjectRows(*grids[j], rows[j], thetas, region) leaves
// it. Every grid must have the same size (the slices of one set; a slice of another size is
// left alone) and each rows[j] at least as many rows as there are angles used. Any number of
// slices is taken, slabWidth() at a time.
void backProjectSlab(std::span<ReconGrid *const> grids,
                     std::span<const std::span<const double *const>> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel = BackProjectKernel::Fastest,
                     SlabScratch *scratch = nullptr);

// The same in single precision: float rows, added into float copies of the grids with float
// tables (the positions still computed in double precision), each grid ending with its float
// sum. Not equal to the double kernel to the last bit: within 1e-5 of a slice's value range
// (a few millionths on the test phantoms).
void backProjectSlab(std::span<ReconGrid *const> grids,
                     std::span<const std::span<const float *const>> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel = BackProjectKernel::Fastest,
                     SlabScratch *scratch = nullptr);
