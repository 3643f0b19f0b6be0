#pragma once

class QWidget;

// Puts a window that is about to be shown beside `anchor`'s window: right of it where the
// screen has room, else left of it, else as far right as the screen allows; top edges level.
// Without a window manager (Xvfb, a kiosk session) a new window otherwise opens at (0, 0),
// over the main window; a window manager may still place it where it wants.
void placeBeside(QWidget *window, const QWidget *anchor);
