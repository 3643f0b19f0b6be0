#pragma once

#include <QList>

#include <utility>

// Progress of an automatic multi-slice run in percent, one decimal, at most 100: the slices
// handed out so far less those still computing, over the slices the range hands out
// (rangeSliceCount). Distances are counted in steps (steps below 2 as 1, truncating), downward
// ranges like upward ones.
double dispatchPercent(long long nextSlice, int sliceFrom, int sliceTo, int sliceStep,
                       int busyCount);

// The step a range is walked with: a step of 0 counts as 1 towards the range's end.
int rangeStep(int sliceFrom, int sliceTo, int sliceStep);

// The slices a range run hands out: in steps (below 2 as 1); a step against the range's
// direction hands out the first slice only.
long long rangeSliceCount(int sliceFrom, int sliceTo, int sliceStep);

// Whether a slice lies in the closed range between from and to, in either order.
bool sliceInRange(long long slice, int sliceFrom, int sliceTo);

// The next block of a range run: up to `block` (at least 1) slices from nextSlice on while they
// lie in the range, nextSlice advancing by the step. Empty once the range is used up. The
// counter is wide enough that stepping beyond an int range end cannot overflow.
QList<int> nextBlock(long long &nextSlice, int sliceFrom, int sliceTo, int sliceStep, int block);
