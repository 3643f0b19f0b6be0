/*
 * Adds a colour bar beside the image display's surface and a row of controls under both, holding
 * the bar's own controls, and passes the bar's newBar signal on as the display's own.
 */
#include "imgdispwcbar.h"

#include "ui_imgdispwcbar.h"

#include <QGridLayout>

ImgDispWCBar::ImgDispWCBar(QWidget *parent)
    : ImgDisp(parent), ui(std::make_unique<Ui::ImgDispWCBar>()), controls(new QGridLayout)
{
    ui->setupUi(this);
    gridLayout()->addWidget(ui->CBar, 0, 1);
    gridLayout()->addLayout(controls, 1, 0, 1, 2);
    controls->addWidget(ui->CBar->cBarUIBase(), 0, 1);
    connect(ui->CBar, &ColorBar::newBar, this, &ImgDispWCBar::newBar);
}

ImgDispWCBar::~ImgDispWCBar() = default;

ColorBar *ImgDispWCBar::cBar() const
{
    return ui->CBar;
}
