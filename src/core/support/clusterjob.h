#pragma once

#include <QString>
#include <QStringList>

// One program among the ranks of an MPI job (mpirun, srun), sharing a series or a slice range
// with the others. The work is shared without messages, by the same rule on every rank: the
// data sets of a sequential run are dealt round-robin, and the slice range of a single data set
// is cut into one contiguous block per rank. File names and folders stay those of a
// single-process run, so the union of all ranks' files is that run's output. At the end the
// ranks exchange their counts once; rank 0 prints the job's summary and every rank exits with
// the job's status.
//
// Outside such a job (the normal case, and always in a build without MPI) this is one rank of
// one: everything is its own.
class ClusterJob
{
public:
    static ClusterJob &instance();
    // Rank `rank` of a job of `size` ranks, for the sharing rules alone (no MPI).
    explicit ClusterJob(int rank = 0, int size = 1);

    // True when an MPI launcher started this process (its environment says so).
    static bool startedByLauncher();
    // Joins the MPI job when the program runs headless and was started by a launcher, or when
    // `force` ("-mpi"). False, with a line on standard error, when MPI was asked for and this
    // build has none or it cannot start; false without a word when it was not asked for.
    bool start(int *argc, char ***argv, bool headless, bool force);
    bool active() const { return joined; }
    int rank() const { return myRank; }
    int size() const { return ranks; }

    // Data sets of a sequential run: set k belongs to rank k mod size. The first set at or
    // after `from` (below `count`) that is this rank's, or -1.
    int nextOwnDataSet(int from, int count) const;
    // Once a sequential run has chosen a data set, sets are dealt and ranges stay whole.
    void setDealingDataSets() { dealingSets = true; }
    bool dealsDataSets() const { return dealingSets; }
    // Whether the last data set chosen was one of this rank's; a rank left without one
    // reconstructs nothing rather than what happens to be loaded.
    void setHoldsOwnDataSet(bool f) { holdsOwnSet = f; }
    bool holdsOwnDataSet() const { return holdsOwnSet; }

    // This rank's contiguous block of the slices from, from + step, ... up to `to` (a step of
    // 0 counts as 1 towards `to`; a step against the direction gives the first slice alone).
    // False when the block is empty.
    struct SliceBlock
    {
        int from = 0;
        int to = 0;
    };
    bool sliceBlock(int from, int to, int step, SliceBlock &block) const;

    // What each rank reports at the end.
    struct Counts
    {
        int status = 0; // the exit status the rank would have alone
        int computed = 0;
        int saved = 0;
        int filesRefused = 0;
        int resultsNotWritten = 0;
        int linesFailed = 0;
    };
    // Exchanges every rank's counts, prints the job's summary on rank 0 and leaves MPI; returns
    // the job's exit status (0 when every rank had 0, else the first non-zero of 1 or 2).
    int finish(const Counts &mine);
    // The job's summary lines from every rank's counts (rank 0 prints them).
    static QStringList summary(const QList<Counts> &all);
    static int jobStatus(const QList<Counts> &all);

private:
    bool joined = false;
    bool dealingSets = false;
    bool holdsOwnSet = true;
    int myRank = 0;
    int ranks = 1;
};
