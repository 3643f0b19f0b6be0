/*
 * Keeps one content widget either in the frame's own layout or in a separate window, moving it by
 * adding it to the other grid layout; poppedF records which of the two holds it. The Pop/Dock
 * button toggles the window's visibility and moves the content along, and closing the window moves
 * the content back.
 */
#include "popdockbase.h"

#include "ui_popdockbase.h"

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
    contentW = w;
    if (w)
        place(poppedF ? popLayout : ui->Layout, poppedF);
}

void PopDockBase::place(QGridLayout *layout, bool popped)
{
    poppedF = popped;
    layout->addWidget(contentW, 0, 0);
    contentW->show(); // re-parenting hides a widget
}

void PopDockBase::popDock()
{
    // The window's visibility, not poppedF, chooses the direction: hidden means pop out, shown
    // means dock.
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
    if (contentW)
        place(ui->Layout, false);
}

void PopDockBase::moveToPopBase()
{
    if (contentW)
        place(popLayout, true);
}

void PopDockBase::setPopped(bool p)
{
    if (p != poppedF)
        popDock();
}
