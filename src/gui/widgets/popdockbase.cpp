/*
 * Moves one content widget between this frame's layout and a separate window, switched by the
 * Pop/Dock button or by closing that window. setContent records the content's own minimum height,
 * and place() re-parents it into the chosen grid after updating poppedF and the docked minimum
 * height. The first pop sizes the window and puts it beside this frame. Docking records the host
 * window's height, and the next pop queues a resize that gives that height back once the layouts
 * have caught up.
 */
#include "widgets/popdockbase.h"

#include "ui_popdockbase.h"
#include "widgets/placement.h"

#include <QLayout>
#include <QScreen>

#include <algorithm>

PopDockBase::PopDockBase(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::PopDockBase>()), popLayout(new QGridLayout(&popW))
{
    ui->setupUi(this);
    popW.resize(500, 500);
    connect(ui->PopDock, &QPushButton::clicked, this, &PopDockBase::popDock);
    connect(&popW, &ClosableBase::closed, this, &PopDockBase::moveToDockBase);
}

PopDockBase::~PopDockBase() = default;

void PopDockBase::setContent(QWidget *w)
{
    // The previous content gets its own minimum height back before it is replaced, since docking
    // may have raised it.
    if (contentW && contentW != w)
        contentW->setMinimumHeight(contentMinH);
    contentW = w;
    if (w) {
        contentMinH = w->minimumHeight();
        // With a null w nothing is placed, and the old widget stays in whichever layout holds it.
        place(poppedF ? popLayout : ui->Layout, poppedF);
    }
}

void PopDockBase::setDockedMinimumHeight(int h)
{
    dockedMinH = std::max(0, h);
    applyDockedMinimumHeight();
}

void PopDockBase::applyDockedMinimumHeight()
{
    if (contentW)
        contentW->setMinimumHeight(poppedF ? contentMinH : std::max(contentMinH, dockedMinH));
}

QSize PopDockBase::initialPopSize() const
{
    // A picture of a few hundred pixels each way, with its controls under it.
    QSize want(640, 720);
    if (contentW)
        want = want.expandedTo(contentW->sizeHint().grownBy(popLayout->contentsMargins()));
    if (const QScreen *screen = popW.screen())
        want = want.boundedTo(screen->availableGeometry().size());
    return want;
}

void PopDockBase::place(QGridLayout *layout, bool popped)
{
    poppedF = popped;
    applyDockedMinimumHeight();
    layout->addWidget(contentW, 0, 0);
    contentW->show(); // re-parenting hides a widget
}

void PopDockBase::popDock()
{
    // Whether the separate window is visible, not poppedF, decides the direction.
    const bool show = !popW.isVisible();
    if (contentW) {
        if (show)
            moveToPopBase();
        else
            moveToDockBase();
    }
    popW.setVisible(show);
}

void PopDockBase::moveToDockBase()
{
    if (!contentW)
        return;
    QWidget *host = window();
    hostHeightBeforeDock = host->height();
    place(ui->Layout, false);
}

void PopDockBase::moveToPopBase()
{
    if (!contentW)
        return;
    if (!popSized) {
        popW.resize(initialPopSize());
        // Beside the window it leaves, the first time, not over it.
        placeBeside(&popW, this);
        popSized = true;
    }
    place(popLayout, true);
    // The window that grew to take the docked content gives the room back, once its layouts
    // have taken in that the content left.
    QWidget *host = window();
    if (hostHeightBeforeDock > 0 && host != &popW) {
        const int before = hostHeightBeforeDock;
        hostHeightBeforeDock = 0;
        QMetaObject::invokeMethod(
            this,
            [this, host, before] {
                // Each widget up to the host drops its cached size hint and the host layout is
                // activated, so host->minimumHeight() reflects the content having left; the resize
                // never goes under that minimum.
                for (QWidget *w = this; w && w != host; w = w->parentWidget())
                    w->updateGeometry();
                if (QLayout *l = host->layout())
                    l->activate();
                host->resize(host->width(), std::max(before, host->minimumHeight()));
            },
            Qt::QueuedConnection);
    }
}

void PopDockBase::setPopped(bool p)
{
    if (p != poppedF)
        popDock();
}
