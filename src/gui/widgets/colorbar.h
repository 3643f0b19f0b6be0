#pragma once

#include "processing/colormapping.h"
#include "widgets/dispb.h"
#include "widgets/drawtext.h"

#include <QPointer>

#include <memory>

class QFrame;
namespace Ui {
class CBarUI;
}

// The vertical grey ramp beside an image display. It owns the mapping from data values to grey
// levels: a value range [minV, maxV], typed into its controls or set by the owner from the data,
// and a contrast window [lo, hi] of value fractions that the user drags on the bar. Owners
// convert through valueToGray (or a copy from mapping() on other threads) and regenerate their
// images on newBar(). The controls (Fix, Min, Max) live in a separate frame that the owner puts
// into its own layout.
class ColorBar : public DispB, public ColorScale
{
    Q_OBJECT

public:
    explicit ColorBar(QWidget *parent = nullptr);
    ~ColorBar() override;

    int valueToGray(double v) const { return map.valueToGray(v); }
    ColorMapping mapping() const override { return map; }
    void setMinV(double v) override;
    void setMaxV(double v) override;
    bool isFixed() const override;
    // The Fix/Min/Max controls, without parent until the owner puts them into a layout.
    QFrame *cBarUIBase() const;

public slots:
    void setFixColorScale(bool f);

signals:
    void newBar();
    // The Fix switch changed (by the user or by setFixColorScale).
    void fixChanged(bool fixed);

private slots:
    void draw1(QPainter *p);
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    void minVEdited();
    void maxVEdited();

private:
    enum class Handle { None, Lo, Hi };

    double fractionAt(int y) const { return double(height() - y) / height(); }

    ColorMapping map;
    bool dragging = false;
    Handle dragged = Handle::None;
    DrawText text;
    std::unique_ptr<Ui::CBarUI> ui;
    QPointer<QFrame> base;
};
