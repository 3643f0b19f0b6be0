#include "ringremoval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Orders NaN after every number, so that sorting and searching stay well defined on a
// sinogram with holes; the values are otherwise compared as usual.
bool before(double a, double b)
{
    return a < b || (std::isnan(b) && !std::isnan(a));
}

} // namespace

void removeRings(double *sgm, int width, int rows, int size)
{
    if (size < 3 || width < 2 || rows < 1 || !sgm)
        return;
    const size_t w = size_t(width);
    const int half = size / 2;

    // The sorted sinogram, and the row every sorted value came from.
    std::vector<double> sorted(w * size_t(rows));
    std::vector<int> from(w * size_t(rows));
    std::vector<std::pair<double, int>> column(static_cast<size_t>(rows));
    for (size_t j = 0; j < w; ++j) {
        for (int r = 0; r < rows; ++r)
            column[size_t(r)] = {sgm[size_t(r) * w + j], r};
        // Equal values keep their row order, so the result does not depend on the library.
        std::sort(column.begin(), column.end(), [](const auto &a, const auto &b) {
            return before(a.first, b.first) || (!before(b.first, a.first) && a.second < b.second);
        });
        for (int k = 0; k < rows; ++k) {
            sorted[size_t(k) * w + j] = column[size_t(k)].first;
            from[size_t(k) * w + j] = column[size_t(k)].second;
        }
    }

    // A running median along each sorted row: the window is kept sorted, one value leaving and
    // one entering per step, which is much cheaper than a selection per sample.
    std::vector<double> window;
    window.reserve(size_t(2 * half + 1));
    for (int k = 0; k < rows; ++k) {
        const double *in = sorted.data() + size_t(k) * w;
        const int *back = from.data() + size_t(k) * w;
        window.clear();
        for (int i = 0; i <= std::min(half, width - 1); ++i)
            window.insert(std::upper_bound(window.begin(), window.end(), in[i], before), in[i]);
        for (int j = 0; j < width; ++j) {
            if (j > 0) {
                if (j - half - 1 >= 0)
                    window.erase(
                        std::lower_bound(window.begin(), window.end(), in[j - half - 1], before));
                if (j + half < width)
                    window.insert(
                        std::upper_bound(window.begin(), window.end(), in[j + half], before),
                        in[j + half]);
            }
            // A window cut short at an end may hold an even count: take the middle of the two.
            const size_t count = window.size();
            const double median =
                count % 2 ? window[count / 2] : 0.5 * (window[count / 2 - 1] + window[count / 2]);
            sgm[size_t(back[j]) * w + size_t(j)] = median;
        }
    }
}
