#pragma once

#include "widgets/imgdispwcbar.h"

#include <memory>

namespace Ui {
class ImgDispWPV;
}

// An image display with colour bar and a read-out row: cursor pixel, the value there (looked up
// by the owner, which receives newPosInvY and calls setVal) and a "Scale Reset" button.
class ImgDispWPV : public ImgDispWCBar
{
    Q_OBJECT

public:
    explicit ImgDispWPV(QWidget *parent = nullptr);
    ~ImgDispWPV() override;

public slots:
    void setVal(double v);

signals:
    void newPosInvY(double x, double y);

private slots:
    void noticedNewPos(int ix, int iy);

private:
    std::unique_ptr<Ui::ImgDispWPV> ui;
};
