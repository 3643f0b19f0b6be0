#pragma once

#include "automation/batchcmd.h"
#include "automation/commandtable.h"
#include "processing/calcparams.h"
#include "recon/runsnapshot.h"
#include "session/settings.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class Batch;
class DataSaver;
class ImgData;
class ImgDatas;
class OrbisaLink;
class QThread;
class ReferenceImage;
class SeriesDirectory;
class SingleSlice;
class VolumeView;
class WorkerPool;
class XafsBatch;
class XanesRunner;
struct XanesJob;
struct XanesResult;

// The reconstruction session, free of widgets: the settings, the image set and its I0 and
// background images, the data files and the I0 files of a series, the single-slice engine and
// the worker pool with its saver, the series directory and the run controller, the 3D view's
// data, the peer link, the batch runner and the command table that every automated line goes
// through. It runs everything a batch line can ask for; a window shows it and feeds it, and a
// headless run drives it the same way. It lives on one thread (the GUI thread with a window);
// only the workers, the saver, the single slice's at-once calculation and the 3D view's loaders
// work on threads of their own.
class Session : public QObject
{
    Q_OBJECT

public:
    // Idle, reading the files of a data set one by one, or reconstructing. Files never load
    // while a reconstruction reads the set, and no reconstruction starts on a half-loaded set.
    enum class State { Idle, Loading, Calculating };
    Q_ENUM(State)

    // Where a command line came from: a batch run waits for its completion; configuration and
    // setup lines (and a start deferred while files load) complete nothing.
    enum class Source { Batch, Replay };

    // What the batch line in progress waits for before it completes.
    enum class BatchWait { None, Load, Calculation, SliceSets, Xanes };

    // How far the hand-over of a slice to the peer has come.
    enum class LinkStage { Idle, FilesOffered, AnalysisAsked };
    Q_ENUM(LinkStage)

    // The pictures a line may ask to bring to the front (a window shows them; headless, nothing
    // happens).
    enum class Picture { Raw, Sinogram, Ct1, Ct2, I0, Background, CtImages, View3d, Tab, Xanes };
    Q_ENUM(Picture)

    // `workers` reconstruction workers (negative: one per hardware thread).
    explicit Session(int workers = -1, QObject *parent = nullptr);
    ~Session() override;

    Settings *settings() const { return m_settings; }
    ImgDatas *imageSet() const { return imgDatas; }
    ReferenceImage *i0Image() const { return i0; }
    ReferenceImage *backgroundImage() const { return bg; }
    WorkerPool *workerPool() const { return pool; }
    DataSaver *dataSaver() const { return saver; }
    SingleSlice *singleSlice() const { return ct1; }
    SeriesDirectory *series() const { return m_series; }
    VolumeView *volumeView() const { return volume; }
    OrbisaLink *peerLink() const { return link; }
    Batch *batchRunner() const { return batch; }
    XafsBatch *runController() const { return xafs; }
    XanesRunner *xanesRunner() const { return xanes; }
    const CommandTable &commandTable() const { return commands; }

    State state() const { return m_state; }
    bool isIdle() const { return m_state == State::Idle; }
    bool isLoading() const { return m_state == State::Loading; }
    bool isCalculating() const { return m_state == State::Calculating; }
    // The parameters of the last run started.
    const CalcParams &params() const { return lastParams; }
    // The data files loaded, in order, and the I0 files of the series.
    const QStringList &dataFiles() const { return m_dataFiles; }
    const QStringList &i0Files() const { return m_i0Files; }
    // The energy tag of the data set: the one energy its file names carry, else the tag its
    // results are saved under.
    QString dataSetTag() const;
    // The detector line of image line 0 along the slice direction of the current axis: the
    // first line of a loaded window, else 0.
    int sliceOffset() const;
    // The times of the last run.
    QDateTime runStart() const { return startTime; }
    QDateTime runEnd() const { return endTime; }

    // Command lines: every automated setting (batch lines, configuration lines, setups) is
    // carried out here, by looking its word up in the command table. Lines wait while files
    // load. A batch line completes when what it started has ended.
    void execLine(const BatchCmd &cmd, Source source);
    // Why a line cannot be carried out: "ct_cor: \"abc\" is not a number (argument 1)" or
    // "unknown command word \"x\"" (the labels of `file` are no unknown words); empty when it
    // can.
    QString lineProblem(const BatchCmd &cmd, const Batch &file) const;
    // The problems of a batch file that can be seen without running it, one text each with
    // "FILE:LINE", in file order.
    QStringList checkBatchFile(const QString &fname) const;
    // The configuration's lines, as commands.
    void replayConfigLines();
    void batchLoad(const QString &fname);
    void batchExec();
    // Starts the batch run of the start-up once the lines of the configuration, with the loads
    // and reconstructions they started, have ended, so that a run that quits at its end (-q)
    // abandons none of them.
    void batchExecAfterConfiguration();
    // The result of the batch line being carried out; false makes ":ifng" jump.
    void failLine();

    // Loading the data set: the files of dir matching one of the patterns, files chosen
    // (replacing the set or added to it as the settings say, "Multi." copies of the first), or
    // none.
    void loadDataDir(const QString &dir, const QStringList &patterns);
    void chooseDataFiles(const QStringList &files);
    void clearDataFiles();
    // The I0 files of a series, and the one nearest an energy.
    void loadI0Dir(const QString &dir, const QStringList &patterns);
    void chooseI0Files(const QStringList &files);
    // The I0 and background images: a file, or none. A run that reads them stops first.
    void loadReference(ReferenceImage *image, const QString &fileName);
    void clearReference(ReferenceImage *image);

    // Reconstruction: "Calc" (start, or stop a run), start (deferred while files load), stop.
    void toggleCalculation();
    void startCalculation();
    void stopCalculation();
    // What a run of the settings reads now.
    RunSnapshotPtr snapshot(const CalcParams &params) const;
    // The colour mapping of the workers' pictures (the CT2 panel's colour bar).
    void setPictureMapping(const ColorMapping &mapping, bool fixed);

    // The centre of rotation. The confident centre of a slice, logged either way.
    std::optional<double> findCor(int slice);
    // Sets the automatic centre of the current slice when confident; false when none was set.
    bool autoCor();
    // Finds the centres at two slices and records them as the two recorded pairs, following
    // them; false, recording nothing, unless both are confident.
    bool autoCorPair(int slice1, int slice2);
    // Reconstructs the current slice at the centres from .. to by step on all workers; false,
    // starting nothing, when it cannot run.
    bool startCorScan(double from, double to, double step);
    bool scanning() const { return scanRun; }

    // The series: the directory's sets, choosing the current one, stepping, and the
    // sequential run over "Seq. Calc." From .. To.
    void scanSeriesDir(const QString &dir);
    void setSeriesSet();
    bool nextSeriesSet();
    void startSequentialRun();

    // Setups: the saved settings as command lines.
    bool saveSetup(const QString &fname);
    void loadSetup(const QString &fname);
    bool loadingSetup() const { return !setupsLoading.isEmpty(); }

    // The axis changed (by a control or a line): slice, range, centre and regions as for a
    // first load with that axis.
    void rotationAxisChanged();

    // The peer link: offer a slice's saved files, ask for the analysis, walk the slice range.
    void offerSliceToPeer(int slice);
    void exec2dA();
    void toggleContinuousAnalysis();
    LinkStage linkStage() const { return m_linkStage; }
    bool peerIsBusy() const { return peerBusy; }
    bool continuousAnalysis() const { return cont2dA; }

    // XANES maps of the series the settings name, on the runner's thread; false (one log line)
    // when they cannot start. A batch line completes when every file is written.
    // `toFiles`: the maps must be written (a batch line), so a run without a folder for them
    // does not start.
    bool startXanes(bool toFiles = false);
    XanesJob xanesJob() const;

    // A line asks to see a picture; headless, nothing shows it.
    void showPicture(Picture picture, int index = 0);

signals:
    void stateChanged(Session::State state);
    // Frames of a multi-frame file read so far of its total, while it loads in steps.
    void loadProgress(int done, int total);
    void dataFileAdded(QString path);
    void dataFilesCleared();
    void i0FilesChanged(QStringList files);
    // The image set was emptied for a new data set.
    void imageSetCleared();
    // A load has ended and the set has been taken over.
    void dataSetLoaded();
    // Files for a reconstruction were chosen: data set `number` of the `count` of a sequential
    // run (the run of the "Seq. Calc." range, or the series directory's sets), with its energy
    // tag; a number of 0 when they are no data set of a series.
    void dataSetChosen(int number, int count, QString tag);
    // A run began (with its tag, shown with its pictures) and ended.
    void calcStarted(QString tag);
    void calcFinished();
    void progress(double percent);
    // A slice's picture of the running run (CT2), for the collection of reconstructed images.
    void pictureReady(int slice, QImage img, QString tag);
    // A trial of a centre scan: its picture and figure; the scan began and ended.
    void scanStarted(double from, double to, double step);
    void scanPicture(int index, double cor, QImage img);
    void scanFigure(int index, double cor, double figure);
    void scanEnded();
    // The stages of a sequential run.
    void sequentialRunChanged(bool running);
    void stage(QString msg, qlonglong dEt, qlonglong total);
    // The peer link's state.
    void linkStageChanged();
    void peerBusyChanged(bool busy);
    void continuousAnalysisChanged(bool on);
    void pictureWanted(Session::Picture picture, int index);
    // The batch line in progress has completed (for the runner).
    void lineCompleted();

private:
    friend class CommandTable;

    void setState(State s);
    void completeLine();
    void refuseLine(const BatchCmd &cmd, const QString &why) const;
    void runDeferredLines();
    void defer(const BatchCmd &cmd, Source source);
    void deferStart();
    bool configurationWorkPending() const;
    void startBatchIfConfigurationDone();
    void connectRunners();

    // Loading.
    void loadFiles(const QStringList &files, bool clear);
    void loadNextFile();
    void finishLoading();
    bool endLoading();
    struct LoadConditions
    {
        std::optional<int> sliceFrom; // set with sliceTo when the set holds a window of lines
        std::optional<int> sliceTo;
        std::optional<int> sliceNo;
        std::optional<double> cor;
        std::optional<double> regionEnd;
    };
    LoadConditions conditionsOfLoadedSet(bool vertical, bool keep);
    void applyConditions(const LoadConditions &c);
    void applyScanReferences();
    void checkReferenceSizes();
    // Gives the set the ratio of the incident intensities of its projections and of its I0
    // image that the "I0 of Image" settings name (one log line when it changes); while a
    // calculation or workers still finishing read the set, the next start does it.
    void applyIncidentRatio();
    void xanesFinished(const XanesResult &result);
    void warnOfSeveralEnergies(const QStringList &files) const;
    // Files or the I0 and background images are about to change: a running reconstruction
    // stops first and its workers finish.
    void stopRunForNewData();
    // A data set of a series was chosen: its I0 file and the tag of its saved results.
    void prepareDataSet();
    int nearestI0(double energy) const;

    // Reconstruction.
    void execSingle();
    void execRange();
    void endCalculation();
    // In an MPI job: cuts the range of `params` to this rank's block, or, in a series, checks
    // that the loaded data set is this rank's; false (with a line) when nothing is left to it.
    bool takeShareOfJob(CalcParams &params) const;
    // One warning when the run's centre lies off the detector line (an all-dark slice).
    void warnOfCentreOffTheLine(const CalcParams &params) const;

    // The peer link.
    void peerStageStep();
    void setCont2dA(bool on);
    void setLinkStage(LinkStage s);

    // Series.
    void seriesSelected(const QStringList &files);

    Settings *m_settings;
    ImgDatas *imgDatas;
    ReferenceImage *i0;
    ReferenceImage *bg;
    DataSaver *saver;
    QThread *saverThread;
    WorkerPool *pool;
    SingleSlice *ct1;
    SeriesDirectory *m_series;
    VolumeView *volume;
    OrbisaLink *link;
    XanesRunner *xanes;
    Batch *batch;
    XafsBatch *xafs;
    CommandTable commands;

    State m_state = State::Idle;
    CalcParams lastParams;
    ColorMapping pictureMapping;
    bool pictureMappingFixed = false;
    QDateTime startTime;
    QDateTime endTime;
    QString runTag;

    // Loading.
    QStringList m_dataFiles;
    QStringList m_i0Files;
    QList<double> m_i0Energies;
    QStringList pendingFiles;
    bool loadEndNoticed = false;
    bool checkMemory = false; // the next accepted image checks the size of the load
    int lineLength = 0;
    bool choosingSeriesSet = false; // the files being chosen are a data set of the series
    // The first loaded set (and only it, with kept conditions) sets these; commands that set
    // them by hand clear them, so values from a batch or configuration survive the first load.
    bool initRegions = true;
    bool initSliceTo = true;
    bool initSliceNo = true;
    bool initCor = true;

    // Lines.
    struct DeferredLine
    {
        BatchCmd cmd;
        Source source = Source::Batch;
        // The setup files being loaded when the line came (outermost first): a setup line that
        // waited must not load one of them again.
        QStringList setups;
    };
    QList<DeferredLine> deferred;
    BatchWait batchWait = BatchWait::None;
    int view3dLoadSet = 0; // the set of the view3d_load line being waited for
    // A batch line's reconstruction has ended; the line completes with the run's summary, when
    // the saver has written its files.
    bool batchAwaitsSummary = false;
    bool batchAwaitsConfiguration = false;
    QStringList setupsLoading; // canonical paths of the setups being loaded, outermost first

    // The centre scan: its best centre so far (least figure).
    bool scanRun = false;
    double scanBestCor = 0;
    double scanLeast = 0;
    bool scanAnyFigure = false;

    // The peer link.
    LinkStage m_linkStage = LinkStage::Idle;
    bool peerBusy = false;
    bool cont2dA = false;
    int contFrom = 0, contTo = 0, contStep = 1, contSlice = 0;
};
