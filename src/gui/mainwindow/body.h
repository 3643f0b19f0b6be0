#pragma once

#include "automation/batchcmd.h"
#include "processing/calcparams.h"
#include "session/session.h"
#include "widgets/mousec.h"

#include <QFrame>
#include <QList>
#include <QPen>
#include <QRectF>

#include <memory>

class Batch;
class CtCalc;
class CtCalc2;
class CtCalc2Ui;
class CorScanDialog;
class XanesWindow;
class CtDisp;
class CtView;
class ImgDatas;
class OrbisaLink;
class PicturesWindow;
class PopDockBase;
class QFileDialog;
class QPainter;
class RawDisp;
class Sinogram;
class WorkerPool;
class XafsBatch;
namespace Ui {
class Body;
}

// The main window: a view of the session. It builds every panel, binds the controls to the
// session's settings, shows what the session does (pictures, times, progress, the peer link)
// and hands the user's actions to it. The panels sit in one column, the picture tabs in a
// pop/dock frame. The raw image with its overlays and clicks is in bodyview.cpp, the options
// section and the fit to the screen in bodylayout.cpp.
class Body : public QFrame
{
    Q_OBJECT

public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

    // Reached by tests and the start-up.
    Ui::Body *form() const { return ui.get(); }
    Session *reconSession() const { return session; }
    ImgDatas *imageSet() const;
    const QList<CtCalc2 *> &workers() const;
    RawDisp *rawDisplay() const { return rawDisp; }
    Sinogram *sinogramPanel() const { return sinogram; }
    CtCalc *ctCalcPanel() const { return ctCalc; }
    CtDisp *ctImages() const { return ctDisp; }
    CorScanDialog *corScanDialog();
    // "XANES Maps", made when first needed.
    XanesWindow *xanesWindow();
    const QList<CtCalc2Ui *> &workerPanels() const { return ctCalc2Uis; }
    bool isCalcRunning() const { return session->isCalculating(); }
    bool isLoading() const { return session->isLoading(); }
    Batch *batchRunner() const { return session->batchRunner(); }
    XafsBatch *runController() const { return session->runController(); }
    OrbisaLink *peerLink() const { return session->peerLink(); }

public slots:
    // What the batch runner and a script ask of the window go to the session.
    void batchExCmd(BatchCmd cmd) { session->execLine(cmd, Session::Source::Batch); }
    void batchLoad(const QString &fname) { session->batchLoad(fname); }
    void batchExec() { session->batchExec(); }
    void setFixColorScale(bool f) { session->settings()->set(Settings::FixColorScale, f); }
    void setAutoSaveImage(bool f) { session->settings()->set(Settings::AutoSaveImage, f); }
    void setAutoSaveData(bool f) { session->settings()->set(Settings::AutoSaveData, f); }
    void setColorMin(double v) { setColour(Settings::ColorMin, v); }
    void setColorMax(double v) { setColour(Settings::ColorMax, v); }

signals:
    void finishing();
    void calcFinished();
    // The batch line in progress has completed.
    void callBatchCheckEnd();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The first time: the window takes its smallest size and the picture window goes beside it.
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    // The raw image (bodyview.cpp).
    void updateRawImage();
    void newPosOnRawImg(double x, double y);
    void selectedAPointInRawImg(double x, double y, MouseC::MStat s);
    void applySelection(QRectF selection);
    void draw(QPainter *p);

private:
    void buildPanels();
    // The options section and the fit to the screen (bodylayout.cpp).
    void buildOptions();
    QString optionsSummary() const;
    void showOptionsSummary();
    void fitControlsToScreen();
    void bindSettings();
    void buildWorkerTabs();
    void connectSession();
    void connectCentreScan();
    // Brings a picture to the front: its tab, or its own window when it was popped out.
    void showPicture(Session::Picture picture, int index);
    // Run times, the Calc button's colour and the progress.
    void showRunStarted();
    void showRunEnded();
    void showFixedColourScale();
    void showSetupDialog(bool save);
    void styleLink();
    void setColour(Settings::Key key, double v)
    {
        session->settings()->set(key, QString::number(v, 'g', 6));
    }

    std::unique_ptr<Ui::Body> ui;
    std::unique_ptr<PicturesWindow> picturesWindow;
    Session *session = nullptr;
    QPen cursorPen;
    QPen slicePen;
    QPen rangePen;
    QPen corPen;
    QPen draggingPen;
    QPen selectionPen;

    RawDisp *rawDisp = nullptr;
    Sinogram *sinogram = nullptr;
    CtCalc *ctCalc = nullptr;
    CtDisp *ctDisp = nullptr;
    CorScanDialog *corScan = nullptr; // made when first needed
    XanesWindow *xanes = nullptr; // likewise
    CtView *ctView = nullptr;
    QList<CtCalc2Ui *> ctCalc2Uis;
    QList<QWidget *> workerPages; // the worker tabs in ImgsTab, in worker order
    QFileDialog *setupDialog = nullptr;
    bool setupDialogSaves = false;
    bool picturesPlaced = false; // the picture window went beside the main window once
    // The rows of the panels shown in the options section.
    QWidget *qualityOptions = nullptr;
    QWidget *loadOptions = nullptr;
};
