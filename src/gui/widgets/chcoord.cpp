#include "widgets/chcoord.h"

#include <algorithm>
#include <cmath>

ChCoord::ChCoord(QObject *parent) : QObject(parent) { }

void ChCoord::setScreen(double x0, double y0, double x1, double y1)
{
    sx0 = x0;
    sx1 = x1;
    sy0 = y0;
    sy1 = y1;
}

void ChCoord::setWorld(double x0, double y0, double x1, double y1)
{
    wx0 = x0;
    wx1 = x1;
    wy0 = y0;
    wy1 = y1;
}

void ChCoord::setMouse(MouseC *m)
{
    if (mouse)
        disconnect(mouse, nullptr, this, nullptr);
    mouse = m;
    if (!m)
        return;
    connect(m, &MouseC::mMoved, this, &ChCoord::mMoved);
    connect(m, &MouseC::mPressed, this, &ChCoord::mPressed);
    connect(m, &MouseC::mReleased, this, &ChCoord::mReleased);
    connect(m, &MouseC::mDClicked, this, &ChCoord::mDClicked);
    connect(m, &MouseC::wMoved, this, &ChCoord::wheelMoved);
}

void ChCoord::clearScale()
{
    setWorld(0, 0, 0, 0);
}

void ChCoord::mMoved()
{
    if (!mouse)
        return;
    const double x = screenToWorldX(mouse->x);
    const double y = screenToWorldY(mouse->y);
    emit nowPos(x, y);
    if (mouse->pressed && mouse->pressStat() == panStat) {
        // Shift the window so that the world point under the cursor follows it.
        const double dx = screenToWorldX(mouse->prevX) - x;
        const double dy = screenToWorldY(mouse->prevY) - y;
        setWorld(wx0 + dx, wy0 + dy, wx1 + dx, wy1 + dy);
        emit updated();
    }
}

void ChCoord::mPressed()
{
    if (!mouse)
        return;
    emit updated();
}

void ChCoord::mDClicked()
{
    if (!mouse)
        return;
    emit updated();
}

void ChCoord::mReleased()
{
    if (!mouse)
        return;
    // A plain right click has an empty rectangle, which would collapse the window to a point:
    // only a real rectangle zooms.
    if (mouse->pressStat() == MouseC::MS_R && mouse->pressX != mouse->releaseX
        && mouse->pressY != mouse->releaseY) {
        // On each axis the edge nearer the start of the screen range becomes the start of the
        // world range, so neither axis changes orientation.
        const auto ends = [](int a, int b, bool increasing) {
            return increasing ? std::pair{std::min(a, b), std::max(a, b)}
                              : std::pair{std::max(a, b), std::min(a, b)};
        };
        const auto [x0, x1] = ends(mouse->pressX, mouse->releaseX, sx0 <= sx1);
        const auto [y0, y1] = ends(mouse->pressY, mouse->releaseY, sy0 <= sy1);
        setWorld(screenToWorldX(x0), screenToWorldY(y0), screenToWorldX(x1), screenToWorldY(y1));
    }
    emit updated();
}

bool ChCoord::inXBand(double cx) const
{
    const double band = edgeBand * std::abs(sx1 - sx0);
    return cx < std::min(sx0, sx1) + band || cx > std::max(sx0, sx1) - band;
}

bool ChCoord::inYBand(double cy) const
{
    const double band = edgeBand * std::abs(sy1 - sy0);
    return cy < std::min(sy0, sy1) + band || cy > std::max(sy0, sy1) - band;
}

void ChCoord::wheelMoved(int step)
{
    if (!mouse || !wheelZoom)
        return;
    const double f = wheelZoomFactor(step);
    const int cx = mouse->x;
    const int cy = mouse->y;
    const bool xBand = inXBand(cx);
    const bool yBand = inYBand(cy);
    // Over the left/right band only y zooms, over the top/bottom band only x; elsewhere both.
    if (yBand || !xBand) {
        const double c = screenToWorldX(cx);
        setWorld(zoomAbout(wx0, c, f), wy0, zoomAbout(wx1, c, f), wy1);
    }
    if (xBand || !yBand) {
        const double c = screenToWorldY(cy);
        setWorld(wx0, zoomAbout(wy0, c, f), wx1, zoomAbout(wy1, c, f));
    }
    emit updated();
}
