#pragma once

#include "recon/backproject.h"
#include "recon/datasaver.h"
#include "processing/colormapping.h"
#include "recon/fftworkspace.h"
#include "processing/hsgm.h"
#include "recon/recongrid.h"
#include "recon/savesettings.h"
#include "recon/slabproject.h"

#include <QImage>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ImgDatas;
struct CalcParams;

// What a worker reads of its panel: the calculation region and the colour mapping, copied by
// the panel on the GUI thread whenever they change, under the panel's mutex.
struct WorkerView
{
    QMutex mutex;
    CalcRegion cr{0, 0, 2047, 2047};
    bool crSet = false;
    ColorMapping mapping;
    bool fixed = false;
};

// Where the owner of several workers waits until none is busy: a worker clears its busy flag
// under the mutex and wakes the waiters.
// Standard rather than Qt's lock and condition: ThreadSanitizer sees these also in a build whose
// Qt was built without it.
struct IdleWait
{
    std::mutex mutex;
    std::condition_variable idle;
};

// A reconstruction worker of the pool: on its own thread it builds the sinogram of one slice,
// filters and back-projects it into its own grid, makes the picture, and hands save requests to
// the saver and the picture to the main window. It touches no widget: what its panel shows
// leaves by the typed signals below, which the owner connects to the panel's slots (queued).
class CtCalc2 : public QObject
{
    Q_OBJECT

public:
    explicit CtCalc2(QObject *parent = nullptr);
    ~CtCalc2() override;

    // The copy of its panel's region and colour mapping that the worker reads (null: whole
    // grid, mapping of the grid's own range).
    void setView(WorkerView *view);
    // Woken whenever the worker becomes idle; may stay null.
    void setIdleWait(IdleWait *wait);
    // The snapshot of the running calculation and the image set; read-only while computing.
    void setSource(const CalcParams *params, const ImgDatas *imgDatas);

    // Set by the dispatcher when it hands out a slice, cleared when the slice is done.
    std::atomic<bool> busy{false};

    // Touched by the GUI thread only while the worker is idle.
    FftWorkspace workspace;
    const ReconGrid &grid() const { return result; }

public slots:
    // The slices (consecutive ones of a range, or one), each at its centre: `cors` holds one
    // centre per slice, or one for all of them. Slices of one transform length are
    // back-projected together where they share their geometry; each is pictured, saved and
    // reported in order, equal to the slice computed alone.
    void startBlock(CtCalc2 *ctc2, bool rotAxIsV, QList<double> cors, QList<int> slices,
                    bool genAndDispImage = true);
    void genResImage();
    // Frees what blocks of slices keep from one block to the next (hundreds of megabytes at
    // beamline sizes); the pool asks for it when a run ends.
    void releaseBlockBuffers();
    void saveImage();
    void saveData();
    // The calculation region's raw values as a float TIFF.
    void saveTiff();
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);
    void setSaveTiff(bool f, QString path, QString name, QString tag);
    // The sub-folders of the results of the coming slices.
    void setSubFolders(const SubFolderRule &rule);
    // The run the coming slices belong to; it goes with their save requests and outcomes.
    void setRun(int id) { run = id; }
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
    void sliceOutcome(int run, int slice, bool computed);
    void calcFinished();
    // The trial-centre figure of the slice just computed, before its outcome.
    void figureFound(double figure);
    void saveDataWDiscard(SavingData *data);
    void saveImgWDiscard(SavingImg *img);
    void saveTiffWDiscard(SavingTiff *tiff);
    void ctImage(int slice, QImage imge);
    // For the panel: a slice begins (start time, slice number) and ends (end and spent time).
    void sliceStarted(int slice);
    void sliceEnded();
    // The panel had no calculation region of its own: the slice used the whole grid.
    void calcRegionDefaulted(double rx0, double rz0, double rx1, double rz1);
    // The grid's value range, which an unfixed colour bar takes.
    void valueRangeFound(double min, double max);
    // The picture of the grid; shown at once when refresh is set.
    void pictureMade(QImage img, bool refresh);

private:
    void becomeIdle();
    // Makes the slice's sinogram into hSgm and readies the workspace for its width; false
    // (nothing to compute) when the sinogram was refused.
    bool makeSliceSinogram(bool rotAxIsV, double cor, int sliceNo);
    // The panel's calculation region, or the whole grid (said to the panel) without one.
    CalcRegion regionFor(int gridSize);
    // Picture, save requests and collection of the slice now in `result`.
    void finishSlice(int sliceNo);

    WorkerView *view = nullptr;
    IdleWait *idleWait = nullptr;
    const CalcParams *params = nullptr;
    const ImgDatas *imgDatas = nullptr;
    HSgm hSgm;
    ReconGrid result;
    CalcRegion region; // of the current slice
    int n = 0;
    int rows = 0;
    int slice = 0;
    double sliceCor = 0; // the centre of the slice in `result`
    int run = 0;
    bool measure = false;
    double measureRadius = 0;
    bool done = false;
    bool imageMade = false;
    bool genAndDispImage = true;
    QImage picture;
    // One slice of a block: its centre, filtered rows and angles, its region, and its grid
    // until it is reported.
    struct BlockSlice
    {
        int n = 0; // 0: refused
        double cor = 0;
        std::vector<double> values; // rows x n
        std::vector<const double *> rows;
        std::vector<double> thetas;
        CalcRegion region;
        ReconGrid grid;
    };
    std::vector<BlockSlice> blockSlices;
    SlabScratch slabScratch;
    SaveSettings saveImg;
    SaveSettings saveDat;
    SaveSettings saveTif;
};
