#pragma once

#include "backproject.h"
#include "fftworkspace.h"
#include "processing/hsgm.h"
#include "recongrid.h"
#include "savesettings.h"

#include <QDateTime>
#include <QFrame>
#include <QRectF>

#include <memory>

class ColorBar;
class CtProgress;
class QLineEdit;
class QThread;
class Sinogram;
struct CalcParams;
namespace Ui {
class CtCalc;
}

// The "CT Calc" panel: reconstructs the current slice of the sinogram panel by filtered
// back-projection on the GUI thread, either at once or one projection per event-loop turn with
// the picture growing on the screen, and shows it. The display region (DR) is the visible part
// of the picture; the calculation region (CR) the grid points computed.
class CtCalc : public QFrame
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
    // The CR as its four fields read now.
    CalcRegion calcRegion() const;
    SaveSettings imageSaving() const { return saveImg; }
    SaveSettings dataSaving() const { return saveDat; }

public slots:
    void calcCt();
    void genResImage();
    void setDR(double rx0, double rz0, double rx1, double rz1);
    void setCR(double rx0, double rz0, double rx1, double rz1);
    void setFixColorScale(bool f);
    void setCBarMinMaxForced(double min, double max);
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);

signals:
    void askToStartCalc();
    void startCalcAll();
    void calcFinished();
    void startCalcOneByOne();
    void finishedCalcOne();
    void dRUpdated(double rx0, double rz0, double rx1, double rz1);
    void cRUpdated(double rx0, double rz0, double rx1, double rz1);

private slots:
    void startCt();
    void stopCt();
    void endCt();
    void calcAll();
    void calcOne(int iz);
    void noticedNewPos(double x, double z);
    void noticedNewS(QRectF s);
    void setCRegion();

private:
    // Writes four values into four fields; true when what reads back differs from before.
    static bool setRegionFields(QLineEdit *const (&fields)[4], const double (&v)[4]);
    // The picture of the grid through the colour bar as it is now.
    void drawResImage();
    static QString now(QDateTime &time);

    std::unique_ptr<Ui::CtCalc> ui;
    CalcParams *params;
    Sinogram *sinogram = nullptr;
    // The sinogram being reconstructed, copied at the start: the panel's own record may be
    // rebuilt for another slice while a projection-by-projection calculation runs.
    HSgm hSgm;
    ColorBar *colorBar;
    CtProgress *progress;
    QThread *progressThread;
    int rows = 0;
    bool running = false;
    // An at-once calculation was started and has not run yet.
    bool atOncePending = false;
    // The next projection of a projection-by-projection calculation; steps of an ended
    // calculation that are still queued carry other numbers and are ignored.
    int nextRow = 0;
    ProjectionAngles angles;
    QDateTime startTime;
    QDateTime endTime;
    FftWorkspace workspace;
    bool crSet = false;
    ReconGrid result;
    double resMin = 0;
    double resMax = 0;
    bool done = false;
    SaveSettings saveImg;
    SaveSettings saveDat;
};
