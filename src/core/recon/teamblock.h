#pragma once

#include "io/resulttiff.h"
#include "processing/hsgm.h"
#include "recon/backproject.h"
#include "recon/recongrid.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <atomic>
#include <barrier>
#include <memory>
#include <vector>

// One slice of a block and everything made of it on the way: sinogram, filtered rows, grid, and
// what the lead worker hands on (picture, data file text, float region, scan figure). The
// buffers are kept from block to block of a run, so that a range does not allocate (and have
// the system clear) hundreds of megabytes per block.
struct TeamSlice
{
    int slice = 0;
    double cor = 0;
    int n = 0; // 0: refused, or not begun when the run stopped
    HSgm sgm;
    std::vector<double> thetas; // of the rows used
    std::vector<double> values; // filtered rows, thetas.size() x n
    std::vector<const double *> rows;
    // The same in single precision (a run of Precision::Single fills these instead).
    std::vector<float> floatValues;
    std::vector<const float *> floatRows;
    CalcRegion region;
    ReconGrid grid;
    // Bands of the grid back-projected; the slice is computed when every worker added its band.
    std::atomic<int> bandsDone{0};

    bool pictured = false;
    QImage picture;
    double minV = 0;
    double maxV = 0;
    QByteArray data;
    std::shared_ptr<const FloatRegion> floats;
    double figure = 0;
};

using TeamSlices = std::vector<std::unique_ptr<TeamSlice>>;

// A block of consecutive slices of a range (or one slice) that several workers compute
// together, so that a short range or a single slice keeps every core busy: each worker makes
// the sinograms of some slices, filters every `members`-th row of every slice, back-projects
// one band of grid rows of every slice and readies the files of some slices; the lead (rank 0)
// then pictures, saves and reports the slices in order. A barrier separates the phases. Every
// grid point still adds the same projections in the same order, so the slices equal those a
// worker computes alone, to the last bit.
struct TeamBlock
{
    TeamBlock(int members, std::shared_ptr<TeamSlices> buffers, QList<int> slices,
              QList<double> cors)
        : members(members),
          sync(members),
          buffers(std::move(buffers)),
          sliceNos(std::move(slices)),
          cors(std::move(cors))
    {
    }

    const int members;
    std::barrier<> sync;
    const std::shared_ptr<TeamSlices> buffers; // at least sliceNos.size() of them
    const QList<int> sliceNos;
    const QList<double> cors; // one per slice, or one for all
    TeamSlice &slice(qsizetype j) { return *(*buffers)[size_t(j)]; }
    double corOf(qsizetype j) const { return cors.value(j, cors.first()); }
};

// Buffers for `slices` slices: those given, grown when needed (null: new ones).
std::shared_ptr<TeamSlices> teamSlices(std::shared_ptr<TeamSlices> kept, qsizetype slices);
