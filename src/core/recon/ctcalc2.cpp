#include "recon/ctcalc2.h"

#include "io/imgdatas.h"
#include "io/resultfile.h"
#include "processing/calcparams.h"
#include "processing/ringremoval.h"
#include "processing/sinogramgen.h"
#include "recon/corsearch.h"
#include "recon/slabproject.h"
#include "recon/slicepipeline.h"

#include <algorithm>

CtCalc2::CtCalc2(QObject *parent) : QObject(parent) { }

CtCalc2::~CtCalc2()
{
    workspace.release();
}

void CtCalc2::setIdleWait(IdleWait *wait)
{
    idleWait = wait;
}

void CtCalc2::setImageSet(const ImgDatas *set)
{
    imgDatas = set;
}

void CtCalc2::becomeIdle()
{
    if (!idleWait) {
        busy = false;
        return;
    }
    {
        std::lock_guard lock(idleWait->mutex);
        busy = false;
    }
    idleWait->idle.notify_all();
}

bool CtCalc2::makeSliceSinogram(double cor, int sliceNo)
{
    hSgm.resize(0, 0);
    if (snapshot && imgDatas) {
        const CalcParams &params = snapshot->params;
        const PartialDataSet partial{params.usePartialDataSet, params.dataSetUsingImages,
                                     params.dataSetStartImageNo};
        if (makeSinogram(*imgDatas, hSgm, params.rotAxIsV, cor, sliceNo, partial))
            removeRings(hSgm, params.ringRemoval);
    }
    const int m = evenLength(hSgm.width);
    if (!hSgm.holdsSinogram() || qint64(hSgm.width) * hSgm.height <= 0 || m < 2)
        return false;
    n = m;
    rows = hSgm.height;
    // The workspace was sized for the run; a slice whose sinogram has another width rebuilds it
    // for that width, keeping the run's normalisation.
    if (workspace.n() != n || workspace.projCount() < rows) {
        const int normCount = workspace.normCount();
        workspace.build(n, std::max(rows, imgDatas->count()), workspace.options());
        workspace.setNormCount(normCount > 0 ? normCount : rows);
    }
    return true;
}

CalcRegion CtCalc2::regionFor(int gridSize)
{
    if (snapshot && snapshot->region)
        return *snapshot->region;
    emit calcRegionDefaulted(0, 0, gridSize, gridSize);
    return {0, 0, double(gridSize), double(gridSize)};
}

void CtCalc2::finishSlice(int sliceNo)
{
    slice = sliceNo;
    if (measure)
        emit figureFound(corScanFigure(result, measureRadius));
    imageMade = false;
    if (genAndDispImage)
        makePicture(snapshot->mapping, snapshot->mappingFixed);
    if (snapshot->image.on) {
        if (!imageMade)
            makePicture(snapshot->mapping, snapshot->mappingFixed);
        SaveRequest r = request(SaveRequest::Kind::Picture, snapshot->image);
        r.picture = picture.copy();
        emit saveRequested(r);
    }
    const double *values = result.isEmpty() ? nullptr : result.row(0);
    if (snapshot->data.on) {
        const CalcParams &params = snapshot->params;
        const ResultLimits limits{params.dataUpperLimit, params.dataLowerLimit, params.dataOffset,
                                  params.dataDigits};
        SaveRequest r = request(SaveRequest::Kind::Data, snapshot->data);
        r.data = formatResultData(
            values, n, n, region, limits,
            qualityHeaderLines(params.filter, params.ringRemoval)
                + (params.followRecorded ? centreHeaderLine(sliceCor) : QByteArray()));
        emit saveRequested(r);
    }
    if (snapshot->tiff.on) {
        SaveRequest r = request(SaveRequest::Kind::Tiff, snapshot->tiff);
        r.floats = std::make_shared<const FloatRegion>(floatRegion(values, n, n, region));
        emit saveRequested(r);
    }
    if (imageMade)
        emit ctImage(sliceNo, picture.copy());
}

SaveRequest CtCalc2::request(SaveRequest::Kind kind, const SaveSettings &to) const
{
    SaveRequest r;
    r.kind = kind;
    r.path = to.path;
    r.name = to.name;
    r.tag = to.tag;
    r.no = sliceNoText(slice);
    r.folders = to.folders;
    r.run = run;
    r.slice = slice;
    return r;
}

void CtCalc2::startBlock(CtCalc2 *ctc2, QList<double> cors, QList<int> slices, bool genImg)
{
    if (ctc2 != this || slices.isEmpty() || cors.isEmpty() || !snapshot)
        return;
    genAndDispImage = genImg;
    const auto corOf = [&cors](qsizetype j) { return cors.value(j, cors.first()); };
    const CalcParams &params = snapshot->params;
    if (slices.size() == 1) {
        const int sliceNo = slices.first();
        slice = sliceNo;
        sliceCor = corOf(0);
        emit sliceStarted(sliceNo);
        const bool computed = !stopped() && makeSliceSinogram(sliceCor, sliceNo);
        if (computed) {
            result.reset(n);
            region = regionFor(n);
            reconstructSlice(workspace, hSgm,
                             projectionAngles(params, imgDatas->selectedCount()).ofRows(hSgm),
                             region, result);
            finishSlice(sliceNo);
        }
        becomeIdle();
        emit sliceOutcome(run, sliceNo, computed);
        emit sliceEnded();
        emit calcFinished();
        return;
    }

    // Several slices: each sinogram is made (at the slice's centre) and filtered as for one
    // slice and its filtered rows kept; slices of one transform length and one set of angles
    // share their geometry and are back-projected together, a slice of its own alone; then each
    // slice is pictured, saved and reported in order. The buffers are kept from block to block
    // of a run (releaseBlockBuffers() frees them). A stop is seen before each slice's sinogram
    // and before each group.
    std::vector<BlockSlice> &filtered = blockSlices;
    filtered.resize(size_t(slices.size()));
    for (BlockSlice &f : filtered) {
        f.n = 0;
        f.rows.clear();
        f.projected = false;
    }
    emit sliceStarted(slices.first());
    for (qsizetype j = 0; j < slices.size() && !stopped(); ++j) {
        BlockSlice &f = filtered[size_t(j)];
        f.cor = corOf(j);
        if (!makeSliceSinogram(f.cor, slices.at(j)))
            continue;
        f.n = n;
        f.thetas = projectionAngles(params, imgDatas->selectedCount()).ofRows(hSgm);
        const int used = std::min(rows, int(f.thetas.size()));
        f.thetas.resize(size_t(used));
        f.values.resize(size_t(used) * size_t(n));
        const std::vector<const double *> rowsOut = filterRows(workspace, hSgm, used);
        for (int r = 0; r < used; ++r) {
            double *to = f.values.data() + size_t(r) * size_t(n);
            std::copy_n(rowsOut[size_t(r)], n, to);
            f.rows.push_back(to);
        }
        f.region = regionFor(n);
        f.grid.reset(n);
    }
    // Groups of slices that share their geometry, in the order of their first slice.
    std::vector<bool> grouped(filtered.size(), false);
    for (size_t first = 0; first < filtered.size() && !stopped(); ++first) {
        const BlockSlice &lead = filtered[first];
        if (lead.n == 0 || grouped[first])
            continue;
        std::vector<BlockSlice *> group;
        std::vector<ReconGrid *> slabGrids;
        std::vector<std::span<const double *const>> slabRows;
        for (size_t j = first; j < filtered.size(); ++j) {
            BlockSlice &f = filtered[j];
            if (grouped[j] || f.n != lead.n || f.thetas != lead.thetas)
                continue;
            grouped[j] = true;
            group.push_back(&f);
            slabGrids.push_back(&f.grid);
            slabRows.push_back(f.rows);
        }
        if (slabGrids.size() == 1)
            backProjectRows(*slabGrids.front(), slabRows.front(), lead.thetas, lead.region);
        else
            backProjectSlab(slabGrids, slabRows, lead.thetas, lead.region,
                            BackProjectKernel::Fastest, &slabScratch);
        for (BlockSlice *f : group)
            f->projected = true;
    }

    for (qsizetype j = 0; j < slices.size(); ++j) {
        BlockSlice &f = filtered[size_t(j)];
        const bool computed = f.n > 0 && f.projected;
        if (j > 0)
            emit sliceStarted(slices.at(j));
        if (computed) {
            n = f.n;
            region = f.region;
            sliceCor = f.cor;
            std::swap(result, f.grid);
            finishSlice(slices.at(j));
        }
        emit sliceOutcome(run, slices.at(j), computed);
        if (j + 1 < slices.size())
            emit sliceEnded();
    }
    becomeIdle();
    emit sliceEnded();
    emit calcFinished();
}

void CtCalc2::releaseBlockBuffers()
{
    blockSlices = {};
    slabScratch.release();
}

void CtCalc2::makePicture(ColorMapping mapping, bool fixed)
{
    if (result.isEmpty())
        return;
    if (!fixed) {
        result.valueRange(mapping.minV, mapping.maxV);
        emit valueRangeFound(mapping.minV, mapping.maxV);
    }
    result.toImage(picture, mapping);
    imageMade = true;
    emit pictureMade(picture.copy(), genAndDispImage);
}

void CtCalc2::redraw(ColorMapping mapping, bool fixed)
{
    makePicture(mapping, fixed);
}
