#pragma once

#include "widgets/chcoord.h"
#include "widgets/mousec.h"

#include <QColor>
#include <QFrame>
#include <QPainter>

// Drawing surface of the 3D view: clears to the background colour, maps its screen range onto
// the last pixel and hands a painter to three layers. Its coordinate object is attached to its
// mouse recorder, so it pans and zooms by itself.
class DispA : public QFrame
{
    Q_OBJECT

public:
    explicit DispA(QWidget *parent = nullptr);

    ChCoord coord;
    MouseC mouse;
    QColor background = Qt::white;

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);

private:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
};
