/*
 * Keeps the 3D view's slice sets, view state, picture size and the raster formats it can write,
 * and turns script calls into checked changes of them. Each set's lookChanged, sectionChanged and
 * filesLoaded are relayed as changed, sectionMoved and setLoaded. Rendering reads only the sets
 * that are not loading, through renderSets, and passes them with the view to renderPicture. Saving
 * picks the output by file suffix: a format QImageWriter can write gets a rendered image, and svg
 * gets point-by-point painting through paintPImg0.
 */
#include "volume/volumeview.h"

#include "io/pictureresolution.h"
#include "support/log.h"
#include "volume/slicedatas.h"
#include "volume/volumeset.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

VolumeView::VolumeView(QObject *parent) : QObject(parent)
{
    // Lower-cased and without repeats, so that saveTo can match a lower-cased suffix against the
    // list.
    for (const QByteArray &f : QImageWriter::supportedImageFormats()) {
        const QString name = QString::fromLatin1(f).toLower();
        if (!m_formats.contains(name))
            m_formats << name;
    }
    // The view always starts with one set, so set number 1 exists before any load.
    addSet();
}

VolumeView::~VolumeView() = default;

VolumeSet *VolumeView::addSet()
{
    // The pairs repeat every three sets: the fourth set (i = 3) gets the first pair again, since 3
    // % 3 = 0.
    static const struct
    {
        QColor v, s;
    } colours[] = {
        {QColor(0, 127, 127), QColor(127, 0, 0)},
        {QColor(127, 0, 127), QColor(0, 127, 0)},
        {QColor(127, 127, 0), QColor(0, 0, 127)},
    };
    const int i = int(m_sets.size());
    auto *s = new VolumeSet(this);
    s->setVColor(colours[i % 3].v);
    s->setSColor(colours[i % 3].s);
    // Sets after the first are half transparent, so the first volume stays visible behind them.
    if (i > 0)
        s->setAlpha(128);
    // The cutting normal stays (0, 0, 0) until the view next turns.
    connect(s, &VolumeSet::lookChanged, this, &VolumeView::changed);
    // Other sets' slider changes made while linking also arrive here; sectionMoved ignores them
    // through its linking flag.
    connect(s, &VolumeSet::sectionChanged, this, [this, s] {
        sectionMoved(s);
        emit changed();
    });
    connect(s, &VolumeSet::filesLoaded, this, [this, s] {
        // Set numbers seen by scripts and signals start at 1, while the list index starts at 0.
        emit setLoaded(int(m_sets.indexOf(s)) + 1);
        emit changed();
    });
    m_sets.append(s);
    emit setAdded(i + 1);
    return s;
}

bool VolumeView::loading() const
{
    return std::any_of(m_sets.cbegin(), m_sets.cend(),
                       [](const VolumeSet *s) { return s->loading(); });
}

RenderSets VolumeView::renderSets() const
{
    RenderSets r;
    // The data of a set that is still loading are being written on its loader thread, so that set
    // is left out.
    for (VolumeSet *s : m_sets)
        if (!s->loading())
            r.append({s->datas(), s->setLook()});
    return r;
}

bool VolumeView::hasData() const
{
    return std::any_of(m_sets.cbegin(), m_sets.cend(),
                       [](const VolumeSet *s) { return !s->loading() && s->datas()->hasData; });
}

// Set numbers a script may give: those of the sets there are, and for loading any up to
// maxSliceSets.
static bool setNumberOk(int set, int limit)
{
    if (set >= 1 && set <= limit)
        return true;
    qWarning().noquote()
        << QStringLiteral("3D view: no slice set %1 (sets are 1 .. %2)").arg(set).arg(limit);
    return false;
}

VolumeSet *VolumeView::setAt(int set) const
{
    // Returns null, with a warning, for a number outside 1 .. the current count.
    return setNumberOk(set, int(m_sets.size())) ? m_sets.at(set - 1) : nullptr;
}

bool VolumeView::loadSet(int set, const QStringList &files)
{
    // Checked against maxSliceSets rather than the current count; the loop below creates the
    // missing sets, so loading set 3 while one exists adds sets 2 and 3.
    if (!setNumberOk(set, maxSliceSets))
        return false;
    if (files.isEmpty()) {
        qWarning().noquote() << QStringLiteral("3D view: no files for slice set %1").arg(set);
        return false;
    }
    while (m_sets.size() < set)
        addSet();
    m_sets.at(set - 1)->loadFiles(files);
    return true;
}

bool VolumeView::loadSet(int set, const QString &dir, const QString &pattern)
{
    if (!setNumberOk(set, maxSliceSets))
        return false;
    // An empty name would be the working directory.
    const QDir d(dir);
    if (dir.isEmpty() || !d.exists()) {
        logWithFile(QStringLiteral("3D view: no slice directory"), dir);
        return false;
    }
    QStringList files;
    // Only plain files, sorted by name ignoring case, which gives the order of the slices.
    const QFileInfoList entries = d.entryInfoList({pattern}, QDir::Files | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    if (files.isEmpty()) {
        logWithFile(QStringLiteral("3D view: no slice file matches \"%1\" in").arg(pattern), dir);
        return false;
    }
    return loadSet(set, files);
}

bool VolumeView::setPictureSize(int w, int h)
{
    // Same limit as pictureSizeOk; a refused size leaves the old one in place.
    if (w <= 0 || h <= 0 || qint64(w) * h > maxPicturePixels) {
        qWarning().noquote()
            << QStringLiteral("3D view: no picture of %1 x %2 pixels").arg(w).arg(h);
        return false;
    }
    // An unchanged size emits nothing.
    if (w == width && h == height)
        return true;
    width = w;
    height = h;
    emit pictureSizeChanged();
    emit changed();
    return true;
}

bool VolumeView::rotate(Vec3 axis, double degrees)
{
    const double length = std::sqrt(dot(axis, axis));
    // !(length > 0) also rejects a NaN length; the axis is then made a unit vector and the angle
    // is converted to radians.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(degrees)) {
        qWarning().noquote() << QStringLiteral("3D view: no turn by %1 degrees about (%2, %3, %4)")
                                    .arg(degrees)
                                    .arg(axis.x)
                                    .arg(axis.y)
                                    .arg(axis.z);
        return false;
    }
    turn(axis * (1 / length), degrees * std::numbers::pi / 180);
    return true;
}

bool VolumeView::setWindowPC(int set, double lowPC, double highPC)
{
    // A window with a non-finite limit is refused before the set number is looked at.
    if (!std::isfinite(lowPC) || !std::isfinite(highPC)) {
        qWarning().noquote()
            << QStringLiteral("3D view: no window of %1 .. %2 %").arg(lowPC).arg(highPC);
        return false;
    }
    VolumeSet *s = setAt(set);
    if (!s)
        return false;
    s->setWindowPC(lowPC, highPC);
    return true;
}

bool VolumeView::setSection(int set, bool on, int position)
{
    VolumeSet *s = setAt(set);
    if (!s)
        return false;
    // The slider is moved before the switch, and each emits its own signals.
    s->setCSlider(position);
    s->setShowCSection(on);
    return true;
}

void VolumeView::turn(const Vec3 &rax, double th)
{
    m_view.rotate(rax, th);
    // Each set's cutting normal follows the new nz unless that set's direction is fixed.
    for (VolumeSet *s : std::as_const(m_sets))
        s->followNz(m_view.nz);
    emit changed();
}

void VolumeView::pan(const Vec3 &shift)
{
    m_view.shift = m_view.shift + shift;
    emit changed();
}

void VolumeView::zoom(int step)
{
    // Scale is volume units per pixel, so a positive step shows less volume (zoom in). Only the
    // sign counts, and step 0 still emits changed.
    if (step > 0)
        m_view.scale *= 0.9;
    else if (step < 0)
        m_view.scale /= 0.9;
    emit changed();
}

void VolumeView::setLinkedSections(bool f)
{
    linked = f;
}

void VolumeView::sectionMoved(VolumeSet *from)
{
    // Changing the other sets below emits their sectionChanged, which calls back here; the flag
    // stops that loop.
    if (!linked || linking)
        return;
    linking = true;
    const int position = from->setLook().cSlider;
    const bool fixed = from->csFixDir();
    for (VolumeSet *s : std::as_const(m_sets)) {
        if (s == from)
            continue;
        s->setCSlider(position);
        s->setCsFixDir(fixed);
    }
    linking = false;
}

QImage VolumeView::render(int w, int h) const
{
    return renderPicture(renderSets(), m_view, w, h);
}

QImage VolumeView::renderPreview(int w, int h, double factor) const
{
    // Rendering time grows with the pixels: both sides shrink alike, and the pixels widen so
    // that the picture shows the same part of the volume.
    const int rw = std::max(1, int(w * factor));
    // Example: w = 800, h = 600, factor 0.25 gives rw = 200, rh = lround(600 · 200 / 800) = 150,
    // and scale grows fourfold.
    const int rh = std::max(1, int(std::lround(double(h) * rw / w)));
    ViewState coarse = m_view;
    coarse.scale = m_view.scale * double(w) / rw;
    return renderPicture(renderSets(), coarse, rw, rh);
}

bool VolumeView::saveTo(const QString &fname)
{
    const QString s = QFileInfo(fname).suffix().toLower();
    // Suffixes QImageWriter can write are tried first; everything else except svg is refused.
    if (m_formats.contains(s)) {
        const QImage picture = withFileResolution(render());
        if (!picture.save(fname, s.toLatin1().constData())) {
            logWithFile(QStringLiteral("3D view: can't save the picture"), fname);
            return false;
        }
        return true;
    }
    if (s == QLatin1String("svg")) {
        QSvgGenerator gen;
        gen.setFileName(fname);
        gen.setSize(QSize(width, height));
        gen.setViewBox(QRect(0, 0, width, height));
        QPainter p;
        if (!p.begin(&gen)) {
            logWithFile(QStringLiteral("3D view: can't save the picture"), fname);
            return false;
        }
        // The file gets its size and view box either way; the volume is painted only when
        // pictureSizeOk accepts the size.
        if (pictureSizeOk(width, height))
            paintPImg0(p, renderSets(), m_view, width, height);
        return true;
    }
    logWithFile(QStringLiteral("3D view: no picture format for the suffix of"), fname);
    return false;
}
