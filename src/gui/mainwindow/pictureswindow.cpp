#include "mainwindow/pictureswindow.h"

#include "widgets/closablebase.h"
#include "widgets/placement.h"
#include "widgets/popdockbase.h"

#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// The window's size where the screen has room: a picture of about 900 pixels square.
constexpr int picturesWidth = 1000;
constexpr int picturesHeight = 1000;
// Docked, the pictures keep this height at least, or 2/5 of the screen where that is less.
constexpr int dockedPicturesHeight = 500;

} // namespace

PicturesWindow::PicturesWindow(PopDockBase *frame, QTabWidget *tabs) : frame(frame), tabs(tabs)
{
    frame->popBase()->setWindowTitle(QStringLiteral("zorvik Images"));
    frame->setContent(tabs);
    frame->setPopped(true);
    frame->setDockedMinimumHeight(dockedPicturesHeight);
}

int PicturesWindow::tabsWidth() const
{
    const ClosableBase *win = frame->popBase();
    // The tab bar shows every tab, without scroll buttons, at its full width; the tab widget
    // adds its frame and the window its margins.
    const QMargins m = win->layout()->contentsMargins();
    const int border = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
    return tabs->tabBar()->sizeHint().width() + 2 * border + m.left() + m.right();
}

void PicturesWindow::fitBeside(int mainWidth)
{
    ClosableBase *win = frame->popBase();
    int width = picturesWidth;
    int height = picturesHeight;
    if (const QScreen *screen = win->screen()) {
        // The window's own frame (known once it has one) takes from the screen too.
        const QSize border = win->frameGeometry().size() - win->size();
        const QSize avail = screen->availableGeometry().size() - border;
        width = std::min(width, avail.width() - mainWidth);
        height = std::min(height, avail.height());
        // Docked on a small screen, the pictures leave the controls more than half of it.
        frame->setDockedMinimumHeight(std::min(dockedPicturesHeight, avail.height() * 2 / 5));
    }
    win->resize(std::max(width, tabsWidth()), std::max(height, win->minimumSizeHint().height()));
}

void PicturesWindow::placeBeside(const QWidget *main)
{
    ClosableBase *win = frame->popBase();
    const QScreen *screen = main->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QRect outer = main->frameGeometry();
    // The main window takes its minimum size once shown; the pictures go right of it.
    const int right = outer.left() + outer.width() - main->width()
        + std::max(main->minimumWidth(), main->minimumSizeHint().width());
    // Narrower where the main window has grown since the pictures were sized, as long as every
    // tab stays in sight; else at the screen's right edge, over part of the main window.
    const int frame = win->frameGeometry().width() - win->width();
    const int room = avail.right() + 1 - right - frame;
    if (win->width() > room && room >= tabsWidth())
        win->resize(room, win->height());
    win->move(std::min(right, avail.right() + 1 - frame - win->width()), outer.top());
}

void PicturesWindow::bringToFront(PopDockBase *dock)
{
    if (!dock)
        return;
    if (dock->popped()) {
        raiseWindow(dock->popBase());
        return;
    }
    for (QWidget *w = dock; w; w = w->parentWidget()) {
        if (tabs->indexOf(w) >= 0) {
            tabs->setCurrentWidget(w);
            break;
        }
    }
    if (frame->popped())
        raiseWindow(frame->popBase());
}
