/*
 * Walks a range run's slices by a counter that advances by the step while it lies in the closed
 * range, and derives the progress percentage from how far the counter has moved.
 */
#include "recon/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double dispatchPercent(long long nextSlice, int sliceFrom, int sliceTo, int sliceStep,
                       int busyCount)
{
    // Distances, so that downward ranges count like upward ones.
    const long long step = std::llabs(static_cast<long long>(sliceStep));
    const long long d = step >= 2 ? step : 1;
    const long long handedOut = std::llabs(nextSlice - sliceFrom) / d;
    const long long slices = rangeSliceCount(sliceFrom, sliceTo, sliceStep);
    // From 10 to 20 step 2, with nextSlice 16 and one slice busy: 3 handed out, 6 slices, (3 - 1 +
    // 1) / 6 gives 50.0.
    const double p = std::trunc(double(handedOut - busyCount + 1) / double(slices) * 1000) / 10;
    return std::min(p, 100.0);
}

int rangeStep(int sliceFrom, int sliceTo, int sliceStep)
{
    return sliceStep != 0 ? sliceStep : (sliceFrom > sliceTo ? -1 : 1);
}

long long rangeSliceCount(int sliceFrom, int sliceTo, int sliceStep)
{
    const long long span = static_cast<long long>(sliceTo) - sliceFrom;
    const long long d = std::max(1LL, std::llabs(static_cast<long long>(sliceStep)));
    // A step against the direction, such as 10 to 0 step 2, gives 1; step 0 divides by 1.
    return span * sliceStep < 0 ? 1 : std::llabs(span) / d + 1;
}

bool sliceInRange(long long slice, int sliceFrom, int sliceTo)
{
    return slice >= std::min(sliceFrom, sliceTo) && slice <= std::max(sliceFrom, sliceTo);
}

QList<int> nextBlock(long long &nextSlice, int sliceFrom, int sliceTo, int sliceStep, int block)
{
    QList<int> slices;
    // A block of 0 or less still hands out one slice.
    for (int k = 0; k < std::max(block, 1) && sliceInRange(nextSlice, sliceFrom, sliceTo); ++k) {
        slices << int(nextSlice);
        nextSlice += sliceStep;
    }
    return slices;
}
