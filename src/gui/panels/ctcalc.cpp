#include "panels/ctcalc.h"

#include "support/threadhandoff.h"
#include "panels/ctprogress.h"
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "io/imgdatas.h"
#include "processing/calcparams.h"
#include "panels/sinogram.h"
#include "recon/slicepipeline.h"
#include "ui_ctcalc.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <utility>

CtCalc::CtCalc(CalcParams *calcParams, QWidget *parent)
    : CtPanel(parent), params(calcParams), progress(new CtProgress), progressThread(new QThread)
{
    progress->moveToThread(progressThread);

    connect(this, &CtCalc::startCalcAll, progress, &CtProgress::startCalcAll);
    connect(progress, &CtProgress::calcAll, this, &CtCalc::calcAll);
    connect(this, &CtCalc::startCalcOneByOne, progress, &CtProgress::startCalcOneByOne);
    connect(progress, &CtProgress::calcOne, this, &CtCalc::calcOne);
    connect(this, &CtCalc::finishedCalcOne, progress, &CtProgress::calcNext);
    connect(progress, &CtProgress::finishedCalcOneByOne, this, &CtCalc::endCt);
    connect(ui->StartCalc, &QPushButton::clicked, this, &CtCalc::askToStartCalc);
    connect(ui->DispCt, &ImgDispWCBar::newBar, this, &CtCalc::genResImage);
    connect(ui->DispCt, &ImgDispWPV::newPosInvY, this, &CtCalc::noticedNewPos);

    setCR(0, 0, 2047, 2047);
    crSet = false;
}

CtCalc::~CtCalc()
{
    joinAtOnce();
    workspace.release();
    progressThread->quit();
    progressThread->wait();
    tookOverFromThread();
    delete progress;
    delete progressThread;
}

void CtCalc::setSinogram(Sinogram *s)
{
    sinogram = s;
}

void CtCalc::calcCt()
{
    if (running)
        endCt();
    else
        startCt();
}

void CtCalc::startCt()
{
    // The thread of an earlier at-once calculation reads the sinogram copy and the workspace
    // that are set up below.
    joinAtOnce();
    startTime = showNow(ui->StartT);
    const HSgm *record = nullptr;
    if (sinogram) {
        sinogram->genSinogram();
        record = sinogram->record();
    }
    // Without a sinogram the calculation ends at once, so that whoever started it (a batch
    // line waits for the end) goes on.
    if (!record || !record->holdsSinogram() || qint64(record->width) * record->height <= 0) {
        qWarning().noquote() << "No sinogram to reconstruct";
        endCt();
        return;
    }
    hSgm.width = record->width;
    hSgm.height = record->height;
    hSgm.slice = record->slice;
    hSgm.sgm = record->sgm;
    hSgm.positions = record->positions;
    ui->ShowSliceNo->setText(QString::number(hSgm.slice));

    rows = hSgm.height;
    const int m = evenLength(hSgm.width);
    if (!workspace.build(m, rows, params->filter)) {
        endCt();
        return;
    }
    workspace.setNormCount(rows);
    const ImgDatas *set = sinogram->imageSet();
    thetas = projectionAngles(*params, set ? set->selectedCount() : 0).ofRows(hSgm);

    if (!crSet)
        setCR(0, 0, m, m);

    // At once, the last picture and its read-out stay until the new slice is done.
    (ui->CalcAtOnce->isChecked() ? atOnceGrid : result).reset(m);

    progressThread->start();
    running = true;
    if (ui->CalcAtOnce->isChecked()) {
        atOncePending = true;
        emit startCalcAll();
        running = false;
    } else {
        nextRow = 0;
        progress->total = rows;
        progress->current = 0;
        emit startCalcOneByOne();
    }
}

void CtCalc::stopCt()
{
    endCt();
}

void CtCalc::endCt()
{
    running = false;
    atOncePending = false;
    progressThread->quit();
    progressThread->wait();
    tookOverFromThread();
    // Steps still queued for the stepping object belong to this calculation, not the next.
    QCoreApplication::removePostedEvents(progress);
    endTime = showNow(ui->EndT);
    showSpent(ui->SpentT, startTime, endTime);
    emit calcFinished();
}

void CtCalc::calcAll()
{
    if (!atOncePending)
        return;
    atOncePending = false;
    // A 2048-pixel slice takes seconds: it is computed off the GUI thread, on data that nothing
    // changes until it ends (a new start waits for it first).
    const CalcRegion region = calcRegion();
    atOnceThread = QThread::create(
        [this, region] { reconstructSlice(workspace, hSgm, thetas, region, atOnceGrid); });
    connect(atOnceThread, &QThread::finished, this,
            [this, generation = atOnceGeneration] { atOnceFinished(generation); });
    atOnceThread->start();
}

void CtCalc::atOnceFinished(quint64 generation)
{
    if (generation != atOnceGeneration || !atOnceThread)
        return;
    joinAtOnce(); // it has ended
    std::swap(result, atOnceGrid);
    done = true;
    genResImage();
    endCt();
}

void CtCalc::joinAtOnce()
{
    if (!atOnceThread)
        return;
    ++atOnceGeneration;
    atOnceThread->wait();
    tookOverFromThread();
    delete atOnceThread;
    atOnceThread = nullptr;
}

void CtCalc::calcOne(int iz)
{
    if (!running || iz != nextRow || iz >= rows)
        return;
    ++nextRow;
    reconstructRow(workspace, hSgm, iz, thetas[size_t(iz)], calcRegion(), result);
    done = true;
    genResImage();
    endTime = showNow(ui->EndT);
    emit finishedCalcOne();
}

void CtCalc::genResImage()
{
    if (result.isEmpty())
        return;
    if (done) {
        result.valueRange(resMin, resMax);
        if (!colorBar->isFixed()) {
            colorBar->setMinV(resMin);
            colorBar->setMaxV(resMax);
        }
    }
    drawResImage();
}

void CtCalc::drawResImage()
{
    if (result.isEmpty())
        return;
    QImage picture;
    result.toImage(picture, colorBar->mapping());
    ui->DispCt->setImage(picture);
}

void CtCalc::noticedNewPos(double x, double z)
{
    const int n = result.size();
    // Truncation toward zero, so -0.5 reads column 0; the tests keep int() defined.
    if (!(x > -1 && x < n && z > -1 && z < n))
        return;
    ui->DispCt->setVal(result.at(int(x), int(z)));
}

void CtCalc::setSaveImage(bool f, QString path, QString name, QString tag)
{
    saveImg = {f, path, name, tag, saveImg.folders};
}

void CtCalc::setSaveData(bool f, QString path, QString name, QString tag)
{
    saveDat = {f, path, name, tag, saveDat.folders};
}
