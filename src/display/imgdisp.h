#pragma once

#include "display/dispawlayout.h"
#include "display/mousec.h"

#include <QImage>
#include <QRectF>

class ChCoord;

// Shows the rectangle s of an 8-bit grey image stretched over its surface. The wheel zooms
// about the cursor, the left button pans, Shift + left drags a selection (kept and reported
// once when made, not drawn: owners draw and apply it), and plain left or right clicks are
// reported in image coordinates.
// The owner hands pictures over with setImage().
class ImgDisp : public DispAWLayout
{
    Q_OBJECT

public:
    explicit ImgDisp(QWidget *parent = nullptr);

    MouseC *mouse; // the surface's, not owned
    ChCoord *coord; // the surface's, not owned; world = image pixels, y downward
    bool scaleSet = false;
    QRectF s; // visible part of the image, in image pixels; may extend beyond it
    QImage image; // written by the owner
    bool dragging = false;
    bool selected = false;
    QRectF selection; // image pixels; normalised once selected

public slots:
    // Takes a new picture and shows it (the whole of it the first time).
    void setImage(const QImage &img);
    void newImage();
    void resetScale();
    void saveImage(const QString &fname);

signals:
    void newPos(int ix, int iy);
    void newS(QRectF s);
    void selectedAPoint(double x, double y, MouseC::MStat s);
    // A Shift-drag selection was completed (once, at the release).
    void selectionMade(QRectF selection);

private slots:
    void onWheelMoved();
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    void draw(QPainter *p);

private:
    // The coordinate object's world window follows s.
    void syncWorld();
    void showWhole();
};
