// The worker pool on a slice range, and writing result data files.
#include "benchutil.h"
#include "imagewriters.h"
#include "input/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/sinogramgen.h"
#include "recon/datasaver.h"
#include "recon/fftworkspace.h"
#include "recon/resultfile.h"
#include "recon/workerpool.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <random>

namespace {

void benchRange(const BenchOptions &o)
{
    const int width = o.intValue("n", 2048);
    const int images = o.intValue("projections", 900);
    const int slices = o.intValue("slices", 4);
    const int threads = std::max(1, o.intValue("threads", QThread::idealThreadCount()));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    ImgDatas set;
    std::vector<std::uint32_t> pixels(size_t(width) * slices);
    std::mt19937 random(7);
    for (int k = 0; k < images; ++k) {
        for (auto &p : pixels)
            p = 2000 + random() % 1000;
        const QString file = dir.filePath(QStringLiteral("p-%1.img").arg(k));
        if (!writeItex16(file, width, slices, pixels) || !set.add(file)) {
            std::fprintf(stderr, "zorvik-bench: cannot write %s\n", qPrintable(file));
            return;
        }
    }

    CalcParams params;
    params.rotAxIsV = true;
    params.cor = width / 2.0 - 0.5;
    params.dataSetImages = images;
    params.dataSetRangeDeg = 180;
    params.autoExec = true;
    params.sliceFrom = 0;
    params.sliceTo = slices - 1;
    params.sliceStep = 1;
    params.threads = threads;

    // The workbench's own pool, dealing the range one slice per idle worker.
    WorkerPool pool(threads);
    pool.setSource(&params, &set);
    pool.sizeWorkspaces();
    QEventLoop loop;
    QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
    const double seconds = medianSeconds(o.intValue("repeats", 1), [&] {
        pool.startRange(false);
        loop.exec();
    });
    report({{"bench", "range"},
            {"variant", "pool"},
            {"n", transformLength(params.cor, width)},
            {"width", width},
            {"projections", images},
            {"slices", slices},
            {"threads", threads},
            {"seconds", seconds},
            {"throughput", slices / seconds},
            {"unit", "slices/s"}});
}

void benchSaveData(const BenchOptions &o)
{
    const int n = o.intValue("n", 2044);
    std::vector<double> grid(size_t(n) * n);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-0.01, 0.05);
    for (double &v : grid)
        v = value(random);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    DataSaver saver;
    saver.subFolders = false;
    const CalcRegion region{0, 0, double(n), double(n)};
    qint64 bytes = 0;
    // Formatting alone runs on the workers; writing (through a synced temporary file) on the
    // saver thread.
    const double formatSeconds = medianSeconds(o.intValue("repeats", 3), [&] {
        bytes = formatResultData(grid.data(), n, n, region, {}).size();
    });
    report({{"bench", "savedata"},
            {"variant", "format"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"seconds", formatSeconds},
            {"throughput", bytes / 1e6 / formatSeconds},
            {"unit", "MB/s"}});
    const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
        auto *request =
            new SavingData{dir.path(),
                           QStringLiteral("bench"),
                           QStringLiteral("7112eV"),
                           sliceNoText(1),
                           formatResultData(grid.data(), n, n, {0, 0, double(n), double(n)}, {}),
                           {}};
        bytes = request->data.size();
        saver.saveDataWDiscard(request);
    });
    report({{"bench", "savedata"},
            {"variant", "format+write"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"seconds", seconds},
            {"throughput", bytes / 1e6 / seconds},
            {"unit", "MB/s"}});
}

} // namespace

void addPoolBenchmarks(QList<Benchmark> &list)
{
    list.append({"range",
                 "a range of slices on the worker pool (--threads N --n 2048 --projections 900 "
                 "--slices 4 --repeats 1)",
                 benchRange});
    list.append({"savedata", "format and write one result data file (--n 2044 --repeats 3)",
                 benchSaveData});
}
