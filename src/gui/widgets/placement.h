#pragma once

class QWidget;

// Puts a window that is about to be shown beside `anchor`'s window, in the first place that
// lies on the screen and clear of the program's other windows: right of it, below it (left
// edges level), left of it. Where no such place is free, the first that lies on the screen, and
// else as far right as the screen allows. Without a window manager (Xvfb, a kiosk session) a
// new window otherwise opens at (0, 0), over the main window; a window manager may still place
// it where it wants.
void placeBeside(QWidget *window, const QWidget *anchor);

// Brings a window in front of the program's others, without taking the keyboard. A platform
// without a window system (the offscreen one of tests) cannot raise and would only log so.
void raiseWindow(QWidget *window);
