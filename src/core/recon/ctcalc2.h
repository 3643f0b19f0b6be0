#pragma once

#include "processing/colormapping.h"
#include "recon/backproject.h"
#include "recon/datasaver.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/runsnapshot.h"
#include "recon/savesettings.h"
#include "recon/slabproject.h"
#include "recon/teamblock.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ImgDatas;
struct CalcParams;

// Where the owner of several workers waits until none is busy: a worker clears its busy flag
// under the mutex and wakes the waiters.
// Standard rather than Qt's lock and condition: ThreadSanitizer sees these also in a build whose
// Qt was built without it.
struct IdleWait
{
    std::mutex mutex;
    std::condition_variable idle;
};

// A reconstruction worker of the pool: on its own thread it computes its share of a block of
// slices together with the other workers of the run (sinograms, filtered rows, one band of
// every grid; see TeamBlock), and as the block's lead it pictures the slices, hands save
// requests to the saver and the pictures to the main window. It touches no widget: what its
// panel shows leaves by the typed signals below, which the owner connects to the panel's slots
// (queued).
class CtCalc2 : public QObject
{
    Q_OBJECT

public:
    explicit CtCalc2(QObject *parent = nullptr);
    ~CtCalc2() override;

    // Woken whenever the worker becomes idle; may stay null.
    void setIdleWait(IdleWait *wait);
    // The image set; read-only while computing.
    void setImageSet(const ImgDatas *imgDatas);

    // Set by the dispatcher when it hands out a slice, cleared when the slice is done.
    std::atomic<bool> busy{false};

    // Touched by the pool's thread only while the worker is idle.
    FftWorkspace workspace;
    const ReconGrid &grid() const { return result; }

public slots:
    // This worker's share (`rank` of the block's members; rank 0 leads) of the block's slices,
    // each at its centre. Slices of one transform length and one set of angles are
    // back-projected together where they share their geometry. The lead pictures, saves and
    // reports each slice in order, equal to the slice computed alone. Once the run is stopped,
    // slices not yet begun are reported as not computed. Every member of the block must be
    // handed its share: the phases wait for each other.
    void computePart(std::shared_ptr<TeamBlock> block, int rank, bool genAndDispImage = true);
    // Pictures the last slice again with another mapping (its panel's colour bar changed).
    void redraw(ColorMapping mapping, bool fixed);
    // Frees what blocks of slices keep from one block to the next (hundreds of megabytes at
    // beamline sizes); the pool asks for it when a run ends.
    void releaseBlockBuffers();
    // The run the coming slices belong to, and what they read; it goes with their save
    // requests and outcomes.
    void setRun(int id, RunSnapshotPtr snapshot)
    {
        run = id;
        this->snapshot = std::move(snapshot);
    }
    // Whether each computed slice also reports its trial-centre figure (figureFound), within
    // `radius` of the grid centre.
    void setMeasure(bool f, double radius = 0)
    {
        measure = f;
        measureRadius = radius;
    }

signals:
    // Before calcFinished(): whether the slice was computed (its sinogram was made), and the
    // run it belongs to.
    // `cause`: why a slice was not computed, when its sinogram was refused.
    void sliceOutcome(int run, int slice, bool computed, QString cause);
    void calcFinished();
    // The trial-centre figure of the slice just computed, before its outcome.
    void figureFound(double figure);
    void saveRequested(SaveRequest request);
    void ctImage(int slice, QImage imge);
    // For the panel: a slice begins (start time, slice number) and ends (end and spent time).
    void sliceStarted(int slice);
    void sliceEnded();
    // The run had no calculation region: the slice used the whole grid.
    void calcRegionDefaulted(double rx0, double rz0, double rx1, double rz1);
    // The grid's value range, which an unfixed colour bar takes.
    void valueRangeFound(double min, double max);
    // The picture of the grid; shown at once when refresh is set.
    void pictureMade(QImage img, bool refresh);

private:
    void becomeIdle();
    bool stopped() const { return snapshot && snapshot->stopped; }
    // Makes the sinograms of the slices, reading each projection once for all of them, and
    // readies each slice (readySlice).
    void makeSinogramsOf(std::span<TeamSlice *const> slices);
    // Readies a slice whose sinogram was made: buffers and transform length (n stays 0, nothing
    // to compute, when the sinogram was refused).
    void readySlice(TeamSlice &f);
    // Filters every `step`-th row of the slice from row `first` into its filtered rows.
    void filterSliceRows(TeamSlice &f, int first, int step);
    // Back-projects band `rank` of the block's grids.
    void projectBand(TeamBlock &block, int rank);
    // Picture, data file text, float region and figure of a computed slice.
    void readyFiles(TeamSlice &f) const;
    // The lead's reports of a slice: picture, save requests and collection, in order.
    void reportSlice(TeamSlice &f);
    // The picture of `result` with the mapping (its range taken from the grid unless fixed).
    void makePicture(ColorMapping mapping, bool fixed);
    SaveRequest request(SaveRequest::Kind kind, const SaveSettings &to) const;

    IdleWait *idleWait = nullptr;
    RunSnapshotPtr snapshot;
    const ImgDatas *imgDatas = nullptr;
    ReconGrid result; // the lead's last computed slice
    int slice = 0;
    int run = 0;
    bool measure = false;
    double measureRadius = 0;
    bool genAndDispImage = true;
    bool singleBlock = false; // the block's rows are filtered and added in single precision
    QImage picture;
    SlabScratch slabScratch;
};
