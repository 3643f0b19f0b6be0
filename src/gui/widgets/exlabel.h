#pragma once

#include "widgets/chcoord.h"
#include "widgets/mousec.h"

#include <QLabel>
#include <QPainter>

// A label that records the mouse and lets its owner paint over it (the histogram of a slice
// set). The label paints itself first, then draw() is emitted with the screen range set.
class ExLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ExLabel(QWidget *parent = nullptr);

    MouseC mouse;
    ChCoord coord; // not attached to mouse

public slots:
    void setText(const QString &txt);

signals:
    void draw(QPainter *p);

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
