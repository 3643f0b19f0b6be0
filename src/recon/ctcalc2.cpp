/*
 * Reconstructs one slice at a time on the worker's own thread: startCt builds a horizontal
 * sinogram from the image set, filters and back-projects it into the result grid over the
 * calculation region, then optionally makes a picture and sends save requests. genResImage,
 * saveImage and saveData read the grid, region, n and slice number that startCt leaves behind. The
 * view is read under its own mutex. The busy flag is cleared under the shared idle mutex before
 * the idle condition is woken, and signals report the start, the outcome and the end of each
 * slice.
 */
#include "ctcalc2.h"

#include "input/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/sinogramgen.h"
#include "resultfile.h"
#include "slicepipeline.h"

#include <algorithm>

CtCalc2::CtCalc2(QObject *parent) : QObject(parent) { }

CtCalc2::~CtCalc2()
{
    workspace.release();
}

void CtCalc2::setView(WorkerView *v)
{
    view = v;
}

void CtCalc2::setIdleWait(IdleWait *wait)
{
    idleWait = wait;
}

void CtCalc2::setSource(const CalcParams *p, const ImgDatas *set)
{
    params = p;
    imgDatas = set;
}

void CtCalc2::becomeIdle()
{
    // Without an idle wait nobody can be blocked, so busy is cleared plainly; otherwise it is
    // cleared under the mutex a waiter holds while testing it, so the wake-up cannot fall between
    // that test and its wait.
    if (!idleWait) {
        busy = false;
        return;
    }
    {
        QMutexLocker lock(&idleWait->mutex);
        busy = false;
    }
    idleWait->idle.wakeAll();
}

void CtCalc2::startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int sliceNo, bool genImg)
{
    // Calls meant for another worker are ignored.
    if (ctc2 != this)
        return;
    genAndDispImage = genImg;
    slice = sliceNo;
    emit sliceStarted(sliceNo);

    // Emptied first, so a missing source or a failed sinogram leaves nothing to reconstruct and
    // computed stays false.
    hSgm.resize(0, 0);
    bool computed = false;
    if (params && imgDatas) {
        const PartialDataSet partial{params->usePartialDataSet, params->dataSetUsingImages,
                                     params->dataSetStartImageNo};
        makeSinogram(*imgDatas, hSgm, rotAxIsV, cor, sliceNo, partial);
    }
    imageMade = false;
    // An odd width loses its last column: 1023 gives m = 1022, while width 1 gives 0, which the m
    // >= 2 test refuses; the 64-bit product keeps width * height from overflowing.
    const int m = evenLength(hSgm.width);
    if (hSgm.holdsSinogram() && qint64(hSgm.width) * hSgm.height > 0 && m >= 2) {
        n = m;
        rows = hSgm.height;
        result.reset(n);
        // The workspace was sized for the run; a slice whose sinogram has another width
        // rebuilds it for that width, keeping the run's normalisation.
        if (workspace.n() != n || workspace.projCount() < rows) {
            // A normalisation of 0 means none was set for the run, so the slice's own row count is
            // used then; the workspace gets at least as many rows as the image set holds.
            const int normCount = workspace.normCount();
            workspace.build(n, std::max(rows, imgDatas->count()));
            workspace.setNormCount(normCount > 0 ? normCount : rows);
        }

        bool crSet = false;
        if (view) {
            QMutexLocker lock(&view->mutex);
            crSet = view->crSet;
            region = view->cr;
        }
        // Without a region from the view, the whole n x n grid is computed and the panel is told
        // so.
        if (!crSet) {
            region = {0, 0, double(n), double(n)};
            emit calcRegionDefaulted(0, 0, n, n);
        }
        // The angles are those of the selected images, taken for the rows this sinogram holds.
        reconstructSlice(workspace, hSgm,
                         projectionAngles(*params, imgDatas->selectedCount()).ofRows(hSgm), region,
                         result);
        done = true;
        computed = true;

        // The picture is made before saving so that saveImage reuses it instead of generating it a
        // second time.
        if (genAndDispImage)
            genResImage();
        if (saveImg.on)
            saveImage();
        if (saveDat.on)
            saveData();
        if (imageMade)
            emit ctImage(sliceNo, picture.copy());
    }
    // Busy is cleared before the end signals, so that the pool's dealing on calcFinished already
    // finds this worker free.
    becomeIdle();
    emit sliceOutcome(run, sliceNo, computed);
    emit sliceEnded();
    emit calcFinished();
}

void CtCalc2::genResImage()
{
    if (result.isEmpty())
        return;
    ColorMapping mapping;
    bool fixed = false;
    if (view) {
        QMutexLocker lock(&view->mutex);
        mapping = view->mapping;
        fixed = view->fixed;
    }
    // Unless the mapping is fixed, the value range comes from the grid itself once a slice has
    // been computed, and the panel learns it.
    if (!fixed && done) {
        result.valueRange(mapping.minV, mapping.maxV);
        emit valueRangeFound(mapping.minV, mapping.maxV);
    }
    result.toImage(picture, mapping);
    imageMade = true;
    // Copies are sent because picture is overwritten by the next slice.
    emit pictureMade(picture.copy(), genAndDispImage);
}

void CtCalc2::saveImage()
{
    if (!imageMade)
        genResImage();
    // The request is allocated here; the saver's WDiscard slot deletes it after writing.
    emit saveImgWDiscard(new SavingImg{saveImg.path, saveImg.name, saveImg.tag, sliceNoText(slice),
                                       picture.copy(), saveImg.folders, run, slice});
}

void CtCalc2::saveData()
{
    const ResultLimits limits{params->dataUpperLimit, params->dataLowerLimit, params->dataOffset};
    // The grid is n x n and row-major, starting at row 0.
    const double *values = result.isEmpty() ? nullptr : result.row(0);
    emit saveDataWDiscard(new SavingData{
        saveDat.path, saveDat.name, saveDat.tag, sliceNoText(slice),
        formatResultData(values, n, n, region, limits), saveDat.folders, run, slice});
}

void CtCalc2::setSaveImage(bool f, QString path, QString name, QString tag)
{
    // The sub-folder rule is kept, since setSubFolders sets it separately.
    saveImg = {f, path, name, tag, saveImg.folders};
}

void CtCalc2::setSaveData(bool f, QString path, QString name, QString tag)
{
    saveDat = {f, path, name, tag, saveDat.folders};
}

// Images and data always follow one rule.
void CtCalc2::setSubFolders(const SubFolderRule &rule)
{
    saveImg.folders = rule;
    saveDat.folders = rule;
}
