#pragma once

#include "widgets/chcoord.h"
#include "widgets/mousec.h"

#include <QFrame>
#include <QPainter>

// Drawing surface of the image displays and base of the colour bar: clears to white, maps its
// screen range one pixel beyond the last (so a surface W wide spans world 0..W of an image W
// pixels wide) and hands a painter to three layers. Mouse events are recorded and re-announced
// as signals; the wheel only reports its steps and zoom factor, the owner does the zooming.
class DispB : public QFrame
{
    Q_OBJECT

public:
    explicit DispB(QWidget *parent = nullptr);

    ChCoord coord; // not attached to mouse
    MouseC mouse;
    double wheelSteps = 0;
    double zoomFactor = 1;

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);
    void mouseMoved0();
    void mousePressed0();
    void mouseReleased0();
    void mouseDoubleClicked0();
    void wheelMoved0();

private:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
};
