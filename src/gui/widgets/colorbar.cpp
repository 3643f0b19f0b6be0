/*
 * Draws the grey ramp with its contrast window and range labels, and lets a mouse drag move the
 * nearer end of the window. DispB's drawImage1 and mouse signals drive the drawing and dragging,
 * and editing the Min or Max field changes the value range. Changes made by the user are announced
 * by newBar() so owners redraw; setMinV and setMaxV from the owner only refresh the bar and the
 * fields.
 */
#include "widgets/colorbar.h"

#include "widgets/readout.h"
#include "ui_cbarui.h"

#include <QPainter>

#include <cmath>

ColorBar::ColorBar(QWidget *parent) : DispB(parent), ui(std::make_unique<Ui::CBarUI>())
{
    // The controls get a frame without a parent so the owner can put it into its own layout; the
    // destructor deletes it only while it still has no parent.
    base = new QFrame;
    ui->setupUi(base);
    ReadOut::fit(ui->CMinLE);
    ReadOut::fit(ui->CMaxLE);
    connect(this, &DispB::drawImage1, this, &ColorBar::draw1);
    connect(this, &DispB::mouseMoved0, this, &ColorBar::onMouseMoved);
    connect(this, &DispB::mousePressed0, this, &ColorBar::onMousePressed);
    connect(this, &DispB::mouseReleased0, this, &ColorBar::onMouseReleased);
    connect(ui->CMinLE, &QLineEdit::editingFinished, this, &ColorBar::minVEdited);
    connect(ui->CFix, &QCheckBox::toggled, this, &ColorBar::fixChanged);
    connect(ui->CMaxLE, &QLineEdit::editingFinished, this, &ColorBar::maxVEdited);
}

ColorBar::~ColorBar()
{
    // Once in a layout the controls belong to the owner; otherwise they are ours.
    if (base && !base->parent())
        delete base;
}

QFrame *ColorBar::cBarUIBase() const
{
    return base;
}

void ColorBar::setMinV(double v)
{
    map.minV = v;
    ReadOut::show(ui->CMinLE, QString::number(v, 'g', 6));
    update(); // the labels show the range
}

void ColorBar::setMaxV(double v)
{
    map.maxV = v;
    ReadOut::show(ui->CMaxLE, QString::number(v, 'g', 6));
    update();
}

bool ColorBar::isFixed() const
{
    return ui->CFix->isChecked();
}

void ColorBar::setFixColorScale(bool f)
{
    ui->CFix->setChecked(f);
}

void ColorBar::draw1(QPainter *p)
{
    const int w = width();
    const int h = height();

    // The ramp starts at the bottom.
    for (int i = 0; i < h; i++) {
        // Row i gets the grey of fraction i/h, so with h = 200 the bottom row shows fraction 0 and
        // the top row 0.995.
        const int g = map.fractionToGray(double(i) / h);
        p->setPen(QColor(g, g, g));
        p->drawLine(0, h - 1 - i, w, h - 1 - i);
    }

    p->setPen(QColor(0, 192, 255));
    for (const double f : {map.hi, map.lo}) {
        // A window end at fraction f is drawn f of the height up from the bottom, so hi = 0.75
        // with h = 200 gives row 50.
        const int y = int((1 - f) * h);
        p->drawLine(0, y, w, y);
    }

    p->setPen(QColor(0, 255, 192));
    const QFont font;
    const int vCenter = Qt::AlignVCenter;
    text.drawRotatedText(p, 90, QRectF(w / 2, 50, 95, w), font, Qt::AlignLeft | vCenter, true,
                         QString::number(map.maxV), 10.0);
    text.drawRotatedText(p, 90, QRectF(w / 2, h - 50, 95, w), font, Qt::AlignRight | vCenter, true,
                         QString::number(map.minV), 10.0);
    if (dragging) {
        // During a drag the label shows the value of the grabbed end, interpolated linearly
        // between minV and maxV.
        const double f = dragged == Handle::Lo ? map.lo : map.hi;
        text.drawRotatedText(p, 90, QRectF(w / 2, h / 2, 95, w), font, Qt::AlignRight | vCenter,
                             true, QString::number(map.minV + (map.maxV - map.minV) * f), 10.0);
    }
}

void ColorBar::onMousePressed()
{
    // The nearer end of the window is grabbed; on an exact tie neither.
    const double f = fractionAt(mouse.y);
    const double dLo = std::abs(map.lo - f);
    const double dHi = std::abs(map.hi - f);
    // With lo 0.2, hi 0.8 and a press at 0.4, dLo 0.2 is less than dHi 0.4, so lo is grabbed.
    dragged = dLo > dHi ? Handle::Hi : dLo < dHi ? Handle::Lo : Handle::None;
    dragging = dragged != Handle::None;
}

void ColorBar::onMouseMoved()
{
    if (!mouse.pressed)
        return;
    if (dragged == Handle::Lo)
        map.lo = fractionAt(mouse.y);
    else if (dragged == Handle::Hi)
        map.hi = fractionAt(mouse.y);
    update();
    // Emitted on every move, so owners redraw continuously during a drag.
    emit newBar();
}

void ColorBar::onMouseReleased()
{
    dragged = Handle::None;
    dragging = false;
    update(); // removes the label of the dragged value
}

void ColorBar::minVEdited()
{
    map.minV = ui->CMinLE->text().toDouble();
    update();
    emit newBar();
}

void ColorBar::maxVEdited()
{
    map.maxV = ui->CMaxLE->text().toDouble();
    update();
    emit newBar();
}
