#pragma once

#include "widgets/imgdispwpv.h"

class QPushButton;

// The main window's display of the raw projection image, with "Clear Sel." to forget the
// Shift-drag selection (enabled while there is one).
class RawDisp : public ImgDispWPV
{
    Q_OBJECT

public:
    explicit RawDisp(QWidget *parent = nullptr);

    QPushButton *clearSelectionButton() const { return clearSel; }

private:
    QPushButton *clearSel;
};
