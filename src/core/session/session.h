#pragma once

#include "automation/batchcmd.h"
#include "processing/calcparams.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class ImgData;
class ImgDatas;
class QThread;

// The reconstruction session behind the main window, free of widgets: the image set with its
// thread, the calculation snapshot, the one run state and the command lines that wait while
// files load, and the I0 files of a series by energy. The window shows it and feeds it; a
// headless run can drive it the same way.
class Session : public QObject
{
    Q_OBJECT

public:
    // Idle, reading the files of a data set one by one, or reconstructing. Files never load
    // while a reconstruction reads the set, and no reconstruction starts on a half-loaded set.
    enum class State { Idle, Loading, Calculating };
    Q_ENUM(State)

    // Where a command line came from: a batch run waits for its completion; configuration and
    // setup lines (and a start deferred by the window) complete nothing.
    enum class Source { Batch, Replay };

    struct DeferredLine
    {
        BatchCmd cmd;
        Source source = Source::Batch;
        // The setup files being loaded when the line came (outermost first): a setup line that
        // waited must not load one of them again.
        QStringList setups;
    };

    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    ImgDatas *imageSet() const { return imgDatas; }
    // Where the I0 and background images are kept (null when there is none); the panels that
    // choose them replace them there, and the image set reads them there.
    ImgData **i0Slot() { return &i0Image; }
    ImgData **bgSlot() { return &bgImage; }
    CalcParams &params() { return snapshot; }
    const CalcParams &params() const { return snapshot; }

    State state() const { return m_state; }
    bool isIdle() const { return m_state == State::Idle; }
    bool isLoading() const { return m_state == State::Loading; }
    bool isCalculating() const { return m_state == State::Calculating; }

    // Loading: the files to read replace any still pending (the caller empties the set first
    // when asked to); from then on the session is loading until endLoading(). Files that would
    // not fit in memory, with what the set holds, are not loaded (one log line): the first
    // image tells their size.
    void startLoading(const QStringList &files);
    // Reads the next pending file into the set, or the next frames of a multi-frame file.
    // Returns false when none is left; `accepted` tells whether the set took the file (a
    // multi-frame file counts when its last frames are in).
    bool loadNext(QString *name, bool *accepted);
    // The set has been taken over: back to idle. False when files were chosen again meanwhile
    // (the newer load ends later) or no load was going on.
    bool endLoading();

    // What a set that has just been taken over sets: slice range end, slice number, centre of
    // rotation and the square regions (0, 0, regionEnd, regionEnd); absent ones stay. The first
    // set sets what a command has not set by hand, later ones everything unless the conditions
    // are kept; kept conditions of one detector line mean nothing on a line of another length,
    // so such a set sets everything (and says so in the log).
    struct LoadConditions
    {
        std::optional<int> sliceFrom; // set with sliceTo when the set holds a window of lines
        std::optional<int> sliceTo;
        std::optional<int> sliceNo;
        std::optional<double> cor;
        std::optional<double> regionEnd;
    };
    LoadConditions conditionsOfLoadedSet(bool vertical, bool keep);
    // An axis change makes another line of the detector the slice line: everything is set as
    // for a first load with that axis (one log line). Nothing without a loaded set.
    LoadConditions conditionsOfNewAxis(bool vertical);

    // Calculating: only from idle.
    bool beginCalculation();
    void endCalculation();

    // Lines that arrive while files load wait, in order, whatever their source.
    void defer(const BatchCmd &cmd, Source source, const QStringList &setups = {})
    {
        deferred.append({cmd, source, setups});
    }
    QList<DeferredLine> takeDeferred();
    bool hasDeferred() const { return !deferred.isEmpty(); }

    // The batch line in progress completes when the load or the reconstruction it started ends;
    // SliceSets: when the slice sets of the 3D view have loaded.
    enum class BatchWait { None, Load, Calculation, SliceSets };
    BatchWait batchWait = BatchWait::None;

    // The first loaded set (and only it, with kept conditions) sets these; commands that set
    // them by hand clear them, so values from a batch or configuration survive the first load.
    bool initRegions = true;
    bool initSliceTo = true;
    bool initSliceNo = true;
    bool initCor = true;

    // The I0 files of a series: their energies (eV) from their names, and the index of the one
    // nearest to `energy` (the first of equal ones; 0 when there is none).
    void setI0Files(const QStringList &files);
    int nearestI0(double energy) const;
    const QList<double> &i0Energies() const { return m_i0Energies; }

signals:
    void stateChanged(Session::State state);
    // Frames of a multi-frame file read so far of its total, while it loads in steps.
    void loadProgress(int done, int total);

private:
    void setState(State s);
    static void warnOfSeveralEnergies(const QStringList &files);

    ImgDatas *imgDatas;
    QThread *imgDatasThread;
    ImgData *i0Image = nullptr;
    ImgData *bgImage = nullptr;
    CalcParams snapshot;
    State m_state = State::Idle;
    QStringList pendingFiles;
    bool loadEndNoticed = false;
    bool checkMemory = false; // the next accepted image checks the size of the load
    int m_lineLength = 0;
    QList<DeferredLine> deferred;
    QList<double> m_i0Energies;
};
