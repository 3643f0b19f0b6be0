#include "processing/hsgm.h"

#include <numeric>

void HSgm::resize(int w, int h)
{
    // Cleared rather than freed: a worker making sinogram after sinogram of one size keeps its
    // memory instead of having the system hand out (and clear) new pages each time.
    sgm.clear();
    raw.clear();
    positions.clear();
    width = w;
    height = h;
    if (w > 0 && h > 0) {
        sgm.resize(size_t(w) * size_t(h));
        raw.resize(size_t(w) * size_t(h));
        positions.resize(size_t(h));
        std::iota(positions.begin(), positions.end(), 0);
    }
}
