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
#include <QLocale>
#include <QThread>
#include <QTimer>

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
    // Runs that follow each other (the energies of a series) keep the block buffers, so that
    // the system need not hand out and clear their pages for every run; a pool left idle frees
    // them.
    idleRelease = new QTimer(this);
    idleRelease->setSingleShot(true);
    idleRelease->setInterval(std::chrono::seconds(20));
    connect(idleRelease, &QTimer::timeout, this, &WorkerPool::releaseBlockBuffers);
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
            [this, i](int run, int slice, bool computed, const QString &cause) {
                const Job job = frontJob(i);
                if (!jobs[size_t(i)].empty())
                    jobs[size_t(i)].pop_front();
                // The trials of a scan are one slice each, counted by their index.
                sliceOutcome(run, job.scanIndex >= 0 ? job.scanIndex : slice, computed, cause);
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
    const int line = params->rotAxIsV ? set->width : set->height;
    const int first = params->autoExec ? params->sliceFrom : params->sliceNo;
    const int n = transformLength(sizingCor(*params, first), line);
    // Filtered rows are normalised by the projections the sinogram uses, as the single-slice
    // engine does, so both engines give one scale also for a partial data set or refused files.
    const PartialDataSet partial{params->usePartialDataSet, params->dataSetUsingImages,
                                 params->dataSetStartImageNo};
    const int rows = int(usedImageIndices(*set, partial).size());
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        worker->workspace.build(n, 0, params->filter);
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

QList<int> WorkerPool::teamFrom(int lead) const
{
    const int count = teamSize();
    QList<int> members{lead};
    for (int i = 0; i < count; ++i) {
        if (i != lead)
            members << i;
    }
    return members;
}

int WorkerPool::teamSize() const
{
    return params ? std::clamp(params->threads, 1, int(m_workers.size())) : 1;
}

bool WorkerPool::teamBusy() const
{
    const int count = teamSize();
    for (int i = 0; i < count; ++i) {
        if (m_workers.at(i)->busy)
            return true;
    }
    return false;
}

void WorkerPool::handOut(const QList<int> &members, const QList<double> &cors,
                         const QList<int> &slices, bool genImage, int scanIndex)
{
    const int lead = members.first();
    // A slice handed out outside a run (by startOn alone) counts in no summary.
    const int run = running ? currentRun : 0;
    if (run != 0)
        tallies[run].outstanding += int(slices.size());
    for (qsizetype k = 0; k < slices.size(); ++k)
        jobs[size_t(lead)].push_back({run, scanIndex});
    for (int slice : slices)
        emit sliceStarted(lead, slice);
    const bool measure = scanIndex >= 0;
    const double radius = scanRadius;
    // The trials of a scan run side by side, each with buffers of its own; the blocks of a range
    // follow each other and keep theirs.
    std::shared_ptr<TeamSlices> buffers;
    if (measure) {
        buffers = teamSlices(nullptr, slices.size());
    } else {
        teamBuffers = teamSlices(teamBuffers, slices.size());
        buffers = teamBuffers;
    }
    auto block = std::make_shared<TeamBlock>(int(members.size()), buffers, slices, cors);
    handOffToThread();
    for (qsizetype rank = 0; rank < members.size(); ++rank) {
        CtCalc2 *worker = m_workers.at(members.at(rank));
        worker->busy = true;
        QMetaObject::invokeMethod(
            worker,
            [=, snapshot = snapshot] {
                worker->setRun(run, snapshot);
                worker->setMeasure(measure, radius);
                worker->computePart(block, int(rank), genImage);
            },
            Qt::QueuedConnection);
    }
}

bool WorkerPool::beginRun(RunSnapshotPtr run, bool range, bool images)
{
    idleRelease->stop();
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
    nextLead = 0;
    block = rangeBlock();
    emit rangeProgress(0, tallies.value(currentRun).slices);
    deal();
}

int WorkerPool::rangeBlock() const
{
    if (maxBlock <= 1 || !set)
        return 1;
    // The grids of the block, computed by all workers together, stay within a quarter of the
    // memory.
    const int line = params->rotAxIsV ? set->width : set->height;
    const int n = transformLength(sizingCor(*params, params->sliceFrom), line);
    const double budget = physicalMemoryBytes() / 4.0;
    return std::min(maxBlock,
                    slabSlices(n, set->count(), 1, budget, BackProjectKernel::Fastest,
                               params->precision == Precision::Single));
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
        if (m_workers.at(i)->busy)
            continue;
        handOut({i}, {scanCors.at(nextScan)}, {scanSlice}, genImages, nextScan);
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
    handOut(teamFrom(0), {sliceCentre(*params, params->sliceNo)}, {params->sliceNo}, genImages);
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
    idleRelease->start();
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
    // The workers of a block end one by one; the next block (or the end) waits for the last.
    if (teamBusy())
        return;
    if (!rangeRun) {
        finish();
        return;
    }
    const QList<int> slices =
        nextBlock(nextSlice, params->sliceFrom, params->sliceTo, sliceStep, block);
    if (!slices.isEmpty()) {
        QList<double> cors;
        for (int slice : slices)
            cors << sliceCentre(*params, slice);
        // The lead, whose panel shows the block's slices, goes round the workers.
        const int lead = nextLead;
        nextLead = (nextLead + 1) % teamSize();
        handOut(teamFrom(lead), cors, slices, genImages);
        emit progress(dispatchPercent(nextSlice, params->sliceFrom, params->sliceTo, sliceStep,
                                      tallies.value(currentRun).outstanding));
        return;
    }
    // The run ends with the last report, so that it knows which slices were computed. A slice
    // whose sinogram was refused is dealt but not computed: the run then ends short of 100 %.
    if (tallies.value(currentRun).outstanding > 0)
        return;
    emit progress(std::min(100.0, computedPercent()));
    finish();
}

void WorkerPool::workerReported(int index)
{
    emit sliceDone(index);
    deal();
}

void WorkerPool::releaseBlockBuffers()
{
    // A block still computing holds its own reference.
    teamBuffers.reset();
    // Queued behind whatever each worker still computes.
    handOffToThread();
    for (CtCalc2 *worker : std::as_const(m_workers))
        QMetaObject::invokeMethod(worker, &CtCalc2::releaseBlockBuffers, Qt::QueuedConnection);
}

void WorkerPool::finish()
{
    running = false;
    idleRelease->start();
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

void WorkerPool::sliceOutcome(int run, int slice, bool computed, const QString &cause)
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
    if (!computed && !cause.isEmpty())
        ++tally.causes[cause];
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
    // One line per cause, however many slices it refused: a long range with a wrong I0
    // image says so once.
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    int told = 0;
    for (auto c = tally.causes.cbegin(); c != tally.causes.cend(); ++c) {
        reasons << QStringLiteral("no sinogram for %1 %2: %3")
                       .arg(grouped.toString(c.value()),
                            c.value() == 1 ? QStringLiteral("slice") : QStringLiteral("slices"),
                            c.key());
        told += c.value();
    }
    const int refused = tally.stopped ? 0 : tally.slices - tally.computed - told;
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
