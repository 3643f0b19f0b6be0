#pragma once

#include "recon/runsnapshot.h"
#include "recon/savesettings.h"
#include "recon/teamblock.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

class CtCalc2;
class DataSaver;
class ImgDatas;
class QThread;
class QTimer;
struct CalcParams;
struct IdleWait;

// The reconstruction workers, each on a thread of its own, and the dealing of slices to them: a
// range of slices block by block, every block (and a single slice) computed by all the run's
// workers together, or the trials of a centre scan one per idle worker.
// Everything here runs on the thread that made the pool (the GUI thread in the workbench);
// the workers report back by queued signals, and the pool reports by the signals below.
class WorkerPool : public QObject
{
    Q_OBJECT

public:
    // `count` workers (none when count < 1) on started threads.
    explicit WorkerPool(int count, QObject *parent = nullptr);
    // Workers finish the slice they compute, then their threads end.
    ~WorkerPool() override;

    int size() const { return int(m_workers.size()); }
    const QList<CtCalc2 *> &workers() const { return m_workers; }

    // The image set the workers read; it must not change while a worker is busy.
    void setImageSet(const ImgDatas *set);
    // Every worker's save requests go to the saver, queued to its thread.
    void connectSaver(DataSaver *saver);

    // Each run reads its snapshot alone: parameters, region, picture mapping and the files it
    // saves (pictures, data files and float TIFFs; each one that is on is a file every slice
    // asks for). Workers must be idle when a run starts: their workspaces are sized for it
    // (transform length from the centre at the first slice, rows normalised by the projections
    // the sinogram uses).

    // Deals the snapshot's slice range (sliceFrom to sliceTo by sliceStep) until every slice is
    // done, then reports finished(). The range goes in blocks of consecutive slices that
    // `threads` workers compute together (as many as the vector code adds side by side, fewer
    // when the grids would take more than a quarter of the memory), led by each worker in turn;
    // results, files and reports are per slice as for single slices.
    void startRange(RunSnapshotPtr run, bool genImages);
    // The most slices a worker gets at once in a range run (1: one slice at a time).
    void setMaxBlock(int slices) { maxBlock = std::max(slices, 1); }
    // The block of the running (or last) range run.
    int rangeBlockSize() const { return block; }
    // The snapshot's slice number, led by the first worker and computed by `threads` workers;
    // finished() when it is done.
    void startSlice(RunSnapshotPtr run, bool genImages);
    // A trial-centre scan: `slice` reconstructed at each centre of `cors`, one trial per idle
    // worker; each trial reports scanPicture() and scanFigure(), and the scan finished(). The
    // snapshot's files are not saved.
    void startScan(RunSnapshotPtr run, int slice, const QList<double> &cors, bool genImages);
    // Deals no further slice, and every worker stops before its next block's sinograms or its
    // next group of slices back-projected together; what was computed is pictured and saved, and no
    // finished() follows (the summary does).
    void stop();
    bool isRunning() const { return running; }
    // The last run has not given its summary yet (slices or saves outstanding).
    bool summaryPending() const { return tallies.contains(currentRun); }
    // Has a worker picture its last slice again with another mapping (its colour bar changed).
    void redraw(int worker, const ColorMapping &mapping, bool fixed);

    bool anyBusy() const;
    // Blocks until no worker is busy; workers finish without the caller's event loop.
    void waitForIdle();

public slots:
    // One turn of a run: hands the next slices to idle workers, reports progress and the end.
    void deal();

signals:
    void sliceStarted(int worker, int slice);
    void pictureReady(int slice, QImage img);
    void sliceDone(int worker);
    // Percent of the range done, one decimal, at most 100.
    void progress(double percent);
    // Slices of the running range run that the workers have reported, computed or refused, of
    // the range's slices: 0 when the range starts, then once per slice.
    void rangeProgress(int finished, int total);
    void finished();
    // Every run started by startRange() or startSlice() ends with one summary, once its slices
    // are computed (or the run was stopped and the slices handed out are done) and the saver
    // has reported on every file asked for: "N of M slices computed, K saved", where K counts
    // the slices whose every requested file was written, then the reasons for what is missing.
    // The summary also goes to the log (a warning when something is missing).
    void summary(QString text);
    // A trial of the running scan: its index in the centres, the centre, and its picture or its
    // figure (corScanFigure: the least is the best centre).
    void scanPicture(int index, double cor, QImage img);
    void scanFigure(int index, double cor, double figure);

private:
    // Sets up a run; false (and finished()) when there is nothing to compute on.
    bool beginRun(RunSnapshotPtr run, bool range, bool images);
    // Sizes every workspace for the run (workers idle).
    void sizeWorkspaces();
    // Has the workers `members` (idle; the first leads) compute the slices together, each at
    // its centre of `cors` (or all at the one given); a trial of a scan gives its index.
    void handOut(const QList<int> &members, const QList<double> &cors, const QList<int> &slices,
                 bool genImage, int scanIndex = -1);
    // The workers of a run's blocks, led by `lead`: the run's thread count of them.
    QList<int> teamFrom(int lead) const;
    int teamSize() const;
    bool teamBusy() const;
    // One turn of a scan.
    void dealScan();
    // Slices per worker for the range run about to start.
    int rangeBlock() const;
    void workerReported(int index);
    void finish();
    // Has every worker free its block buffers once it is done with what it was handed; done
    // when the pool has been idle for a while.
    void releaseBlockBuffers();
    void sliceOutcome(int run, int slice, bool computed, const QString &cause);
    void saverWrote(int run, int slice, bool ok, const QString &failure);
    // Gives the summary of `run` when it is over and nothing of it is pending.
    void checkSummary(int run);
    // Percent of the run's slices computed so far, one decimal.
    double computedPercent() const;

    QList<CtCalc2 *> m_workers;
    QList<QThread *> threads;
    std::unique_ptr<IdleWait> idleWait;
    RunSnapshotPtr snapshot; // of the running (or last) run
    const CalcParams *params = nullptr; // its parameters
    const ImgDatas *set = nullptr;
    bool running = false;
    bool rangeRun = false;
    bool genImages = true;
    long long nextSlice = 0;
    int sliceStep = 1;
    int block = 1;
    int nextLead = 0;
    // The slices of the blocks of the running range, kept from block to block.
    std::shared_ptr<TeamSlices> teamBuffers;
    QTimer *idleRelease = nullptr;
    int maxBlock = 1 << 20; // no limit beyond the slab width and the memory

    // What a run has done, for its summary; kept until the summary is given, which may be
    // after the next run began (the saver still writing).
    struct Tally
    {
        int slices = 0; // M
        int computed = 0; // N
        int outstanding = 0; // slices handed out and not yet reported
        int reported = 0; // slices reported, computed or not
        int savesPerSlice = 0; // files asked for per slice: data, picture and/or TIFF
        bool over = false; // finished or stopped
        bool stopped = false;
        QSet<int> computedSlices;
        QHash<int, int> savesReported;
        QSet<int> failedSlices;
        QString firstFailure;
        QMap<QString, int> causes; // of the slices whose sinograms were refused, by cause
    };
    QHash<int, Tally> tallies;
    int currentRun = 0; // 0: none
    // For each worker, every slice handed to it and not yet reported, oldest first: its run
    // and, for a trial of a scan, the trial's index.
    struct Job
    {
        int run = 0;
        int scanIndex = -1;
    };
    Job frontJob(int worker) const;
    std::vector<std::deque<Job>> jobs;
    bool scanRun = false;
    int scanSlice = 0;
    QList<double> scanCors;
    double scanRadius = 0;
    qsizetype nextScan = 0;
    int lastRun = 0;
};
