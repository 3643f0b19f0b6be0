// Starting, dispatching and stopping reconstructions, and the auto-save settings of the engines.
// The run state lives in the session and the workers in the pool; these slots are the window's
// face of them.
#include "mainwindow/body.h"

#include "io/engtag.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "recon/datasaver.h"
#include "recon/workerpool.h"
#include "session/session.h"
#include "support/clusterjob.h"
#include "ui_body.h"
#include "widgets/popdockbase.h"

#include <QDir>
#include <QGuiApplication>

namespace {
const QString timeFormat = QStringLiteral("hh:mm:ss.zzz");
const QString idleStyle = QStringLiteral("background-color: rgb(213, 245, 255);");
const QString runningStyle = QStringLiteral("background-color: rgb(255, 255, 128);");

// Raised, not activated: the keyboard stays where Calc was pressed. A platform without a window
// system (the offscreen one of headless runs) cannot raise and would only log that it cannot.
void raiseWindow(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
}
} // namespace

void Body::deferStart()
{
    // Comes back as a start, never as a toggle: a second request while loading stops nothing.
    session->defer(BatchCmd{QStringLiteral("calc_exec"), QStringLiteral("calc_exec"), {}, {}},
                   Session::Source::Replay);
}

void Body::toggleCalcCt()
{
    if (session->isLoading()) {
        // A reconstruction of a half-loaded set would be wrong: it starts once the set is in.
        qWarning().noquote() << QStringLiteral("Calc waits until the files have loaded");
        deferStart();
        return;
    }
    if (session->imageSet()->count() == 0)
        return;
    if (session->isCalculating()) {
        qWarning().noquote() << QStringLiteral("Reconstruction stopped with Calc");
        stopCalcCt();
        return;
    }
    startCalcCt();
    if (session->isCalculating() || ctCalc->isRunning())
        showResultPicture();
}

void Body::showResultPicture()
{
    PopDockBase *dock = nullptr;
    if (session->params().calcCt1)
        dock = ui->CtImgBase;
    else if (!workerPages.isEmpty())
        dock = workerPages.first()->findChild<PopDockBase *>();
    if (dock)
        showPicture(dock);
}

void Body::showPicture(PopDockBase *dock)
{
    if (dock->popped()) {
        raiseWindow(dock->popBase());
        return;
    }
    for (QWidget *w = dock; w; w = w->parentWidget()) {
        if (ui->ImgsTab->indexOf(w) >= 0) {
            ui->ImgsTab->setCurrentWidget(w);
            break;
        }
    }
    if (ui->ImgsPopDocBase->popped())
        raiseWindow(ui->ImgsPopDocBase->popBase());
}

QString Body::dataSetTag() const
{
    const QStringList tags = energyTagsOf(ui->CTFiles->files());
    return tags.size() == 1 ? tags.first() : ui->SelectDataSaveDir->addTag();
}

void Body::startCalcCt()
{
    if (session->isLoading()) {
        // Started while files load (the run controller, a replayed line): it comes back then.
        deferStart();
        return;
    }
    if (session->isCalculating()) {
        // The running reconstruction goes on; a batch line that asked for one completes with it.
        qWarning().noquote() << QStringLiteral("A reconstruction is running already");
        return;
    }
    // After a stopped run, workers may still be finishing their slices; nothing below may change
    // what they read.
    pool->waitForIdle();
    session->beginCalculation();
    startTime = QDateTime::currentDateTime();
    ui->CalcStartT->setText(startTime.toString(timeFormat));
    ui->CalcEndT->setText(QStringLiteral("--"));
    ui->CalcCT->setStyleSheet(runningStyle);
    ctDisp->clear();
    runTag = dataSetTag();

    if (ui->AutoSaveImage->isChecked())
        QDir().mkpath(ui->SelectImageSaveDir->path());
    if (ui->AutoSaveData->isChecked())
        QDir().mkpath(ui->SelectDataSaveDir->path());
    if (ui->AutoSaveTiff->isChecked())
        QDir().mkpath(ui->SelectTiffSaveDir->path());
    dataSaver->subFolders = ui->SaveInSubFolders->isChecked();
    dataSaver->ofEnergy = ui->SubOfEnergy->isChecked();
    dataSaver->ofSlice = ui->SubOfSlice->isChecked();

    CalcParams &params = session->params();
    ui->procCtrl->fillCalcParams(params, ui->SelectCt1->isChecked(), ui->SelectCt2->isChecked());
    params.dataUpperLimit = ui->DataUpperLimit->text().toDouble();
    params.dataLowerLimit = ui->DataLowerLimit->text().toDouble();
    params.dataOffset = ui->DataOffset->text().toDouble();
    params.dataDigits = ui->DataDigits->value();
    if (params.calcCt1
        && (ui->AutoSaveImage->isChecked() || ui->AutoSaveData->isChecked()
            || ui->AutoSaveTiff->isChecked()))
        qWarning().noquote() << QStringLiteral("CT1 saves no files: choose CT2 to save slices");
    if (params.calcCt2)
        ui->ProgPerCent->setText(QStringLiteral("0 %"));
    warnOfCentreOffTheLine(params);
    // Slices of the range that the loaded window of detector lines does not hold are left out
    // (one log line); a range of none of them reconstructs nothing.
    if (params.autoExec
        && !session->imageSet()->clipSliceRange(params.sliceFrom, params.sliceTo, params.sliceStep,
                                                params.rotAxIsV)) {
        session->imageSet()->reportMissingSlice(params.sliceFrom, params.rotAxIsV);
        stopCalcCt();
        return;
    }
    if (!takeShareOfJob(params)) {
        stopCalcCt();
        return;
    }
    setupSaveConds();
    if (params.autoExec)
        execMultiCtCalc();
    else
        execSingleCtCalc();
}

RunSnapshotPtr Body::runSnapshot(const CalcParams &params) const
{
    auto run = std::make_shared<RunSnapshot>();
    run->params = params;
    const CtCalc2Ui *panel = ctCalc2Uis.isEmpty() ? nullptr : ctCalc2Uis.first();
    if (panel && panel->crSet)
        run->region = panel->calcRegion();
    if (panel) {
        run->mapping = panel->mapping();
        run->mappingFixed = panel->mappingFixed();
    }
    const SelectAFile *img = ui->SelectImageSaveDir;
    const SelectAFile *dat = ui->SelectDataSaveDir;
    // Results of this run go where the sub-folder switches say now, whatever changes later.
    const SubFolderRule folders = dataSaver->rule();
    run->image = {ui->AutoSaveImage->isChecked(), img->path(), img->name(), img->addTag(), folders};
    run->data = {ui->AutoSaveData->isChecked(), dat->path(), dat->name(), dat->addTag(), folders};
    // Named as the data files.
    run->tiff = {ui->AutoSaveTiff->isChecked(), ui->SelectTiffSaveDir->path(), dat->name(),
                 dat->addTag(), folders};
    return run;
}

void Body::warnOfCentreOffTheLine(const CalcParams &params) const
{
    const ImgDatas *set = session->imageSet();
    const int line = params.rotAxIsV ? set->width : set->height;
    const int first = params.autoExec ? params.sliceFrom : params.sliceNo;
    const double cor = sliceCentre(params, first);
    if (cor >= 0 && cor <= line - 1)
        return;
    qWarning().noquote() << QStringLiteral("The centre of rotation %1 lies outside the detector "
                                           "line (0 .. %2): the slices will hold nothing")
                                .arg(QString::number(cor, 'g', 6))
                                .arg(line - 1);
}

bool Body::takeShareOfJob(CalcParams &params) const
{
    const ClusterJob &job = ClusterJob::instance();
    if (!job.active())
        return true;
    const QString rank = QStringLiteral("Rank %1 of %2: ").arg(job.rank()).arg(job.size());
    if (job.dealsDataSets()) {
        // The data sets of the series are shared; each is reconstructed whole, by its rank.
        if (job.holdsOwnDataSet())
            return true;
        qInfo().noquote() << rank
                + QStringLiteral("no data set of its own is left; nothing to reconstruct");
        return false;
    }
    if (!params.autoExec || !params.calcCt2)
        return true;
    const QString range =
        QStringLiteral("the range %1 .. %2").arg(params.sliceFrom).arg(params.sliceTo);
    ClusterJob::SliceBlock block;
    if (!job.sliceBlock(params.sliceFrom, params.sliceTo, params.sliceStep, block)) {
        qInfo().noquote() << rank + QStringLiteral("no slice of ") + range
                + QStringLiteral(" is left for it");
        return false;
    }
    qInfo().noquote() << rank + QStringLiteral("slices %1 .. %2 of ").arg(block.from).arg(block.to)
            + range;
    params.sliceFrom = block.from;
    params.sliceTo = block.to;
    return true;
}

void Body::setupSaveConds()
{
    const SelectAFile *img = ui->SelectImageSaveDir;
    const SelectAFile *dat = ui->SelectDataSaveDir;
    ctCalc->setSaveImage(ui->AutoSaveImage->isChecked(), img->path(), img->name(), img->addTag());
    ctCalc->setSaveData(ui->AutoSaveData->isChecked(), dat->path(), dat->name(), dat->addTag());
}

void Body::execSingleCtCalc()
{
    const CalcParams &params = session->params();
    if (params.calcCt1)
        ctCalc->calcCt();
    if (params.calcCt2) {
        if (pool->size() == 0)
            stopCalcCt(); // no worker to compute on
        else
            pool->startSlice(runSnapshot(params), ui->ShowCalcRes->isChecked());
    }
}

void Body::execMultiCtCalc()
{
    if (!session->isCalculating())
        return;
    if (pool->isRunning()) {
        pool->deal();
        return;
    }
    // Without a worker to deal slices to, the run would wait for ever (a batch line with it):
    // it ends at once instead.
    const CalcParams &params = session->params();
    if (!params.calcCt2 || std::min(params.threads, pool->size()) < 1) {
        qWarning().noquote() << QStringLiteral(
            "A slice range is reconstructed on CT2 with at least one thread; nothing computed");
        stopCalcCt();
        return;
    }
    pool->startRange(runSnapshot(params), ui->ShowCalcRes->isChecked());
}

void Body::showProgress(double percent)
{
    ui->ProgPerCent->setText(QStringLiteral("%1 %").arg(QString::number(percent, 'f', 1)));
}

void Body::stopCalcCt()
{
    pool->stop();
    session->endCalculation();
    endTime = QDateTime::currentDateTime();
    ui->CalcEndT->setText(endTime.toString(timeFormat));
    ui->CalcSpentT->setText(QString::number(startTime.msecsTo(endTime) / 1000.0, 'g', 6));
    ui->CalcCT->setStyleSheet(idleStyle);
    if (session->batchWait == Session::BatchWait::Calculation) {
        session->batchWait = Session::BatchWait::None;
        if (pool->summaryPending())
            batchAwaitsSummary = true;
        else
            emit batchCalcFinished();
    }
    emit calcFinished();
}

void Body::stopRunForNewData()
{
    if (!session->isCalculating() && !pool->anyBusy())
        return;
    // The set and its I0 and background are read by the workers: the run ends first, as the
    // Calc button ends it, and is not reported as complete.
    if (session->isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "Reconstruction stopped: new data are loading while it ran");
        stopCalcCt();
    }
    pool->waitForIdle();
}

void Body::checkReferenceSizes()
{
    checkReferenceSize(ui->I0ImgSel);
    checkReferenceSize(ui->BGImgSel);
}

void Body::checkReferenceSize(SelectAImgFile *panel)
{
    const ImgDatas *set = session->imageSet();
    const bool loaded = set->count() > 0;
    // A set cut to a window of detector lines takes reference images of the whole detector too.
    const ImgData *img = panel->image();
    const bool whole =
        set->windowed() && img && img->width == set->fullWidth && img->height == set->fullHeight;
    panel->checkImageSize(loaded ? (whole ? set->fullWidth : set->width) : 0,
                          loaded ? (whole ? set->fullHeight : set->height) : 0,
                          panel == ui->I0ImgSel ? QStringLiteral("I0")
                                                : QStringLiteral("Background"));
}

void Body::ctCalcFinished()
{
    // A single-slice calculation that goes on after its run was stopped (by "Calc" or by new
    // data) ends no later run and reports no second end.
    if (session->isCalculating() && session->params().calcCt1)
        stopCalcCt();
}

void Body::ctImage(int no, QImage img)
{
    ctDisp->addImg(no, img, runTag);
}
