/*
 * Draws the picture of the 3D view. For each slice set it draws the box edges facing away from the
 * viewer, then the volume, then the edges facing it. paintPicture draws the volume through
 * QPainter, one point per pixel and one ray at a time. renderPicture writes straight into an
 * ARGB32 image, sampling whole rows with RowSampler on several threads and blending as the painter
 * would. Both volume paths first store the set's window limits from its look, which the sampling
 * reads.
 */
#include "volume/volumerenderer.h"

#include "volume/raysampler.h"
#include "volume/slicedatas.h"

#include <QDebug>
#include <QPainter>
#include <QPen>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Turns the three view axes by th about rax using the Rodrigues formula, which is a rotation only
// when rax has unit length. Because cross(rax, a) is subtracted, the turn goes in the sense
// opposite to the right-hand rule.
void ViewState::rotate(const Vec3 &rax, double th)
{
    const double c = std::cos(th);
    const double s = std::sin(th);
    const double k = 1 - c;
    auto turn = [&](const Vec3 &a) { return a * c - cross(rax, a) * s + rax * (dot(rax, a) * k); };
    const Vec3 x = turn(nx);
    const Vec3 y = turn(ny);
    const Vec3 z = turn(nz);
    nx = x;
    ny = y;
    nz = z;
}

bool pictureSizeOk(int pw, int ph)
{
    if (pw <= 0 || ph <= 0)
        return false;
    if (qint64(pw) * ph > maxPicturePixels) {
        qWarning() << "3D view: picture too large:" << pw << "x" << ph;
        return false;
    }
    return true;
}

void windowLimits(SliceDatas &set, const SetLook &look)
{
    // For example, rMin 0, rMax 200, lowPC 10 and highPC 90 give thLow 20 and thHigh 180.
    const double range = look.rMax - look.rMin;
    set.thLow = look.rMin + look.lowPC * range / 100;
    set.thHigh = look.rMin + look.highPC * range / 100;
}

namespace {

// Channel c (0..255) of a colour at level l (0..255): white at 0, c itself at 255.
int rampChannel(int c, double l)
{
    // For example, channel 0 gives 255 at level 0 and 0 at level 255, while channel 255 stays 255
    // at every level.
    return int(255 - l * (1 - c / 255.0));
}

// The colour of level l (0..255) of colour col.
QColor ramp(const QColor &col, double l, int alpha)
{
    return QColor(rampChannel(col.red(), l), rampChannel(col.green(), l),
                  rampChannel(col.blue(), l), std::clamp(alpha, 0, 255));
}

// A picture coordinate truncated toward zero, kept far from the limits of int so that an
// extreme zoom or pan cannot overflow the conversion.
int pictureCoord(double v)
{
    constexpr double limit = 1 << 24;
    // NaN fails this test and also ends at -limit.
    if (!(v > -limit))
        return -int(limit);
    if (!(v < limit))
        return int(limit);
    return int(v);
}

} // namespace

void paintADataSet(QPainter &p, SliceDatas &set, const SetLook &look, const ViewState &view, int pw,
                   int ph)
{
    // The limits are stored even when the picture size or the set then stops the drawing.
    windowLimits(set, look);
    if (!pictureSizeOk(pw, ph) || set.sw <= 0 || set.sh <= 0)
        return;
    const int ss = set.ss();
    const double halfS = ss / 2.0;
    const double halfW = set.sw / 2.0;
    const double halfH = set.sh / 2.0;
    const double thLow = set.thLow;
    const double thSpan = set.thHigh - set.thLow;
    const bool on = look.showCSection;
    // The cutting plane in slice units: cSlider 50 with 100 slices puts it at 50.
    const double v = look.cSlider / 100.0 * ss;
    const Vec3 n = look.csDir;
    const Vec3 &nz = view.nz;

    for (int r = 0; r < ph; ++r) {
        const double dr = r - ph / 2.0;
        for (int c = 0; c < pw; ++c) {
            const double dc = c - pw / 2.0;
            const Vec3 p0 = view.shift + view.scale * (dc * view.nx + dr * view.ny);
            double q = 0; // brightest level on the ray
            double sect = 0; // level of the last sample next to the cutting plane
            if (nz.z != 0) {
                for (int j = 0; j < ss; ++j) {
                    // t moves p0 along nz until its z reaches the plane of slice j. A view whose
                    // nz.z is 0 looks along the slices and samples nothing.
                    const double t = (j - halfS - p0.z) / nz.z;
                    const Vec3 pt = p0 + t * nz;
                    int px, py;
                    // Centred coordinates are shifted to array indices. With sw 100, an x of -50.3
                    // becomes -0.3 and truncates to column 0, while -51 falls outside.
                    if (!truncIndex(pt.x + halfW, set.sw, px)
                        || !truncIndex(pt.y + halfH, set.sh, py))
                        continue;
                    const double d = dot(pt, n);
                    // With the section on, samples on the far side of the cutting plane are cut
                    // away.
                    if (on && d >= v)
                        continue;
                    // With thLow 20 and thSpan 160, a value of 100 gives level 128. A value of 180
                    // gives 256 and, like NaN, reads as 0.
                    double l = (set.value(j, px, py) - thLow) / thSpan * 256;
                    if (!(l >= 0 && l <= 255)) // outside the window, its top 1/256, or no number
                        l = 0;
                    q = std::max(q, l);
                    // Samples within one unit of the plane set sect, and the last of them along
                    // the ray wins.
                    if (v - 1 < d && d < v + 1)
                        sect = l;
                }
            }
            // A pixel whose ray finds nothing keeps its colour: it would get a fully transparent
            // point, so none is drawn.
            if (on && sect > 0)
                p.setPen(QPen(ramp(look.sColor, sect, look.alpha)));
            else if (q > 0)
                p.setPen(QPen(ramp(look.vColor, q, look.alpha)));
            else
                continue;
            p.drawPoint(c, r);
        }
    }
}

void paintADataFrame(QPainter &p, int ss, int sw, int sh, bool temae, const QColor &color,
                     const ViewState &view, int W, int H)
{
    const double hx = sw / 2.0, hy = sh / 2.0, hz = ss / 2.0;
    auto toPicture = [&](const Vec3 &pt) {
        const Vec3 rel = pt - view.shift;
        return QPoint(pictureCoord(W / 2 + dot(rel, view.nx) / view.scale),
                      pictureCoord(H / 2 + dot(rel, view.ny) / view.scale));
    };
    // Each face: its outward centre and two half-edges spanning it from there.
    struct Face
    {
        Vec3 f, a, b;
    };
    const std::array<Face, 6> faces{{
        {{-hx, 0, 0}, {0, hy, 0}, {0, 0, hz}},
        {{hx, 0, 0}, {0, hy, 0}, {0, 0, hz}},
        {{0, -hy, 0}, {hx, 0, 0}, {0, 0, hz}},
        {{0, hy, 0}, {hx, 0, 0}, {0, 0, hz}},
        {{0, 0, -hz}, {hx, 0, 0}, {0, hy, 0}},
        {{0, 0, hz}, {hx, 0, 0}, {0, hy, 0}},
    }};
    p.setPen(QPen(color));
    for (const Face &face : faces) {
        const double side = dot(face.f, view.nz);
        // A face exactly edge-on (side 0) is drawn in neither pass. The false pass runs before the
        // volume and the true pass after it, so the near edges lie on top.
        if (temae ? !(side > 0) : !(side < 0))
            continue;
        const std::array<QPoint, 4> corner{
            toPicture(face.f - face.a - face.b), toPicture(face.f + face.a - face.b),
            toPicture(face.f + face.a + face.b), toPicture(face.f - face.a + face.b)};
        for (int i = 0; i < 4; ++i)
            p.drawLine(corner[i], corner[(i + 1) % 4]);
    }
}

void paintPImg0(QPainter &p, const RenderSets &sets, const ViewState &view, int pw, int ph)
{
    if (!pictureSizeOk(pw, ph))
        return;
    // The white background is filled here, so paintPicture needs no fill of its own.
    p.fillRect(0, 0, pw, ph, QColor(255, 255, 255));
    for (const auto &[set, look] : sets) {
        if (!set || set->sw <= 0 || set->sh <= 0)
            continue;
        if (look.showFrame)
            paintADataFrame(p, set->ss(), set->sw, set->sh, false, look.vColor, view, pw, ph);
        if (look.showVolume)
            paintADataSet(p, *set, look, view, pw, ph);
        if (look.showFrame)
            paintADataFrame(p, set->ss(), set->sw, set->sh, true, look.vColor, view, pw, ph);
    }
}

namespace {

// Source-over of a colour with alpha a (1..254) onto an opaque pixel, in the integer arithmetic
// of the painter's raster blending: premultiplied source plus destination times 255 - a.
QRgb blendOver(QRgb dst, int r, int g, int b, int a)
{
    const QRgb src = qPremultiply(qRgba(r, g, b, a));
    const uint ia = 255 - uint(a);
    auto mul = [ia](uint x) {
        // Scales two channels at once, in bits 0..7 and 16..23, by ia/255 with rounding. Called on
        // dst and on dst >> 8, it covers all four channels.
        uint t = (x & 0xff00ff) * ia;
        t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
        return t & 0xff00ff;
    };
    const uint scaled = mul(dst) | (mul(dst >> 8) << 8);
    // The alpha channel stays opaque: with a 128, ia is 127, mul scales 255 to 127, and adding the
    // source alpha of 128 gives 255.
    return src + scaled;
}

// Runs rowFn(r) for every r in [0, rows) on `threads` threads, rows handed out in small chunks
// because rays through the middle of a picture cost more than those at its edge.
template<typename RowFn> void forEachRow(int rows, int threads, const RowFn &rowFn)
{
    constexpr int chunk = 4;
    std::atomic<int> next{0};
    auto work = [&] {
        // fetch_add may run past rows, which only ends that thread's loop; each chunk of four rows
        // goes to exactly one thread.
        for (int r0; (r0 = next.fetch_add(chunk)) < rows;)
            for (int r = r0; r < std::min(rows, r0 + chunk); ++r)
                rowFn(r);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    // The calling thread works too, so only threads - 1 helpers are started.
    work();
    for (std::thread &t : helpers)
        t.join();
}

int renderThreads(int threads, int rows)
{
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount());
    // At most one thread per four rows: a 10-row picture uses at most 2 threads, and fewer than 8
    // rows use 1.
    return std::clamp(rows / 4, 1, threads);
}

} // namespace

void renderADataSet(QImage &img, SliceDatas &set, const SetLook &look, const ViewState &view,
                    int threads)
{
    windowLimits(set, look);
    const int pw = img.width();
    const int ph = img.height();
    if (img.format() != QImage::Format_ARGB32 || !pictureSizeOk(pw, ph) || set.sw <= 0
        || set.sh <= 0 || view.nz.z == 0)
        return;
    const int alpha = std::clamp(look.alpha, 0, 255);
    if (alpha == 0)
        return; // transparent points change nothing
    // Built after windowLimits, since its constructor reads the stored limits.
    const RowSampler sampler(set, look, view, pw, ph);
    const bool on = look.showCSection;
    const QColor vColor = look.vColor, sColor = look.sColor;
    // Once detached, every thread writes only its own rows through this pointer.
    uchar *const bits = img.bits(); // detaches here, before the threads share the picture
    const qsizetype bytesPerLine = img.bytesPerLine();
    auto renderRow = [&](int r) {
        // Each thread keeps its buffers across rows and calls, and sampleRow fills them to pw
        // entries.
        thread_local std::vector<double> level, sect;
        sampler.sampleRow(r, level, sect);
        auto *line = reinterpret_cast<QRgb *>(bits + r * bytesPerLine);
        for (int c = 0; c < pw; ++c) {
            const QColor *col;
            double l;
            if (on && sect[size_t(c)] > 0) {
                col = &sColor;
                l = sect[size_t(c)];
            } else if (level[size_t(c)] > 0) {
                col = &vColor;
                l = level[size_t(c)];
            } else {
                continue;
            }
            const int red = rampChannel(col->red(), l);
            const int green = rampChannel(col->green(), l);
            const int blue = rampChannel(col->blue(), l);
            // An opaque colour replaces the pixel; any other alpha is blended as the painter would
            // blend the point.
            line[c] =
                alpha == 255 ? qRgb(red, green, blue) : blendOver(line[c], red, green, blue, alpha);
        }
    };
    forEachRow(ph, renderThreads(threads, ph), renderRow);
}

QImage renderPicture(const RenderSets &sets, const ViewState &view, int pw, int ph, int threads)
{
    if (!pictureSizeOk(pw, ph))
        return QImage();
    QImage img(pw, ph, QImage::Format_ARGB32);
    // A null image means the pixels could not be allocated, and it is returned as it is.
    if (img.isNull())
        return img;
    img.fill(QColor(255, 255, 255));
    for (const auto &[set, look] : sets) {
        if (!set || set->sw <= 0 || set->sh <= 0)
            continue;
        if (look.showFrame) {
            // Each painter lives only for its frame pass, so it has ended before renderADataSet
            // writes the pixels directly.
            QPainter p(&img);
            paintADataFrame(p, set->ss(), set->sw, set->sh, false, look.vColor, view, pw, ph);
        }
        if (look.showVolume)
            renderADataSet(img, *set, look, view, threads);
        if (look.showFrame) {
            QPainter p(&img);
            paintADataFrame(p, set->ss(), set->sw, set->sh, true, look.vColor, view, pw, ph);
        }
    }
    return img;
}

QImage paintPicture(const RenderSets &sets, const ViewState &view, int pw, int ph)
{
    if (!pictureSizeOk(pw, ph))
        return QImage();
    QImage img(pw, ph, QImage::Format_ARGB32);
    if (img.isNull())
        return img;
    QPainter p(&img);
    paintPImg0(p, sets, view, pw, ph);
    p.end();
    return img;
}
