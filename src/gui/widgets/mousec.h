#pragma once

#include <QObject>

class QMouseEvent;
class QWheelEvent;

// Records what the mouse did on one drawing surface and announces each event by a signal
// without arguments; listeners read the recorded state back from the public fields. Positions
// are widget pixels, truncated toward zero.
class MouseC : public QObject
{
    Q_OBJECT

public:
    // A button with its Shift/Ctrl/Alt combination; right-button codes are the left ones + 8.
    enum MStat {
        MS_L = 0,
        MS_SL,
        MS_CL,
        MS_AL,
        MS_SCL,
        MS_SAL,
        MS_CAL,
        MS_SCAL,
        MS_R,
        MS_SR,
        MS_CR,
        MS_AR,
        MS_SCR,
        MS_SAR,
        MS_CAR,
        MS_SCAR,
        MS_NONE
    };
    Q_ENUM(MStat)

    explicit MouseC(QObject *parent = nullptr);

    // Only the Shift, Ctrl and Alt bits of the modifier word count.
    static MStat mStat(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // Wheel steps of an event: vertical angle delta in notches (120 units), kept fractional.
    static double wheelSteps(const QWheelEvent *e);

    MStat pressStat() const { return mStat(pressButton, pressModifiers); }

    void recordMove(const QMouseEvent *e);
    void recordPress(const QMouseEvent *e);
    void recordRelease(const QMouseEvent *e);
    void recordDClick(const QMouseEvent *e);
    void recordWheel(const QWheelEvent *e);
    // Called by the owner's enter and leave handlers.
    void recordEnterLeave(bool in);

    int prevX = 0, prevY = 0;
    int x = 0, y = 0;
    int pressX = 0, pressY = 0;
    int releaseX = 0, releaseY = 0;
    int dClickX = 0, dClickY = 0;
    bool pressed = false;
    bool pressLeft = false, pressRight = false;
    bool pressShift = false, pressCtrl = false, pressAlt = false;
    bool moveShift = false, moveCtrl = false, moveAlt = false;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButton pressButton = Qt::NoButton;
    Qt::MouseButton releaseButton = Qt::NoButton;
    Qt::MouseButton dClickButton = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
    Qt::KeyboardModifiers pressModifiers;
    Qt::KeyboardModifiers releaseModifiers;
    Qt::KeyboardModifiers dClickModifiers;
    bool inside = false;

signals:
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wMoved(int step);
    void mEntered();
    void mLeaved();
    void mEnterLeave(bool f);

private:
    void takePosition(const QMouseEvent *e);
};
