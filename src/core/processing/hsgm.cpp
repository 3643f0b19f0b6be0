#include "processing/hsgm.h"

#include <numeric>

void HSgm::resize(int w, int h)
{
    sgm = {};
    raw = {};
    positions = {};
    width = w;
    height = h;
    if (w > 0 && h > 0) {
        sgm.resize(size_t(w) * size_t(h));
        raw.resize(size_t(w) * size_t(h));
        positions.resize(size_t(h));
        std::iota(positions.begin(), positions.end(), 0);
    }
}
