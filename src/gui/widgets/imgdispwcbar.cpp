#include "widgets/imgdispwcbar.h"

#include "ui_imgdispwcbar.h"

#include <QCheckBox>
#include <QGridLayout>

ImgDispWCBar::ImgDispWCBar(QWidget *parent)
    : ImgDisp(parent), ui(std::make_unique<Ui::ImgDispWCBar>()), controls(new QGridLayout)
{
    ui->setupUi(this);
    gridLayout()->addWidget(ui->CBar, 0, 1);
    gridLayout()->addLayout(controls, 1, 0, 1, 2);
    // Two rows keep the display narrow: read-outs (of the displays that have them) above, the
    // colour bar controls and Keep Aspect below.
    controls->addWidget(ui->CBar->cBarUIBase(), 1, 0);
    controls->addWidget(keepAspectBox(), 1, 1);
    controls->setColumnStretch(2, 1);
    connect(ui->CBar, &ColorBar::newBar, this, &ImgDispWCBar::newBar);
}

ImgDispWCBar::~ImgDispWCBar() = default;

ColorBar *ImgDispWCBar::cBar() const
{
    return ui->CBar;
}
