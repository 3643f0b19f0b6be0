// The automatic centre finder on one detector line of an analytic phantom.
#include "benchutil.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "phantom.h"
#include "processing/calcparams.h"
#include "processing/corfinder.h"
#include "recon/workerpool.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#include <cmath>
#include <vector>

namespace {

void benchCor(const BenchOptions &o)
{
    // A head phantom slightly off the middle of the line, counted with photon noise: the
    // counts of one detector row over a 180-degree scan, turned into absorbance.
    CtScan scan;
    scan.width = o.intValue("n", 2048);
    scan.height = 1;
    scan.projections = o.intValue("projections", 1800);
    scan.rangeDeg = 180;
    // The integer division makes the middle 2047 / 2 = 1023, so the default centre is 1046.35.
    scan.cor = (scan.width - 1) / 2 + o.realValue("offset", 23.35);
    // 80 % of the shorter distance to either edge: min(1046.35, 1000.65) gives a radius of about
    // 800.5, so the phantom stays within the line.
    const double radius = 0.8 * std::min(scan.cor, scan.width - 1 - scan.cor);
    const Phantom phantom = Phantom::sheppLogan(radius, 2.0 / radius);
    const std::vector<std::uint32_t> flat = flatCounts(scan);
    const std::vector<std::uint32_t> dark = darkCounts(scan);
    std::vector<double> sgm(size_t(scan.width) * scan.projections);
    std::vector<double> thetas;
    for (int k = 0; k < scan.projections; ++k) {
        const std::vector<std::uint32_t> counts = projectionCounts(phantom, scan, k);
        for (int u = 0; u < scan.width; ++u) {
            // The dark counts are taken from both flat and sample counts before the ratio.
            const double i0 = double(flat[size_t(u)]) - dark[size_t(u)];
            // Clamping to at least 1 keeps the logarithm finite when a dark-corrected count is
            // zero or negative.
            const double i = std::max(1.0, double(counts[size_t(u)]) - dark[size_t(u)]);
            // Row k of the sinogram holds projection k, width values per row.
            sgm[size_t(k) * scan.width + u] = std::log(i0 / i);
        }
        thetas.push_back(scan.angle(k));
    }
    CorEstimate e;
    // The median of the repeated timings; e keeps the estimate of the last repeat.
    const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
        e = estimateCor(sgm.data(), scan.width, scan.projections, thetas, 0);
    });
    report({{"bench", "cor"},
            {"variant", "estimate"},
            {"n", scan.width},
            {"projections", scan.projections},
            {"seconds", seconds},
            {"throughput", 1 / seconds},
            {"unit", "estimates/s"},
            {"error_px", e.centre - scan.cor},
            {"confidence", e.confidence},
            {"found", e.found}});
}

void benchCorScan(const BenchOptions &o)
{
    // The same line as projection files of one row, and a scan of 21 trial centres around the
    // true one on the worker pool.
    CtScan scan;
    scan.width = o.intValue("n", 2048);
    scan.height = 1;
    scan.projections = o.intValue("projections", 1800);
    scan.cor = (scan.width - 1) / 2 + o.realValue("offset", 23.35);
    // At least one thread, even when --threads is 0 or negative.
    const int threads = std::max(1, o.intValue("threads", QThread::idealThreadCount()));
    const int centres = std::max(1, o.intValue("centres", 21));
    const double radius = 0.8 * std::min(scan.cor, scan.width - 1 - scan.cor);
    const Phantom phantom = Phantom::sheppLogan(radius, 2.0 / radius);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    ImgDatas set;
    for (int k = 0; k < scan.projections; ++k) {
        const QString file = dir.filePath(QStringLiteral("p-%1.img").arg(k));
        if (!writeItex16(file, scan.width, 1, projectionCounts(phantom, scan, k))
            || !set.add(file)) {
            std::fprintf(stderr, "zorvik-bench: cannot write %s\n", qPrintable(file));
            return;
        }
    }
    const QString flatFile = dir.filePath(QStringLiteral("i0.img"));
    std::unique_ptr<ImgData> flat(newImgData(ImgFileType::Itex));
    flat->filePath = flatFile;
    if (!writeItex16(flatFile, scan.width, 1, flatCounts(scan)) || !flat->load())
        return;
    // The set holds a pointer to a pointer, so flatPtr and noDark must outlive the scans below; a
    // null pointer means no dark image.
    ImgData *flatPtr = flat.get();
    ImgData *noDark = nullptr;
    set.i0Img = &flatPtr;
    set.bgImg = &noDark;

    CalcParams params;
    params.rotAxIsV = true;
    params.cor = scan.cor;
    params.sliceNo = 0;
    params.dataSetImages = scan.projections;
    params.dataSetRangeDeg = 180;
    params.threads = threads;
    QList<double> cors;
    // The true centre rounded to the nearest half pixel, minus half the step count: 1046.35
    // becomes 1046.5, and 21 centres start at 1046.5 - 5 = 1041.5 and end at 1051.5.
    const double first = std::round(scan.cor * 2) / 2 - 0.5 * (centres / 2);
    for (int k = 0; k < centres; ++k)
        cors << first + 0.5 * k;
    WorkerPool pool(threads);
    pool.setImageSet(&set);
    double best = 0, least = 0;
    bool any = false;
    // Keeps the centre with the smallest figure; the any flag lets the first figure count whatever
    // its value.
    QObject::connect(&pool, &WorkerPool::scanFigure, [&](int, double cor, double figure) {
        if (!any || figure < least) {
            least = figure;
            best = cor;
            any = true;
        }
    });
    QEventLoop loop;
    QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
    const double seconds = medianSeconds(o.intValue("repeats", 1), [&] {
        pool.startScan(snapshotOf(params), 0, cors, false);
        // exec blocks until finished quits the loop, so each timed repeat covers one whole scan.
        loop.exec();
    });
    report({{"bench", "cor"},
            {"variant", "scan"},
            {"n", scan.width},
            {"projections", scan.projections},
            {"slices", centres},
            {"threads", threads},
            {"seconds", seconds},
            {"throughput", centres / seconds},
            {"unit", "slices/s"},
            {"best_error_px", best - scan.cor}});
}

void benchCorAll(const BenchOptions &o)
{
    // An empty --variant runs both the estimate and the scan.
    const QString only = o.text("variant");
    if (only.isEmpty() || only == QLatin1String("estimate"))
        benchCor(o);
    if (only.isEmpty() || only == QLatin1String("scan"))
        benchCorScan(o);
}

} // namespace

void addCorBenchmarks(QList<Benchmark> &list)
{
    list.append({"cor",
                 "automatic centre of rotation of one 2048-pixel line with 1800 projections "
                 "over 180 degrees, and a scan of 21 trial centres of it on the worker pool (--n "
                 "--projections --offset 23.35 --repeats 3 --threads N --centres 21 "
                 "--variant estimate|scan)",
                 benchCorAll});
}
