/*
 * Shows part of an image on the embedded surface and turns its mouse signals into zoom, pan,
 * selection and point picks. The rectangle s is the state everything turns on: the handlers change
 * it, syncWorld makes the surface's coordinate object follow it before any cursor conversion, and
 * draw copies that part of the image onto the rectangle from drawnRect. Changes to s are announced
 * through newS, the cursor's image position through newPos.
 */
#include "widgets/imgdisp.h"

#include "widgets/dispb.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

// The base constructor has already built the form, so dispB() is valid when these pointers are
// taken.
ImgDisp::ImgDisp(QWidget *parent)
    : DispAWLayout(parent), mouse(&dispB()->mouse), coord(&dispB()->coord)
{
    setMouseTracking(true);
    connect(this, &DispAWLayout::wheelMoved0, this, &ImgDisp::onWheelMoved);
    connect(this, &DispAWLayout::mouseMoved0, this, &ImgDisp::onMouseMoved);
    connect(this, &DispAWLayout::mousePressed0, this, &ImgDisp::onMousePressed);
    connect(this, &DispAWLayout::mouseReleased0, this, &ImgDisp::onMouseReleased);
    // The image is layer 1, leaving layers 0 and 2 for owners to draw under and over it.
    connect(this, &DispAWLayout::drawImage1, this, &ImgDisp::draw);

    aspectBox = new QCheckBox(tr("Keep Aspect"));
    aspectBox->setObjectName(QStringLiteral("KeepAspect"));
    connect(aspectBox, &QCheckBox::toggled, this, &ImgDisp::setKeepAspect);
}

ImgDisp::~ImgDisp()
{
    // Once in a layout the switch belongs to the owner; otherwise it is ours.
    if (aspectBox && !aspectBox->parent())
        delete aspectBox;
}

void ImgDisp::setKeepAspect(bool f)
{
    keepAspectF = f;
    // setChecked emits toggled only on a change, so the call that arrives from the box's own
    // toggle does not loop.
    aspectBox->setChecked(f);
    syncWorld();
    dispB()->update();
}

QRectF ImgDisp::worldRect() const
{
    const double w = dispB()->width();
    const double h = dispB()->height();
    // Falling back to s when s or the surface is empty also avoids dividing by zero below.
    if (!keepAspectF || s.isEmpty() || w <= 0 || h <= 0)
        return s;
    // Surface pixels per image pixel, the same both ways; the spare room goes to both sides.
    const double scale = std::min(w / s.width(), h / s.height());
    QRectF world(0, 0, w / scale, h / scale);
    world.moveCenter(s.center());
    return world;
}

void ImgDisp::syncWorld()
{
    const QRectF w = worldRect();
    // Refreshed on every call because the surface may have been resized since the last one.
    coord->setScreen(0, dispB()->height(), dispB()->width(), 0);
    coord->setWorld(w.x(), w.y() + w.height(), w.x() + w.width(), w.y());
}

QRectF ImgDisp::drawnRect() const
{
    const double w = dispB()->width();
    const double h = dispB()->height();
    const QRectF world = worldRect();
    // Equal when worldRect fell back to s, or when s already has the surface's shape; either way s
    // fills the surface.
    if (world == s)
        return QRectF(0, 0, w, h);
    // With the example above kx = ky = 2, so s is drawn at (100, 0) sized 200x200.
    const double kx = w / world.width();
    const double ky = h / world.height();
    return QRectF((s.x() - world.x()) * kx, (s.y() - world.y()) * ky, s.width() * kx,
                  s.height() * ky);
}

void ImgDisp::showWhole()
{
    s = QRectF(0, 0, image.width(), image.height());
    syncWorld();
}

void ImgDisp::draw(QPainter *p)
{
    // Owners drawing on the top layer convert through coord: keep it in step with s.
    syncWorld();
    if (image.isNull() || s.isEmpty())
        return;
    p->drawImage(drawnRect(), image, s);
}

void ImgDisp::setImage(const QImage &img)
{
    image = img;
    newImage();
}

void ImgDisp::newImage()
{
    // An empty image is stored but not shown, and scaleSet stays false, so the next real image is
    // shown whole.
    if (image.width() <= 0 || image.height() <= 0)
        return;
    // Only the first valid image resets s; later ones keep the user's zoom and pan, even at a
    // different size.
    if (!scaleSet) {
        showWhole();
        scaleSet = true;
        emit newS(s);
    }
    dispB()->update();
}

void ImgDisp::resetScale()
{
    showWhole();
    dispB()->update();
}

void ImgDisp::onWheelMoved()
{
    // Synced first so the cursor converts through the mapping of the current s and surface size.
    syncWorld();
    // The new s is f times as large, so a factor below 1 shows less of the image, that is, zooms
    // in.
    const double f = dispB()->zoomFactor;
    // Zoom about the image point under the cursor, so that it stays under it.
    const double cx = coord->screenToWorldX(mouse->x);
    const double cy = coord->screenToWorldY(mouse->y);
    s = QRectF(ChCoord::zoomAbout(s.x(), cx, f), ChCoord::zoomAbout(s.y(), cy, f), f * s.width(),
               f * s.height());
    // Synced again so owners reacting to newS convert through the new s.
    syncWorld();
    emit newS(s);
    dispB()->update();
}

void ImgDisp::onMouseMoved()
{
    syncWorld();
    const double x = coord->screenToWorldX(mouse->x);
    const double y = coord->screenToWorldY(mouse->y);
    // int() truncates toward zero, so positions between -1 and 1 both report 0.
    emit newPos(int(x), int(y));
    if (!mouse->pressed)
        return;
    const MouseC::MStat stat = mouse->pressStat();
    if (stat == MouseC::MS_SL) {
        // Width and height go negative when dragging up or left; the release normalises them.
        selection.setWidth(x - selection.x());
        selection.setHeight(y - selection.y());
    } else if (stat == MouseC::MS_L) {
        // The image point under the cursor follows it.
        s.translate(coord->screenToWorldX(mouse->prevX) - x,
                    coord->screenToWorldY(mouse->prevY) - y);
        syncWorld();
        emit newS(s);
    }
    dispB()->update();
}

void ImgDisp::onMousePressed()
{
    syncWorld();
    const MouseC::MStat stat = mouse->pressStat();
    if (stat == MouseC::MS_SL) {
        // A new Shift drag drops any completed selection; its anchor is the press point in image
        // pixels.
        dragging = true;
        selected = false;
        selection = QRectF(coord->screenToWorldX(mouse->pressX),
                           coord->screenToWorldY(mouse->pressY), 0, 0);
    } else if (stat == MouseC::MS_SR) {
        // clearSelection already repaints, hence the early return.
        clearSelection();
        return;
    }
    dispB()->update();
}

void ImgDisp::clearSelection()
{
    dragging = selected = false;
    selection = QRectF();
    emit selectionCleared();
    dispB()->update();
}

void ImgDisp::onMouseReleased()
{
    syncWorld();
    const MouseC::MStat stat = mouse->pressStat();
    // dragging is false if clearSelection ran during the drag, so a cleared drag is not reported.
    if (stat == MouseC::MS_SL && dragging) {
        dragging = false;
        // A drag with zero width or height, such as a plain Shift click, leaves selected false and
        // emits nothing.
        if (selection.width() != 0 && selection.height() != 0) {
            selection = selection.normalized();
            selected = true;
            emit selectionMade(selection);
        }
    }
    // Every plain left or right release reports its point, the end of a pan drag included.
    if (stat == MouseC::MS_L || stat == MouseC::MS_R)
        emit selectedAPoint(coord->screenToWorldX(mouse->releaseX),
                            coord->screenToWorldY(mouse->releaseY), stat);
    dispB()->update();
}

void ImgDisp::saveImage(const QString &fname)
{
    // Only the visible part s is saved, cut to whole image pixels; the view's scaling is not
    // applied.
    const QImage visible = image.copy(int(s.x()), int(s.y()), int(s.width()), int(s.height()));
    QSaveFile file(fname);
    // The format comes from the file suffix; QSaveFile replaces the target only on commit, so a
    // failed write leaves an existing file as it was.
    QImageWriter writer(&file, QFileInfo(fname).suffix().toLatin1());
    if (!file.open(QIODevice::WriteOnly) || !writer.write(visible) || !file.commit())
        qWarning().noquote() << "Cannot save the image" << fname;
}
