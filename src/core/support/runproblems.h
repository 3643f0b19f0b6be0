#pragma once

#include <QString>

#include <array>
#include <atomic>

// What went wrong in this process's run, counted from any thread, so that an unattended run
// can end with an honest exit status and a one-line summary of what failed; beside it the
// slices computed and saved, which a job of several processes adds up.
class RunProblems
{
public:
    enum Kind {
        FileRefused, // a selected projection, I0 or background file that did not load
        ResultNotWritten, // a slice of a run whose result files were not all written
        LineFailed, // a batch, configuration or setup line that could not be carried out
        KindCount
    };

    // The one tally of the process.
    static RunProblems &instance();

    void add(Kind kind, int count = 1);
    int count(Kind kind) const;
    // The slices a finished run computed and saved (every requested file written).
    void addSlices(int computed, int saved);
    int slicesComputed() const { return computed; }
    int slicesSaved() const { return saved; }
    bool any() const;
    void reset();
    // "2 files refused, 1 result not written, 3 lines failed": the kinds that occurred, in
    // this order; empty when nothing went wrong.
    QString summary() const;

private:
    std::array<std::atomic<int>, KindCount> counts{};
    std::atomic<int> computed{0};
    std::atomic<int> saved{0};
};
