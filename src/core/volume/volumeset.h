#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QColor>
#include <QObject>
#include <QStringList>

class QThread;
class SliceDatas;

// One slice set of the 3D view: its SliceDatas, loaded on a thread of its own, and what the
// renderer reads of it: the threshold window, both as values and as percentages of the data
// range (kept in step), what to show, the cutting plane, the colours and the opacity. The set's
// panel is a view of it. Numbers are kept as the panel shows them, with six significant digits.
class VolumeSet : public QObject
{
    Q_OBJECT

public:
    // True when rMax - rMin is 0 or not a finite number: nothing converts between the limits'
    // values and percentages.
    bool rangeIsEmpty() const;
    explicit VolumeSet(QObject *parent = nullptr);
    ~VolumeSet() override;

    // Lives on the loader thread; read it only while no load is running.
    SliceDatas *datas() const { return m_datas; }
    // From the choice of files until the last load chosen has finished and its range and
    // thresholds are in.
    bool loading() const { return pendingLoads > 0; }
    // The names of the files loaded, in order.
    const QStringList &files() const { return m_files; }

    double rMin() const { return look.rMin; }
    double rMax() const { return look.rMax; }
    double lowPC() const { return look.lowPC; }
    double highPC() const { return look.highPC; }
    double minTh() const { return m_minTh; }
    double maxTh() const { return m_maxTh; }
    bool csFixDir() const { return m_csFixDir; }
    // Everything the renderer reads of this set.
    SetLook setLook() const { return look; }

    // Loads the files on the loader thread; filesLoaded() when the last load chosen is in.
    void loadFiles(const QStringList &files);

    void setShowFrame(bool f);
    void setShowVolume(bool f);
    void setShowCSection(bool f);
    void setVColor(const QColor &c);
    void setSColor(const QColor &c);
    // Brought into 0..255.
    void setAlpha(int a);
    // The cross-section slider, brought into -100..100.
    void setCSlider(int position);
    void setCsFixDir(bool f);
    // The cutting plane's normal: from the view (ignored while the direction is fixed), or
    // at the start.
    void followNz(const Vec3 &nz);
    void initNz(const Vec3 &nz) { look.csDir = nz; }

    // The percent window, each absolute limit following its percentage; over an empty data
    // range the limits stay and the log says so.
    void setWindowPC(double low, double high);
    // One limit by its percentage or by its value, the other form following.
    void setLowPC(double pc);
    void setHighPC(double pc);
    void setMinTh(double value);
    void setMaxTh(double value);

signals:
    // Something the picture shows changed.
    void lookChanged();
    // The cross-section moved or its direction was fixed or freed (the picture changed too).
    void sectionChanged();
    // The fields of the set changed (limits, range, colours, switches).
    void changed();
    void fileAdded(QString name);
    void cleared();
    // A load has finished, and the set holds its range; no other load is pending.
    void filesLoaded();

private:
    void logEmptyRange() const;
    // False, with one line in the log, when x is no finite number to write into a limit.
    bool thresholdIsNumber(double x) const;
    void noticeLoadFinished();
    void setLowPCOnly(double x);
    void setHighPCOnly(double x);
    void setMinThOnly(double x);
    void setMaxThOnly(double x);

    SliceDatas *m_datas = nullptr;
    QThread *loader = nullptr;
    int pendingLoads = 0; // loads chosen whose end is still to come
    QStringList m_files;
    SetLook look;
    double m_minTh = 0;
    double m_maxTh = 0;
    bool m_csFixDir = false;
};
