/*
 * Builds the sinogram of the processing controller's current slice and centre from the image set,
 * then draws it and, if asked, its Fourier picture. ProcCtrl supplies every setting. setProcCtrl
 * wires its update signals so that changes of centre, slice, axis or partial data set rebuild the
 * record, while changes of angle origin or range only redraw it. genSgmImage is the usual path:
 * genSinogram fills hSgm, and genImage turns it into the picture and records pictureHalf, which
 * newPos uses to map the cursor back to a sample. Without a controller nothing is rebuilt.
 */
#include "panels/sinogram.h"

#include "widgets/colorbar.h"
#include "io/imgdatas.h"
#include "panels/procctrl.h"
#include "processing/ringremoval.h"
#include "processing/sinogramgen.h"
#include "ui_sinogram.h"

Sinogram::Sinogram(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::Sinogram>())
{
    ui->setupUi(this);
    connect(ui->DispSinogram, &ImgDispWPV::newPosInvY, this, &Sinogram::newPos);
    connect(ui->DispSinogram, &ImgDispWCBar::newBar, this, &Sinogram::genImage);
    connect(ui->Cor, &QLineEdit::editingFinished, this, &Sinogram::corEditingFinished);
    // "Gen Image" rebuilds from the current data, as a user pressing it expects.
    connect(ui->GenImg, &QPushButton::clicked, this, &Sinogram::genSgmImage);
}

Sinogram::~Sinogram() = default;

void Sinogram::setProcCtrl(ProcCtrl *p)
{
    // Dropping every connection from the previous controller keeps its signals from redrawing this
    // panel after a switch.
    if (procCtrl)
        disconnect(procCtrl, nullptr, this, nullptr);
    procCtrl = p;
    if (!p)
        return;
    connect(p, &ProcCtrl::corUpdated, this, &Sinogram::corUpdated);
    connect(p, &ProcCtrl::sliceNoUpdated, this, &Sinogram::sliceNoUpdated);
    connect(p, &ProcCtrl::centreRuleUpdated, this, &Sinogram::genSgmImage);
    connect(p, &ProcCtrl::rotAxUpdated, this, &Sinogram::rotAxUpdated);
    connect(p, &ProcCtrl::usePartialDataSetUpdated, this, &Sinogram::usePartialDataSetUpdated);
    connect(p, &ProcCtrl::dataSetUsingImagesUpdated, this, &Sinogram::dataSetUsingImagesUpdated);
    connect(p, &ProcCtrl::dataSetStartImageNoUpdated, this, &Sinogram::dataSetStartImageNoUpdated);
    connect(p, &ProcCtrl::angleOriginUpdated, this, &Sinogram::angleOriginUpdated);
    connect(p, &ProcCtrl::dataSetRangeUpdated, this, &Sinogram::dataSetRangeUpdated);
    connect(p, &ProcCtrl::ringRemovalUpdated, this, &Sinogram::showRingRemoval);
    // Sets the note at once for the new controller rather than waiting for its next
    // ringRemovalUpdated.
    showRingRemoval();
}

void Sinogram::setImgDatas(ImgDatas *set)
{
    imgDatas = set;
}

void Sinogram::genSinogram0(HSgm *record, bool rotAxIsV, double cor, int slice)
{
    if (!imgDatas || !record)
        return;
    // Without a controller the whole data set is used (a default PartialDataSet). Ring removal
    // runs only on a sinogram that was built, and only when a controller gives its size.
    const PartialDataSet partial = procCtrl ? procCtrl->partialDataSet() : PartialDataSet{};
    if (makeSinogram(*imgDatas, *record, rotAxIsV, cor, slice, partial) && procCtrl)
        removeRings(*record, procCtrl->ringRemoval());
}

void Sinogram::showRingRemoval()
{
    const int size = procCtrl ? procCtrl->ringRemoval() : 0;
    // Sizes below 3 hide the note. The text is still set, so it is correct whenever the note is
    // shown.
    ui->RingRemovalNote->setVisible(size >= 3);
    ui->RingRemovalNote->setText(
        tr("Ring removal: size %1 (the picture shows the data before it)").arg(size));
}

void Sinogram::genSinogram()
{
    if (procCtrl)
        genSinogram0(&hSgm, procCtrl->rotAxIsV(), procCtrl->centreOf(procCtrl->sliceNo()),
                     procCtrl->sliceNo());
}

void Sinogram::genImage()
{
    const int images = imgDatas ? imgDatas->count() : 0;
    const double range = procCtrl ? procCtrl->dataSetRangeDeg() : 180.0;
    // With no image set or no controller, 0 images and 180 degrees go to imagesPer180.
    pictureHalf = imagesPer180(images, range, hSgm.height);
    ImgDispWPV *disp = ui->DispSinogram;
    disp->setImage(sinogramImage(hSgm, pictureHalf, *disp->cBar()));
    genFouSImage();
}

void Sinogram::genSgmImage()
{
    if (!procCtrl)
        return;
    genSinogram();
    genImage();
}

void Sinogram::genFouSImage()
{
    if (!ui->GenFouS->isChecked())
        return;
    ImgDispWPV *disp = ui->DispFouS;
    const QImage picture = fourierSinogramImage(hSgm, *disp->cBar());
    if (picture.isNull())
        return;
    disp->setImage(picture);
}

void Sinogram::setGenFouS(bool f)
{
    ui->GenFouS->setChecked(f);
}

void Sinogram::newPos(double x, double y)
{
    // The negated comparisons also reject NaN coordinates.
    if (!hSgm.holdsSinogram() || !(x >= 0) || !(y >= 0))
        return;
    const int ix = int(x), iy = int(y);
    if (ix >= hSgm.width || iy >= 2 * pictureHalf)
        return;
    // The lower half shows each row mirrored left to right: read the sample under the cursor.
    const bool lower = iy >= pictureHalf;
    const int row = lower ? iy - pictureHalf : iy;
    // Example: with width 100, a cursor at ix 10 in the lower half reads column 89.
    const int column = lower ? hSgm.width - 1 - ix : ix;
    // Picture rows with no stored row behind them leave the readout unchanged.
    if (row < hSgm.height)
        ui->DispSinogram->setVal(hSgm.rawRow(row)[column]);
}

void Sinogram::corUpdated()
{
    // The field shows the controller's centre with six significant digits, and then the picture is
    // rebuilt.
    if (procCtrl)
        ui->Cor->setText(QString::number(procCtrl->cor(), 'g', 6));
    genSgmImage();
}

void Sinogram::sliceNoUpdated()
{
    genSgmImage();
}

void Sinogram::rotAxUpdated()
{
    genSgmImage();
}

void Sinogram::usePartialDataSetUpdated()
{
    genSgmImage();
}

void Sinogram::dataSetUsingImagesUpdated()
{
    genSgmImage();
}

void Sinogram::dataSetStartImageNoUpdated()
{
    genSgmImage();
}

void Sinogram::angleOriginUpdated()
{
    genImage();
}

void Sinogram::dataSetRangeUpdated()
{
    genImage();
}

void Sinogram::corEditingFinished()
{
    if (procCtrl)
        procCtrl->setCor(ui->Cor->text().toDouble());
}
