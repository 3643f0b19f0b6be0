#include "ringremoval.h"

#include "hsgm.h"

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
        if (j > 0) {
            if (j - half - 1 >= 0)
                window.erase(std::lower_bound(window.begin(), window.end(), in[j - half - 1], before));
            if (j + half < width)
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

    // The sorted sinogram: row k holds the k-th smallest value of every column.
    std::vector<double> sorted(w * size_t(rows));
    std::vector<double> column(static_cast<size_t>(rows));
    for (size_t j = 0; j < w; ++j) {
        for (int r = 0; r < rows; ++r)
            column[size_t(r)] = sgm[size_t(r) * w + j];
        std::sort(column.begin(), column.end(), before);
        for (int k = 0; k < rows; ++k)
            sorted[size_t(k) * w + j] = column[size_t(k)];
    }

    // The corrections the median across the columns asks of every sorted value, in place.
    std::vector<double> window;
    window.reserve(size_t(size | 1));
    std::vector<double> corrections(w);
    for (int k = 0; k < rows; ++k) {
        double *row = sorted.data() + size_t(k) * w;
        medianCorrections(row, width, size / 2, window, corrections.data());
        std::copy(corrections.begin(), corrections.end(), row);
    }

    // One offset a column: the median of its corrections.
    for (size_t j = 0; j < w; ++j) {
        for (int k = 0; k < rows; ++k)
            column[size_t(k)] = sorted[size_t(k) * w + j];
        const auto middle = column.begin() + rows / 2;
        std::nth_element(column.begin(), middle, column.end(), before);
        double offset = *middle;
        if (rows % 2 == 0)
            offset = 0.5 * (offset + *std::max_element(column.begin(), middle, before));
        if (!std::isfinite(offset) || offset == 0)
            continue;
        for (int r = 0; r < rows; ++r)
            sgm[size_t(r) * w + j] += offset;
    }
}

void removeRings(HSgm &sgm, int size)
{
    if (sgm.sgm.size() >= size_t(sgm.width) * size_t(sgm.height))
        removeRings(sgm.sgm.data(), sgm.width, sgm.height, size);
}
