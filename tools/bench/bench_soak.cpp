// A long unattended session: the demo series run again and again in one process, as a run
// without a window runs it.
#include "automation/batch.h"
#include "benchutil.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "session/session.h"
#include "support/runproblems.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Resident memory now, from the kernel's account of the process.
double residentMb()
{
    // Linux only: VmRSS is read in kilobytes. Where the file cannot be opened or has no such line,
    // 0 comes back, so the rss fields read 0 rather than failing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   204800 kB", dropping the six-character key, trimming and taking the first
        // word leave "204800", and dividing by 1024 gives 200.0 MB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writes the dark image once, then for each energy one I0 image and every projection, in the
// folders the batch script below points at. Returns false once any write fails.
bool writeSeries(const QString &dir, const CtScan &scan, const QList<int> &energies)
{
    for (const char *sub : {"data", "i0", "dark"})
        QDir().mkpath(dir + u'/' + QLatin1String(sub));
    const Phantom phantom = xafsPhantom(scan);
    bool ok = writeItex16(dir + QStringLiteral("/dark/dark-0000.img"), scan.width, scan.height,
                          darkCounts(scan));
    // Through ok && and the inner loop test, the first failed write stops every later write.
    // Energy 7112 with k 3 gives data/s-7112eV-0003.img.
    for (int energy : energies) {
        ok = ok
            && writeItex16(dir + QStringLiteral("/i0/i0-%1eV-0000.img").arg(energy), scan.width,
                           scan.height, flatCounts(scan));
        const std::vector<double> factors = xafsFactors(energy);
        for (int k = 0; k < scan.projections && ok; ++k)
            ok = writeItex16(
                dir + QStringLiteral("/data/s-%1eV-%2.img").arg(energy).arg(k, 4, 10, QChar(u'0')),
                scan.width, scan.height, projectionCounts(phantom, scan, k, factors));
    }
    return ok;
}

void benchSoak(const BenchOptions &o)
{
    CtScan scan;
    scan.width = o.intValue("width", 256);
    scan.height = o.intValue("height", 32);
    scan.projections = o.intValue("projections", 180);
    // Places the centre 1.75 px right of the detector middle: width 256 gives 127.5 + 1.75 =
    // 129.25.
    scan.cor = (scan.width - 1) / 2.0 + 1.75;
    const QList<int> energies = {7090, 7105, 7110, 7112, 7114, 7120, 7150};
    const int rounds = o.intValue("rounds", 5);
    // The directory, with the written series and all results, is removed when tmp leaves scope at
    // the end of the function.
    QTemporaryDir tmp;
    if (!tmp.isValid() || !writeSeries(tmp.path(), scan, energies)) {
        std::fputs("zorvik-bench soak: cannot write the series\n", stderr);
        return;
    }
    // The script sets the CT geometry and slice range, turns on saving into per-energy folders,
    // points the sequence at the i0 and data folders, and ends in a loop of calc_exec and
    // seq_exec_next with a conditional jump to done.
    const QString bat = tmp.filePath(QStringLiteral("series.bat"));
    QFile file(bat);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    const QByteArray root = tmp.path().toLocal8Bit();
    file.write(
        "calc_ct2 1\nct_rot_ax_is_v 1\nct_cor " + QByteArray::number(scan.cor)
        + "\nct_auto_exec 1\nct_slice_from 0\nct_slice_to " + QByteArray::number(scan.height - 1)
        + "\nauto_save_data 1\nauto_save_image 1\n"
          "auto_save_data_path \""
        + root + "/results/data\"\n" + "auto_save_image_path \"" + root + "/results/images\"\n"
        + "auto_save_in_sub_folders 1\nauto_save_in_sub_folders_of_energy 1\n"
          "auto_save_in_sub_folders_of_slice 0\n"
          "seq_exec_select_i0 \""
        + root + "/i0\" *.img\n"
        + "seq_exec_file_pattern *.img\n"
          "seq_exec_dir \""
        + root + "/data\"\n"
        + "seq_exec_set\nloop\ncalc_exec\nseq_exec_next\n:ifng :goto done\n"
          "seq_exec_set\n:goto loop\ndone\n");
    file.close();

    Session session;
    session.batchLoad(bat);
    // Taken once, after loading and before the first round, so each line shows memory growth as
    // rss_mb minus rss_before_mb.
    const double before = residentMb();
    for (int round = 1; round <= rounds; ++round) {
        // Cleared each round, so problems counts only that round's run.
        RunProblems::instance().reset();
        QEventLoop loop;
        // Queued, so a finished signal sent before loop.exec() starts still ends the loop. A
        // direct quit() at that point would be lost, and exec() would wait forever.
        QObject::connect(session.batchRunner(), &Batch::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QElapsedTimer timer;
        timer.start();
        session.batchExec();
        loop.exec();
        // slices is energies times rows: 7 x 32 = 224 with the defaults. RSS values are rounded to
        // one decimal, so 203.47 becomes 203.5.
        report({{"bench", "soak"},
                {"round", round},
                {"energies", int(energies.size())},
                {"slices", int(energies.size()) * scan.height},
                {"seconds", timer.nsecsElapsed() * 1e-9},
                {"rss_mb", qRound(residentMb() * 10) / 10.0},
                {"rss_before_mb", qRound(before * 10) / 10.0},
                {"problems", RunProblems::instance().summary()}});
    }
}

} // namespace

void addSoakBenchmarks(QList<Benchmark> &list)
{
    // The false keeps this run out of "all"; it runs only when named.
    list.append({"soak",
                 "the demo series (7 energies, 256 x 32 x 180) run sequentially in one process "
                 "with saving, resident memory after every round (--rounds 5 --width --height "
                 "--projections)",
                 benchSoak, false});
}
