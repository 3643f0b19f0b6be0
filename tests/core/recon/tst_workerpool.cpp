#include "ctseries.h"
#include "eventbarrier.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "logcapture.h"
#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/slicepipeline.h"
#include "recon/workerpool.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <tuple>

namespace {

// The workers of a pool, as objects living on their threads.
QList<QObject *> threadObjects(const WorkerPool &pool)
{
    return QList<QObject *>(pool.workers().cbegin(), pool.workers().cend());
}

// The value of grid point (x, z) in the text of a result data file, without its offset.
double resultValue(const QByteArray &file, int x, int z, double offset = 10)
{
    const QByteArray key = QByteArray::number(x) + '\t' + QByteArray::number(z) + '\t';
    for (const QByteArray &line : file.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).toDouble() - offset;
    }
    return std::nan("");
}

// Every file of a folder by name.
QMap<QString, QByteArray> filesOf(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            files[fi.fileName()] = f.readAll();
    }
    return files;
}

// The values of the data lines of a result data file, in order.
std::vector<double> resultValues(const QByteArray &file)
{
    std::vector<double> values;
    for (const QByteArray &line : file.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3)
            values.push_back(fields.at(2).toDouble());
    }
    return values;
}

} // namespace

// The worker pool as headless runs and the benchmark use it: no window, no panels.
class TestWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pipelineAtOnceAndRowByRowAgree();
    void rangeIsDealtToIdleWorkers();
    void stoppedRunFinishesItsSlicesButNotTheRun_data();
    void stoppedRunFinishesItsSlicesButNotTheRun();
    void singleSliceOnTheFirstWorker();
    void blocksSaveWhatSingleSlicesSave();
    void scanOfTrialCentres();
    void followedCentresEqualOneSliceRuns();
    void singlePrecisionNearTheDouble();
    void refusedSlicesFoldIntoOneLine_data();
    void refusedSlicesFoldIntoOneLine();

private:
    CalcParams rangeParams(int from, int to, int threads) const;
    QTemporaryDir tmp;
    CtScan scan;
    ImgDatas set;
};

void TestWorkerPool::initTestCase()
{
    QVERIFY(tmp.isValid());
    scan.width = 48;
    scan.height = 6;
    scan.projections = 60;
    scan.cor = 23.5;
    Phantom disc;
    Ellipse e;
    e.rho = 0.02;
    e.a = e.b = 12;
    disc.ellipses = {e};
    for (int k = 0; k < scan.projections; ++k) {
        const QString file = tmp.filePath(QStringLiteral("p-%1.img").arg(k, 3, 10, QChar(u'0')));
        QVERIFY(writeItex16(file, scan.width, scan.height, projectionCounts(disc, scan, k)));
        QVERIFY(set.add(file));
    }
}

CalcParams TestWorkerPool::rangeParams(int from, int to, int threads) const
{
    CalcParams p;
    p.calcCt2 = true;
    p.rotAxIsV = true;
    p.cor = scan.cor;
    p.dataSetImages = scan.projections;
    p.autoExec = true;
    p.sliceFrom = from;
    p.sliceTo = to;
    p.sliceStep = from <= to ? 1 : -1;
    p.threads = threads;
    return p;
}

void TestWorkerPool::pipelineAtOnceAndRowByRowAgree()
{
    HSgm sgm;
    QVERIFY(makeSinogram(set, sgm, true, scan.cor, 3, {}));
    const int n = evenLength(sgm.width);
    FftWorkspace atOnce, byRow;
    QVERIFY(atOnce.build(n, sgm.height) && byRow.build(n, sgm.height));
    atOnce.setNormCount(sgm.height);
    byRow.setNormCount(sgm.height);
    const std::vector<double> thetas =
        projectionAngles(rangeParams(0, 0, 1), scan.projections).ofRows(sgm);
    const CalcRegion whole{0, 0, double(n), double(n)};
    ReconGrid one, two;
    one.reset(n);
    two.reset(n);
    reconstructSlice(atOnce, sgm, thetas, whole, one);
    for (int r = 0; r < sgm.height; ++r)
        reconstructRow(byRow, sgm, r, thetas[size_t(r)], whole, two);
    QCOMPARE(largestDifference(one, two), 0.0);
    // About twice the attenuation per pixel inside the disc, near zero outside.
    const double inside = one.at(n / 2, n / 2), outside = one.at(n / 2 + 18, n / 2);
    QVERIFY2(std::abs(inside - outside - 0.04) < 0.006,
             qPrintable(QStringLiteral("%1 %2").arg(inside).arg(outside)));
}

void TestWorkerPool::rangeIsDealtToIdleWorkers()
{
    // A downward range on two workers in blocks of four: every slice once, progress up to
    // 100 %, one end; the workers lead the blocks in turn.
    CalcParams params = rangeParams(5, 0, 2);
    WorkerPool pool(2);
    pool.setMaxBlock(4);
    pool.setImageSet(&set);
    QSignalSpy started(&pool, &WorkerPool::sliceStarted);
    QSignalSpy pictures(&pool, &WorkerPool::pictureReady);
    QSignalSpy progress(&pool, &WorkerPool::progress);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    pool.startRange(snapshotOf(params), true);
    QVERIFY(pool.isRunning());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!pool.isRunning());
    QVERIFY(!pool.anyBusy());
    QList<std::pair<int, int>> slices; // (lead, slice)
    for (const QList<QVariant> &s : std::as_const(started))
        slices << std::pair(s.at(0).toInt(), s.at(1).toInt());
    QCOMPARE(slices, (QList<std::pair<int, int>>{{0, 5}, {0, 4}, {0, 3}, {0, 2}, {1, 1}, {1, 0}}));
    QTRY_COMPARE(pictures.count(), 6);
    QCOMPARE(progress.last().first().toDouble(), 100.0);
    // Each worker led a block of the disc.
    for (CtCalc2 *worker : pool.workers())
        QCOMPARE(worker->grid().size(), 44); // even part of 2 * 23 - 1
    // Whatever the workers still had to say has been heard: no second end.
    QVERIFY(drainThreadsOf(threadObjects(pool)));
    QCOMPARE(finished.count(), 1);
}

void TestWorkerPool::stoppedRunFinishesItsSlicesButNotTheRun_data()
{
    QTest::addColumn<int>("block");
    QTest::newRow("one slice at a time") << 1;
    QTest::newRow("blocks of two") << 2;
}

void TestWorkerPool::stoppedRunFinishesItsSlicesButNotTheRun()
{
    // A stop is seen before a block's sinograms and before each group of its slices
    // back-projected together: waitForIdle returns after the group in progress, without this
    // thread's event loop; what was computed is saved, nothing after it, no end is reported, and
    // the summary says the run was stopped.
    QFETCH(int, block);
    CalcParams params = rangeParams(0, 5, 1);
    WorkerPool pool(1);
    pool.setMaxBlock(block);
    DataSaver saver;
    pool.setImageSet(&set);
    pool.connectSaver(&saver);
    const QString dir = tmp.filePath(QStringLiteral("stopped-%1").arg(block));
    QVERIFY(QDir().mkpath(dir));
    SaveSettings data{true, dir, "", "t", {false, false, false}};
    QSignalSpy finished(&pool, &WorkerPool::finished);
    QSignalSpy summary(&pool, &WorkerPool::summary);
    pool.startRange(snapshotOf(params, {}, data), false);
    QCOMPARE(pool.rangeBlockSize(), block);
    pool.stop();
    pool.waitForIdle();
    QVERIFY(!pool.anyBusy());
    QVERIFY(summary.wait(60000));
    const QString said = summary.first().first().toString();
    const QRegularExpression shape("^(\\d) of 6 slices computed, \\1 saved: the run was stopped$");
    const QRegularExpressionMatch m = shape.match(said);
    QVERIFY2(m.hasMatch(), qPrintable(said));
    // At most the block begun before the stop was seen.
    const int computed = m.captured(1).toInt();
    QVERIFY2(computed <= block, qPrintable(said));
    // The workers' last reports and the saver's last files are in: nothing further was dealt.
    QVERIFY(drainThreadsOf(threadObjects(pool) << &saver));
    QCOMPARE(finished.count(), 0);
    for (int slice = 0; slice < 6; ++slice)
        QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/t-%1.dat").arg(slice, 5, 10, QChar('0'))),
                 slice < computed);
}

void TestWorkerPool::singleSliceOnTheFirstWorker()
{
    CalcParams params = rangeParams(0, 0, 2);
    params.autoExec = false;
    params.sliceNo = 4;
    WorkerPool pool(2);
    pool.setImageSet(&set);
    QSignalSpy started(&pool, &WorkerPool::sliceStarted);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    pool.startSlice(snapshotOf(params), false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toInt(), 0);
    QCOMPARE(started.first().at(1).toInt(), 4);
    QCOMPARE(pool.workers().at(0)->grid().size(), 44);
    QVERIFY(pool.workers().at(1)->grid().isEmpty());
    // Computed by both workers, it equals the slice of one.
    params.threads = 1;
    WorkerPool alone(1);
    alone.setImageSet(&set);
    QSignalSpy aloneFinished(&alone, &WorkerPool::finished);
    alone.startSlice(snapshotOf(params), false);
    QTRY_COMPARE(aloneFinished.count(), 1);
    QCOMPARE(largestDifference(alone.workers().at(0)->grid(), pool.workers().at(0)->grid()), 0.0);

    // Without workers a run ends at once.
    WorkerPool none(0);
    none.setImageSet(&set);
    QSignalSpy noneFinished(&none, &WorkerPool::finished);
    none.startRange(snapshotOf(params), false);
    QCOMPARE(noneFinished.count(), 1);
}

void TestWorkerPool::blocksSaveWhatSingleSlicesSave()
{
    // Every detector row different, so that slices mixed up in a block would show.
    CtScan rowsScan = scan;
    rowsScan.height = 12;
    Phantom disc;
    Ellipse e;
    e.rho = 0.02;
    e.a = 10;
    e.b = 7;
    e.x0 = 3;
    disc.ellipses = {e};
    ImgDatas rowsSet;
    for (int k = 0; k < rowsScan.projections; ++k) {
        std::vector<std::uint32_t> counts = projectionCounts(disc, rowsScan, k);
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] += std::uint32_t((i / size_t(rowsScan.width) * 37 + i * 13 + k) % 200);
        const QString file = tmp.filePath(QStringLiteral("r-%1.img").arg(k, 3, 10, QChar('0')));
        QVERIFY(writeItex16(file, rowsScan.width, rowsScan.height, counts));
        QVERIFY(rowsSet.add(file));
    }

    // Slices 1 to 11 on one worker one at a time, and computed together by two or three workers
    // one at a time, in blocks with a shorter block at the end, and in blocks of a region fewer
    // rows high than there are workers.
    CalcParams params = rangeParams(1, 11, 2);
    const auto key = [](int workers, int block, bool region) {
        return QStringLiteral("%1-%2-%3").arg(workers).arg(block).arg(region);
    };
    QMap<QString, QMap<QString, QByteArray>> files; // per run: file name -> content
    for (const auto &[workers, block, region] :
         {std::tuple(1, 1, false), std::tuple(2, 1, false), std::tuple(2, 8, false),
          std::tuple(3, 4, false), std::tuple(1, 1, true), std::tuple(3, 4, true)}) {
        params.threads = workers;
        WorkerPool pool(workers);
        pool.setMaxBlock(block);
        DataSaver saver;
        saver.subFolders = false;
        pool.setImageSet(&rowsSet);
        pool.connectSaver(&saver);
        const QString dir = tmp.filePath(QStringLiteral("blocks-") + key(workers, block, region));
        QVERIFY(QDir().mkpath(dir));
        const SaveSettings save{true, dir, "b", "7112eV", {false, false, false}};
        QSignalSpy started(&pool, &WorkerPool::sliceStarted);
        QSignalSpy pictures(&pool, &WorkerPool::pictureReady);
        QSignalSpy progress(&pool, &WorkerPool::progress);
        QSignalSpy summary(&pool, &WorkerPool::summary);
        auto snapshot = std::make_shared<RunSnapshot>();
        snapshot->params = params;
        snapshot->image = snapshot->data = save;
        if (region)
            snapshot->region = CalcRegion{10.5, 20.2, 30, 22};
        pool.startRange(snapshot, true);
        QCOMPARE(pool.rangeBlockSize() > 1, block > 1);
        QTRY_COMPARE_WITH_TIMEOUT(summary.count(), 1, 60000);
        QCOMPARE(summary.first().first().toString(),
                 QStringLiteral("11 of 11 slices computed, 11 saved"));
        QList<int> slices;
        for (const QList<QVariant> &s : std::as_const(started))
            slices << s.at(1).toInt();
        QCOMPARE(slices, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QCOMPARE(pictures.count(), 11);
        QCOMPARE(progress.last().first().toDouble(), 100.0);
        files[key(workers, block, region)] = filesOf(dir);
    }
    for (bool region : {false, true}) {
        const QMap<QString, QByteArray> &alone = files[key(1, 1, region)];
        QCOMPARE(alone.size(), 22); // a data file and a picture per slice
        for (auto run = files.cbegin(); run != files.cend(); ++run) {
            if (!run.key().endsWith(QString::number(region)))
                continue;
            QCOMPARE(run->keys(), alone.keys());
            for (auto it = alone.cbegin(); it != alone.cend(); ++it)
                QVERIFY2(run->value(it.key()) == it.value(),
                         qPrintable(run.key() + u' ' + it.key()));
        }
        // The slices differ from each other, so a mix-up would have shown.
        QVERIFY(alone.value("b-7112eV-00001.dat") != alone.value("b-7112eV-00002.dat"));
    }
}

void TestWorkerPool::scanOfTrialCentres()
{
    // One slice at seven centres around the scan's own on two workers: every trial once, with
    // its picture and figure, and the least figure at the right centre.
    CalcParams params = rangeParams(0, 0, 2);
    params.autoExec = false;
    WorkerPool pool(2);
    pool.setImageSet(&set);
    QSignalSpy pictures(&pool, &WorkerPool::scanPicture);
    QSignalSpy figures(&pool, &WorkerPool::scanFigure);
    QSignalSpy plain(&pool, &WorkerPool::pictureReady);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    QSignalSpy summary(&pool, &WorkerPool::summary);
    const QList<double> cors{20.5, 21.5, 22.5, 23.5, 24.5, 25.5, 26.5};
    pool.startScan(snapshotOf(params), 2, cors, true);
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(summary.count(), 1);
    QCOMPARE(summary.first().first().toString(), QStringLiteral("7 of 7 slices computed, 0 saved"));
    QCOMPARE(pictures.count(), 7);
    QCOMPARE(plain.count(), 0);
    QCOMPARE(figures.count(), 7);
    QSet<int> indices;
    int best = -1;
    double least = 1e300;
    for (const QList<QVariant> &f : std::as_const(figures)) {
        const int index = f.at(0).toInt();
        indices << index;
        QCOMPARE(f.at(1).toDouble(), cors.at(index));
        if (f.at(2).toDouble() < least) {
            least = f.at(2).toDouble();
            best = index;
        }
    }
    QCOMPARE(indices.size(), 7);
    QCOMPARE(cors.at(best), scan.cor);
    QVERIFY(!pool.anyBusy());
}

void TestWorkerPool::followedCentresEqualOneSliceRuns()
{
    // A tilted axis: the centre is 60.0 at row 0 and 64.0 at row 31. A disc off the axis shows
    // whether a slice was reconstructed at its own centre.
    CtScan tilted;
    tilted.width = 128;
    tilted.height = 32;
    tilted.projections = 90;
    tilted.cor = 60;
    tilted.corPerRow = 4.0 / 31;
    Phantom disc;
    Ellipse e;
    e.rho = 0.02;
    e.a = e.b = 8;
    e.x0 = 20;
    disc.ellipses = {e};
    ImgDatas tiltedSet;
    for (int k = 0; k < tilted.projections; ++k) {
        const QString file = tmp.filePath(QStringLiteral("tilt-%1.img").arg(k, 3, 10, QChar('0')));
        QVERIFY(writeItex16(file, tilted.width, tilted.height, projectionCounts(disc, tilted, k)));
        QVERIFY(tiltedSet.add(file));
    }
    CalcParams params = rangeParams(0, 31, 2);
    params.cor = 60;
    params.dataSetImages = tilted.projections;
    params.recSlice1 = 0;
    params.recCor1 = 60;
    params.recSlice2 = 31;
    params.recCor2 = 64;
    params.followRecorded = true;
    params.dataDigits = 17;

    // Runs the parameters on a pool and returns the files it saved.
    const auto run = [&](const QString &name, int workers, int maxBlock, bool range) {
        WorkerPool pool(workers);
        pool.setMaxBlock(maxBlock);
        DataSaver saver;
        saver.subFolders = false;
        params.autoExec = range;
        params.threads = workers;
        pool.setImageSet(&tiltedSet);
        pool.connectSaver(&saver);
        const QString dir = tmp.filePath(name);
        QDir().mkpath(dir);
        const SaveSettings data{true, dir, "", "t", {false, false, false}};
        const QList<int> slices = range ? QList<int>{0} : QList<int>{0, 1, 2, 15, 16, 30, 31};
        for (int slice : slices) {
            params.sliceNo = slice;
            QSignalSpy summary(&pool, &WorkerPool::summary);
            const RunSnapshotPtr snapshot = snapshotOf(params, {}, data);
            range ? pool.startRange(snapshot, false) : pool.startSlice(snapshot, false);
            if (!summary.wait(60000))
                return QMap<QString, QByteArray>();
        }
        return filesOf(dir);
    };
    const QMap<QString, QByteArray> single = run("tilt-single", 1, 1, false);
    QCOMPARE(single.size(), 7);
    for (const auto &[name, workers, block] :
         {std::tuple("tilt-1-blocks", 1, 1 << 20), std::tuple("tilt-2-slices", 2, 1),
          std::tuple("tilt-2-blocks", 2, 1 << 20)}) {
        const QMap<QString, QByteArray> files = run(name, workers, block, true);
        QCOMPARE(files.size(), 32);
        for (auto it = single.cbegin(); it != single.cend(); ++it)
            QVERIFY2(files.value(it.key()) == it.value(),
                     qPrintable(QString::fromLatin1(name) + u' ' + it.key()));
    }

    // Each file says its centre; the last slice lies where the phantom puts it: the disc at
    // 20 pixels right of the axis holds about twice its attenuation, its mirror image nothing.
    QVERIFY(single.value("t-00031.dat").contains("\n# Rot_Centre     : 64\n"));
    QVERIFY(single.value("t-00015.dat").contains("\n# Rot_Centre     : 61.9355\n"));
    const auto discContrast = [](const QByteArray &file) {
        const int g = 62; // the grid of 124 points at the centre 64 of a 128-pixel line
        return resultValue(file, g + 20, g) - resultValue(file, g - 20, g);
    };
    const double followed = discContrast(single.value("t-00031.dat"));
    QVERIFY2(std::abs(followed - 0.04) < 0.006, qPrintable(QString::number(followed)));
    // At the one centre of row 0 the same slice misses the disc: the test can tell.
    params.followRecorded = false;
    const QMap<QString, QByteArray> classic = run("tilt-classic", 1, 1, false);
    QVERIFY(!classic.value("t-00031.dat").contains("Rot_Centre"));
    const double unfollowed = discContrast(classic.value("t-00031.dat"));
    QVERIFY2(std::abs(unfollowed - 0.04) > 0.01, qPrintable(QString::number(unfollowed)));
}

void TestWorkerPool::singlePrecisionNearTheDouble()
{
    // The same range in double and in single precision, in blocks on one worker and on two:
    // every point of every slice within 1e-5 of the slice's value range, and the files of the
    // single runs say so in their headers. One slice at a time goes the double way.
    CalcParams params = rangeParams(0, 5, 2);
    params.dataDigits = 17;
    QMap<QString, QMap<QString, QByteArray>> runs;
    for (const auto &[name, precision, workers, block] :
         {std::tuple("double", Precision::Double, 1, 1),
          std::tuple("single-slices", Precision::Single, 2, 1),
          std::tuple("single-1-blocks", Precision::Single, 1, 1 << 20),
          std::tuple("single-2-blocks", Precision::Single, 2, 1 << 20)}) {
        params.precision = precision;
        params.threads = workers;
        WorkerPool pool(workers);
        pool.setMaxBlock(block);
        DataSaver saver;
        saver.subFolders = false;
        pool.setImageSet(&set);
        pool.connectSaver(&saver);
        const QString dir = tmp.filePath(QStringLiteral("precision-") + name);
        QVERIFY(QDir().mkpath(dir));
        QSignalSpy summary(&pool, &WorkerPool::summary);
        pool.startRange(snapshotOf(params, {}, {true, dir, "", "p", {false, false, false}}), false);
        QVERIFY(summary.wait(60000));
        QCOMPARE(summary.first().first().toString(),
                 QStringLiteral("6 of 6 slices computed, 6 saved"));
        runs[name] = filesOf(dir);
    }
    const QMap<QString, QByteArray> &reference = runs["double"];
    QCOMPARE(reference.size(), 6);
    for (auto it = reference.cbegin(); it != reference.cend(); ++it)
        QCOMPARE(resultValues(runs["single-slices"].value(it.key())), resultValues(it.value()));
    for (const QString &name :
         {QStringLiteral("single-1-blocks"), QStringLiteral("single-2-blocks")}) {
        QCOMPARE(runs[name].keys(), reference.keys());
        for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
            const QByteArray &single = runs[name].value(it.key());
            QVERIFY(single.contains("\n# Precision      : single\n"));
            QVERIFY(!it.value().contains("Precision"));
            const std::vector<double> d = resultValues(it.value());
            const std::vector<double> f = resultValues(single);
            QCOMPARE(f.size(), d.size());
            QVERIFY(d.size() > 1000);
            const auto [lo, hi] = std::minmax_element(d.cbegin(), d.cend());
            double worst = 0;
            for (size_t i = 0; i < d.size(); ++i)
                worst = std::max(worst, std::abs(f[i] - d[i]));
            QVERIFY2(worst > 0 && worst <= 1e-5 * (*hi - *lo),
                     qPrintable(name + u' ' + it.key() + u' ' + QString::number(worst)));
        }
    }
}

void TestWorkerPool::refusedSlicesFoldIntoOneLine_data()
{
    QTest::addColumn<int>("cause"); // 0: an I0 image of another size, 1: slices beyond the images
    QTest::addColumn<QString>("summary");
    QTest::newRow("I0 of another size")
        << 0
        << "0 of 6 slices computed, 0 saved: no sinogram for 6 slices: I0 image size (16, 2) "
           "differs from the projections (48, 6)";
    QTest::newRow("beyond the images") << 1
                                       << "4 of 6 slices computed, 0 saved: no sinogram for 2 "
                                          "slices: they lie outside the images (0 .. 5)";
}

void TestWorkerPool::refusedSlicesFoldIntoOneLine()
{
    // A range whose slices are refused for one cause tells it once, with the count, in its
    // summary: no line per slice.
    QFETCH(int, cause);
    QFETCH(QString, summary);
    ImgDatas local;
    for (int k = 0; k < scan.projections; ++k)
        QVERIFY(local.add(tmp.filePath(QStringLiteral("p-%1.img").arg(k, 3, 10, QChar(u'0')))));
    const QString small = tmp.filePath("small-i0.img");
    QVERIFY(writeItex16(small, 16, 2, std::vector<std::uint32_t>(32, 100)));
    std::unique_ptr<ImgData> i0(newImgData(imgFileTypeOf(small)));
    i0->filePath = small;
    QVERIFY(i0->load());
    ImgData *i0Ptr = i0.get();
    if (cause == 0)
        local.i0Img = &i0Ptr;
    WorkerPool pool(2);
    pool.setImageSet(&local);
    QSignalSpy said(&pool, &WorkerPool::summary);
    LogCapture log;
    pool.startRange(snapshotOf(cause == 0 ? rangeParams(0, 5, 2) : rangeParams(2, 7, 2)), false);
    QVERIFY(said.wait(60000));
    QCOMPARE(said.first().first().toString(), summary);
    for (const QString &line : log.texts(QtWarningMsg))
        QVERIFY2(!line.contains("of slice"), qPrintable(line));
}

QTEST_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
