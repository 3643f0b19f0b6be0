#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

class VolumeSet;

// The 3D view as data: its slice sets, the view (direction, zoom, pan), the picture size and
// whether the sets' cross-sections move together. It renders pictures and saves them as raster
// images or SVG, without a window; the 3D view window is a view of it. What a batch line asks
// of the 3D view is one of the methods below: each returns false, with one line in the log,
// when it cannot do what it is asked and then changes nothing. Sets are numbered from 1.
class VolumeView : public QObject
{
    Q_OBJECT

public:
    explicit VolumeView(QObject *parent = nullptr);
    ~VolumeView() override;

    // More sets than a script may ask for; each set has a loader thread of its own.
    static constexpr int maxSliceSets = 32;

    const QList<VolumeSet *> &sets() const { return m_sets; }
    const ViewState &view() const { return m_view; }
    int pictureWidth() const { return width; }
    int pictureHeight() const { return height; }
    bool linkedSections() const { return linked; }
    // The raster formats pictures are saved in (by suffix), besides SVG.
    const QStringList &formats() const { return m_formats; }
    // True while a set loads.
    bool loading() const;
    // The sets that may be read now: those not loading.
    RenderSets renderSets() const;
    // Whether any set that is not loading holds data.
    bool hasData() const;

    // A new set at the end (its colours in turn).
    VolumeSet *addSet();
    // Loads the files as set `set`, adding sets until it exists; setLoaded() tells when it is in.
    bool loadSet(int set, const QStringList &files);
    // The files of dir matching the wildcard pattern, in name order, as set `set`.
    bool loadSet(int set, const QString &dir, const QString &pattern);
    // The picture size; the next picture has that size.
    bool setPictureSize(int width, int height);
    // Turns the view by `degrees` about the axis given in volume coordinates, of any length, as
    // a mouse drag turns it.
    bool rotate(Vec3 axis, double degrees);
    // The set's percent window, its absolute limits following.
    bool setWindowPC(int set, double lowPC, double highPC);
    // The set's "Show C. Section" and cross-section slider (-100 .. 100, brought into range).
    bool setSection(int set, bool on, int position);
    // Renders the picture at the picture size and writes it by the suffix: a raster format or
    // SVG (every point an element of its own).
    bool saveTo(const QString &fname);

    // The view as the mouse moves it: a turn by th radians about the unit axis rax, a pan in
    // volume units, a zoom step (positive: nearer).
    void turn(const Vec3 &rax, double th);
    void pan(const Vec3 &shift);
    void zoom(int step);
    void setLinkedSections(bool f);
    // The picture of the current view at the picture size, or at w x h (none when a side is
    // not positive).
    QImage render() const { return render(width, height); }
    QImage render(int w, int h) const;
    // The same view at a smaller scale, for a picture that follows the mouse.
    QImage renderPreview(int w, int h, double factor) const;

signals:
    // The picture would look different now.
    void changed();
    // A set was added (its number, from 1).
    void setAdded(int set);
    // A set's load has finished.
    void setLoaded(int set);
    void pictureSizeChanged();

private:
    // The set `set` (from 1), or null with a line in the log.
    VolumeSet *setAt(int set) const;
    // A set's cross-section moved: with linked sections the others follow.
    void sectionMoved(VolumeSet *from);

    QList<VolumeSet *> m_sets;
    ViewState m_view;
    int width = 256;
    int height = 256;
    bool linked = true;
    bool linking = false; // the others are being moved
    QStringList m_formats;
};
