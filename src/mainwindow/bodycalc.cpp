// Starting, dispatching and stopping reconstructions, and the auto-save settings of the engines.
#include "body.h"

#include "input/imgdatas.h"
#include "processing/sinogramgen.h"
#include "recon/ctcalc.h"
#include "recon/ctcalc2.h"
#include "recon/ctcalc2ui.h"
#include "recon/ctdisp.h"
#include "recon/datasaver.h"
#include "recon/dispatch.h"
#include "recon/fftworkspace.h"
#include "ui_body.h"

#include <QDir>
#include <QThread>

namespace {
const QString timeFormat = QStringLiteral("hh:mm:ss.zzz");
const QString idleStyle = QStringLiteral("background-color: rgb(213, 245, 255);");
const QString runningStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
} // namespace

bool Body::anyWorkerBusy(int first) const
{
    for (int i = 0; i < std::min(first, int(ctCalc2s.size())); ++i) {
        if (ctCalc2s.at(i)->busy)
            return true;
    }
    return false;
}

void Body::waitForIdleWorkers()
{
    // Workers finish their slice without the GUI thread's help.
    while (anyWorkerBusy(int(ctCalc2s.size())))
        QThread::msleep(2);
}

void Body::toggleCalcCt()
{
    if (imgDatas->count() == 0)
        return;
    if (calcRunning)
        stopCalcCt();
    else
        startCalcCt();
}

void Body::startCalcCt()
{
    waitForIdleWorkers();
    calcRunning = true;
    startTime = QDateTime::currentDateTime();
    ui->CalcStartT->setText(startTime.toString(timeFormat));
    ui->CalcEndT->setText(QStringLiteral("--"));
    ui->CalcCT->setStyleSheet(runningStyle);
    ctDisp->clear();

    if (ui->AutoSaveImage->isChecked())
        QDir().mkpath(ui->SelectImageSaveDir->path());
    if (ui->AutoSaveData->isChecked())
        QDir().mkpath(ui->SelectDataSaveDir->path());
    dataSaver->subFolders = ui->SaveInSubFolders->isChecked();
    dataSaver->ofEnergy = ui->SubOfEnergy->isChecked();
    dataSaver->ofSlice = ui->SubOfSlice->isChecked();

    ui->procCtrl->fillCalcParams(params, ui->SelectCt1->isChecked(), ui->SelectCt2->isChecked());
    params.dataUpperLimit = ui->DataUpperLimit->text().toDouble();
    params.dataLowerLimit = ui->DataLowerLimit->text().toDouble();
    params.dataOffset = ui->DataOffset->text().toDouble();
    // A step of 0 would hand out the first slice over and over: it counts as a step of 1.
    if (params.sliceStep == 0)
        params.sliceStep = params.sliceFrom > params.sliceTo ? -1 : 1;
    if (params.calcCt2)
        ui->ProgPerCent->setText(QStringLiteral("0 %"));
    nextSlice = params.autoExec ? params.sliceFrom : params.sliceNo;
    setupFFT();
    setupSaveConds();
    if (params.autoExec)
        execMultiCtCalc();
    else
        execSingleCtCalc();
}

void Body::setupFFT()
{
    const int images = imgDatas->count();
    const int line = axisVertical() ? imgDatas->width : imgDatas->height;
    const int n = transformLength(sizingCor(params, int(nextSlice)), line);
    // Filtered rows are normalised by the projections the sinogram uses, as the single-slice
    // engine does, so both engines give one scale also for a partial data set or refused files.
    const PartialDataSet partial{params.usePartialDataSet, params.dataSetUsingImages,
                                 params.dataSetStartImageNo};
    const int rows = int(usedImageIndices(*imgDatas, partial).size());
    for (CtCalc2 *worker : std::as_const(ctCalc2s)) {
        worker->workspace.build(n, images);
        worker->workspace.setNormCount(rows);
    }
}

void Body::setupSaveConds()
{
    const SelectAFile *img = ui->SelectImageSaveDir;
    const SelectAFile *dat = ui->SelectDataSaveDir;
    const bool saveImg = ui->AutoSaveImage->isChecked();
    const bool saveDat = ui->AutoSaveData->isChecked();
    ctCalc->setSaveImage(saveImg, img->path(), img->name(), img->addTag());
    ctCalc->setSaveData(saveDat, dat->path(), dat->name(), dat->addTag());
    for (CtCalc2 *worker : std::as_const(ctCalc2s)) {
        worker->setSaveImage(saveImg, img->path(), img->name(), img->addTag());
        worker->setSaveData(saveDat, dat->path(), dat->name(), dat->addTag());
    }
}

void Body::execSingleCtCalc()
{
    if (params.calcCt1)
        ctCalc->calcCt();
    if (params.calcCt2 && !ctCalc2s.isEmpty()) {
        ctCalc2s.first()->busy = true;
        emit startCt(ctCalc2s.first(), params.rotAxIsV, params.cor, params.sliceNo,
                     ui->ShowCalcRes->isChecked());
    } else if (params.calcCt2) {
        stopCalcCt(); // no worker to compute on
    }
}

void Body::execMultiCtCalc()
{
    if (!calcRunning)
        return;
    if (!params.autoExec) {
        // A single slice on worker 0 ends with that worker's report. Reports of workers still
        // finishing a stopped run arrive late: they end neither this slice nor a CT1 run.
        if (params.calcCt2 && !anyWorkerBusy(1))
            stopCalcCt();
        return;
    }
    // Without a worker to deal slices to, the run would wait for ever (a batch line with it):
    // it ends at once instead.
    const int threads = std::min(params.threads, int(ctCalc2s.size()));
    if (!params.calcCt2 || threads < 1) {
        qWarning().noquote() << QStringLiteral(
            "A slice range is reconstructed on CT2 with at least one thread; nothing computed");
        stopCalcCt();
        return;
    }
    QList<std::atomic<bool> *> busy;
    for (int i = 0; i < threads; ++i)
        busy << &ctCalc2s.at(i)->busy;
    const DispatchResult r =
        dispatchSlices(nextSlice, params.sliceFrom, params.sliceTo, params.sliceStep, busy);
    for (const auto &[worker, slice] : r.started) {
        emit startCt(ctCalc2s.at(worker), params.rotAxIsV, params.cor, slice,
                     ui->ShowCalcRes->isChecked());
    }
    ui->ProgPerCent->setText(QStringLiteral("%1 %").arg(QString::number(r.percent, 'f', 1)));
    if (r.finished)
        stopCalcCt();
}

void Body::stopCalcCt()
{
    calcRunning = false;
    endTime = QDateTime::currentDateTime();
    ui->CalcEndT->setText(endTime.toString(timeFormat));
    ui->CalcSpentT->setText(QString::number(startTime.msecsTo(endTime) / 1000.0, 'g', 6));
    ui->CalcCT->setStyleSheet(idleStyle);
    if (batchCalc) {
        batchCalc = false;
        emit batchCalcFinished();
    }
    emit calcFinished();
}

void Body::ctCalcFinished()
{
    stopCalcCt();
}

void Body::ctImage(int no, QImage img)
{
    ctDisp->addImg(no, img);
}
