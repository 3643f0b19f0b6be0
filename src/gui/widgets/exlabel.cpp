/*
 * Records mouse events on a label and lets the owner paint over its contents. Each handler records
 * the event, schedules a repaint and then passes the event on to QLabel, so the label's own mouse
 * behaviour is kept.
 */
#include "widgets/exlabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ExLabel::ExLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void ExLabel::setText(const QString &txt)
{
    // Only forwards to QLabel; declared as a slot so signals can drive it.
    QLabel::setText(txt);
}

void ExLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    QPainter p(this);
    // Set after the label has painted and before draw is emitted, so the owner converts through
    // the current size.
    coord.setScreen(0, height(), width(), 0);
    emit draw(&p);
}

void ExLabel::mouseMoveEvent(QMouseEvent *e)
{
    mouse.recordMove(e);
    update();
    QLabel::mouseMoveEvent(e);
}

void ExLabel::mousePressEvent(QMouseEvent *e)
{
    mouse.recordPress(e);
    update();
    QLabel::mousePressEvent(e);
}

void ExLabel::mouseReleaseEvent(QMouseEvent *e)
{
    mouse.recordRelease(e);
    update();
    QLabel::mouseReleaseEvent(e);
}

void ExLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouse.recordDClick(e);
    update();
    QLabel::mouseDoubleClickEvent(e);
}

void ExLabel::wheelEvent(QWheelEvent *e)
{
    mouse.recordWheel(e);
    update();
    QLabel::wheelEvent(e);
}

void ExLabel::enterEvent(QEnterEvent *e)
{
    mouse.recordEnterLeave(true);
    update();
    QLabel::enterEvent(e);
}

void ExLabel::leaveEvent(QEvent *e)
{
    mouse.recordEnterLeave(false);
    update();
    QLabel::leaveEvent(e);
}
