/*
 * Builds 60 projections of a single-disc phantom once in initTestCase, written as 16-bit ITEX
 * files to a temporary directory and added to the shared image set that every later test reads.
 * Each test makes its CalcParams through rangeParams and then drives either the reconstruction
 * functions directly or a WorkerPool, whose signals are recorded with QSignalSpy. The checks cover
 * whole-slice against row-by-row back-projection, how a range is dealt among workers, what a
 * stopped run still computes and saves, a single slice, and a pool with no workers.
 */
#include "ctseries.h"
#include "gridcompare.h"
#include "imagewriters.h"
#include "input/imgdatas.h"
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The worker pool as headless runs and the benchmark use it: no window, no panels.
class TestWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pipelineAtOnceAndRowByRowAgree();
    void rangeIsDealtToIdleWorkers();
    void stoppedRunFinishesItsSlicesButNotTheRun();
    void singleSliceOnTheFirstWorker();

private:
    CalcParams rangeParams(int from, int to, int threads) const;
    QTemporaryDir tmp;
    CtScan scan;
    ImgDatas set;
};

void TestWorkerPool::initTestCase()
{
    QVERIFY(tmp.isValid());
    // The pool's signals carry these pointer types; registering them lets QSignalSpy and queued
    // cross-thread connections handle those arguments.
    qRegisterMetaType<SavingData *>("SavingData*");
    qRegisterMetaType<SavingImg *>("SavingImg*");
    // A 48-pixel line whose middle is (48 - 1) / 2 = 23.5, the centre of rotation set below.
    scan.width = 48;
    scan.height = 6;
    scan.projections = 60;
    scan.cor = 23.5;
    Phantom disc;
    Ellipse e;
    // Equal semi-axes of 12 make the ellipse a disc.
    e.rho = 0.02;
    e.a = e.b = 12;
    disc.ellipses = {e};
    for (int k = 0; k < scan.projections; ++k) {
        // Names are zero-padded to three digits, p-000.img to p-059.img, so they sort in
        // projection order.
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
    // The step's sign follows the direction: 5 to 0 gives -1, and 0 to 0 gives 1.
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
    // Both workspaces get the same normalisation count, the number of sinogram rows, so any
    // difference comes from the two reconstruction paths and not from their setup.
    atOnce.setNormCount(sgm.height);
    byRow.setNormCount(sgm.height);
    // One angle per sinogram row, which reconstructRow below takes row by row.
    const std::vector<double> thetas =
        projectionAngles(rangeParams(0, 0, 1), scan.projections).ofRows(sgm);
    const CalcRegion whole{0, 0, double(n), double(n)};
    ReconGrid one, two;
    one.reset(n);
    two.reset(n);
    reconstructSlice(atOnce, sgm, thetas, whole, one);
    for (int r = 0; r < sgm.height; ++r)
        reconstructRow(byRow, sgm, r, thetas[size_t(r)], whole, two);
    // Exact equality is demanded, not a tolerance: feeding rows one at a time must reproduce the
    // all-at-once result bit for bit.
    QCOMPARE(largestDifference(one, two), 0.0);
    // About twice the attenuation per pixel inside the disc, near zero outside.
    const double inside = one.at(n / 2, n / 2), outside = one.at(n / 2 + 18, n / 2);
    QVERIFY2(std::abs(inside - outside - 0.04) < 0.006,
             qPrintable(QStringLiteral("%1 %2").arg(inside).arg(outside)));
}

void TestWorkerPool::rangeIsDealtToIdleWorkers()
{
    // A downward range on two workers: every slice once, progress up to 100 %, one end.
    CalcParams params = rangeParams(5, 0, 2);
    // sizeWorkspaces needs the source set first and must run before a range starts.
    WorkerPool pool(2);
    pool.setSource(&params, &set);
    pool.sizeWorkspaces();
    QSignalSpy started(&pool, &WorkerPool::sliceStarted);
    QSignalSpy pictures(&pool, &WorkerPool::pictureReady);
    QSignalSpy progress(&pool, &WorkerPool::progress);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    pool.startRange(true);
    QVERIFY(pool.isRunning());
    // QTRY_COMPARE keeps the event loop running until the queued finished signal arrives or its
    // timeout expires.
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!pool.isRunning());
    QVERIFY(!pool.anyBusy());
    QList<int> slices;
    for (const QList<QVariant> &s : std::as_const(started))
        slices << s.at(1).toInt();
    QCOMPARE(slices, QList<int>({5, 4, 3, 2, 1, 0}));
    // Pictures may still be arriving after finished, so their count is awaited too.
    QTRY_COMPARE(pictures.count(), 6);
    QCOMPARE(progress.last().first().toDouble(), 100.0);
    // Each worker computed a slice of the disc.
    for (CtCalc2 *worker : pool.workers())
        QCOMPARE(worker->grid().size(), 44); // even part of 2 * 23 - 1
    // Waiting 50 ms and counting again checks that finished is not emitted a second time.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TestWorkerPool::stoppedRunFinishesItsSlicesButNotTheRun()
{
    // Slices already handed out are computed and saved; no further slice, no end is reported;
    // waitForIdle returns once they are done, without this thread's event loop.
    CalcParams params = rangeParams(0, 5, 1);
    WorkerPool pool(1);
    DataSaver saver;
    pool.setSource(&params, &set);
    pool.connectSaver(&saver);
    pool.sizeWorkspaces();
    QVERIFY(QDir().mkpath(tmp.filePath("stopped")));
    SaveSettings data{true, tmp.filePath("stopped"), "", "t", {false, false, false}};
    pool.setSaveSettings({}, data);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    pool.startRange(false);
    // Stopping right after the start leaves only slice 0 handed out to the single worker; slice 1
    // must never be written.
    pool.stop();
    pool.waitForIdle();
    QVERIFY(!pool.anyBusy());
    // The file name is the tag "t" followed by the slice number padded to five digits.
    QTRY_VERIFY(QFileInfo::exists(tmp.filePath("stopped/t-00000.dat")));
    // A pause long enough for a late finished signal or a second file to show up if one were
    // coming.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFileInfo::exists(tmp.filePath("stopped/t-00001.dat")));
}

void TestWorkerPool::singleSliceOnTheFirstWorker()
{
    CalcParams params = rangeParams(0, 0, 2);
    params.autoExec = false;
    // With autoExec off, startSlice computes only sliceNo, here 4.
    params.sliceNo = 4;
    WorkerPool pool(2);
    pool.setSource(&params, &set);
    pool.sizeWorkspaces();
    QSignalSpy started(&pool, &WorkerPool::sliceStarted);
    QSignalSpy finished(&pool, &WorkerPool::finished);
    pool.startSlice(false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 1);
    // The first argument of sliceStarted is the worker index, the second the slice.
    QCOMPARE(started.first().at(0).toInt(), 0);
    QCOMPARE(started.first().at(1).toInt(), 4);
    QCOMPARE(pool.workers().at(0)->grid().size(), 44);
    QVERIFY(pool.workers().at(1)->grid().isEmpty());

    // Without workers a run ends at once.
    WorkerPool none(0);
    none.setSource(&params, &set);
    QSignalSpy noneFinished(&none, &WorkerPool::finished);
    none.startRange(false);
    // Without workers, finished is emitted within startRange itself, so it is counted at once
    // without QTRY.
    QCOMPARE(noneFinished.count(), 1);
}

QTEST_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
