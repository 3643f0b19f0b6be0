#pragma once

#include "widgets/dispawlayout.h"
#include "widgets/mousec.h"

#include <QCheckBox>
#include <QImage>
#include <QPointer>
#include <QRectF>

class ChCoord;

// Shows the rectangle s of an 8-bit grey image stretched over its surface, or, with "Keep Aspect"
// ticked, as large as fits with square pixels and centred (the world window then reaches beyond
// s on two sides, and the mouse maps through it alike). The wheel zooms
// about the cursor, the left button pans, Shift + left drags a selection (kept and reported
// once when made, not drawn: owners draw and apply it), and plain left or right clicks are
// reported in image coordinates.
// The owner hands pictures over with setImage().
class ImgDisp : public DispAWLayout
{
    Q_OBJECT

public:
    explicit ImgDisp(QWidget *parent = nullptr);
    ~ImgDisp() override;

    MouseC *mouse; // the surface's, not owned
    ChCoord *coord; // the surface's, not owned; world = image pixels, y downward
    bool scaleSet = false;
    QRectF s; // visible part of the image, in image pixels; may extend beyond it
    QImage image; // written by the owner
    bool dragging = false;
    bool selected = false;
    QRectF selection; // image pixels; normalised once selected

    bool keepAspect() const { return keepAspectF; }
    // The "Keep Aspect" switch, without parent until the owner puts it into a layout (the
    // displays with colour bar put it into their control row).
    QCheckBox *keepAspectBox() const { return aspectBox; }
    // Where s is drawn on the surface, in surface pixels.
    QRectF drawnRect() const;

public slots:
    void setKeepAspect(bool f);
    // Takes a new picture and shows it (the whole of it the first time).
    void setImage(const QImage &img);
    void newImage();
    void resetScale();
    void saveImage(const QString &fname);
    // Forgets the Shift-drag selection (also Shift + right click); what it set stays.
    void clearSelection();

signals:
    void newPos(int ix, int iy);
    void newS(QRectF s);
    void selectedAPoint(double x, double y, MouseC::MStat s);
    // A Shift-drag selection was completed (once, at the release).
    void selectionMade(QRectF selection);
    void selectionCleared();

private slots:
    void onWheelMoved();
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    void draw(QPainter *p);

private:
    // The coordinate object's world window follows s (widened to the surface's shape when the
    // aspect is kept).
    void syncWorld();
    QRectF worldRect() const;
    void showWhole();

    QPointer<QCheckBox> aspectBox;
    bool keepAspectF = false;
};
