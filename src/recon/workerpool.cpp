/*
 * Runs CtCalc2 workers, each on its own thread, and hands them slices: a single slice goes to the
 * first worker, and a range is spread by dispatchSlices over the free workers among the first
 * params->threads. Each worker's calcFinished reaches the pool's thread queued, as workerReported,
 * which deals again, so completions drive the hand-out. busy is set before a slice is queued and
 * cleared by the worker, and waitForIdle blocks on the shared idle condition until no worker is
 * busy. setSource, sizeWorkspaces and setSaveSettings set worker state and belong before a run,
 * while the workers are idle.
 */
#include "workerpool.h"

#include "ctcalc2.h"
#include "datasaver.h"
#include "dispatch.h"
#include "fftworkspace.h"
#include "input/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/sinogramgen.h"

#include <QThread>

#include <algorithm>

WorkerPool::WorkerPool(int count, QObject *parent)
    : QObject(parent), idleWait(std::make_unique<IdleWait>())
{
    for (int i = 0; i < count; ++i) {
        auto *worker = new CtCalc2;
        worker->setIdleWait(idleWait.get());
        auto *thread = new QThread;
        worker->moveToThread(thread);
        thread->start();
        // The captured index lets the report name its worker.
        connect(
            worker, &CtCalc2::calcFinished, this, [this, i] { workerReported(i); },
            Qt::QueuedConnection);
        connect(worker, &CtCalc2::ctImage, this, &WorkerPool::pictureReady, Qt::QueuedConnection);
        m_workers << worker;
        threads << thread;
    }
}

WorkerPool::~WorkerPool()
{
    // Threads are stopped before their workers are deleted, so no slot is still running on an
    // object being destroyed.
    for (QThread *t : std::as_const(threads)) {
        t->quit();
        t->wait();
    }
    qDeleteAll(m_workers);
    qDeleteAll(threads);
}

void WorkerPool::setSource(const CalcParams *p, const ImgDatas *s)
{
    params = p;
    set = s;
    for (CtCalc2 *worker : std::as_const(m_workers))
        worker->setSource(p, s);
}

void WorkerPool::connectSaver(DataSaver *saver)
{
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        connect(worker, &CtCalc2::saveDataWDiscard, saver, &DataSaver::saveDataWDiscard,
                Qt::QueuedConnection);
        connect(worker, &CtCalc2::saveImgWDiscard, saver, &DataSaver::saveImgWDiscard,
                Qt::QueuedConnection);
    }
}

void WorkerPool::sizeWorkspaces()
{
    if (!params || !set)
        return;
    const int images = set->count();
    // The detector line runs across the rotation axis: the image width when the axis is vertical,
    // else the height.
    const int line = params->rotAxIsV ? set->width : set->height;
    // The workspaces are sized for the run's first slice; a slice of another width is rebuilt in
    // startCt.
    const int first = params->autoExec ? params->sliceFrom : params->sliceNo;
    const int n = transformLength(sizingCor(*params, first), line);
    // Filtered rows are normalised by the projections the sinogram uses, as the single-slice
    // engine does, so both engines give one scale also for a partial data set or refused files.
    const PartialDataSet partial{params->usePartialDataSet, params->dataSetUsingImages,
                                 params->dataSetStartImageNo};
    const int rows = int(usedImageIndices(*set, partial).size());
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        // Every worker gets one row per image, and the normalisation counts only the images the
        // partial data set uses.
        worker->workspace.build(n, images);
        worker->workspace.setNormCount(rows);
    }
}

void WorkerPool::setSaveSettings(const SaveSettings &image, const SaveSettings &data)
{
    for (CtCalc2 *worker : std::as_const(m_workers)) {
        worker->setSaveImage(image.on, image.path, image.name, image.tag);
        worker->setSaveData(data.on, data.path, data.name, data.tag);
        // The data settings' rule is used for both kinds of result.
        worker->setSubFolders(data.folders);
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
    // The mutex is held while busy is tested and the wait releases it; becomeIdle clears busy
    // under the same mutex, so no wake-up is missed.
    QMutexLocker lock(&idleWait->mutex);
    while (anyBusy())
        idleWait->idle.wait(&idleWait->mutex);
}

void WorkerPool::startOn(CtCalc2 *worker, bool rotAxIsV, double cor, int slice, bool genImage)
{
    const int index = int(m_workers.indexOf(worker));
    if (index < 0)
        return;
    // Busy is set before the slice is queued, so anyBusy and dealing see the worker as taken
    // before it starts.
    worker->busy = true;
    handOut(index, rotAxIsV, cor, slice, genImage);
}

void WorkerPool::handOut(int index, bool rotAxIsV, double cor, int slice, bool genImage)
{
    CtCalc2 *worker = m_workers.at(index);
    emit sliceStarted(index, slice);
    // The call runs queued on the worker's thread, and the worker checks that the pointer is
    // itself.
    QMetaObject::invokeMethod(
        worker, [=] { worker->startCt(worker, rotAxIsV, cor, slice, genImage); },
        Qt::QueuedConnection);
}

bool WorkerPool::beginRun(bool range, bool images)
{
    running = params && !m_workers.isEmpty();
    rangeRun = range;
    genImages = images;
    // finished is still emitted, so listeners see an end even for a run that could not start.
    if (!running)
        finish(); // nothing to compute on: the run ends at once
    return running;
}

void WorkerPool::startRange(bool images)
{
    if (!beginRun(true, images))
        return;
    // A step of 0 would hand out the first slice over and over: it counts as a step of 1.
    sliceStep =
        params->sliceStep != 0 ? params->sliceStep : (params->sliceFrom > params->sliceTo ? -1 : 1);
    nextSlice = params->sliceFrom;
    deal();
}

void WorkerPool::startSlice(bool images)
{
    if (!beginRun(false, images))
        return;
    startOn(m_workers.first(), params->rotAxIsV, params->cor, params->sliceNo, genImages);
}

void WorkerPool::stop()
{
    // Only running is cleared: slices already handed out still finish, their reports deal nothing
    // more, and finished is not emitted here.
    running = false;
}

void WorkerPool::deal()
{
    if (!running)
        return;
    if (!rangeRun) {
        // Reports of workers still finishing a stopped run arrive late: only the first
        // worker's own end ends a single slice.
        if (!m_workers.first()->busy)
            finish();
        return;
    }
    // Only the first params->threads workers take slices, clamped to the pool's size; a negative
    // count becomes 0.
    const int count = std::clamp(params->threads, 0, int(m_workers.size()));
    QList<std::atomic<bool> *> busy;
    for (int i = 0; i < count; ++i)
        busy << &m_workers.at(i)->busy;
    const DispatchResult r =
        dispatchSlices(nextSlice, params->sliceFrom, params->sliceTo, sliceStep, busy);
    // Each started pair names a worker index and the slice it gets.
    for (const auto &[index, slice] : r.started)
        handOut(index, params->rotAxIsV, params->cor, slice, genImages);
    emit progress(r.percent);
    // The run ends once dispatchSlices reports the range finished.
    if (r.finished)
        finish();
}

void WorkerPool::workerReported(int index)
{
    emit sliceDone(index);
    deal();
}

void WorkerPool::finish()
{
    running = false;
    emit finished();
}
