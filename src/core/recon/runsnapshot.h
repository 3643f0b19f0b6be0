#pragma once

#include "processing/calcparams.h"
#include "processing/colormapping.h"
#include "recon/backproject.h"
#include "recon/savesettings.h"

#include <atomic>
#include <memory>
#include <optional>

// Everything a reconstruction run reads, copied when it starts and never changed after: the
// processing parameters, the calculation region, the colour mapping of its pictures and where
// its files go. Workers on other threads hold it by shared pointer; the settings may change
// meanwhile without touching what a running slice reads.
struct RunSnapshot
{
    CalcParams params;
    // The grid points computed; none: the whole grid of each slice.
    std::optional<CalcRegion> region;
    // The value-to-grey mapping of the pictures; unfixed, each picture takes its grid's range.
    ColorMapping mapping;
    bool mappingFixed = false;
    SaveSettings image;
    SaveSettings data;
    SaveSettings tiff;
    // Set once to stop the run: a worker checks it before the sinograms of its slices of a
    // block, and before each group of slices it back-projects together.
    mutable std::atomic<bool> stopped{false};
};

using RunSnapshotPtr = std::shared_ptr<const RunSnapshot>;

// A snapshot of parameters alone (no region, no files): for tests and benchmarks.
inline RunSnapshotPtr snapshotOf(const CalcParams &params, const SaveSettings &image = {},
                                 const SaveSettings &data = {}, const SaveSettings &tiff = {})
{
    auto run = std::make_shared<RunSnapshot>();
    run->params = params;
    run->image = image;
    run->data = data;
    run->tiff = tiff;
    return run;
}
