#pragma once

#include "automation/batchcmd.h"
#include "mainwindow/commandtable.h"
#include "processing/calcparams.h"
#include "recon/runsnapshot.h"
#include "session/session.h"
#include "widgets/mousec.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class Batch;
class CtCalc;
class CtCalc2;
class CtCalc2Ui;
class CorScanDialog;
class CtDisp;
class PopDockBase;
class CtView;
class CtPanel;
class DataSaver;
class ImgDatas;
class OrbisaLink;
class QAbstractButton;
class QButtonGroup;
class QFileDialog;
class QPainter;
class QThread;
class RawDisp;
class SelectAImgFile;
class Sinogram;
class WorkerPool;
class XafsBatch;
namespace Ui {
class Body;
}

// The main window: builds every panel, arranges them in one column with the picture tabs in a
// pop/dock frame, and wires them to the reconstruction session (image set, snapshot, run state)
// and the worker pool, which hold the work. Loading and the raw-image workflow are in
// bodyworkflow.cpp, starting and stopping reconstructions in bodycalc.cpp, the command set in
// bodycommands.cpp, series and setups in bodyseq.cpp.
class Body : public QFrame
{
    Q_OBJECT
    // The command table sets the controls and the workflow flags of the window as a user would.
    friend class CommandTable;

public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

    // Reached by tests and commands.
    Ui::Body *form() const { return ui.get(); }
    ImgDatas *imageSet() const;
    Session *reconSession() const { return session; }
    WorkerPool *workerPool() const { return pool; }
    RawDisp *rawDisplay() const { return rawDisp; }
    Sinogram *sinogramPanel() const { return sinogram; }
    CtCalc *ctCalcPanel() const { return ctCalc; }
    CtDisp *ctImages() const { return ctDisp; }
    CorScanDialog *corScanDialog();
    const QList<CtCalc2 *> &workers() const;
    const QList<CtCalc2Ui *> &workerPanels() const { return ctCalc2Uis; }
    bool isCalcRunning() const;
    bool isLoading() const;
    const CalcParams &calcParams() const;
    Batch *batchRunner() const { return batch; }
    XafsBatch *runController() const { return xafsBatch; }
    const CommandTable &commandTable() const { return commands; }
    CtView *view3d() const { return ctView; }
    OrbisaLink *peerLink() const { return orbisaLink; }
    // The state of the peer link's hand-over: 0 idle, 1 files offered and waiting for the peer,
    // 2 analysis asked for and waiting.
    int peerLinkStage() const { return linkStage; }
    bool peerIsBusy() const { return peerBusy; }
    bool continuousAnalysis() const { return cont2dA; }

public slots:
    // Carries out one command line as a user would set the controls.
    void batchExCmd(BatchCmd cmd);
    void batchLoad(const QString &fname);
    // The problems of a batch file that can be seen without running it, one text each with
    // "FILE:LINE": unknown command words, arguments that should be numbers and are not,
    // ":goto" labels no line begins with, or the file being unreadable.
    QStringList checkBatchFile(const QString &fname) const;
    void batchExec();
    // Starts the batch run of the start-up once the lines of the configuration, with the loads
    // and reconstructions they started, have ended, so that a run that quits at its end (-q)
    // abandons none of them.
    void batchExecAfterConfiguration();
    void setFixColorScale(bool f);
    void setAutoSaveImage(bool f);
    void setAutoSaveData(bool f);
    void setColorMin(double v);
    void setColorMax(double v);

signals:
    void finishing();
    void askLoadNextDataFile();
    void noticeFinishedLoadDataFiles();
    void finishedLoadingCTFiles();
    void calcFinished();
    void batchCalcStart();
    void batchCalcFinished();
    void callBatchLoad(QString fname);
    void callBatchExec();
    void callBatchCheckEnd();
    void setFirstSet(int firstIdx);
    void setNextSet(int lastIdx);
    void stage(QString msg, qulonglong dEt);
    // Files for a reconstruction were chosen: data set `number` of the `count` of a sequential
    // run (the run of the "Seq. Calc." range, or the series directory's sets), with its energy
    // tag; a number of 0 when they are no data set of a series.
    void dataSetChosen(int number, int count, QString tag);
    // The peer link.
    void oblLoadFilesOfPattern(QString path);
    void oblLoadFiles(QStringList fileList);
    void oblStatChanged();
    void exec2dA(QString sliceNoS);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The first time: the picture window goes beside the main window.
    void showEvent(QShowEvent *event) override;

private slots:
    // Loading and the raw image.
    void dataFilesSelected(QStringList files, bool clear);
    void loadNextDataFile();
    void finishedLoadDataFiles();
    void updateRawImage();
    void newPosOnRawImg(double x, double y);
    void selectedAPointInRawImg(double x, double y, MouseC::MStat s);
    void draw(QPainter *p);
    // Regions and colours of the reconstruction panels.
    void dRUpdated(double rx0, double rz0, double rx1, double rz1);
    void cRUpdated(double rx0, double rz0, double rx1, double rz1);
    void fixColorScaleChanged();
    double colorMin();
    double colorMax();
    void changedCtSel(QAbstractButton *button);
    void changedAutoExec();
    // CT-XAFS series.
    void i0FilesSelected(QStringList files, bool clear);
    void setI0FileFromList();
    void selectedDir(QString dir, QStringList patterns);
    void selectedFileInfoList(QFileInfoList fileInfoList);
    // Reconstruction.
    void toggleCalcCt();
    void startCalcCt();
    void execSingleCtCalc();
    void execMultiCtCalc();
    void stopCalcCt();
    void ctCalcFinished();
    void ctImage(int no, QImage img);
    void showProgress(double percent);
    // The automatic centre of the current slice, set when confident ("Auto", "ct_cor_auto");
    // false when none was set.
    bool autoCor();
    // Finds the centres at two slices and records them as the two recorded pairs ("Auto Tilt",
    // "ct_cor_auto_pair"); false, recording nothing, unless both are confident.
    bool autoCorPair(int slice1, int slice2);
    // Opens the trial-centre scan around the current centre.
    void showCorScan();
    // Reconstructs the current slice at the centres from .. to by step on all workers ("Start"
    // of the scan, "ct_cor_scan"); false, starting nothing, when it cannot run.
    bool startCorScan(double from, double to, double step);
    // The confident centre of a slice, logged either way.
    std::optional<double> findCor(int slice);
    // Brings the picture of the result (CT1, or the first worker with CT2) to the front: its tab,
    // or its own window when it was popped out.
    void showResultPicture();
    // Brings a picture tab to the front: its tab, or its own window when it was popped out.
    void showPicture(PopDockBase *dock);
    // The energy tag of the data set being reconstructed: the one energy its file names carry,
    // else the tag its results are saved under.
    QString dataSetTag() const;
    // Files or the I0 and background images are about to change: a running reconstruction
    // stops first and its workers finish.
    void stopRunForNewData();
    // An I0 or background image of another size than the projections is refused: its field
    // turns red and the log says so.
    void checkReferenceSizes();
    void checkReferenceSize(SelectAImgFile *panel);
    void applySelection(QRectF selection);
    // In an MPI job: cuts the range of `params` to this rank's block, or, in a series, checks
    // that the loaded data set is this rank's; false (with a line) when nothing is left to it.
    bool takeShareOfJob(CalcParams &params) const;
    // One warning when the run's centre lies off the detector line (an all-dark slice).
    void warnOfCentreOffTheLine(const CalcParams &params) const;
    void setupSaveConds();
    // What a run of these parameters reads: region, picture mapping, files.
    RunSnapshotPtr runSnapshot(const CalcParams &params) const;
    void setShowAdditionalInfo(bool f);
    void setShowAdditionalAdditionalInfo(bool f);
    // Sequential runs of a CT-XAFS series.
    void newSets(int count);
    void setFirstImageSet();
    void setNextImageSet();
    void startingSeqCalc();
    void finishedSeqCalc();
    void noticedStage(QString msg, qlonglong dEt);
    // Setup files.
    void showSaveSetupD();
    void showLoadSetupD();
    void saveLoadFileSelected(QString fname);
    void saveSetup(QString fname);
    void loadSetup(QString fname);
    // A slice set of the 3D view has loaded.
    void sliceSetLoaded();

private slots:
    // The peer link (bodypeer.cpp).
    void setupOrbisaLink();
    void oblInitFlags();
    void oblChangedIsBusy(bool f);
    void oblStageCtrl();
    void oblStartCont2dA();
    void exec2dA0();

private:
    // Offers the saved result files of a slice to the peer, as the data save panel placed them.
    void offerSliceToPeer(int slice);
    void setCont2dA(bool on);
    // Carries out one command line from a batch run or a replayed configuration or setup line;
    // lines wait while files load.
    void execLine(const BatchCmd &cmd, Session::Source source);
    // Logs why a line is not carried out, with where it was written, and counts it as failed.
    static void refuseLine(const BatchCmd &cmd, const QString &why);
    // Why a line cannot be carried out: "ct_cor: \"abc\" is not a number (argument 1)" or
    // "unknown command word \"x\"" (the labels of `file` are no unknown words); empty when it
    // can.
    QString lineProblem(const BatchCmd &cmd, const Batch &file) const;
    void runDeferredLines();
    // Sets what a load or an axis change sets anew.
    void applyConditions(const Session::LoadConditions &c);
    // The other axis: slice, range, centre and regions as for a first load with it.
    void rotationAxisChanged();
    // Whether the configuration's lines still load, wait or reconstruct (with its files saved).
    bool configurationWorkPending() const;
    void startBatchIfConfigurationDone();
    // A reconstruction asked for while files load starts when they are in.
    void deferStart();
    void connectBatchRunners();
    void replayConfigLines();
    void buildWorkers();
    // A data set of a series was chosen: its I0 file and the tag of its saved results.
    void prepareDataSet();
    void placeTabs();
    // Sizes the picture window so that every tab and a usable picture show.
    void sizePicturesWindow();
    // The width at which the picture window shows every tab.
    int picturesTabsWidth() const;
    void connectPanels();
    // The single-slice panel and every worker panel.
    QList<CtPanel *> reconPanels() const;
    // Sets the display and calculation regions on every reconstruction panel.
    void setRegions(double x0, double z0, double x1, double z1, bool calcFirst);
    bool axisVertical() const;
    // The detector line of image line 0 along the slice direction of the current axis: the
    // first line of a loaded window, else 0.
    int sliceOffset() const;
    // Hands the mean flat and dark frames of a scan to the I0 and background panels (unless
    // images were chosen there by name) and takes its angles when they are equally spaced.
    void applyScanReferences();

    std::unique_ptr<Ui::Body> ui;
    Session *session = nullptr;
    WorkerPool *pool = nullptr;
    QPen cursorPen;
    QPen slicePen;
    QPen rangePen;
    QPen corPen;
    QPen draggingPen;
    QPen selectionPen;
    QDateTime startTime;
    QDateTime endTime;
    QString runTag; // dataSetTag() at the start of the run, shown with its pictures

    RawDisp *rawDisp = nullptr;
    Sinogram *sinogram = nullptr;
    CtCalc *ctCalc = nullptr;
    CtDisp *ctDisp = nullptr;
    CorScanDialog *corScan = nullptr; // made when first needed
    bool scanning = false; // the pool's run is a centre scan
    CtView *ctView = nullptr;
    int view3dLoadSet = 0; // the set of the view3d_load line being waited for
    OrbisaLink *orbisaLink = nullptr;
    int linkStage = 0;
    bool peerBusy = false;
    bool cont2dA = false;
    int contFrom = 0, contTo = 0, contStep = 1, contSlice = 0;
    DataSaver *dataSaver = nullptr;
    QThread *dataSaverThread = nullptr;
    QList<CtCalc2Ui *> ctCalc2Uis;
    QButtonGroup *ctSelection = nullptr;
    QList<QWidget *> workerPages; // the worker tabs in ImgsTab, in worker order
    CommandTable commands;
    Batch *batch = nullptr;
    QThread *batchThread = nullptr;
    XafsBatch *xafsBatch = nullptr;
    QThread *xafsBatchThread = nullptr;
    QFileDialog *setupDialog = nullptr;
    bool setupDialogSaves = false;
    // A batch line's reconstruction has ended; the line completes with the run's summary, when
    // the saver has written its files.
    bool batchAwaitsSummary = false;
    bool choosingSeriesSet = false; // the files being chosen are a data set of the series
    bool picturesPlaced = false; // the picture window went beside the main window once
    QStringList setupsLoading; // canonical paths of the setups being loaded, outermost first
    bool batchAwaitsConfiguration = false; // batchExecAfterConfiguration() is waiting
};
