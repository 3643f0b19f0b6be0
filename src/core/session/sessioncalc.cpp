// Starting, dealing and stopping reconstructions (CT1 on the single-slice engine, CT2 on the
// worker pool), and finding the centre of rotation.
#include "session/session.h"

#include "io/imgdatas.h"
#include "recon/corsearch.h"
#include "recon/datasaver.h"
#include "recon/singleslice.h"
#include "recon/workerpool.h"
#include "support/clusterjob.h"

#include <QDebug>
#include <QDir>

#include <cmath>
#include <utility>

namespace {

// Centres are set and recorded to a hundredth of a pixel, as the log line shows them.
double hundredths(double v)
{
    return std::round(v * 100) / 100;
}

} // namespace

void Session::setPictureMapping(const ColorMapping &mapping, bool fixed)
{
    pictureMapping = mapping;
    pictureMappingFixed = fixed;
}

RunSnapshotPtr Session::snapshot(const CalcParams &params) const
{
    auto run = std::make_shared<RunSnapshot>();
    run->params = params;
    run->region = m_settings->calcRegion();
    run->mapping = pictureMapping;
    run->mappingFixed = pictureMappingFixed;
    // "Fix Color Scale": every picture in one range.
    if (m_settings->colourScaleFixed()) {
        run->mapping.minV = m_settings->real(Settings::ColorMin);
        run->mapping.maxV = m_settings->real(Settings::ColorMax);
        run->mappingFixed = true;
    }
    // Results of this run go where the sub-folder switches say now, whatever changes later.
    run->image = m_settings->imageSaving();
    run->data = m_settings->dataSaving();
    run->tiff = m_settings->tiffSaving();
    return run;
}

void Session::deferStart()
{
    // Comes back as a start, never as a toggle: a second request while loading stops nothing.
    defer(BatchCmd{QStringLiteral("calc_exec"), QStringLiteral("calc_exec"), {}, {}},
          Source::Replay);
}

void Session::toggleCalculation()
{
    if (isLoading()) {
        // A reconstruction of a half-loaded set would be wrong: it starts once the set is in.
        qWarning().noquote() << QStringLiteral("Calc waits until the files have loaded");
        deferStart();
        return;
    }
    if (imgDatas->count() == 0)
        return;
    if (isCalculating()) {
        qWarning().noquote() << QStringLiteral("Reconstruction stopped with Calc");
        stopCalculation();
        return;
    }
    startCalculation();
}

void Session::startCalculation()
{
    if (isLoading()) {
        // Started while files load (the run controller, a replayed line): it comes back then.
        deferStart();
        return;
    }
    if (isCalculating()) {
        // The running reconstruction goes on; a batch line that asked for one completes with it.
        qWarning().noquote() << QStringLiteral("A reconstruction is running already");
        return;
    }
    // After a stopped run, workers may still be finishing their slices; nothing below may change
    // what they read.
    pool->waitForIdle();
    applyIncidentRatio();
    setState(State::Calculating);
    startTime = QDateTime::currentDateTime();
    runTag = dataSetTag();
    for (const SaveSettings &to :
         {m_settings->imageSaving(), m_settings->dataSaving(), m_settings->tiffSaving()}) {
        if (to.on)
            QDir().mkpath(to.path);
    }
    const SubFolderRule folders = m_settings->subFolderRule();
    saver->subFolders = folders.subFolders;
    saver->ofEnergy = folders.ofEnergy;
    saver->ofSlice = folders.ofSlice;

    CalcParams params = m_settings->calcParams();
    lastParams = params;
    emit calcStarted(runTag);
    if (params.calcCt1
        && (m_settings->on(Settings::AutoSaveImage) || m_settings->on(Settings::AutoSaveData)
            || m_settings->on(Settings::AutoSaveTiff)))
        qWarning().noquote() << QStringLiteral("CT1 saves no files: choose CT2 to save slices");
    if (params.calcCt2)
        emit progress(0);
    warnOfCentreOffTheLine(params);
    // Slices of the range that the loaded window of detector lines does not hold are left out
    // (one log line); a range of none of them reconstructs nothing.
    if (params.autoExec
        && !imgDatas->clipSliceRange(params.sliceFrom, params.sliceTo, params.sliceStep,
                                     params.rotAxIsV)) {
        imgDatas->reportMissingSlice(params.sliceFrom, params.rotAxIsV);
        stopCalculation();
        return;
    }
    if (!takeShareOfJob(params)) {
        stopCalculation();
        return;
    }
    lastParams = params;
    if (params.autoExec)
        execRange();
    else
        execSingle();
}

void Session::warnOfCentreOffTheLine(const CalcParams &params) const
{
    const int line = params.rotAxIsV ? imgDatas->width : imgDatas->height;
    const int first = params.autoExec ? params.sliceFrom : params.sliceNo;
    const double cor = sliceCentre(params, first);
    if (cor >= 0 && cor <= line - 1)
        return;
    qWarning().noquote() << QStringLiteral("The centre of rotation %1 lies outside the detector "
                                           "line (0 .. %2): the slices will hold nothing")
                                .arg(QString::number(cor, 'g', 6))
                                .arg(line - 1);
}

bool Session::takeShareOfJob(CalcParams &params) const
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

void Session::execSingle()
{
    const CalcParams &params = lastParams;
    if (params.calcCt1)
        ct1->start(snapshot(params), m_settings->on(Settings::Ct1AtOnce));
    if (params.calcCt2) {
        if (pool->size() == 0)
            stopCalculation(); // no worker to compute on
        else
            pool->startSlice(snapshot(params), m_settings->on(Settings::ShowCalcRes));
    }
}

void Session::execRange()
{
    // Without a worker to deal slices to, the run would wait for ever (a batch line with it):
    // it ends at once instead.
    const CalcParams &params = lastParams;
    if (!params.calcCt2 || std::min(params.threads, pool->size()) < 1) {
        qWarning().noquote() << QStringLiteral(
            "A slice range is reconstructed on CT2 with at least one thread; nothing computed");
        stopCalculation();
        return;
    }
    pool->startRange(snapshot(params), m_settings->on(Settings::ShowCalcRes));
}

void Session::stopCalculation()
{
    // A single slice goes on with the sinogram it took; its end then ends no later run.
    pool->stop();
    endCalculation();
}

void Session::endCalculation()
{
    setState(State::Idle);
    endTime = QDateTime::currentDateTime();
    if (batchWait == BatchWait::Calculation) {
        batchWait = BatchWait::None;
        if (pool->summaryPending())
            batchAwaitsSummary = true;
        else
            completeLine();
    }
    emit calcFinished();
}

std::optional<double> Session::findCor(int slice)
{
    if (isLoading() || isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "The centre is found when no files load and no reconstruction runs");
        return std::nullopt;
    }
    if (imgDatas->count() == 0) {
        qWarning().noquote() << QStringLiteral("No data set to find the centre of");
        return std::nullopt;
    }
    applyIncidentRatio();
    const CorEstimate estimate = estimateSliceCor(*imgDatas, m_settings->calcParams(), slice);
    const QString line = autoCorLine(estimate, slice);
    if (!estimate.found) {
        qWarning().noquote() << line;
        return std::nullopt;
    }
    qInfo().noquote() << line;
    return hundredths(estimate.centre);
}

bool Session::autoCor()
{
    const std::optional<double> cor = findCor(m_settings->integer(Settings::SliceNo));
    if (!cor)
        return false;
    m_settings->set(Settings::Cor, *cor);
    initCor = false;
    return true;
}

bool Session::autoCorPair(int slice1, int slice2)
{
    // Both lines are logged, even when the first estimate already failed.
    const std::optional<double> cor1 = findCor(slice1);
    const std::optional<double> cor2 = findCor(slice2);
    if (!cor1 || !cor2)
        return false;
    m_settings->set(Settings::RecSlice1, slice1);
    m_settings->set(Settings::RecCor1, *cor1);
    m_settings->set(Settings::RecSlice2, slice2);
    m_settings->set(Settings::RecCor2, *cor2);
    // Recorded to be followed: the slices between get the centres of the tilted axis.
    if (slice1 != slice2)
        m_settings->set(Settings::FollowRecorded, true);
    return true;
}

bool Session::startCorScan(double from, double to, double step)
{
    if (isLoading() || isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "A centre scan starts when no files load and no reconstruction runs");
        return false;
    }
    if (imgDatas->count() == 0 || pool->size() == 0) {
        qWarning().noquote() << QStringLiteral("No data set to scan the centre of");
        return false;
    }
    constexpr int mostCentres = 401;
    if (!(step > 0) || !(to >= from) || (to - from) / step >= mostCentres) {
        qWarning().noquote() << QStringLiteral(
                                    "No centre scan from %1 to %2 by %3: From must not exceed To, "
                                    "and the step must give 1 to %4 centres")
                                    .arg(from)
                                    .arg(to)
                                    .arg(step)
                                    .arg(mostCentres);
        return false;
    }
    QList<double> cors;
    // Computed from the index, so that the centres carry no summed rounding.
    for (int k = 0; from + k * step <= to + 1e-9 * step; ++k)
        cors << from + k * step;

    pool->waitForIdle();
    applyIncidentRatio();
    setState(State::Calculating);
    CalcParams params = m_settings->calcParams();
    params.calcCt1 = false;
    params.calcCt2 = true;
    params.autoExec = false;
    lastParams = params;
    scanRun = true;
    scanAnyFigure = false;
    emit scanStarted(from, to, step);
    qInfo().noquote() << QStringLiteral("Centre scan : slice %1, %2 centres from %3 to %4")
                             .arg(params.sliceNo)
                             .arg(cors.size())
                             .arg(QString::number(cors.first(), 'g', 6),
                                  QString::number(cors.last(), 'g', 6));
    pool->startScan(snapshot(params), params.sliceNo, cors, true);
    return true;
}
