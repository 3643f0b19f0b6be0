#include "processing/ringremoval.h"

#include "processing/hsgm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Orders NaN after every number, so that sorting and searching stay well defined on a
// sinogram with holes; the values are otherwise compared as usual.
bool before(double a, double b)
{
    return a < b || (std::isnan(b) && !std::isnan(a));
}

// Replaces every sample of a row by the median of the `half` samples on either side and itself.
// The window is kept sorted, one value leaving and one entering per step, which is much cheaper
// than a selection per sample. Writes the differences median - sample into `corrections`.
void medianCorrections(const double *in, int width, int half, std::vector<double> &window,
                       double *corrections)
{
    window.clear();
    for (int i = 0; i <= std::min(half, width - 1); ++i)
        window.insert(std::upper_bound(window.begin(), window.end(), in[i], before), in[i]);
    for (int j = 0; j < width; ++j) {
        const bool leaves = j > 0 && j - half - 1 >= 0;
        const bool enters = j > 0 && j + half < width;
        if (leaves && enters) {
            // Within the line the window keeps its size: the entering value takes the leaving
            // one's place and moves to where it belongs, with no call per step.
            const double incoming = in[j + half];
            auto at = std::lower_bound(window.begin(), window.end(), in[j - half - 1], before);
            while (at != window.begin() && before(incoming, *(at - 1))) {
                *at = *(at - 1);
                --at;
            }
            while (at + 1 != window.end() && before(*(at + 1), incoming)) {
                *at = *(at + 1);
                ++at;
            }
            *at = incoming;
        } else if (leaves) {
            window.erase(std::lower_bound(window.begin(), window.end(), in[j - half - 1], before));
        } else if (enters) {
            window.insert(std::upper_bound(window.begin(), window.end(), in[j + half], before),
                          in[j + half]);
        }
        // A window cut short at an end may hold an even count: take the middle of the two.
        const size_t count = window.size();
        const double median =
            count % 2 ? window[count / 2] : 0.5 * (window[count / 2 - 1] + window[count / 2]);
        corrections[j] = median - in[j];
    }
}

} // namespace

void removeRings(double *sgm, int width, int rows, int size)
{
    if (size < 3 || width < 2 || rows < 1 || !sgm)
        return;
    const size_t w = size_t(width);
    const size_t h = size_t(rows);
    // Columns and rows of the sinogram are both walked; they move between the row-major
    // sinogram and the column-major sorted copy in blocks, so that every cache line read is
    // used whole.
    constexpr size_t block = 8;

    // The sorted sinogram, column by column: sorted[j * rows + k] is the k-th smallest value of
    // column j. Kept by the thread for its next sinogram: the operating system would otherwise
    // hand over tens of megabytes of fresh pages for every slice.
    thread_local std::vector<double> sorted;
    sorted.resize(w * h);
    for (size_t j0 = 0; j0 < w; j0 += block) {
        const size_t count = std::min(block, w - j0);
        for (size_t r = 0; r < h; ++r)
            for (size_t c = 0; c < count; ++c)
                sorted[(j0 + c) * h + r] = sgm[r * w + j0 + c];
        for (size_t c = 0; c < count; ++c) {
            double *column = sorted.data() + (j0 + c) * h;
            // NaN last, the numbers sorted with the plain comparison, which the compiler inlines.
            double *numbers = std::partition(column, column + h, [](double v) { return !std::isnan(v); });
            std::sort(column, numbers);
        }
    }

    // The corrections the median across the columns asks of every sorted value, in place of
    // the values.
    std::vector<double> window;
    window.reserve(size_t(size | 1));
    std::vector<double> lines(block * w); // sorted rows k0 .. k0 + count - 1
    std::vector<double> corrections(w);
    for (size_t k0 = 0; k0 < h; k0 += block) {
        const size_t count = std::min(block, h - k0);
        for (size_t j = 0; j < w; ++j)
            for (size_t c = 0; c < count; ++c)
                lines[c * w + j] = sorted[j * h + k0 + c];
        for (size_t c = 0; c < count; ++c) {
            medianCorrections(lines.data() + c * w, width, size / 2, window, corrections.data());
            std::copy(corrections.begin(), corrections.end(), lines.begin() + ptrdiff_t(c * w));
        }
        for (size_t j = 0; j < w; ++j)
            for (size_t c = 0; c < count; ++c)
                sorted[j * h + k0 + c] = lines[c * w + j];
    }

    // One offset a column: the median of its corrections.
    std::vector<double> offsets(w, 0.0);
    for (size_t j = 0; j < w; ++j) {
        double *column = sorted.data() + j * h;
        double *middle = column + h / 2;
        std::nth_element(column, middle, column + h, before);
        double offset = *middle;
        if (h % 2 == 0)
            offset = 0.5 * (offset + *std::max_element(column, middle, before));
        if (std::isfinite(offset))
            offsets[j] = offset;
    }
    for (size_t r = 0; r < h; ++r)
        for (size_t j = 0; j < w; ++j)
            sgm[r * w + j] += offsets[j];
}

void removeRings(HSgm &sgm, int size)
{
    if (sgm.sgm.size() >= size_t(sgm.width) * size_t(sgm.height))
        removeRings(sgm.sgm.data(), sgm.width, sgm.height, size);
}
