/*
 * Extends the colour-bar display with a position and value readout and a scale reset button,
 * writing each cursor position and value as text with six significant digits.
 */
#include "imgdispwpv.h"

#include "ui_imgdispwpv.h"

ImgDispWPV::ImgDispWPV(QWidget *parent)
    : ImgDispWCBar(parent), ui(std::make_unique<Ui::ImgDispWPV>())
{
    ui->setupUi(this);
    controlLayout()->addWidget(ui->PVFrame, 0, 0, 1, 3);
    connect(this, &ImgDisp::newPos, this, &ImgDispWPV::noticedNewPos);
    connect(ui->ResetScale, &QPushButton::clicked, this, &ImgDisp::resetScale);
    // Makes the widget square at its current width.
    resize(width(), width());
}

ImgDispWPV::~ImgDispWPV() = default;

void ImgDispWPV::noticedNewPos(int ix, int iy)
{
    ui->PosX->setText(QString::number(double(ix), 'g', 6));
    ui->PosY->setText(QString::number(double(iy), 'g', 6));
    emit newPosInvY(ix, iy);
}

void ImgDispWPV::setVal(double v)
{
    ui->Val->setText(QString::number(v, 'g', 6));
}
