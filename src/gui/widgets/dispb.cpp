/*
 * Paints an image-display surface and turns its mouse events into argument-free signals. A repaint
 * clears to white, sets the screen range and emits the three layers in order. Press, release,
 * double click and wheel do not repaint; the owner decides what to redraw.
 */
#include "widgets/dispb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

DispB::DispB(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
}

void DispB::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(0, 0, width(), height(), Qt::white);
    coord.setScreen(0, height(), width(), 0);
    emit drawImage0(&p);
    emit drawImage1(&p);
    emit drawImage2(&p);
}

void DispB::mouseMoveEvent(QMouseEvent *e)
{
    // Alt frees the cursor: read-outs stay where they are while the user moves away.
    if (e->modifiers() & Qt::AltModifier)
        return;
    mouse.recordMove(e);
    emit mouseMoved0();
    update();
}

void DispB::mousePressEvent(QMouseEvent *e)
{
    mouse.recordPress(e);
    emit mousePressed0();
}

void DispB::mouseReleaseEvent(QMouseEvent *e)
{
    mouse.recordRelease(e);
    emit mouseReleased0();
}

void DispB::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouse.recordDClick(e);
    emit mouseDoubleClicked0();
}

void DispB::wheelEvent(QWheelEvent *e)
{
    // The mouse recorder is not updated here, so listeners read the cursor position left by the
    // last move.
    wheelSteps = MouseC::wheelSteps(e);
    zoomFactor = ChCoord::wheelZoomFactor(wheelSteps);
    e->accept();
    emit wheelMoved0();
}
