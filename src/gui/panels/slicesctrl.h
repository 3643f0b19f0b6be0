#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <array>
#include <memory>

class QColorDialog;
class QFileDialog;
class QLabel;
class QPainter;
class SliceDatas;
class VolumeSet;

namespace Ui {
class SlicesCtrl;
}

// The controls of one slice set of the 3D view: a view of the set (its own, or one of the 3D
// view's): the set's data range and histogram, the threshold window, both as values and as
// percentages of the data range (kept in step, and draggable on the histogram), what to show,
// the cutting plane, the colours and the opacity.
class SlicesCtrl : public QFrame
{
    Q_OBJECT

public:
    // dir: start directory of the file dialog; set: the set shown (null: one of its own).
    explicit SlicesCtrl(const QString &dir = QString(), QWidget *parent = nullptr,
                        VolumeSet *set = nullptr);
    ~SlicesCtrl() override;

    VolumeSet *set() const { return m_set; }
    // Lives on the loader thread; read it only while no load is running.
    SliceDatas *datas() const;

    double rMin() const;
    double rMax() const;
    double lowPC() const;
    double highPC() const;
    int alpha() const;
    QColor vColor() const;
    QColor sColor() const;
    Vec3 csDir() const;
    int cSlider() const;
    bool showFrame() const;
    bool showVolume() const;
    bool showCSection() const;
    bool csFixDir() const;

    // Everything the renderer reads of this set.
    SetLook look() const;

    void setVColor(const QColor &c);
    void setSColor(const QColor &c);
    // Brings the opacity into 0..255.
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
    bool loading() const;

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
    void showHide(bool f);
    void selectFiles();
    void selectVColor();
    void selectSColor();
    void drawHist(QPainter *p);
    void mousePressedOnDispH();
    void mouseMovedOnDispH();
    void mouseReleasedOnDispH();

private:
    // The fields from the set: a number field is written when its value changed, so that a
    // field keeps its text ("100.0", an opacity typed as "1.5") while it still reads as it.
    void showSet();
    // A load has finished: its range, and the limits that follow it, are written in any case.
    void showLoadedRange();
    void setHistWorld();
    void repaintHist();
    static void showSwatch(QLabel *l, const QColor &c);

    std::unique_ptr<Ui::SlicesCtrl> ui;
    VolumeSet *m_set;
    QString m_dir;
    int m_grab = -1; // histogram line being dragged: -1 none, 0 lower, 1 upper
    // The values the number fields were last written with (rMin, rMax, lowPC, highPC, minTh,
    // maxTh).
    std::array<double, 6> shownValues{};
    bool m_useNative = false;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QColorDialog> m_vColorDialog;
    QPointer<QColorDialog> m_sColorDialog;
};
