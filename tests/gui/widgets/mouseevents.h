#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

// Mouse moves and wheel turns for widget tests. QTest::mouseMove carries no modifiers, and
// without a held button it moves the cursor instead of sending an event, so moves are sent here.
namespace DisplayTest {

inline void moveMouse(QWidget *w, QPoint pos, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButtons buttons = {})
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton,
                  buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// angleDelta in eighths of a degree: 120 is one notch forward.
inline void turnWheel(QWidget *w, QPoint pos, QPoint angleDelta,
                      Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace DisplayTest
