#include "stackrecon.h"

#include "io/imgdatas.h"
#include "processing/ringremoval.h"
#include "recon/fftworkspace.h"
#include "recon/slabproject.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

int resampleHalfWidth(double centre, int width)
{
    // As the sinogram generator: the resampling reaches one sample beyond floor(c) on both
    // sides, and the half-width must leave a row of at least two samples.
    if (!(std::floor(centre) > 0) || !(std::ceil(centre) < width - 1))
        return 0;
    const int h = int(std::floor(std::min(centre, width - centre - 1)));
    return h >= 2 ? h : 0;
}

int stackGridSize(const StackSinogram &s, int width)
{
    const int samples = s.centre ? 2 * resampleHalfWidth(*s.centre, width) - 1 : width;
    const int n = evenLength(samples);
    return n >= 2 ? n : 0;
}

void resampleRow(const double *line, double centre, int h, double *out)
{
    const int k0 = int(std::floor(centre));
    const double f = centre - k0;
    for (int j = 0; j < 2 * h - 1; ++j) {
        const int k = k0 + j - (h - 1);
        out[j] = line[k] + f * (line[k + 1] - line[k]);
    }
}

namespace {

// Runs work(rank) for rank 0 .. threads - 1, rank 0 on the calling thread, and rethrows the
// first exception once all are done.
void onTeam(int threads, const std::function<void(int)> &work)
{
    std::exception_ptr failure;
    std::mutex failureMutex; // the first failure wins
    const auto guarded = [&](int rank) {
        try {
            work(rank);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    for (int rank = 1; rank < threads; ++rank)
        others.emplace_back(guarded, rank);
    guarded(0);
    for (std::thread &t : others)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// One slice on its way: its sinogram as reconstructed, its filtered rows and its grid.
struct Slice
{
    int n = 0;
    std::vector<double> sgm; // rows x width, resampled
    int width = 0;
    std::vector<double> values;
    std::vector<const double *> rows;
    std::vector<float> floatValues;
    std::vector<const float *> floatRows;
    CalcRegion region;
};

template<typename T>
void layOut(std::vector<T> &values, std::vector<const T *> &starts, int rows, int n)
{
    values.resize(size_t(rows) * size_t(n));
    starts.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        starts[size_t(r)] = values.data() + size_t(r) * size_t(n);
}

} // namespace

std::vector<ReconGrid> reconstructStack(std::span<const StackSinogram> sinograms, int width,
                                        std::span<const double> thetas, const StackOptions &options)
{
    const int rows = int(thetas.size());
    const size_t count = sinograms.size();
    std::vector<ReconGrid> grids(count);
    if (count == 0)
        return grids;
    if (rows < 1 || width < 2)
        throw std::invalid_argument("a sinogram needs at least one row of two samples");
    int largest = 0;
    std::vector<int> sizes(count);
    for (size_t i = 0; i < count; ++i) {
        sizes[i] = stackGridSize(sinograms[i], width);
        if (sizes[i] == 0) {
            throw std::invalid_argument("the centre of sinogram " + std::to_string(i)
                                        + " lies too close to an end of its "
                                        + std::to_string(width) + " samples");
        }
        largest = std::max(largest, sizes[i]);
    }
    const int threads = std::max(
        1, options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency()));

    // Blocks of consecutive slices of one size, as many as the slab kernel adds side by side or
    // as fit in a quarter of the memory, as the workers of a range take them.
    const bool single = options.precision == Precision::Single;
    const int block = slabSlices(largest, rows, 1, double(ImgDatas::physicalMemory()) / 4.0,
                                 BackProjectKernel::Fastest, single);
    std::vector<std::unique_ptr<FftWorkspace>> workspaces;
    std::vector<SlabScratch> scratch(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
        workspaces.push_back(std::make_unique<FftWorkspace>());
    std::vector<Slice> slices(static_cast<size_t>(block));

    size_t first = 0;
    while (first < count) {
        size_t end = first + 1;
        while (end < count && end - first < size_t(block) && sizes[end] == sizes[first])
            ++end;
        const int members = int(end - first);
        const int n = sizes[first];
        // One slice cannot fill the float vectors: it goes the double way, as in the program.
        const bool singleBlock = single && members > 1;
        // A smaller grid sits in the middle of the largest one: the region moves with it.
        const double shift = (largest - n) / 2;
        CalcRegion region{0, 0, double(n), double(n)};
        if (options.region) {
            region = {options.region->x0 - shift, options.region->z0 - shift,
                      options.region->x1 - shift, options.region->z1 - shift};
        }

        // Sinograms, rings and buffers: a share of the slices each.
        onTeam(std::min(threads, members), [&](int rank) {
            for (int j = rank; j < members; j += std::min(threads, members)) {
                const StackSinogram &in = sinograms[first + size_t(j)];
                Slice &s = slices[size_t(j)];
                s.n = n;
                if (in.centre) {
                    const int h = resampleHalfWidth(*in.centre, width);
                    s.width = 2 * h - 1;
                    s.sgm.resize(size_t(rows) * size_t(s.width));
                    for (int r = 0; r < rows; ++r)
                        resampleRow(in.values + size_t(r) * size_t(width), *in.centre, h,
                                    s.sgm.data() + size_t(r) * size_t(s.width));
                } else {
                    s.width = width;
                    s.sgm.assign(in.values, in.values + size_t(rows) * size_t(width));
                }
                removeRings(s.sgm.data(), s.width, rows, options.ringRemoval);
                if (singleBlock) {
                    layOut(s.floatValues, s.floatRows, rows, n);
                    s.rows.clear();
                } else {
                    layOut(s.values, s.rows, rows, n);
                    s.floatRows.clear();
                }
                s.region = region;
                grids[first + size_t(j)].reset(n);
            }
        });

        // Filtered rows: every threads-th row of every slice, so that one slice keeps all busy.
        onTeam(threads, [&](int rank) {
            FftWorkspace &workspace = *workspaces[size_t(rank)];
            workspace.build(n, 0, options.filter);
            workspace.setNormCount(rows);
            for (int j = 0; j < members; ++j) {
                Slice &s = slices[size_t(j)];
                for (int r = rank; r < rows; r += threads) {
                    const double *row = s.sgm.data() + size_t(r) * size_t(s.width);
                    const size_t at = size_t(r) * size_t(n);
                    if (singleBlock)
                        workspace.filterRowTo(row, s.floatValues.data() + at);
                    else
                        workspace.filterRowTo(row, s.values.data() + at);
                }
            }
        });

        // The back-projection: one band of grid rows of every slice each.
        onTeam(threads, [&](int rank) {
            std::vector<ReconGrid *> slab;
            std::vector<std::span<const double *const>> slabRows;
            std::vector<std::span<const float *const>> floatRows;
            for (int j = 0; j < members; ++j) {
                slab.push_back(&grids[first + size_t(j)]);
                slabRows.push_back(slices[size_t(j)].rows);
                floatRows.push_back(slices[size_t(j)].floatRows);
            }
            const CalcRegion band = regionBand(region, n, rank, threads);
            SlabScratch *buffers = &scratch[size_t(rank)];
            if (singleBlock)
                backProjectSlab(slab, floatRows, thetas, band, BackProjectKernel::Fastest, buffers);
            else if (members == 1)
                backProjectRows(*slab.front(), slabRows.front(), thetas, band);
            else
                backProjectSlab(slab, slabRows, thetas, band, BackProjectKernel::Fastest, buffers);
        });
        first = end;
    }
    return grids;
}
