// A series shared among the ranks of an MPI job: the workbench run headless under mpirun with
// one rank and with two, alternated, on a generated series.
#include "benchutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Runs `program` with `args` in `dir` to its end; its wall-clock seconds, or a negative number
// when it failed (its output then goes to standard error).
double timedRun(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess process;
    // The child gets the whole system environment plus QT_QPA_PLATFORM set to none.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    // Merged channels let readAll collect standard output and error together for the failure
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    // The clock starts before the process does, so the time includes its start-up.
    clock.start();
    process.start(program, args);
    // -1 waits without any timeout; the result is false when the process could not run to its end,
    // for example if it never started.
    const bool ended = process.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QByteArray output = process.readAll();
    // Abnormal exit or a nonzero exit code count as failure just like a failed wait; the caller
    // then sees -1.
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "zorvik-bench: %s failed:\n%s\n", qPrintable(program),
                     output.constData());
        return -1;
    }
    return seconds;
}

void benchCluster(const BenchOptions &o)
{
#if defined(ZORVIK_EXE) && defined(ZORVIK_PHANTOM)
    const QString mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    // Without mpirun on the PATH the whole benchmark is skipped with a message, not reported as a
    // failure.
    if (mpirun.isEmpty()) {
        std::fprintf(stderr, "zorvik-bench: no mpirun: the cluster benchmark is skipped\n");
        return;
    }
    const int width = o.intValue("n", 512);
    const int slices = o.intValue("slices", 32);
    const int projections = o.intValue("projections", 720);
    const int energies = o.intValue("energies", 8);
    // At least one repeat, even when --repeats is 0 or negative.
    const int repeats = std::max(1, o.intValue("repeats", 2));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    QStringList energyList;
    for (int k = 0; k < energies; ++k)
        energyList << QString::number(7100 + 10 * k);
    // If the phantom generator fails, nothing is timed and no figures are reported.
    if (timedRun(QStringLiteral(ZORVIK_PHANTOM),
                 {"-o", dir.filePath("series"), "--width", QString::number(width), "--height",
                  QString::number(slices), "--projections", QString::number(projections),
                  "--energies", energyList.join(u',')},
                 dir.path())
        < 0)
        return;
    // Every energy's whole range, saved as data files; one thread per rank, so that the ranks
    // share the machine's cores as they would share the machines of a cluster.
    QFile bat(dir.filePath("series.bat"));
    if (!bat.open(QIODevice::WriteOnly))
        return;
    // The slice range runs from 0 to slices - 1, e.g. 0 to 31 for 32 slices, and results go under
    // dir/out in local 8-bit encoding.
    bat.write("calc_ct2 1\nct_threads 1\nct_auto_exec 1\nauto_save_data 1\n"
              "auto_save_in_sub_folders 1\nauto_save_in_sub_folders_of_energy 1\n"
              "auto_save_data_path "
              + dir.filePath("out").toLocal8Bit() + "\nct_slice_from 0\nct_slice_to "
              + QByteArray::number(slices - 1)
              + "\nseq_exec_set\nloop\ncalc_exec\nseq_exec_next\n:ifng :goto done\n"
                "seq_exec_set\n:goto loop\ndone\n");
    bat.close();

    const auto job = [&](int ranks) {
        // --oversubscribe lets Open MPI start more ranks than the machine offers slots;
        // --allow-run-as-root lets the job run in containers as root.
        return QStringList{"--oversubscribe",
                           "--allow-run-as-root",
                           "-np",
                           QString::number(ranks),
                           QStringLiteral(ZORVIK_EXE),
                           "-nw",
                           "-e",
                           "-c",
                           dir.filePath("series/zorvik.cfg"),
                           "-b",
                           dir.filePath("series.bat"),
                           "-x",
                           "-q"};
    };
    // Alternated, so that a drift of the machine's speed touches both alike; the best of each.
    double best[3] = {0, 1e300, 1e300};
    for (int r = 0; r < repeats; ++r) {
        for (int ranks : {1, 2}) {
            // The output is removed before each run so every run writes its files from empty.
            QDir(dir.filePath("out")).removeRecursively();
            const double seconds = timedRun(mpirun, job(ranks), dir.path());
            // A single failed run ends the benchmark, leaving no speedup line.
            if (seconds < 0)
                return;
            best[ranks] = std::min(best[ranks], seconds);
            // Throughput counts every energy's slices: 8 energies of 32 slices are 256 slices per
            // run.
            report({{"bench", "cluster"},
                    {"variant", QStringLiteral("%1-rank").arg(ranks)},
                    {"n", width},
                    {"slices", slices},
                    {"projections", projections},
                    {"energies", energies},
                    {"ranks", ranks},
                    {"threads", 1},
                    {"repeat", r + 1},
                    {"seconds", seconds},
                    {"throughput", energies * slices / seconds},
                    {"unit", "slices/s"}});
        }
    }
    // Speedup is the best one-rank time over the best two-rank time; 10 s against 6 s reports
    // about 1.67.
    report({{"bench", "cluster"},
            {"variant", "speedup"},
            {"n", width},
            {"slices", slices},
            {"projections", projections},
            {"energies", energies},
            {"threads", 1},
            {"seconds", best[2]},
            {"throughput", best[1] / best[2]},
            {"unit", "x one rank (best of each)"}});
#else
    (void)o;
    std::fprintf(stderr, "zorvik-bench: built without the workbench's paths\n");
#endif
}

} // namespace

void addClusterBenchmarks(QList<Benchmark> &list)
{
    list.append({"cluster",
                 "a generated series under mpirun with one rank and with two, alternated "
                 "(--n 512 --slices 32 --projections 720 --energies 8 --repeats 2)",
                 benchCluster, false});
}
