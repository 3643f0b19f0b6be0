/*
 * Paints the 3D view surface and feeds its mouse recorder. A repaint clears to the background
 * colour, sets the screen range and emits the three layer signals in order, so later layers paint
 * over earlier ones. Each mouse handler only records the event and schedules a repaint.
 */
#include "widgets/dispa.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

DispA::DispA(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
    // Both are members of this widget, so the address handed over stays valid for the widget's
    // lifetime.
    coord.setMouse(&mouse);
}

void DispA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(0, 0, width(), height(), background);
    coord.setScreen(0, height() - 1, width() - 1, 0);
    emit drawImage0(&p);
    emit drawImage1(&p);
    emit drawImage2(&p);
}

void DispA::mouseMoveEvent(QMouseEvent *e)
{
    // Alt frees the cursor: the view keeps its state while the user moves away.
    if (e->modifiers() & Qt::AltModifier)
        return;
    mouse.recordMove(e);
    update();
}

void DispA::mousePressEvent(QMouseEvent *e)
{
    mouse.recordPress(e);
    update();
}

void DispA::mouseReleaseEvent(QMouseEvent *e)
{
    mouse.recordRelease(e);
    update();
}

void DispA::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouse.recordDClick(e);
    update();
}

void DispA::wheelEvent(QWheelEvent *e)
{
    mouse.recordWheel(e);
    e->accept();
    update();
}

void DispA::enterEvent(QEnterEvent *)
{
    mouse.recordEnterLeave(true);
    update();
}

void DispA::leaveEvent(QEvent *)
{
    mouse.recordEnterLeave(false);
    update();
}
