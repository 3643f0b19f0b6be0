/*
 * Adds the read-out row to the colour-bar display: cursor moves update the X and Y read-outs and
 * are passed on as newPosInvY, and the value the owner looks up comes back through setVal.
 */
#include "widgets/imgdispwpv.h"

#include "widgets/readout.h"
#include "ui_imgdispwpv.h"

ImgDispWPV::ImgDispWPV(QWidget *parent)
    : ImgDispWCBar(parent), ui(std::make_unique<Ui::ImgDispWPV>())
{
    ui->setupUi(this);
    controlLayout()->addWidget(ui->PVFrame, 0, 0, 1, 3);
    ReadOut::fit(ui->Val);
    connect(this, &ImgDisp::newPos, this, &ImgDispWPV::noticedNewPos);
    connect(ui->ResetScale, &QPushButton::clicked, this, &ImgDisp::resetScale);
    // Starts square at the current width.
    resize(width(), width());
}

ImgDispWPV::~ImgDispWPV() = default;

void ImgDispWPV::noticedNewPos(int ix, int iy)
{
    ReadOut::show(ui->PosX, QString::number(double(ix), 'g', 6));
    ReadOut::show(ui->PosY, QString::number(double(iy), 'g', 6));
    emit newPosInvY(ix, iy);
}

void ImgDispWPV::setVal(double v)
{
    ReadOut::show(ui->Val, QString::number(v, 'g', 6));
}
