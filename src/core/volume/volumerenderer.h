#pragma once

#include "volume/vec3.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <utility>

class QPainter;
class SliceDatas;

// The renderer of the 3D view: a maximum intensity projection of stacks of slices, seen along
// the view axis nz, with an optional cutting plane and the edges of each stack's bounding box.
// The 3D view window holds a ViewState and one SetLook per slice set and forwards to these
// functions; nothing here touches a widget.
//
// Volume coordinates of a set with ss slices of sw x sh pixels are centred on the stack: slice j
// lies in the plane z = j - ss/2, and the bounding box is [-sw/2, sw/2] x [-sh/2, sh/2] x
// [-ss/2, ss/2].

// Zoom, view axes and offset. nx, ny, nz stay orthonormal because only rotate() changes them,
// and it turns all three together.
struct ViewState
{
    double scale = 1; // volume units per picture pixel
    Vec3 nx{1, 0, 0}; // volume direction of the picture's +x (columns)
    Vec3 ny{0, 1, 0}; // volume direction of the picture's +y (rows, downward)
    Vec3 nz{0, 0, 1}; // ray direction; its positive side is nearer the viewer
    Vec3 shift{0, 0, 0}; // volume point shown at the picture centre

    // Turns the axes by -th (radians) about the unit vector rax:
    // a' = a cos th - (rax x a) sin th + rax (rax . a)(1 - cos th), all from the old axes.
    void rotate(const Vec3 &rax, double th);
};

// What the renderer reads of one slice set's control panel.
struct SetLook
{
    bool showFrame = true;
    bool showVolume = true;
    bool showCSection = false;
    double rMin = 0; // data range
    double rMax = 1;
    double lowPC = 0; // window, in percent of the data range
    double highPC = 100;
    QColor vColor = QColor(255, 0, 0); // volume and frame colour
    QColor sColor = QColor(0, 0, 255); // colour of the cut face
    int alpha = 255; // opacity of the volume's points, 0..255
    int cSlider = 0; // position of the cutting plane, -100..100 (percent of ss)
    Vec3 csDir{0, 0, 1}; // normal of the cutting plane
};

using RenderSets = QList<std::pair<SliceDatas *, SetLook>>;

// Largest picture we render, in pixels: far beyond anything useful; it only keeps a mistyped size
// from taking all memory.
inline constexpr qint64 maxPicturePixels = qint64(1) << 26;

// True when a pw x ph picture can be rendered; warns about absurdly large sizes.
bool pictureSizeOk(int pw, int ph);

// Stores the set's window limits: thLow = rMin + lowPC (rMax - rMin)/100, thHigh likewise.
void windowLimits(SliceDatas &set, const SetLook &look);

// Paints the volume of one set into a pw x ph picture, one point per pixel that shows data;
// pixels whose ray finds nothing in the window are left as they are. Stores the window limits
// first. The set must not be loading. This is the painting for SVG files, where every pixel
// becomes an element of its own; pictures are rendered by renderADataSet.
void paintADataSet(QPainter &p, SliceDatas &set, const SetLook &look, const ViewState &view, int pw,
                   int ph);

// Draws the edges of the back faces (temae false) or the front faces (temae true) of the
// bounding box of a set of ss slices of sw x sh pixels into a picture of W x H pixels.
void paintADataFrame(QPainter &p, int ss, int sw, int sh, bool temae, const QColor &color,
                     const ViewState &view, int W, int H);

// Paints a whole pw x ph picture: white, then for every set in order (skipping null sets and
// those without a positive slice size) its back frame, its volume and its front frame, as its
// look asks.
void paintPImg0(QPainter &p, const RenderSets &sets, const ViewState &view, int pw, int ph);

// Renders the volume of one set straight into the pixels of `img` (ARGB32, opaque), with the
// colours and the source-over blending of paintADataSet's points: the same samples, levels and
// colours, rows dealt to `threads` threads (0: one per hardware thread). Stores the window limits
// first. The set must not be loading.
void renderADataSet(QImage &img, SliceDatas &set, const SetLook &look, const ViewState &view,
                    int threads = 0);

// A pw x ph ARGB32 picture of the sets as paintPImg0 paints it, with the volumes rendered by
// renderADataSet on `threads` threads (0: all); a null image when the size is not positive or too
// large.
QImage renderPicture(const RenderSets &sets, const ViewState &view, int pw, int ph,
                     int threads = 0);

// The same picture painted point by point through paintPImg0: what SVG files hold, and the
// reference that renderPicture is checked and measured against.
QImage paintPicture(const RenderSets &sets, const ViewState &view, int pw, int ph);
