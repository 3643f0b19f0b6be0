#pragma once

#include "display/imgdispwpv.h"

// The main window's display of the raw projection image.
class RawDisp : public ImgDispWPV
{
    Q_OBJECT

public:
    explicit RawDisp(QWidget *parent = nullptr) : ImgDispWPV(parent) { }
};
