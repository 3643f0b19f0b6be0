#pragma once

#include "processing/hsgm.h"

#include <QFrame>

#include <memory>

class ImgDatas;
class ProcCtrl;
namespace Ui {
class Sinogram;
}

// Builds the sinogram of the current slice from the image set and shows its raw intensities as
// a 360-degree picture, and on request the modulus of its 2D Fourier transform.
class Sinogram : public QFrame
{
    Q_OBJECT

public:
    explicit Sinogram(QWidget *parent = nullptr);
    ~Sinogram() override;

    void setProcCtrl(ProcCtrl *procCtrl);
    void setImgDatas(ImgDatas *imgDatas);
    HSgm *record() { return &hSgm; }
    ImgDatas *imageSet() const { return imgDatas; }

public slots:
    // Builds into the given record; the partial-data-set settings come from the panel.
    void genSinogram0(HSgm *record, bool rotAxIsV, double cor, int slice);
    void genSinogram();
    void genImage();
    void genSgmImage();
    void genFouSImage();
    void setGenFouS(bool f);
    void newPos(double x, double y);
    void corUpdated();
    void sliceNoUpdated();
    void rotAxUpdated();
    void usePartialDataSetUpdated();
    void dataSetUsingImagesUpdated();
    void dataSetStartImageNoUpdated();
    void angleOriginUpdated();
    void dataSetRangeUpdated();
    void corEditingFinished();
    // The note that the sinograms of the calculations go through the stripe filter.
    void showRingRemoval();

private:
    // Rows per 180 degrees of the picture, as last drawn.
    int pictureHalf = 0;

    std::unique_ptr<Ui::Sinogram> ui;
    ProcCtrl *procCtrl = nullptr;
    ImgDatas *imgDatas = nullptr;
    HSgm hSgm;
};
