#include "widgets/placement.h"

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
    // The frame adds to the window's own size on every side: keep the gap it needs.
    const QSize frame = outer.size() - main->size();
    const int width = window->width() + frame.width();
    int x = outer.right() + 1;
    if (x + width > avail.right() + 1)
        x = outer.left() - width >= avail.left() ? outer.left() - width : avail.right() + 1 - width;
    const int y = std::clamp(outer.top(), avail.top(),
                             std::max(avail.top(), avail.bottom() + 1 - window->height()));
    window->move(std::max(x, avail.left()), y);
}
