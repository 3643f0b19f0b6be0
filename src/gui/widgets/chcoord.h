#pragma once

#include "widgets/mousec.h"

#include <QObject>

// Maps between world coordinates (image pixels, view fractions, histogram values) and screen
// coordinates (widget pixels) by independent linear maps for x and y. Attached to a MouseC it
// pans (drag with panStat), zooms to a right-dragged rectangle and zooms with the wheel.
class ChCoord : public QObject
{
    Q_OBJECT

public:
    explicit ChCoord(QObject *parent = nullptr);

    // Zoom factor of a wheel step: forward (or zero) zooms in, backward zooms out.
    static double wheelZoomFactor(double steps) { return steps >= 0 ? 1 / 1.1 : 1.1; }
    // An end e of a range zoomed by factor about the fixed point c.
    static double zoomAbout(double e, double c, double factor) { return (e - c) * factor + c; }

    void setScreen(double x0, double y0, double x1, double y1);
    void setWorld(double x0, double y0, double x1, double y1);
    double worldToScreenX(double x) const { return (sx1 - sx0) / (wx1 - wx0) * (x - wx0) + sx0; }
    double worldToScreenY(double y) const { return (sy1 - sy0) / (wy1 - wy0) * (y - wy0) + sy0; }
    double worldToScreenDX(double d) const { return (sx1 - sx0) / (wx1 - wx0) * d; }
    double worldToScreenDY(double d) const { return (sy1 - sy0) / (wy1 - wy0) * d; }
    double screenToWorldX(double x) const { return (wx1 - wx0) / (sx1 - sx0) * (x - sx0) + wx0; }
    double screenToWorldY(double y) const { return (wy1 - wy0) / (sy1 - sy0) * (y - sy0) + wy0; }
    void setMouse(MouseC *m);

    MouseC *mouse = nullptr; // not owned
    bool wheelZoom = true;
    MouseC::MStat panStat = MouseC::MS_SL;
    double sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1;
    double wx0 = 0, wx1 = 1, wy0 = 0, wy1 = 1;
    double edgeBand = 0.1;

public slots:
    void clearScale();
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wheelMoved(int step);

signals:
    void updated();
    void nowPos(double x, double y);
    void newVLines();

private:
    bool inXBand(double cx) const;
    bool inYBand(double cy) const;
};
