#pragma once

#include "processing/calcparams.h"
#include "processing/colormapping.h"
#include "processing/sinogramgen.h"
#include "recon/backproject.h"
#include "recon/savesettings.h"
#include "spectra/xanesanalysis.h"

#include <QObject>
#include <QVariant>

#include <array>
#include <optional>

// Every value a command line, a setup or a panel sets, in one place with change notification.
// The command table binds its words to these keys, setups read and write them, and the panels
// are views of them. A run copies what it needs (calcParams(), saveSettings()) when it starts
// and never reads the model again. Lives on the session's thread.
//
// Values keep the type their control has: a switch is a bool, a counter an int, a choice the
// int of its enum, and a field that is typed into keeps its text, which is read as a number
// when used (a text that is not a number reads as 0).
class Settings : public QObject
{
    Q_OBJECT

public:
    enum Key : int {
        // Projection images.
        LoadNewFiles, // a load replaces the set (else adds to it)
        KeepConditions, // a later set keeps slice, centre and regions
        Multi, // the first chosen file stands for MultiTimes identical projections
        MultiTimes, // text
        RowFrom, // text; empty: every detector row
        RowTo, // text
        ImagesExpTime, // text
        SeekIndex, // the projection shown
        I0ExpTime, // text
        BgExpTime, // text

        // Processing parameters.
        SliceNo,
        Cor, // double
        RotAxisVertical,
        SliceFrom, // text
        SliceTo, // text
        SliceStep, // text
        Threads,
        AngleOrigin, // text, degrees
        DataSetRange, // text, degrees
        DataSetImages, // text
        UsePartial,
        UsingImages, // text
        StartImageNo, // text
        AutoExec,
        RecSlice1, // -1: none
        RecCor1, // double
        RecSlice2,
        RecCor2,
        FollowRecorded,
        FilterPaddingChoice, // int of FilterPadding
        FilterWindowChoice, // int of FilterWindow
        RingRemoval,
        PrecisionChoice, // int of Precision

        // Regions of the reconstruction panels (grid coordinates, doubles).
        CalcRegionSet, // false: the whole grid
        CalcX0,
        CalcZ0,
        CalcX1,
        CalcZ1,
        DispRegionSet, // false: each picture shows its whole grid
        DispX0,
        DispZ0,
        DispX1,
        DispZ1,

        // Reconstruction and saving.
        EngineCt2, // CT2 (the workers), else CT1 (the single-slice engine)
        Ct1AtOnce, // CT1 computes the slice at once, else projection by projection
        ShowCalcRes,
        FixColorScale,
        ColorMin, // text
        ColorMax, // text
        AutoSaveImage,
        ImagePath,
        ImageName,
        ImageTag,
        AutoSaveData,
        DataPath,
        DataName,
        DataTag,
        UpperLimit, // text
        LowerLimit, // text
        DataOffset, // text
        DataDigits,
        AutoSaveTiff,
        TiffPath,
        SubFolders,
        SubOfEnergy,
        SubOfSlice,

        // CT-XAFS series.
        ShowAdditionalInfo,
        ShowMoreInfo,
        KwzStandard,
        SeriesDir,
        SeriesPattern,
        KeepRangeOnNewSet,
        SeqFrom, // first data set of a sequential run, from 1
        SeqTo,
        RawI0Value, // text
        RawI0FromXafs,
        RawI0XafsFile,
        RawI0EnergyPattern,
        I0I0Value, // text
        I0I0FromXafs,
        I0I0XafsFile,
        I0I0EnergyPattern,
        SendMsg, // a click on the raw image offers the slice to the peer
        With2DA, // the peer's analysis follows the offer

        // XANES maps of a reconstructed series.
        XanesDir, // where the series' slices are looked for (recursively)
        XanesPattern, // names of the slice files, wildcards
        XanesSlice, // the slice analysed, as numbered in the file names
        XanesSliceTo, // the last slice of a range of them; below XanesSlice: that slice alone
        XanesEdge, // double, eV
        XanesPreFrom, // doubles, eV relative to the edge
        XanesPreTo,
        XanesPostFrom,
        XanesPostTo, // +infinity: to the last energy
        XanesNormOrder,
        XanesAlign,
        XanesAlign3d, // a range registered in blocks in three dimensions
        XanesShiftsFile, // shifts applied instead of registering; empty: register
        XanesAlignReference, // double, eV; 0: the highest energy
        XanesReferences, // QStringList: name, file, name, file, ...
        XanesSumToOne,
        XanesMaskJump, // double
        XanesSavePath,

        KeyCount
    };
    Q_ENUM(Key)

    explicit Settings(QObject *parent = nullptr);

    QVariant value(Key key) const { return values[size_t(key)]; }
    // Sets a value and, when it differs from the one before, says so (changed()). A double
    // that is NaN on either side always counts as a change.
    void set(Key key, const QVariant &v);
    // Back to the value of a new session.
    void reset(Key key);
    static QVariant defaultOf(Key key);

    bool on(Key key) const { return value(key).toBool(); }
    QString text(Key key) const { return value(key).toString(); }
    // A number, read as its control shows it: text that is not a number reads as 0.
    int integer(Key key) const;
    double real(Key key) const;

    // The snapshot of a calculation with these settings.
    CalcParams calcParams() const;
    FilterOptions filterOptions() const;
    PartialDataSet partialDataSet() const;
    // The centre slice `slice` is reconstructed at ("Follow Rec." or the one centre).
    double centreOf(int slice) const;
    // The calculation region, or none (the whole grid).
    std::optional<CalcRegion> calcRegion() const;
    CalcRegion displayRegion() const;
    // The colour range pictures of reconstructions take when the scale is fixed; unfixed, the
    // grid's own range is taken.
    bool colourScaleFixed() const { return on(FixColorScale); }
    SubFolderRule subFolderRule() const;
    // The switch, directory, name and tag of each kind of result file, with the sub-folders.
    SaveSettings imageSaving() const;
    SaveSettings dataSaving() const;
    SaveSettings tiffSaving() const; // named as the data files

    // The parameters of the XANES analysis.
    XanesParams xanesParams() const;

    // The four values of a region at once (display or calculation), with one notice each.
    void setCalcRegion(double x0, double z0, double x1, double z1);
    void setDisplayRegion(double x0, double z0, double x1, double z1);

signals:
    void changed(Settings::Key key);

private:
    void setRegion(Key first, Key set, double x0, double z0, double x1, double z1);

    std::array<QVariant, KeyCount> values;
};

// Adds a reference spectrum for the XANES fit, or gives the reference of that name another file.
void addXanesReference(Settings &settings, const QString &name, const QString &file);

// The thread count a session starts at on a machine with n hardware threads: four fifths of
// them, rounded down, so the GUI and the saver keep some room; with one or two threads all of
// them, since four fifths would leave half of a two-thread machine idle.
int initialThreadCount(int hardwareThreads);
