/*
 * Shares work among the ranks of an MPI job and gathers their counts at the end. instance() gives
 * one process-wide object; until start() joins a job the sharing rules see rank 0 of 1. finish()
 * closes what start() opened: one all-gather of every rank's counts, the summary printed on rank
 * 0, then MPI is left. In a build without MPI, start() and finish() make no MPI calls and the
 * object stays rank 0 of 1.
 */
#include "support/clusterjob.h"

#include "recon/dispatch.h"
#include "support/stderrline.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>

#ifdef ZORVIK_WITH_MPI
#include <mpi.h>
#endif

// A size below 1 is raised to 1, so the modulo and the division in the sharing rules never divide
// by zero.
ClusterJob::ClusterJob(int rank, int size) : myRank(rank), ranks(std::max(size, 1)) { }

ClusterJob &ClusterJob::instance()
{
    static ClusterJob job;
    return job;
}

bool ClusterJob::startedByLauncher()
{
    // Open MPI's mpirun, MPICH's and Intel's Hydra, and PMIx launchers (srun --mpi=pmix).
    for (const char *name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"}) {
        // Only the variable's presence is checked, not its value.
        if (qEnvironmentVariableIsSet(name))
            return true;
    }
    return false;
}

bool ClusterJob::start(int *argc, char ***argv, bool headless, bool force)
{
    // Without force, MPI is joined only when headless and launched, so a windowed run under a
    // launcher stays alone.
    if (!force && !(headless && startedByLauncher()))
        return false;
#ifdef ZORVIK_WITH_MPI
    // Only the main thread calls MPI, at the start and at the end.
    int provided = 0;
    // On failure joined stays false, so finish() later returns the rank's own status without
    // touching MPI.
    if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        std::fputs("zorvik: MPI does not start; running alone\n", stderr);
        return false;
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &myRank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    joined = true;
    return true;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::fputs("zorvik: this build has no MPI; running alone\n", stderr);
    return false;
#endif
}

int ClusterJob::nextOwnDataSet(int from, int count) const
{
    // A negative from starts at 0; with 3 ranks, rank 1, from 2 and count 10, sets 2 and 3 are
    // passed over and 4 is returned.
    for (int k = std::max(from, 0); k < count; ++k) {
        if (k % ranks == myRank)
            return k;
    }
    return -1;
}

bool ClusterJob::sliceBlock(int from, int to, int step, SliceBlock &block) const
{
    // The slices a range run of one process would hand out, in its order.
    step = rangeStep(from, to, step);
    const long long slices = rangeSliceCount(from, to, step);
    // Rank r takes slices [r * n / size, (r + 1) * n / size): blocks differ by one at most.
    const long long first = slices * myRank / ranks;
    const long long end = slices * (myRank + 1) / ranks;
    // With more ranks than slices some ranks get an empty block.
    if (first >= end)
        return false;
    // Both ends are inclusive slice numbers: from 100, step 2, first 2 and end 5 give 104 to 108.
    block.from = int(from + first * step);
    block.to = int(from + (end - 1) * step);
    return true;
}

QStringList ClusterJob::summary(const QList<Counts> &all)
{
    int computed = 0, saved = 0;
    for (const Counts &c : all) {
        computed += c.computed;
        saved += c.saved;
    }
    QStringList lines;
    lines << QStringLiteral("zorvik: job of %1 ranks: %2 slices computed, %3 saved")
                 .arg(all.size())
                 .arg(computed)
                 .arg(saved);
    for (qsizetype r = 0; r < all.size(); ++r) {
        const Counts &c = all.at(r);
        QStringList problems;
        if (c.filesRefused > 0)
            problems << QStringLiteral("%1 file(s) refused").arg(c.filesRefused);
        if (c.resultsNotWritten > 0)
            problems << QStringLiteral("%1 result(s) not written").arg(c.resultsNotWritten);
        if (c.linesFailed > 0)
            problems << QStringLiteral("%1 line(s) failed").arg(c.linesFailed);
        // The status is named only when no count already explains the trouble.
        if (problems.isEmpty() && c.status != 0)
            problems << QStringLiteral("ended with status %1").arg(c.status);
        if (!problems.isEmpty())
            lines << QStringLiteral("zorvik: rank %1 (%2 computed, %3 saved): %4")
                         .arg(r)
                         .arg(c.computed)
                         .arg(c.saved)
                         .arg(problems.join(QStringLiteral(", ")));
    }
    return lines;
}

int ClusterJob::jobStatus(const QList<Counts> &all)
{
    // The first non-zero status in rank order wins, not the largest.
    for (const Counts &c : all) {
        if (c.status != 0)
            return c.status;
    }
    return 0;
}

int ClusterJob::finish(const Counts &mine)
{
    if (!joined)
        return mine.status;
#ifdef ZORVIK_WITH_MPI
    constexpr int fields = 6;
    const int send[fields] = {mine.status,       mine.computed,          mine.saved,
                              mine.filesRefused, mine.resultsNotWritten, mine.linesFailed};
    // Six fields per rank back to back, rank r at offset 6r; every rank receives the same array
    // and so returns the same status.
    QList<int> received(qsizetype(fields) * ranks);
    MPI_Allgather(send, fields, MPI_INT, received.data(), fields, MPI_INT, MPI_COMM_WORLD);
    QList<Counts> all;
    for (int r = 0; r < ranks; ++r) {
        const int *f = received.constData() + qsizetype(r) * fields;
        all << Counts{f[0], f[1], f[2], f[3], f[4], f[5]};
    }
    // Only rank 0 prints, so the summary appears once per job.
    if (myRank == 0) {
        for (const QString &line : summary(all))
            StderrLine::print(line);
    }
    MPI_Finalize();
    // Cleared so a second finish returns the own status without calling MPI again.
    joined = false;
    return jobStatus(all);
#else
    return mine.status;
#endif
}
