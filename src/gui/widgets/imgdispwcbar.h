#pragma once

#include "widgets/imgdisp.h"

#include <memory>

class ColorBar;
class QGridLayout;
namespace Ui {
class ImgDispWCBar;
}

// An image display with its colour bar to the right of the surface and the bar's Fix/Min/Max
// controls in a row under it. Owners convert their data through cBar() and regenerate the image
// on newBar().
class ImgDispWCBar : public ImgDisp
{
    Q_OBJECT

public:
    explicit ImgDispWCBar(QWidget *parent = nullptr);
    ~ImgDispWCBar() override;

    ColorBar *cBar() const;

signals:
    void newBar();

protected:
    // The rows under the surface; row 0 is free for read-outs, row 1 holds the colour bar
    // controls and Keep Aspect.
    QGridLayout *controlLayout() const { return controls; }

private:
    std::unique_ptr<Ui::ImgDispWCBar> ui;
    QGridLayout *controls;
};
