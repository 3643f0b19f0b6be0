/*
 * Turns Qt mouse events into recorded fields and argument-free signals. Every move, press and
 * release first shifts the current position into prev and takes the new one, then fills its own
 * group of fields; a double click and the wheel leave x and y alone. The press fields stay set
 * until the next press, except pressed, pressLeft and pressRight, which a release clears.
 */
#include "widgets/mousec.h"

#include <QMouseEvent>
#include <QWheelEvent>

MouseC::MouseC(QObject *parent) : QObject(parent) { }

MouseC::MStat MouseC::mStat(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    int base;
    if (button == Qt::LeftButton)
        base = MS_L;
    else if (button == Qt::RightButton)
        base = MS_R;
    else
        return MS_NONE;

    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // Order of the codes: none, S, C, A, SC, SA, CA, SCA.
    static const int offset[2][2][2] = {
        // [shift][ctrl][alt]
        {{0, 3}, {2, 6}},
        {{1, 5}, {4, 7}},
    };
    // Example: right button with Shift and Ctrl gives 8 + offset[1][1][0] = 8 + 4 = 12, MS_SCR.
    return MStat(base + offset[shift][ctrl][alt]);
}

double MouseC::wheelSteps(const QWheelEvent *e)
{
    // Example: one notch of 120 gives 120 * 0.125 / 15 = 1 step; half a notch gives 0.5.
    return e->angleDelta().y() * 0.125 / 15;
}

void MouseC::takePosition(const QMouseEvent *e)
{
    // prev holds the position of the previous move, press or release, which panning compares
    // against.
    prevX = x;
    prevY = y;
    x = int(e->position().x());
    y = int(e->position().y());
    button = e->button();
    modifiers = e->modifiers();
}

void MouseC::recordMove(const QMouseEvent *e)
{
    takePosition(e);
    // Exact comparison: Shift held together with any other modifier sets none of the three.
    moveShift = modifiers == Qt::ShiftModifier;
    moveCtrl = modifiers == Qt::ControlModifier;
    moveAlt = modifiers == Qt::AltModifier;
    emit mMoved();
}

void MouseC::recordPress(const QMouseEvent *e)
{
    takePosition(e);
    pressX = x;
    pressY = y;
    pressButton = button;
    pressModifiers = modifiers;
    pressed = true;
    pressLeft = button == Qt::LeftButton;
    pressRight = button == Qt::RightButton;
    pressShift = modifiers == Qt::ShiftModifier;
    pressCtrl = modifiers == Qt::ControlModifier;
    pressAlt = modifiers == Qt::AltModifier;
    emit mPressed();
}

void MouseC::recordRelease(const QMouseEvent *e)
{
    takePosition(e);
    releaseX = x;
    releaseY = y;
    // pressButton and pressModifiers survive the release, so pressStat still describes the
    // released press for mReleased listeners.
    pressed = pressLeft = pressRight = false;
    releaseButton = button;
    releaseModifiers = modifiers;
    emit mReleased();
}

void MouseC::recordDClick(const QMouseEvent *e)
{
    dClickX = int(e->position().x());
    dClickY = int(e->position().y());
    button = dClickButton = e->button();
    modifiers = dClickModifiers = e->modifiers();
    emit mDClicked();
}

void MouseC::recordWheel(const QWheelEvent *e)
{
    // Truncated toward zero, so less than a whole notch emits 0.
    emit wMoved(int(wheelSteps(e)));
}

void MouseC::recordEnterLeave(bool in)
{
    inside = in;
    if (in)
        emit mEntered();
    else
        emit mLeaved();
    emit mEnterLeave(inside);
}
