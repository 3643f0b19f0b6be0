#pragma once

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

// Lets a window's layouts take their sizes: the posted layout requests run (each may post the
// next one up) and the window's own layout is applied, a few rounds over.
inline void settle(QWidget *w)
{
    for (int k = 0; k < 4; ++k) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (w->layout())
            w->layout()->activate();
    }
}
