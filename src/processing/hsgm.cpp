/*
 * Resets both buffers, sized w*h only when both are positive.
 */
#include "hsgm.h"

void HSgm::resize(int w, int h)
{
    sgm = {};
    raw = {};
    width = w;
    height = h;
    if (w > 0 && h > 0) {
        sgm.resize(size_t(w) * size_t(h));
        raw.resize(size_t(w) * size_t(h));
    }
}
