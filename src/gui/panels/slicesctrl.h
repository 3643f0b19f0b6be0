#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <memory>

class QColorDialog;
class QFileDialog;
class QLabel;
class QPainter;
class QThread;
class SliceDatas;

namespace Ui {
class SlicesCtrl;
}

// The controls of one slice set of the 3D view. The panel owns the set's SliceDatas, which
// loads its files on a thread of its own, shows the set's data range and histogram, and holds
// what the renderer reads of the set: the threshold window, both as values and as percentages
// of the data range (kept in step, and draggable on the histogram), what to show, the cutting
// plane, the colours and the opacity.
class SlicesCtrl : public QFrame
{
    Q_OBJECT

public:
    // dir: start directory of the file dialog.
    explicit SlicesCtrl(const QString &dir = QString(), QWidget *parent = nullptr);
    ~SlicesCtrl() override;

    // Lives on the loader thread; read it only while no load is running.
    SliceDatas *datas() const { return m_datas; }

    // The numbers in the fields; a text that is not a number reads as 0.
    double rMin() const;
    double rMax() const;
    double lowPC() const;
    double highPC() const;
    int alpha() const;
    QColor vColor() const { return m_vColor; }
    QColor sColor() const { return m_sColor; }
    Vec3 csDir() const { return m_csDir; }
    int cSlider() const;
    bool showFrame() const;
    bool showVolume() const;
    bool showCSection() const;
    bool csFixDir() const;

    // Everything the renderer reads of this set.
    SetLook look() const;

    void setVColor(const QColor &c);
    void setSColor(const QColor &c);
    // Writes the number into the opacity field and brings it into 0..255.
    void setAlpha(int a);
    // The percent window, each absolute limit following its percentage as when it is dragged
    // on the histogram; over an empty data range the limits stay and the log says so.
    void setWindowPC(double low, double high);
    // "Show C. Section" and the cross-section slider, the position brought into its range.
    void setSection(bool on, int position);
    // Names the two show switches after the set's 1-based number.
    void setSetupNumber(int n);
    // Whether the file dialog is the platform's own; the view sets it from its configuration.
    void setUseNative(bool f) { m_useNative = f; }
    bool useNative() const { return m_useNative; }
    QString dir() const { return m_dir; }
    // Loads the files as the set on the loader thread, as choosing them with "Select" does.
    void loadFiles(const QStringList &files);
    // From the choice of files until the last load chosen has finished and its range,
    // thresholds and histogram are in the panel.
    bool loading() const { return m_pendingLoads > 0; }

public slots:
    void initNz(Vec3 nz);
    // Ignored while the direction is fixed.
    void newNz(Vec3 nz);

signals:
    void changedSliderStat();
    void paintPImg();
    void bClicked();
    // A load has finished, and the panel shows it; no other load is pending.
    void filesLoaded();

private slots:
    void fixupAlpha();
    void updatedMinThPC();
    void updatedMaxThPC();
    void updatedMinTh();
    void updatedMaxTh();
    void showHide(bool f);
    void selectFiles();
    void selectVColor();
    void selectSColor();
    void noticedLoadedNewFile(QString fname);
    void noticedLoadFilesFinished();
    void datasCleared();
    void drawHist(QPainter *p);
    void mousePressedOnDispH();
    void mouseMovedOnDispH();
    void mouseReleasedOnDispH();

private:
    void setMinThPC(double x, bool follow);
    void setMaxThPC(double x, bool follow);
    void setMinTh(double x, bool follow);
    void setMaxTh(double x, bool follow);
    double minTh() const;
    double maxTh() const;
    // True when rMax - rMin is 0 or not a finite number: nothing converts between the limits'
    // values and percentages.
    bool rangeIsEmpty() const;
    void logEmptyRange() const;
    // False, with one line in the log, when x is no finite number to write into a limit field.
    bool thresholdIsNumber(double x) const;
    void setHistWorld();
    void repaintHist();
    static void showSwatch(QLabel *l, const QColor &c);

    std::unique_ptr<Ui::SlicesCtrl> ui;
    SliceDatas *m_datas = nullptr;
    QThread *m_loader = nullptr;
    QString m_dir;
    QColor m_vColor{0, 127, 127};
    QColor m_sColor{127, 0, 0};
    Vec3 m_csDir{0, 0, 0};
    int m_grab = -1; // histogram line being dragged: -1 none, 0 lower, 1 upper
    bool m_useNative = false;
    int m_pendingLoads = 0; // loads chosen whose loadFilesFinished() is still to come
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QColorDialog> m_vColorDialog;
    QPointer<QColorDialog> m_sColorDialog;
};
