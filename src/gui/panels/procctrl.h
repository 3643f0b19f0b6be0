#pragma once

#include "processing/calcparams.h"
#include "processing/sinogramgen.h"
#include "session/settings.h"

#include <QFrame>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSpinBox;
namespace Ui {
class ProcCtrl;
}

// The processing parameters: slice, centre of rotation, axis, angles, partial data set, slice
// range, threads, two recorded centres and the filter options, as a view of the settings. The
// getters and setters read and write the settings; the signals tell of their changes.
class ProcCtrl : public QFrame
{
    Q_OBJECT

public:
    // Shows its own settings until setSettings() gives it the session's.
    explicit ProcCtrl(QWidget *parent = nullptr);
    ~ProcCtrl() override;

    // Shows and edits `settings` from now on.
    void setSettings(Settings *settings);
    Settings *settings() const { return st; }
    // The row of the filter, ring removal and precision, for a window that shows it elsewhere
    // (its options); the panel keeps working it, wherever it is put.
    QWidget *takeQualityOptions() { return qualityRow; }

    int sliceNo() const;
    double cor() const;
    bool rotAxIsV() const;
    double angleOriginDeg() const;
    int dataSetImages() const;
    double dataSetRangeDeg() const;
    bool usePartialDataSet() const;
    int dataSetUsingImages() const;
    int dataSetStartImageNo() const;
    bool autoExec() const;
    int sliceFrom() const;
    int sliceTo() const;
    int sliceStep() const; // as typed
    int threads() const;
    PartialDataSet partialDataSet() const;
    FilterOptions filterOptions() const;
    int ringRemoval() const; // stripe filter size, 0 off
    // Whether each slice follows the line through the recorded centres ("Follow Rec.").
    bool followRecorded() const;
    // The centre slice `slice` is reconstructed at.
    double centreOf(int slice) const;

    void setRotAxIsV(bool f);
    void setAutoExec(bool f);
    void setThreads(int n);
    void setMaxThreads(int n);
    void setRecordedCoR1(int slice, double cor);
    void setRecordedCoR2(int slice, double cor);
    void fillCalcParams(CalcParams &params, bool calcCt1, bool calcCt2) const;

public slots:
    void setCor(double cor);
    void setSliceNo(int sliceNo);
    void setSliceFrom(int from);
    void setSliceTo(int to);
    void setSliceStep(int step);
    void setAngleOriginDeg(double deg);
    void setDataSetRangeDeg(double deg);
    void setDataSetImages(int no);
    void setDataSetUsingImages(int images);
    void setDataSetStartImageNo(int no);
    void setUsePartialDataSet(bool f);
    void setFilterPadding(FilterPadding padding);
    void setFilterWindow(FilterWindow window);
    void setRingRemoval(int size);
    void setFollowRecorded(bool f);

signals:
    void sliceNoUpdated();
    void corUpdated();
    void rotAxUpdated();
    void angleOriginUpdated();
    void dataSetRangeUpdated();
    void dataSetUsingImagesUpdated();
    void dataSetStartImageNoUpdated();
    void usePartialDataSetUpdated();
    void autoExecUpdated();
    void ringRemovalUpdated();
    // The centre of some slice changed with "Follow Rec." or the recorded centres it follows.
    void centreRuleUpdated();
    // "Auto": find the centre of the current slice.
    void autoCorRequested();
    // "Scan": open the trial-centre scan.
    void corScanRequested();
    // "Auto Tilt": find and record the centres at two slices.
    void autoCorPairRequested(int slice1, int slice2);

private:
    // The buttons that find the centre of rotation.
    void addCentreFinding();
    // The filter's padding and window, the ring removal and the precision, in a row of their own.
    void addQualityOptions();
    void showRecordedCoR();
    // Tells of a change of the settings by the panel's own signals.
    void settingChanged(Settings::Key key);

    std::unique_ptr<Ui::ProcCtrl> ui;
    Settings *st;
    QWidget *qualityRow = nullptr;
    QComboBox *paddingBox = nullptr;
    QComboBox *windowBox = nullptr;
    QSpinBox *ringBox = nullptr;
    QComboBox *precisionBox = nullptr;
    QCheckBox *followBox = nullptr;
};
