#pragma once

#include <QList>

#include <atomic>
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

struct DispatchResult
{
    QList<std::pair<int, int>> started; // (worker index, slice) handed out now
    int busyCount = 0; // workers computing after this step
    double percent = 0;
    bool finished = false; // the range is used up and no worker computes
};

// One turn of the dispatcher of an automatic run: every idle worker among `busy` (the workers
// the run may use, in order) gets the next slice of the range while one is left, or the next
// `block` slices (fewer at the end of the range), and is marked busy; nextSlice advances by the
// step. A worker's slices follow each other in `started`. Called at the start and whenever a
// worker reports. The counter is wide enough that stepping beyond an int range end cannot
// overflow.
DispatchResult dispatchSlices(long long &nextSlice, int sliceFrom, int sliceTo, int sliceStep,
                              const QList<std::atomic<bool> *> &busy, int block = 1);
