#pragma once

#include "backproject.h"
#include "datasaver.h"
#include "display/colormapping.h"
#include "fftworkspace.h"
#include "processing/hsgm.h"
#include "recongrid.h"
#include "savesettings.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>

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

// A reconstruction worker of the pool: on its own thread it builds the sinogram of one slice,
// filters and back-projects it into its own grid, makes the picture, and hands save requests to
// the saver and the picture to the main window. It touches no widget: what its panel shows is
// sent as queued calls of the panel's slots.
class CtCalc2 : public QObject
{
    Q_OBJECT

public:
    explicit CtCalc2(QObject *parent = nullptr);
    ~CtCalc2() override;

    // The panel (may stay null: nothing is shown) and the view of it the worker reads.
    void setPanel(QObject *panel, WorkerView *view);
    // The snapshot of the running calculation and the image set; read-only while computing.
    void setSource(const CalcParams *params, const ImgDatas *imgDatas);

    // Set by the dispatcher when it hands out a slice, cleared when the slice is done.
    std::atomic<bool> busy{false};

    // Touched by the GUI thread only while the worker is idle.
    FftWorkspace workspace;
    const ReconGrid &grid() const { return result; }

public slots:
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage = true);
    void genResImage();
    void saveImage();
    void saveData();
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);

signals:
    void calcFinished();
    void saveDataWDiscard(SavingData *data);
    void saveImgWDiscard(SavingImg *img);
    void ctImage(int slice, QImage imge);

private:
    // Queued calls of the panel's slots; nothing without a panel.
    void tellPanel(const char *slot);
    void tellPanel(const char *slot, QGenericArgument a0, QGenericArgument a1 = {},
                   QGenericArgument a2 = {}, QGenericArgument a3 = {});

    QPointer<QObject> panel;
    WorkerView *view = nullptr;
    const CalcParams *params = nullptr;
    const ImgDatas *imgDatas = nullptr;
    HSgm hSgm;
    ReconGrid result;
    CalcRegion region; // of the current slice
    int n = 0;
    int rows = 0;
    int slice = 0;
    bool done = false;
    bool imageMade = false;
    bool genAndDispImage = true;
    QImage picture;
    SaveSettings saveImg;
    SaveSettings saveDat;
};
