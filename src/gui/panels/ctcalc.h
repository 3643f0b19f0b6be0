#pragma once

#include "recon/backproject.h"
#include "panels/ctpanel.h"
#include "recon/fftworkspace.h"
#include "processing/hsgm.h"
#include "recon/recongrid.h"
#include "recon/savesettings.h"

#include <QDateTime>

#include <vector>

class CtProgress;
class QThread;
class Sinogram;
struct CalcParams;

// The "CT Calc" panel: reconstructs the current slice of the sinogram panel by filtered
// back-projection, either at once on a thread of its own (the window stays responsive and the
// picture comes when the slice is done) or one projection per event-loop turn of the GUI thread
// with the picture growing on the screen, and shows it. The display region (DR) is the visible part
// of the picture; the calculation region (CR) the grid points computed.
class CtCalc : public CtPanel
{
    Q_OBJECT

public:
    // params: the calculation snapshot the main window fills before each start; not owned.
    explicit CtCalc(CalcParams *params, QWidget *parent = nullptr);
    ~CtCalc() override;

    void setSinogram(Sinogram *sinogram);

    const ReconGrid &grid() const { return result; }
    bool isRunning() const { return running; }
    double resultMin() const { return resMin; }
    double resultMax() const { return resMax; }
    SaveSettings imageSaving() const { return saveImg; }
    SaveSettings dataSaving() const { return saveDat; }

public slots:
    void calcCt();
    void genResImage();
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);

signals:
    void askToStartCalc();
    void startCalcAll();
    void calcFinished();
    void startCalcOneByOne();
    void finishedCalcOne();

private slots:
    void startCt();
    void stopCt();
    void endCt();
    void calcAll();
    void calcOne(int iz);
    void noticedNewPos(double x, double z);
    void atOnceFinished(quint64 generation);

private:
    // Waits for the thread of an at-once calculation, if there is one; the end it may still
    // report is then ignored.
    void joinAtOnce();
    // The picture follows a range forced on the bar at once; the grid's own range is not taken.
    void colorBarForced() override { drawResImage(); }
    // The picture of the grid through the colour bar as it is now.
    void drawResImage();

    CalcParams *params;
    Sinogram *sinogram = nullptr;
    // The sinogram being reconstructed, copied at the start: the panel's own record may be
    // rebuilt for another slice while a projection-by-projection calculation runs.
    HSgm hSgm;
    CtProgress *progress;
    QThread *progressThread;
    int rows = 0;
    bool running = false;
    // An at-once calculation was started and has not run yet.
    bool atOncePending = false;
    // The thread of the at-once calculation computing now, into atOnceGrid; the generation
    // tells its end from that of one that was dropped.
    QThread *atOnceThread = nullptr;
    quint64 atOnceGeneration = 0;
    ReconGrid atOnceGrid;
    // The next projection of a projection-by-projection calculation; steps of an ended
    // calculation that are still queued carry other numbers and are ignored.
    int nextRow = 0;
    std::vector<double> thetas; // the angle of each row of hSgm
    QDateTime startTime;
    QDateTime endTime;
    FftWorkspace workspace;
    ReconGrid result;
    double resMin = 0;
    double resMax = 0;
    bool done = false;
    SaveSettings saveImg;
    SaveSettings saveDat;
};
