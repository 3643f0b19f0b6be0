/*
 * Computes one worker's share of a block of slices in four phases, each ended at the block's
 * shared barrier. First each member makes and readies the sinograms of a run of adjacent slices.
 * Then it filters every members-th row of every slice, back-projects its band of every grid, and
 * readies the files of every members-th slice. Only the lead waits at the last barrier; it then
 * reports all slices in order, swapping each grid into `result`. Whether rows are kept in float or
 * double vectors is fixed by `singleBlock` before readySlice lays them out; the later phases tell
 * which by the non-empty vector.
 */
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

// Clearing `busy` under the waiter's mutex before notifying means a waiter that tests the flag
// under the same mutex cannot miss the wake-up.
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

namespace {

// `rows` rows of m values in `values`, and where each starts.
template<typename T>
void layOutRows(std::vector<T> &values, std::vector<const T *> &starts, int rows, int m)
{
    // The starts point into `values`, so `values` must not be resized while they are in use; rows
    // 3 and m 4 give 12 values starting at 0, 4 and 8.
    values.resize(size_t(rows) * size_t(m));
    starts.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        starts[size_t(r)] = values.data() + size_t(r) * size_t(m);
}

} // namespace

void CtCalc2::makeSinogramsOf(std::span<TeamSlice *const> slices)
{
    std::vector<HSgm *> records;
    std::vector<double> cors;
    std::vector<int> numbers;
    // Every record is emptied before any early return, so a slice left without a sinogram keeps n
    // 0 and later phases skip it.
    for (TeamSlice *f : slices) {
        f->sgm.resize(0, 0);
        records.push_back(&f->sgm);
        cors.push_back(f->cor);
        numbers.push_back(f->slice);
    }
    // Without a snapshot or image set, readySlice is not called and every slice stays uncomputed.
    if (!snapshot || !imgDatas)
        return;
    const CalcParams &params = snapshot->params;
    const PartialDataSet partial{params.usePartialDataSet, params.dataSetUsingImages,
                                 params.dataSetStartImageNo};
    // The pool folds the causes of refused slices into the run's summary.
    makeSinograms(*imgDatas, records, params.rotAxIsV, cors, numbers, partial, false);
    // Refused slices are readied too; readySlice returns at once for them.
    for (TeamSlice *f : slices)
        readySlice(*f);
}

void CtCalc2::readySlice(TeamSlice &f)
{
    HSgm &sgm = f.sgm;
    const CalcParams &params = snapshot->params;
    // A refused sinogram left the record empty.
    if (!sgm.holdsSinogram())
        return;
    removeRings(sgm, params.ringRemoval);
    // An odd width drops its last column, so 513 gives 512; a width of 1 gives 0 and is refused
    // below.
    const int m = evenLength(sgm.width);
    // The product is taken in 64 bits so that large sinograms cannot overflow.
    if (qint64(sgm.width) * sgm.height <= 0 || m < 2)
        return;
    f.thetas = projectionAngles(params, imgDatas->selectedCount()).ofRows(sgm);
    // Rows beyond the angles, or angles beyond the rows, are dropped, so both counts agree.
    const int used = std::min(sgm.height, int(f.thetas.size()));
    f.thetas.resize(size_t(used));
    // The filtered rows in the block's precision; the other kind stays empty.
    if (singleBlock) {
        layOutRows(f.floatValues, f.floatRows, used, m);
        f.rows.clear();
    } else {
        layOutRows(f.values, f.rows, used, m);
        f.floatRows.clear();
    }
    // Without a run region, the slice covers the whole m by m grid.
    f.region = snapshot->region ? *snapshot->region : CalcRegion{0, 0, double(m), double(m)};
    f.grid.reset(m);
    // n is set last; a non-zero n is what marks the slice as computable to filterSliceRows,
    // projectBand and computePart.
    f.n = m;
}

void CtCalc2::filterSliceRows(TeamSlice &f, int first, int step)
{
    // The workspace was sized for the run; a slice of another transform length rebuilds it for
    // that length, keeping the run's normalisation.
    const size_t rows = f.thetas.size();
    // The previous normalisation count is kept if set, else the slice's row count becomes it.
    if (workspace.n() != f.n) {
        const int normCount = workspace.normCount();
        workspace.build(f.n, 0, workspace.options());
        workspace.setNormCount(normCount > 0 ? normCount : int(rows));
    }
    const bool single = !f.floatRows.empty();
    // With 3 members, rank 1 filters rows 1, 4, 7, …; each row lands at r times n in the flat
    // vector layOutRows made.
    for (size_t r = size_t(first); r < rows; r += size_t(step)) {
        const size_t at = r * size_t(f.n);
        if (single)
            workspace.filterRowTo(f.sgm.sgmRow(int(r)), f.floatValues.data() + at);
        else
            workspace.filterRowTo(f.sgm.sgmRow(int(r)), f.values.data() + at);
    }
}

void CtCalc2::projectBand(TeamBlock &block, int rank)
{
    // Groups of slices that share their geometry, in the order of their first slice. A stop
    // is seen before each group.
    const qsizetype count = block.sliceNos.size();
    std::vector<bool> grouped(size_t(count), false);
    // A stop ends the loop, so ungrouped slices get fewer than `members` bands and count as not
    // computed.
    for (qsizetype first = 0; first < count && !stopped(); ++first) {
        const TeamSlice &lead = block.slice(first);
        if (lead.n == 0 || grouped[size_t(first)])
            continue;
        std::vector<TeamSlice *> group;
        std::vector<ReconGrid *> slabGrids;
        std::vector<std::span<const double *const>> slabRows;
        std::vector<std::span<const float *const>> floatRows;
        for (qsizetype j = first; j < count; ++j) {
            TeamSlice &f = block.slice(j);
            // Slices join a group only with the same length and the very same angles; with lengths
            // 512, 640, 512, slices 0 and 2 form one group and slice 1 the next.
            if (grouped[size_t(j)] || f.n != lead.n || f.thetas != lead.thetas)
                continue;
            grouped[size_t(j)] = true;
            group.push_back(&f);
            slabGrids.push_back(&f.grid);
            slabRows.push_back(f.rows);
            floatRows.push_back(f.floatRows);
        }
        const CalcRegion band = regionBand(lead.region, lead.n, rank, block.members);
        // Float rows always go through the slab kernel; double rows of a lone slice use the
        // single-grid routine.
        if (!lead.floatRows.empty())
            backProjectSlab(slabGrids, floatRows, lead.thetas, band, BackProjectKernel::Fastest,
                            &slabScratch);
        else if (slabGrids.size() == 1)
            backProjectRows(*slabGrids.front(), slabRows.front(), lead.thetas, band);
        else
            backProjectSlab(slabGrids, slabRows, lead.thetas, band, BackProjectKernel::Fastest,
                            &slabScratch);
        // After all members have passed, bandsDone equals members, which computePart's test
        // requires.
        for (TeamSlice *f : group)
            ++f->bandsDone;
    }
}

void CtCalc2::readyFiles(TeamSlice &f) const
{
    // The figure is taken from the raw grid before any picture is made.
    if (measure)
        f.figure = corScanFigure(f.grid, measureRadius);
    f.pictured = genAndDispImage || snapshot->image.on;
    if (f.pictured) {
        ColorMapping mapping = snapshot->mapping;
        if (!snapshot->mappingFixed)
            f.grid.valueRange(mapping.minV, mapping.maxV);
        f.minV = mapping.minV;
        f.maxV = mapping.maxV;
        f.grid.toImage(f.picture, mapping);
    }
    // The data and TIFF writers read n by n values starting at the grid's first row.
    const double *values = f.grid.row(0);
    const CalcParams &params = snapshot->params;
    // Slices are reused across blocks, so data and floats are reset to carry nothing from an
    // earlier block.
    f.data.clear();
    if (snapshot->data.on) {
        const ResultLimits limits{params.dataUpperLimit, params.dataLowerLimit, params.dataOffset,
                                  params.dataDigits};
        f.data = formatResultData(
            values, f.n, f.n, f.region, limits,
            qualityHeaderLines(params.filter, params.ringRemoval, params.precision)
                + (params.followRecorded ? centreHeaderLine(f.cor) : QByteArray()));
    }
    f.floats.reset();
    if (snapshot->tiff.on)
        f.floats = std::make_shared<const FloatRegion>(floatRegion(values, f.n, f.n, f.region));
}

void CtCalc2::reportSlice(TeamSlice &f)
{
    slice = f.slice;
    // `result` takes the computed grid; the slice receives the old one, which readySlice resets
    // before reuse.
    std::swap(result, f.grid);
    if (!snapshot->region)
        emit calcRegionDefaulted(0, 0, f.n, f.n);
    if (measure)
        emit figureFound(f.figure);
    if (f.pictured) {
        picture = f.picture;
        if (!snapshot->mappingFixed)
            emit valueRangeFound(f.minV, f.maxV);
        // Copies are handed out because `picture` is overwritten by the next slice or redraw.
        emit pictureMade(picture.copy(), genAndDispImage);
    }
    if (snapshot->image.on) {
        SaveRequest r = request(SaveRequest::Kind::Picture, snapshot->image);
        r.picture = picture.copy();
        emit saveRequested(r);
    }
    if (snapshot->data.on) {
        SaveRequest r = request(SaveRequest::Kind::Data, snapshot->data);
        r.data = std::move(f.data);
        emit saveRequested(r);
    }
    if (snapshot->tiff.on) {
        SaveRequest r = request(SaveRequest::Kind::Tiff, snapshot->tiff);
        r.floats = std::move(f.floats);
        emit saveRequested(r);
    }
    if (f.pictured)
        emit ctImage(slice, picture.copy());
}

SaveRequest CtCalc2::request(SaveRequest::Kind kind, const SaveSettings &to) const
{
    SaveRequest r;
    r.kind = kind;
    r.path = to.path;
    r.name = to.name;
    r.tag = to.tag;
    // The number and run come from the slice being reported, set just before in reportSlice.
    r.no = sliceNoText(slice);
    // The request carries the folder settings of the run's snapshot, so later changes do not move
    // its files.
    r.folders = to.folders;
    r.run = run;
    r.slice = slice;
    return r;
}

void CtCalc2::computePart(std::shared_ptr<TeamBlock> block, int rank, bool genImg)
{
    // Every member passes every barrier, whatever it finds, or the others would wait for ever.
    TeamBlock &team = *block;
    const int members = team.members;
    const qsizetype count = team.sliceNos.size();
    const bool lead = rank == 0;
    genAndDispImage = genImg;
    // One slice cannot fill the float vectors, which add slices side by side: it goes the
    // double way, which is as fast for it.
    singleBlock = snapshot && snapshot->params.precision == Precision::Single && count > 1;
    // Only the first slice's start is emitted here; the others are emitted as they are reported.
    if (lead && count > 0)
        emit sliceStarted(team.sliceNos.first());

    // Sinograms: each member a run of adjacent slices, read together.
    std::vector<TeamSlice *> mine;
    // Contiguous shares: 5 slices over 2 members give rank 0 slices 0 and 1, rank 1 slices 2 to 4.
    for (qsizetype j = count * rank / members; j < count * (rank + 1) / members; ++j) {
        TeamSlice &f = team.slice(j);
        f.slice = team.sliceNos.at(j);
        f.cor = team.corOf(j);
        // Reset because TeamSlice objects persist between blocks; n 0 and bandsDone 0 mean not
        // computed until proven otherwise.
        f.n = 0;
        f.bandsDone = 0;
        f.pictured = false;
        mine.push_back(&f);
    }
    // A stopped worker still reaches every barrier below, so no member waits for ever.
    if (!stopped())
        makeSinogramsOf(mine);
    team.sync.arrive_and_wait();

    // Filtered rows: every members-th row of every slice, so that one slice keeps all busy.
    for (qsizetype j = 0; j < count; ++j) {
        TeamSlice &f = team.slice(j);
        if (f.n > 0)
            filterSliceRows(f, rank, members);
    }
    team.sync.arrive_and_wait();

    projectBand(team, rank);
    team.sync.arrive_and_wait();

    // Files: slice j readied by member j mod members.
    const auto computed = [&](const TeamSlice &f) { return f.n > 0 && f.bandsDone == members; };
    // Rank 1 of 3 readies slices 1, 4, 7, …
    for (qsizetype j = rank; j < count; j += members) {
        TeamSlice &f = team.slice(j);
        if (computed(f))
            readyFiles(f);
    }
    if (!lead) {
        // Nothing of the block is touched after the arrival: the lead reports it.
        [[maybe_unused]] const auto arrival = team.sync.arrive();
        becomeIdle();
        emit calcFinished();
        return;
    }
    // The lead waits until every member has readied its files before reading any slice.
    team.sync.arrive_and_wait();

    for (qsizetype j = 0; j < count; ++j) {
        TeamSlice &f = team.slice(j);
        const bool done = computed(f);
        // sliceEnded is emitted between slices and once more after becomeIdle, so every
        // sliceStarted has its end.
        if (j > 0)
            emit sliceStarted(f.slice);
        if (done)
            reportSlice(f);
        emit sliceOutcome(run, f.slice, done, done ? QString() : f.sgm.refusal);
        if (j + 1 < count)
            emit sliceEnded();
    }
    becomeIdle();
    emit sliceEnded();
    emit calcFinished();
}

void CtCalc2::releaseBlockBuffers()
{
    slabScratch.release();
}

void CtCalc2::makePicture(ColorMapping mapping, bool fixed)
{
    // Nothing is drawn before any slice has been reported.
    if (result.isEmpty())
        return;
    if (!fixed) {
        result.valueRange(mapping.minV, mapping.maxV);
        emit valueRangeFound(mapping.minV, mapping.maxV);
    }
    result.toImage(picture, mapping);
    emit pictureMade(picture.copy(), genAndDispImage);
}

void CtCalc2::redraw(ColorMapping mapping, bool fixed)
{
    makePicture(mapping, fixed);
}

std::shared_ptr<TeamSlices> teamSlices(std::shared_ptr<TeamSlices> kept, qsizetype slices)
{
    if (!kept)
        kept = std::make_shared<TeamSlices>();
    // The list only grows, and a negative count is treated as 0; unique_ptr keeps each slice's
    // address fixed when the vector reallocates, which the pointer lists of a block rely on.
    while (kept->size() < size_t(std::max<qsizetype>(slices, 0)))
        kept->push_back(std::make_unique<TeamSlice>());
    return kept;
}
