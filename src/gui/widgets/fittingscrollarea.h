#pragma once

#include <QScrollArea>

// A scroll area that is as large as its content wherever there is room, and scrolls where
// there is not: its size hints are its content's, bounded by the room its window gives it
// (setRoom). A window that holds it grows with the content, as it would without the area,
// until the screen is full.
class FittingScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget *parent = nullptr);

    // The largest size the area asks for; the content scrolls beyond it. Unbounded at first.
    void setRoom(QSize room);
    QSize room() const { return roomSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The size the area needs to show `content`, with scroll bars where the room is short.
    QSize fitted(QSize content) const;

    QSize roomSize;
};
