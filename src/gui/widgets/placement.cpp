/*
 * Finds a place for a window next to another window's frame and moves it there, and raises windows
 * where the platform can. placeBeside tries three candidate rectangles in turn. It prefers one
 * inside the screen's available area that no other visible top-level window overlaps, then any
 * inside the screen, then a position pushed against the screen's right edge.
 */
#include "widgets/placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void placeBeside(QWidget *window, const QWidget *anchor)
{
    if (!window || !anchor)
        return;
    const QWidget *main = anchor->window();
    const QScreen *screen = main->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QRect outer = main->frameGeometry();
    // The frame adds to the window's own size on every side: keep the room it needs.
    const QSize size = window->size() + (outer.size() - main->size());
    // QRect::right() and bottom() are the last pixel inside, so the +1 starts a candidate just
    // past the frame, touching it without overlap.
    const QList<QRect> places{
        QRect(QPoint(outer.right() + 1, outer.top()), size),
        QRect(QPoint(outer.left(), outer.bottom() + 1), size),
        QRect(QPoint(outer.left() - size.width(), outer.top()), size),
    };
    const auto isFree = [&](const QRect &place) {
        for (const QWidget *other : QApplication::topLevelWidgets()) {
            if (other != window && other->isVisible() && other->frameGeometry().intersects(place))
                return false;
        }
        return true;
    };
    const auto onScreen = [&](const QRect &place) { return avail.contains(place); };
    auto chosen = std::find_if(places.begin(), places.end(),
                               [&](const QRect &p) { return onScreen(p) && isFree(p); });
    if (chosen == places.end())
        chosen = std::find_if(places.begin(), places.end(), onScreen);
    if (chosen != places.end()) {
        window->move(chosen->topLeft());
        return;
    }
    // The window's right side sits on the screen's right edge but never starts left of the screen;
    // its top follows the main window's top, pulled up so the bottom stays on screen where it
    // fits.
    const int x = std::max(avail.left(), avail.right() + 1 - size.width());
    const int y = std::clamp(outer.top(), avail.top(),
                             std::max(avail.top(), avail.bottom() + 1 - size.height()));
    window->move(x, y);
}

void raiseWindow(QWidget *window)
{
    if (window && QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
}
