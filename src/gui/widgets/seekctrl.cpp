/*
 * Keeps a slider and a spin box on one index and emits newIndex for changes from either or from
 * the step buttons.
 */
#include "widgets/seekctrl.h"

#include "ui_seekctrl.h"

#include <algorithm>

SeekCtrl::SeekCtrl(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::SeekCtrl>())
{
    ui->setupUi(this);
    connect(ui->Seek, &QSlider::sliderMoved, this, &SeekCtrl::sliderMoved);
    // A programmatic setValue on the spin box also emits valueChanged, so setValue reaches
    // indexChanged and reports the change.
    connect(ui->Index, &QSpinBox::valueChanged, this, &SeekCtrl::indexChanged);
    connect(ui->Inc, &QToolButton::clicked, this, &SeekCtrl::inc);
    connect(ui->Dec, &QToolButton::clicked, this, &SeekCtrl::dec);
}

SeekCtrl::~SeekCtrl() = default;

void SeekCtrl::setMaximum(int max)
{
    ui->Seek->setMaximum(max);
    ui->Index->setMaximum(max);
}

int SeekCtrl::maximum() const
{
    return ui->Seek->maximum();
}

int SeekCtrl::value() const
{
    return ui->Index->value();
}

void SeekCtrl::setValue(int v)
{
    ui->Index->setValue(v);
}

void SeekCtrl::sliderMoved(int val)
{
    ui->Index->setValue(val);
    emit newIndex(val);
}

void SeekCtrl::indexChanged(int val)
{
    // QSlider::setValue does not emit sliderMoved, so the two handlers do not call each other in a
    // loop.
    ui->Seek->setValue(val);
    emit newIndex(val);
}

void SeekCtrl::stepTo(int a)
{
    if (a == ui->Seek->value())
        return;
    ui->Seek->setValue(a);
    ui->Index->setValue(a);
    emit newIndex(a);
}

void SeekCtrl::inc()
{
    stepTo(std::min(ui->Seek->value() + 10, ui->Seek->maximum()));
}

void SeekCtrl::dec()
{
    const int v = ui->Seek->value();
    // Example: at 7 it steps to 0, at 25 to 15; inc likewise stops at the maximum.
    stepTo(v <= 10 ? 0 : v - 10);
}
