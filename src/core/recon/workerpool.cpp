#include "recon/workerpool.h"

#include "io/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/sinogramgen.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/dispatch.h"
#include "recon/fftworkspace.h"
#include "recon/slabproject.h"
#include "support/runproblems.h"
#include "support/threadhandoff.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace {

double physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Unknown: assume a small machine rather than none.
    return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 4e9;
}

} // namespace

WorkerPool::WorkerPool(int count, QObject *parent)
    : QObject(parent), idleWait(std::make_unique<IdleWait>()), jobs(size_t(std::max(count, 0)))
{
    qRegisterMetaType<SaveRequest>("SaveRequest");
    qRegisterMetaType<ColorMapping>("ColorMapping");
    for (int i = 0; i < count; ++i) {
        auto *worker = new CtCalc2;
        worker->setIdleWait(idleWait.get());
        auto *thread = new QThread;
        worker->moveToThread(thread);
        thread->start();
        connect(
            worker, &CtCalc2::calcFinished, this, [this, i] { workerReported(i); },
            Qt::QueuedConnection);
        // A worker computes its slices in the order they were handed out, and reports each
        // picture (and figure) before the slice's outcome: the front of its queue is the job
        // they belong to. Pictures of a stopped run that come after the next one began are not
        // shown among that one's.
        connect(
            worker, &CtCalc2::ctImage, this,
            [this, i](int slice, const QImage &img) {
                const Job job = frontJob(i);
                if (job.run != 0 && job.run != currentRun)
                    return;
                if (job.scanIndex >= 0)
                    emit scanPicture(job.scanIndex, scanCors.value(job.scanIndex), img);
                else
                    emit pictureReady(slice, img);
            },
            Qt::QueuedConnection);
        connect(
            worker, &CtCalc2::figureFound, this,
            [this, i](double figure) {
                const Job job = frontJob(i);
                if (job.scanIndex >= 0 && job.run == currentRun)
                    emit scanFigure(job.scanIndex, scanCors.value(job.scanIndex), figure);
            },
            Qt::QueuedConnection);
        connect(
            worker, &CtCalc2::sliceOutcome, this,
            [this, i](int run, int slice, bool computed) {
                const Job job = frontJob(i);
                if (!jobs[size_t(i)].empty())
                    jobs[size_t(i)].pop_front();
                // The trials of a scan are one slice each, counted by their index.
                sliceOutcome(run, job.scanIndex >= 0 ? job.scanIndex : slice, computed);
            },
            Qt::QueuedConnection);
        m_workers << worker;
        threads << thread;
    }
}

WorkerPool::~WorkerPool()
{
    for (QThread *t : std::as_const(threads)) {
        t->quit();
        t->wait();
    }
    tookOverFromThread();
    qDeleteAll(m_workers);
    qDeleteAll(threads);
}

void WorkerPool::setImageSet(const ImgDatas *s)
{
    set = s;
    for (CtCalc2 *worker : std::as_const(m_workers))
        worker->setImageSet(s);
}

void WorkerPool::connectSaver(DataSaver *saver)
{
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        connect(worker, &CtCalc2::saveRequested, saver, &DataSaver::save, Qt::QueuedConnection);
    }
    connect(saver, &DataSaver::written, this, &WorkerPool::saverWrote, Qt::QueuedConnection);
}

void WorkerPool::sizeWorkspaces()
{
    if (!params || !set)
        return;
    const int images = set->count();
    const int line = params->rotAxIsV ? set->width : set->height;
    const int first = params->autoExec ? params->sliceFrom : params->sliceNo;
    const int n = transformLength(sizingCor(*params, first), line);
    // Filtered rows are normalised by the projections the sinogram uses, as the single-slice
    // engine does, so both engines give one scale also for a partial data set or refused files.
    const PartialDataSet partial{params->usePartialDataSet, params->dataSetUsingImages,
                                 params->dataSetStartImageNo};
    const int rows = int(usedImageIndices(*set, partial).size());
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        worker->workspace.build(n, images, params->filter);
        worker->workspace.setNormCount(rows);
    }
}

bool WorkerPool::anyBusy() const
{
    for (const CtCalc2 *worker : m_workers) {
        if (worker->busy)
            return true;
    }
    return false;
}

void WorkerPool::waitForIdle()
{
    std::unique_lock lock(idleWait->mutex);
    idleWait->idle.wait(lock, [this] { return !anyBusy(); });
}

WorkerPool::Job WorkerPool::frontJob(int worker) const
{
    const auto &queue = jobs[size_t(worker)];
    return queue.empty() ? Job{} : queue.front();
}

void WorkerPool::handOut(int index, const QList<double> &cors, const QList<int> &slices,
                         bool genImage, int scanIndex)
{
    CtCalc2 *worker = m_workers.at(index);
    // A slice handed out outside a run (by startOn alone) counts in no summary.
    const int run = running ? currentRun : 0;
    if (run != 0)
        tallies[run].outstanding += int(slices.size());
    for (qsizetype k = 0; k < slices.size(); ++k)
        jobs[size_t(index)].push_back({run, scanIndex});
    for (int slice : slices)
        emit sliceStarted(index, slice);
    const bool measure = scanIndex >= 0;
    const double radius = scanRadius;
    handOffToThread();
    QMetaObject::invokeMethod(
        worker,
        [=, snapshot = snapshot] {
            worker->setRun(run, snapshot);
            worker->setMeasure(measure, radius);
            worker->startBlock(worker, cors, slices, genImage);
        },
        Qt::QueuedConnection);
}

bool WorkerPool::beginRun(RunSnapshotPtr run, bool range, bool images)
{
    snapshot = std::move(run);
    params = snapshot ? &snapshot->params : nullptr;
    running = params && set && !m_workers.isEmpty();
    rangeRun = range;
    scanRun = false;
    genImages = images;
    currentRun = ++lastRun;
    Tally &tally = tallies[currentRun];
    if (snapshot)
        tally.savesPerSlice = (snapshot->image.on ? 1 : 0) + (snapshot->data.on ? 1 : 0)
            + (snapshot->tiff.on ? 1 : 0);
    tally.slices = 1;
    if (range && params)
        tally.slices = int(rangeSliceCount(params->sliceFrom, params->sliceTo, params->sliceStep));
    if (!running) {
        tally.slices = 0;
        finish(); // nothing to compute on: the run ends at once
        return false;
    }
    sizeWorkspaces();
    return true;
}

void WorkerPool::startRange(RunSnapshotPtr run, bool images)
{
    if (!beginRun(std::move(run), true, images))
        return;
    // A step of 0 would hand out the first slice over and over: it counts as a step of 1.
    sliceStep = rangeStep(params->sliceFrom, params->sliceTo, params->sliceStep);
    nextSlice = params->sliceFrom;
    block = rangeBlock();
    emit rangeProgress(0, tallies.value(currentRun).slices);
    deal();
}

int WorkerPool::rangeBlock() const
{
    if (maxBlock <= 1 || !set)
        return 1;
    // The grids of all workers of the run stay within a quarter of the memory.
    const int line = params->rotAxIsV ? set->width : set->height;
    const int n = transformLength(sizingCor(*params, params->sliceFrom), line);
    const int workers = std::clamp(params->threads, 1, int(m_workers.size()));
    const double budget = physicalMemoryBytes() / 4.0;
    return std::min(maxBlock, slabSlices(n, set->count(), workers, budget));
}

void WorkerPool::startScan(RunSnapshotPtr run, int slice, const QList<double> &cors, bool images)
{
    // The trials of one slice, looked at and not kept.
    if (run) {
        auto trials = std::make_shared<RunSnapshot>();
        trials->params = run->params;
        trials->params.autoExec = false;
        trials->params.sliceNo = slice;
        trials->region = run->region;
        trials->mapping = run->mapping;
        trials->mappingFixed = run->mappingFixed;
        run = trials;
    }
    if (!beginRun(std::move(run), false, images))
        return;
    tallies[currentRun].savesPerSlice = 0;
    scanRun = true;
    scanSlice = slice;
    scanCors = cors;
    // Every trial is judged within the grid of the trial farthest from the line's middle.
    const int line = params->rotAxIsV ? set->width : set->height;
    int smallest = line;
    for (double cor : cors)
        smallest = std::min(smallest, transformLength(cor, line));
    scanRadius = smallest / 2.0 - 2;
    nextScan = 0;
    tallies[currentRun].slices = int(cors.size());
    deal();
}

void WorkerPool::dealScan()
{
    const int count = std::clamp(params->threads, 1, int(m_workers.size()));
    for (int i = 0; i < count && nextScan < scanCors.size(); ++i) {
        CtCalc2 *worker = m_workers.at(i);
        if (worker->busy)
            continue;
        worker->busy = true;
        handOut(i, {scanCors.at(nextScan)}, {scanSlice}, genImages, nextScan);
        ++nextScan;
    }
    emit progress(computedPercent());
    if (nextScan < scanCors.size() || tallies.value(currentRun).outstanding > 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (m_workers.at(i)->busy)
            return;
    }
    finish();
}

void WorkerPool::startSlice(RunSnapshotPtr run, bool images)
{
    if (!beginRun(std::move(run), false, images))
        return;
    m_workers.first()->busy = true;
    handOut(0, {sliceCentre(*params, params->sliceNo)}, {params->sliceNo}, genImages);
}

void WorkerPool::redraw(int worker, const ColorMapping &mapping, bool fixed)
{
    if (worker < 0 || worker >= m_workers.size())
        return;
    CtCalc2 *w = m_workers.at(worker);
    handOffToThread();
    QMetaObject::invokeMethod(
        w, [w, mapping, fixed] { w->redraw(mapping, fixed); }, Qt::QueuedConnection);
}

void WorkerPool::stop()
{
    const bool wasRunning = running;
    running = false;
    if (snapshot)
        snapshot->stopped = true;
    releaseBlockBuffers();
    auto t = tallies.find(currentRun);
    if (wasRunning && t != tallies.end() && !t->over) {
        t->over = true;
        t->stopped = true;
        checkSummary(currentRun);
    }
}

void WorkerPool::deal()
{
    if (!running)
        return;
    if (scanRun) {
        dealScan();
        return;
    }
    if (!rangeRun) {
        // Reports of workers still finishing a stopped run arrive late: only the first
        // worker's own end ends a single slice.
        if (!m_workers.first()->busy)
            finish();
        return;
    }
    const int count = std::clamp(params->threads, 0, int(m_workers.size()));
    QList<std::atomic<bool> *> busy;
    for (int i = 0; i < count; ++i)
        busy << &m_workers.at(i)->busy;
    // Blocks shrink towards the end of the range, so that no worker idles while another
    // computes a long block.
    int blockNow = 1;
    if (block > 1 && count > 0 && sliceInRange(nextSlice, params->sliceFrom, params->sliceTo)) {
        const long long left = std::llabs(params->sliceTo - nextSlice) / std::llabs(sliceStep) + 1;
        blockNow = int(std::clamp<long long>((left + count - 1) / count, 1, block));
    }
    DispatchResult r =
        dispatchSlices(nextSlice, params->sliceFrom, params->sliceTo, sliceStep, busy, blockNow);
    // A worker's slices follow each other: each worker gets its block in one call.
    for (qsizetype k = 0; k < r.started.size();) {
        const int index = r.started.at(k).first;
        QList<int> slices;
        QList<double> cors;
        for (; k < r.started.size() && r.started.at(k).first == index; ++k) {
            slices << r.started.at(k).second;
            cors << sliceCentre(*params, slices.last());
        }
        handOut(index, cors, slices, genImages);
    }
    // With blocks, the slices still computing are those handed out and not yet reported.
    if (block > 1)
        r.percent = dispatchPercent(nextSlice, params->sliceFrom, params->sliceTo, sliceStep,
                                    tallies.value(currentRun).outstanding);
    if (!r.finished) {
        emit progress(r.percent);
        return;
    }
    // A worker is idle before its report arrives: the run ends with the last report, so that
    // it knows which slices were computed. A slice whose sinogram was refused is dealt but not
    // computed: the run then ends short of 100 %.
    if (tallies.value(currentRun).outstanding > 0)
        return;
    emit progress(std::min(r.percent, computedPercent()));
    finish();
}

void WorkerPool::workerReported(int index)
{
    emit sliceDone(index);
    deal();
}

void WorkerPool::releaseBlockBuffers()
{
    // Queued behind whatever each worker still computes.
    handOffToThread();
    for (CtCalc2 *worker : std::as_const(m_workers))
        QMetaObject::invokeMethod(worker, &CtCalc2::releaseBlockBuffers, Qt::QueuedConnection);
}

void WorkerPool::finish()
{
    running = false;
    releaseBlockBuffers();
    auto t = tallies.find(currentRun);
    if (t != tallies.end() && !t->over) {
        t->over = true;
        checkSummary(currentRun);
    }
    emit finished();
}

double WorkerPool::computedPercent() const
{
    const auto t = tallies.constFind(currentRun);
    if (t == tallies.cend() || t->slices <= 0)
        return 0;
    const Tally &tally = *t;
    return std::trunc(double(tally.computed) / tally.slices * 1000) / 10;
}

void WorkerPool::sliceOutcome(int run, int slice, bool computed)
{
    auto t = tallies.find(run);
    if (t == tallies.end())
        return;
    Tally &tally = *t;
    --tally.outstanding;
    if (computed && !tally.computedSlices.contains(slice)) {
        tally.computedSlices.insert(slice);
        ++tally.computed;
    }
    ++tally.reported;
    if (run == currentRun && rangeRun && !scanRun)
        emit rangeProgress(tally.reported, tally.slices);
    checkSummary(run);
}

void WorkerPool::saverWrote(int run, int slice, bool ok, const QString &failure)
{
    auto t = tallies.find(run);
    if (t == tallies.end())
        return;
    Tally &tally = *t;
    ++tally.savesReported[slice];
    if (!ok) {
        tally.failedSlices.insert(slice);
        if (tally.firstFailure.isEmpty())
            tally.firstFailure = failure;
    }
    checkSummary(run);
}

void WorkerPool::checkSummary(int run)
{
    const auto t = tallies.constFind(run);
    if (t == tallies.cend() || !t->over || t->outstanding > 0)
        return;
    const Tally &tally = *t;
    // Save requests of a slice are made before the worker reports it, but the saver's answers
    // may come later.
    int saved = 0;
    for (int slice : std::as_const(tally.computedSlices)) {
        const int reported = tally.savesReported.value(slice);
        if (reported < tally.savesPerSlice)
            return;
        if (tally.savesPerSlice > 0 && !tally.failedSlices.contains(slice))
            ++saved;
    }
    QStringList reasons;
    if (tally.stopped)
        reasons << QStringLiteral("the run was stopped");
    const int refused = tally.stopped ? 0 : tally.slices - tally.computed;
    if (refused > 0)
        reasons << QStringLiteral("%1 slice(s) refused, see the messages before").arg(refused);
    if (!tally.firstFailure.isEmpty())
        reasons << tally.firstFailure;
    QString text = QStringLiteral("%1 of %2 slices computed, %3 saved")
                       .arg(tally.computed)
                       .arg(tally.slices)
                       .arg(saved);
    if (!reasons.isEmpty())
        text += QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
    const bool complete = reasons.isEmpty();
    // A slice counts as written when its requested files are, or, with none requested, when
    // it was computed.
    RunProblems::instance().add(RunProblems::ResultNotWritten,
                                tally.slices - (tally.savesPerSlice > 0 ? saved : tally.computed));
    RunProblems::instance().addSlices(tally.computed, saved);
    tallies.erase(t); // summed up
    if (complete)
        qInfo().noquote() << text;
    else
        qWarning().noquote() << text;
    emit summary(text);
}
