#pragma once

class PopDockBase;
class QTabWidget;
class QWidget;

// The picture tabs of the main window in their pop/dock frame, which starts as a window of its
// own: its size, its place beside the main window, and bringing one picture to the front.
class PicturesWindow
{
public:
    PicturesWindow(PopDockBase *frame, QTabWidget *tabs);

    // Sizes the window so that every tab and a usable picture show, beside a main window of
    // `mainWidth` pixels where the screen has room.
    void fitBeside(int mainWidth);
    // The first time the main window shows: the pictures go right of it.
    void placeBeside(const QWidget *main);
    // Brings a dock to the front: its tab, or its own window when it was popped out.
    void bringToFront(PopDockBase *dock);

private:
    // The width at which the window shows every tab.
    int tabsWidth() const;

    PopDockBase *frame;
    QTabWidget *tabs;
};
