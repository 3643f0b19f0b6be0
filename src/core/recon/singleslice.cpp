#include "recon/singleslice.h"

#include "io/imgdatas.h"
#include "processing/ringremoval.h"
#include "processing/sinogramgen.h"
#include "recon/slicepipeline.h"
#include "support/threadhandoff.h"

#include <QDebug>
#include <QThread>

#include <utility>

SingleSlice::SingleSlice(QObject *parent) : QObject(parent) { }

SingleSlice::~SingleSlice()
{
    joinAtOnce();
    workspace.release();
}

void SingleSlice::setImageSet(const ImgDatas *s)
{
    set = s;
}

void SingleSlice::start(RunSnapshotPtr run, bool atOnce)
{
    // The thread of an earlier at-once calculation reads the sinogram and the workspace that
    // are set up below.
    joinAtOnce();
    running = false;
    ++generation;
    snapshot = std::move(run);
    const CalcParams &p = snapshot->params;
    hSgm.resize(0, 0);
    if (set) {
        const PartialDataSet partial{p.usePartialDataSet, p.dataSetUsingImages,
                                     p.dataSetStartImageNo};
        if (makeSinogram(*set, hSgm, p.rotAxIsV, sliceCentre(p, p.sliceNo), p.sliceNo, partial))
            removeRings(hSgm, p.ringRemoval);
    }
    emit started(p.sliceNo);
    // Without a sinogram the calculation ends at once, so that whoever started it (a batch
    // line waits for the end) goes on.
    if (!hSgm.holdsSinogram() || qint64(hSgm.width) * hSgm.height <= 0) {
        qWarning().noquote() << "No sinogram to reconstruct";
        end();
        return;
    }
    const int rows = hSgm.height;
    const int m = evenLength(hSgm.width);
    if (!workspace.build(m, rows, p.filter)) {
        end();
        return;
    }
    workspace.setNormCount(rows);
    thetas = projectionAngles(p, set->selectedCount()).ofRows(hSgm);
    if (snapshot->region) {
        region = *snapshot->region;
    } else {
        region = {0, 0, double(m), double(m)};
        emit regionDefaulted(m);
    }
    if (atOnce) {
        // The last picture stays until the new slice is done. A 2048-pixel slice takes
        // seconds: it is computed off this thread, on data that nothing changes until it ends
        // (a new start waits for it first).
        atOnceGrid.reset(m);
        atOnceThread = QThread::create(
            [this, threads = p.threads] {
                reconstructSlice(workspace, hSgm, thetas, region, atOnceGrid, threads);
            });
        connect(atOnceThread, &QThread::finished, this,
                [this, g = generation] { atOnceFinished(g); });
        atOnceThread->start();
        return;
    }
    result.reset(m);
    running = true;
    QMetaObject::invokeMethod(
        this, [this, g = generation] { step(0, g); }, Qt::QueuedConnection);
}

void SingleSlice::step(int row, quint64 g)
{
    if (!running || g != generation)
        return;
    if (row >= hSgm.height || size_t(row) >= thetas.size()) {
        end();
        return;
    }
    reconstructRow(workspace, hSgm, row, thetas[size_t(row)], region, result);
    emit gridChanged();
    // Each projection returns to the event loop before the next one.
    QMetaObject::invokeMethod(
        this, [this, row, g] { step(row + 1, g); }, Qt::QueuedConnection);
}

void SingleSlice::atOnceFinished(quint64 g)
{
    if (g != generation || !atOnceThread)
        return;
    joinAtOnce(); // it has ended
    std::swap(result, atOnceGrid);
    emit gridChanged();
    end();
}

void SingleSlice::joinAtOnce()
{
    if (!atOnceThread)
        return;
    ++generation;
    atOnceThread->wait();
    tookOverFromThread();
    delete atOnceThread;
    atOnceThread = nullptr;
}

void SingleSlice::stop()
{
    if (!running && !atOnceThread)
        return;
    joinAtOnce();
    end();
}

void SingleSlice::end()
{
    running = false;
    ++generation;
    emit finished();
}
