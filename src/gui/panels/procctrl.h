#pragma once

#include "processing/calcparams.h"
#include "processing/sinogramgen.h"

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

// The thread count the panel starts at on a machine with n hardware threads: four fifths of
// them, rounded down, so the GUI and the saver keep some room; with one or two threads all of
// them, since four fifths would leave half of a two-thread machine idle.
int initialThreadCount(int hardwareThreads);

// The widest stripe filter the panel offers, in detector pixels.
constexpr int maxRingRemovalSize = 999;

// The processing parameters of the loaded data set: slice, centre of rotation, axis, angles,
// partial data set, slice range, threads and two recorded centres. Most values live as widget
// text and are parsed on every read; a text that is not a number reads as 0.
class ProcCtrl : public QFrame
{
    Q_OBJECT

public:
    explicit ProcCtrl(QWidget *parent = nullptr);
    ~ProcCtrl() override;

    int sliceNo() const { return m_sliceNo; }
    double cor() const { return m_cor; }
    bool rotAxIsV() const { return m_rotAxIsV; }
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
    // Both at once, for a new line: the signals follow when both are set.
    void setSliceNoAndCor(int sliceNo, double cor);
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
    // The classic settings of what setups hold only when it differs from them: no padding,
    // Ram-Lak, no ring removal, the one centre for every slice.
    void resetBeyondClassic();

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

private slots:
    void showPartial();
    void recordCoR();
    void sliceNoEditingFinished();
    void corEditingFinished();
    void rotAxSelectionChanged(QAbstractButton *button);
    void clearRecordedCoR();

private:
    // The buttons that find the centre of rotation.
    void addCentreFinding();
    // The filter's padding and window and the ring removal, in a row of their own.
    void addQualityOptions();
    void showRecordedCoR();

    std::unique_ptr<Ui::ProcCtrl> ui;
    QButtonGroup *rotAxGroup = nullptr;
    QComboBox *paddingBox = nullptr;
    QComboBox *windowBox = nullptr;
    QSpinBox *ringBox = nullptr;
    QCheckBox *followBox = nullptr;
    bool m_rotAxIsV = false;
    int m_sliceNo = 1000;
    double m_cor = 1000;
    int recSlice1 = -1;
    double recCor1 = 0;
    int recSlice2 = -1;
    double recCor2 = 0;
};
