// The worker pool on a slice range, and writing result data files.
#include "benchutil.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "io/resultfile.h"
#include "io/resulttiff.h"
#include "processing/calcparams.h"
#include "processing/sinogramgen.h"
#include "recon/datasaver.h"
#include "recon/fftworkspace.h"
#include "recon/workerpool.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Loads `images` projections of `width` x `slices` random counts, written to `dir`, into
// `set` as the workbench loads a data set. False when a file cannot be written.
bool loadRandomSet(const QString &dir, int width, int slices, int images, ImgDatas &set)
{
    std::vector<std::uint32_t> pixels(size_t(width) * slices);
    std::mt19937 random(7);
    for (int k = 0; k < images; ++k) {
        for (auto &p : pixels)
            p = 2000 + random() % 1000;
        const QString file = QDir(dir).filePath(QStringLiteral("p-%1.img").arg(k));
        if (!writeItex16(file, width, slices, pixels) || !set.add(file)) {
            std::fprintf(stderr, "zorvik-bench: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

// Parameters of a range of `slices` slices of the random set, around the line's middle.
CalcParams rangeOf(int width, int slices, int images, int threads)
{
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
    return params;
}

void benchRange(const BenchOptions &o)
{
    const int width = o.intValue("n", 2048);
    const int images = o.intValue("projections", 900);
    const int slices = o.intValue("slices", 4);
    const int threads = std::max(1, o.intValue("threads", QThread::idealThreadCount()));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    ImgDatas set;
    if (!loadRandomSet(dir.path(), width, slices, images, set))
        return;

    CalcParams params = rangeOf(width, slices, images, threads);
    params.precision = precisionFromWord(o.text("precision", "double")).value_or(Precision::Double);
    // --tilt PIXELS: the slices follow a tilted axis whose centre moves by that much from the
    // first slice to the last ("Follow Rec.").
    const double tilt = o.text("tilt").toDouble();
    if (tilt != 0 && slices > 1) {
        params.followRecorded = true;
        params.recSlice1 = 0;
        params.recCor1 = params.cor - tilt / 2;
        params.recSlice2 = slices - 1;
        params.recCor2 = params.cor + tilt / 2;
    }

    // The workbench's own pool, dealing the range in blocks back-projected together ("slab"),
    // or one slice at a time ("one-slice"); either way every worker shares each block.
    const QString only = o.text("variant");
    for (const QString &variant : {QStringLiteral("one-slice"), QStringLiteral("slab")}) {
        if (!only.isEmpty() && only != variant)
            continue;
        WorkerPool pool(threads);
        pool.setMaxBlock(variant == QLatin1String("slab") ? 1 << 20 : 1);
        pool.setImageSet(&set);
        // With --save every slice is also saved as a result data file and a picture, and the run
        // counts until the saver has written the last of them (its summary).
        const bool save = o.flag("save");
        SaveSettings files;
        DataSaver saver;
        QThread saverThread;
        QTemporaryDir out(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
        if (save) {
            saver.subFolders = false;
            saver.moveToThread(&saverThread);
            saverThread.start();
            pool.connectSaver(&saver);
            files = {true, out.path(), QStringLiteral("bench"), QStringLiteral("7112eV"),
                     SubFolderRule{false, false, false}};
        }
        QEventLoop loop;
        if (save)
            QObject::connect(&pool, &WorkerPool::summary, &loop, &QEventLoop::quit);
        else
            QObject::connect(&pool, &WorkerPool::finished, &loop, &QEventLoop::quit);
        const double seconds = medianSeconds(o.intValue("repeats", 1), [&] {
            pool.startRange(snapshotOf(params, files, files), false);
            loop.exec();
        });
        saverThread.quit();
        saverThread.wait();
        const int n = transformLength(params.cor, width);
        // What the workers hold per slice of the block they compute together: the grid, its
        // filtered rows and, with several slices, its lane of the slab copy.
        const int block = pool.rangeBlockSize();
        const double perSlice = ((block > 1 ? 2.0 : 1.0) * n * n + double(images) * n) * 8;
        report({{"bench", "range"},
                {"variant", variant},
                {"n", n},
                {"width", width},
                {"projections", images},
                {"slices", slices},
                {"threads", threads},
                {"block", block},
                {"tilt", params.followRecorded ? tilt : 0.0},
                {"precision", precisionWord(params.precision)},
                {"saved", save},
                {"grids_mb", perSlice * std::min(block, slices) / 1e6},
                {"seconds", seconds},
                {"throughput", slices / seconds},
                {"per_thread", slices / seconds / threads},
                {"unit", "slices/s"}});
    }
}

// A volume end to end, as a beamline run makes it: the slices of a loaded set (sinograms,
// filtered rows, back-projection) on the worker pool, every slice saved as a float TIFF on the
// saver's thread; the run counts until the last file is written. The figure of interest is the
// time a whole 2048-slice volume of the same lines would take.
void benchVolume(const BenchOptions &o)
{
    const int width = o.intValue("n", 2048);
    const int images = o.intValue("projections", 1800);
    const int slices = o.intValue("slices", 16);
    const int threads = std::max(1, o.intValue("threads", QThread::idealThreadCount()));
    const int volumeSlices = o.intValue("volume", 2048);

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    ImgDatas set;
    if (!loadRandomSet(dir.path(), width, slices, images, set))
        return;
    CalcParams params = rangeOf(width, slices, images, threads);
    params.precision = precisionFromWord(o.text("precision", "double")).value_or(Precision::Double);

    WorkerPool pool(threads);
    pool.setImageSet(&set);
    DataSaver saver;
    saver.subFolders = false;
    QThread saverThread;
    saver.moveToThread(&saverThread);
    saverThread.start();
    pool.connectSaver(&saver);
    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    const SaveSettings tiff{true, out.path(), QStringLiteral("volume"), QStringLiteral("7112eV"),
                            SubFolderRule{false, false, false}};
    QEventLoop loop;
    QString said;
    QObject::connect(&pool, &WorkerPool::summary, &loop, [&](const QString &text) {
        said = text;
        loop.quit();
    });
    const double seconds = medianSeconds(o.intValue("repeats", 1), [&] {
        pool.startRange(snapshotOf(params, {}, {}, tiff), false);
        loop.exec();
    });
    saverThread.quit();
    saverThread.wait();
    if (!said.endsWith(QStringLiteral("%1 saved").arg(slices)))
        std::fprintf(stderr, "zorvik-bench: %s\n", qPrintable(said));
    const double perSecond = slices / seconds;
    report({{"bench", "volume"},
            {"variant", precisionWord(params.precision)},
            {"n", transformLength(params.cor, width)},
            {"width", width},
            {"projections", images},
            {"slices", slices},
            {"threads", threads},
            {"block", pool.rangeBlockSize()},
            {"seconds", seconds},
            {"throughput", perSecond},
            {"unit", "slices/s"},
            {"volume_slices", volumeSlices},
            {"volume_minutes", volumeSlices / perSecond / 60}});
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
        SaveRequest request;
        request.path = dir.path();
        request.name = QStringLiteral("bench");
        request.tag = QStringLiteral("7112eV");
        request.no = sliceNoText(1);
        request.data = formatResultData(grid.data(), n, n, {0, 0, double(n), double(n)}, {});
        bytes = request.data.size();
        saver.save(request);
    });
    report({{"bench", "savedata"},
            {"variant", "format+write"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"seconds", seconds},
            {"throughput", bytes / 1e6 / seconds},
            {"unit", "MB/s"}});
    // The picture of the same grid as the saver writes it.
    QImage picture(n, n, QImage::Format_Grayscale8);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            picture.scanLine(z)[x] =
                uchar(std::clamp((grid[size_t(z) * n + x] + 0.01) * 4250, 0.0, 255.0));
    qint64 pngBytes = 0;
    const double pngSeconds = medianSeconds(o.intValue("repeats", 3), [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        pngBytes = buffer.size();
    });
    report({{"bench", "savedata"},
            {"variant", "picture-png"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"bytes", pngBytes},
            {"seconds", pngSeconds},
            {"throughput", double(n) * n / 1e6 / pngSeconds},
            {"unit", "Mpixel/s"}});
    // The float TIFF of the region, region and encoding and the write through a temporary file.
    const QString tiff = QDir(dir.path()).filePath(QStringLiteral("bench.tif"));
    const double tiffSeconds = medianSeconds(o.intValue("repeats", 3), [&] {
        const QString failure = writeResultTiff(tiff, grid.data(), n, n, region);
        if (!failure.isEmpty())
            qWarning().noquote() << failure;
    });
    report({{"bench", "savedata"},
            {"variant", "tiff-write"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"bytes", QFileInfo(tiff).size()},
            {"seconds", tiffSeconds},
            {"throughput", double(n) * n / 1e6 / tiffSeconds},
            {"unit", "Mpixel/s"}});
    // Data files with nine significant digits instead of six.
    const ResultLimits nine{10, -10, 10, 9};
    const double nineSeconds = medianSeconds(o.intValue("repeats", 3), [&] {
        bytes = formatResultData(grid.data(), n, n, region, nine).size();
    });
    report({{"bench", "savedata"},
            {"variant", "format-9-digits"},
            {"n", n},
            {"width", n},
            {"height", n},
            {"seconds", nineSeconds},
            {"throughput", bytes / 1e6 / nineSeconds},
            {"unit", "MB/s"}});
}

} // namespace

void addPoolBenchmarks(QList<Benchmark> &list)
{
    list.append({"range",
                 "a range of slices on the worker pool, in blocks and one slice at a time "
                 "(--threads N --n 2048 --projections 900 --slices 4 --repeats 1 "
                 "--variant slab|one-slice --precision double|single; --save: also save every "
                 "slice, data and picture; "
                 "--tilt PIXELS: each slice at its centre on a tilted axis)",
                 benchRange});
    list.append(
        {"volume",
         "a volume end to end on the worker pool, every slice saved as a float TIFF, and "
         "the minutes 2048 slices of the same lines would take (--n 2048 --projections "
         "1800 --slices 16 --threads N --precision double|single --repeats 1 --volume 2048)",
         benchVolume, false});
    list.append({"savedata",
                 "format and write one result data file, picture and TIFF (--n 2044 --repeats 3)",
                 benchSaveData});
}
