/*
 * Ties the "CT Calc" form to a SingleSlice engine. The Start button re-emits askToStartCalc. The
 * engine's started, gridChanged and finished signals fill in the start time, slice number,
 * picture, end time and time spent. Pictures come from the engine's grid through the colour bar,
 * and hovering over the picture reads the value under the cursor from the same grid.
 */
#include "panels/ctcalc.h"

#include "recon/singleslice.h"
#include "ui_ctcalc.h"
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "widgets/imgdispwpv.h"
#include "widgets/settingsbinding.h"

namespace {
// An empty grid to refer to while no engine is set, so grid() can always return a reference.
const ReconGrid noGrid;
} // namespace

CtCalc::CtCalc(QWidget *parent) : CtPanel(parent)
{
    connect(ui->StartCalc, &QPushButton::clicked, this, &CtCalc::askToStartCalc);
    connect(ui->DispCt, &ImgDispWCBar::newBar, this, &CtCalc::genResImage);
    connect(ui->DispCt, &ImgDispWPV::newPosInvY, this, &CtCalc::noticedNewPos);
}

CtCalc::~CtCalc() = default;

void CtCalc::setEngine(SingleSlice *e, Settings *settings)
{
    engine = e;
    setSettings(settings);
    Bind::toggle(settings, Settings::Ct1AtOnce, ui->CalcAtOnce);
    // The start time is kept for the time spent that the finished handler shows.
    connect(e, &SingleSlice::started, this, [this](int slice) {
        startTime = QDateTime::currentDateTime();
        showTime(ui->StartT, startTime);
        ui->ShowSliceNo->setText(QString::number(slice));
    });
    // Each update redraws the picture and moves the end time, so the picture grows as projections
    // are added.
    connect(e, &SingleSlice::gridChanged, this, [this] {
        genResImage();
        showTime(ui->EndT, QDateTime::currentDateTime());
        emit finishedCalcOne();
    });
    connect(e, &SingleSlice::finished, this, [this] {
        const QDateTime end = QDateTime::currentDateTime();
        showTime(ui->EndT, end);
        showSpent(ui->SpentT, startTime, end);
        emit calcFinished();
    });
}

const ReconGrid &CtCalc::grid() const
{
    return engine ? engine->grid() : noGrid;
}

bool CtCalc::isRunning() const
{
    return engine && engine->isRunning();
}

void CtCalc::calcCt()
{
    emit askToStartCalc();
}

void CtCalc::genResImage()
{
    // An at-once calculation computes into a grid of its own: this one is the last slice's.
    const ReconGrid &result = grid();
    if (result.isEmpty())
        return;
    // The grid's range is stored even when the bar is fixed, so resultMin and resultMax always
    // report the last picture.
    result.valueRange(resMin, resMax);
    if (!colorBar->isFixed()) {
        colorBar->setMinV(resMin);
        colorBar->setMaxV(resMax);
    }
    drawResImage();
}

void CtCalc::drawResImage()
{
    const ReconGrid &result = grid();
    if (result.isEmpty())
        return;
    QImage picture;
    result.toImage(picture, colorBar->mapping());
    ui->DispCt->setImage(picture);
}

void CtCalc::noticedNewPos(double x, double z)
{
    const ReconGrid &result = grid();
    const int n = result.size();
    // Truncation toward zero, so -0.5 reads column 0; the tests keep int() defined.
    if (!(x > -1 && x < n && z > -1 && z < n))
        return;
    ui->DispCt->setVal(result.at(int(x), int(z)));
}
