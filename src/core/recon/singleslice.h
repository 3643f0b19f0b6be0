#pragma once

#include "processing/hsgm.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/runsnapshot.h"

#include <QObject>

#include <vector>

class ImgDatas;
class QThread;

// The single-slice engine (CT1): reconstructs the snapshot's current slice by filtered
// back-projection, either at once on a thread of its own (the picture comes when the slice is
// done) or one projection per event-loop turn of its own thread, the grid growing step by step
// for a picture that grows on the screen. It saves nothing. The CT1 panel is a view of it.
class SingleSlice : public QObject
{
    Q_OBJECT

public:
    explicit SingleSlice(QObject *parent = nullptr);
    ~SingleSlice() override;

    void setImageSet(const ImgDatas *set);
    // The grid of the last slice (the partial sum while stepping); read it on this object's
    // thread, and not while an at-once calculation runs (running()).
    const ReconGrid &grid() const { return result; }
    bool isRunning() const { return running || atOnceThread; }
    // The slice and the times of the last calculation.
    int slice() const { return hSgm.slice; }

    // Starts the snapshot's current slice at its centre; a calculation that runs is ended
    // first. Without a sinogram the calculation ends at once (finished()).
    void start(RunSnapshotPtr run, bool atOnce);
    // Ends a calculation; what stepping has summed so far stays.
    void stop();

signals:
    void started(int slice);
    // The run had no calculation region: the slice uses the whole grid of n points a side.
    void regionDefaulted(int n);
    // The grid has a new projection (stepping) or the whole slice (at once).
    void gridChanged();
    void finished();

private:
    void step(int row, quint64 generation);
    void atOnceFinished(quint64 generation);
    // Waits for the thread of an at-once calculation, if there is one; the end it may still
    // report is then ignored.
    void joinAtOnce();
    void end();

    const ImgDatas *set = nullptr;
    RunSnapshotPtr snapshot;
    // The sinogram being reconstructed, made at the start.
    HSgm hSgm;
    std::vector<double> thetas; // the angle of each row of hSgm
    CalcRegion region;
    FftWorkspace workspace;
    ReconGrid result;
    ReconGrid atOnceGrid;
    QThread *atOnceThread = nullptr;
    // Steps and ends of a calculation that was ended carry another generation and are ignored.
    quint64 generation = 0;
    bool running = false;
};
