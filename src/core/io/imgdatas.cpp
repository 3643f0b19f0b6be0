/*
 * Collects the projections of one data set: a single-image file is loaded whole by beginAdd, while
 * an HDF5 scan is opened and checked by beginAdd and then read in batches of frames by continueAdd
 * until it reports Accepted or Refused; add() loops the two. The first accepted image fixes the
 * full detector size and, through acceptSize, the line window that later images are cut to, and
 * later images must have that same full size. Each image is appended with its position in the
 * selected file list, and `selected` tracks one past the highest position offered, so refused
 * files leave gaps. A scan is checked against the physical memory or a test limit before its
 * frames are read. The slice helpers translate detector slice numbers into lines of the windowed
 * images.
 */
#include "io/imgdatas.h"

#include "io/h5scan.h"
#include "io/imgdata.h"
#include "support/log.h"
#include "support/runproblems.h"

#include <QSysInfo>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

ImgDatas::ImgDatas(QObject *parent) : QObject(parent) { }

ImgDatas::~ImgDatas()
{
    clear();
}

bool ImgDatas::add(QString filePath)
{
    // `selected` is one past the last position offered, so each call appends at the next free
    // position.
    return add(filePath, selected);
}

bool ImgDatas::add(QString filePath, int position)
{
    // GoesOn only comes from a scan, so a single-image file returns right after beginAdd.
    AddResult r = beginAdd(filePath, position);
    while (r == AddResult::GoesOn)
        r = continueAdd();
    return r == AddResult::Accepted;
}

void ImgDatas::setLineWindow(int first, int last, bool rows)
{
    wantFirst = first;
    wantLast = last;
    wantRows = rows;
}

// Only the first image of a set (width still 0) sets fullWidth and fullHeight and turns the
// requested window into the set's window. Later images are compared with the full size, not with
// the windowed width and height.
bool ImgDatas::acceptSize(int w, int h, const QString &filePath)
{
    if (width == 0) {
        // The request is a window only when wantFirst >= 0 and wantLast >= wantFirst. The defaults
        // (0 and -1) keep every line.
        const bool cut = wantFirst >= 0 && wantLast >= wantFirst;
        const int lines = wantRows ? h : w;
        if (cut && wantFirst >= lines) {
            logWithFile(QStringLiteral("The detector %1 window %2 .. %3 lies outside the %4 %1 "
                                       "of the images :")
                            .arg(wantRows ? QStringLiteral("rows") : QStringLiteral("columns"))
                            .arg(wantFirst)
                            .arg(wantLast)
                            .arg(lines),
                        filePath);
            return false;
        }
        fullWidth = w;
        fullHeight = h;
        windowRows = wantRows;
        windowFirst = cut ? wantFirst : 0;
        windowCount = cut ? std::min(wantLast, lines - 1) - wantFirst + 1 : 0;
        // A window of every line is no window.
        if (windowCount == lines && windowFirst == 0)
            windowCount = 0;
        // A window of rows narrows the height and a window of columns narrows the width. Example:
        // rows 90 .. 99 of a 200 x 100 image give width 200 and height 10.
        width = windowed() && !windowRows ? windowCount : w;
        height = windowed() && windowRows ? windowCount : h;
        return true;
    }
    if (w != fullWidth || h != fullHeight) {
        logWithFile(QStringLiteral("Mismatch image size: (%1, %2) != (%3, %4) : ")
                        .arg(fullWidth)
                        .arg(fullHeight)
                        .arg(w)
                        .arg(h),
                    filePath);
        return false;
    }
    return true;
}

ImgDatas::AddResult ImgDatas::beginAdd(const QString &filePath, int position)
{
    // A new add ends any scan still being read; the frames it already appended stay.
    abandonScan();
    // INT_MAX is treated like a negative position because position + 1 below would overflow for
    // it.
    if (position < 0 || position == std::numeric_limits<int>::max())
        position = selected;
    // The position counts as selected from here on, even if the file is refused further down.
    selected = std::max(selected, position + 1);
    const ImgFileType type = imgFileTypeOf(filePath);
    if (type == ImgFileType::Hdf5) {
        auto opened = std::make_unique<H5Scan>();
        if (!opened->open(filePath))
            return AddResult::Refused;
        // When this scan starts the set, acceptSize has just set width and height from 0, so a
        // failed memory check puts them back to 0 (oldWidth and oldHeight were taken before
        // acceptSize).
        const bool startsSet = width == 0;
        const int oldWidth = width, oldHeight = height;
        if (!acceptSize(opened->width(), opened->height(), filePath))
            return AddResult::Refused;
        // The bytes the scan's frames need, cut to the window, are added to those of the images
        // already held.
        const qint64 need = opened->bytesInMemory(windowCount);
        if (!fitsInMemory(bytesHeld() + need, filePath)) {
            if (startsSet) {
                width = oldWidth;
                height = oldHeight;
            }
            return AddResult::Refused;
        }
        const FrameWindow window{windowFirst, windowCount, windowRows};
        if (startsSet) {
            PixelBlock flat, dark;
            // The flat and dark means are cut to the same window as the projections. If either
            // read fails, width and height go back to 0 so the next file starts a set again.
            if (!opened->meanOfFlats(window, flat) || !opened->meanOfDarks(window, dark)) {
                width = height = 0;
                return AddResult::Refused;
            }
            // Each mean is reset first so that no earlier mean survives. Only a non-empty block
            // becomes an ImgDataFrame, so a scan without flats or darks leaves that mean null.
            for (auto [block, mean] : {std::pair{&flat, &flatMean}, std::pair{&dark, &darkMean}}) {
                mean->reset();
                if (block->size() > 0) {
                    auto img = std::make_unique<ImgDataFrame>();
                    img->filePath = filePath;
                    img->adopt(std::move(*block));
                    *mean = std::move(img);
                }
            }
            // Angles come only from the scan that starts the set.
            angles = opened->angles();
        }
        scan = std::move(opened);
        scanPosition = position;
        scanRead = 0;
        scanTotal = scan->projectionCount();
        // The index where this scan's frames will begin, so continueAdd can remove all of them if
        // a later read fails.
        scanFirstImage = imgs.size();
        // Every frame of the scan counts as selected at once. Example: position 3 with 180 frames
        // makes selected at least 183.
        selected = std::max(selected, position + scanTotal);
        return AddResult::GoesOn;
    }
    std::unique_ptr<ImgData> img(newImgData(type));
    if (!img)
        return AddResult::Refused;
    img->filePath = filePath;
    // load() reports its outcome through `ready`, which is checked next.
    img->load();
    if (!img->ready) {
        logWithFile(QStringLiteral("File is not ready to access"), filePath);
        return AddResult::Refused;
    }
    if (!acceptSize(img->width, img->height, filePath))
        return AddResult::Refused;
    // Only a windowed set cuts the image down to its lines.
    if (windowed() && !img->keepLines(windowFirst, windowCount, windowRows)) {
        logWithFile(QStringLiteral("Can not keep the detector lines %1 .. %2 of")
                        .arg(windowFirst)
                        .arg(windowFirst + windowCount - 1),
                    filePath);
        return AddResult::Refused;
    }
    // release() hands ownership to imgs.
    imgs.append(img.release());
    positions.append(position);
    return AddResult::Accepted;
}

int ImgDatas::framesPerStep() const
{
    // Frame bytes are width x height x the bytes per pixel of the scan's format, or 2 bytes
    // without a scan. The max with 1 keeps the division below away from zero.
    const qint64 frame = std::max<qint64>(
        1, qint64(width) * height * (scan ? PixelBlock::bytesPerPixel(scan->format()) : 2));
    // 64 MB divided by the frame size, clamped to 1 .. 4096. Example: a 2048 x 2048 16-bit frame
    // takes 8 MB, so 8 frames are read per step.
    return int(std::clamp<qint64>((qint64(64) << 20) / frame, 1, 4096));
}

ImgDatas::AddResult ImgDatas::continueAdd()
{
    if (!scan)
        return AddResult::Refused;
    // The last step reads only the frames that remain.
    const int n = std::min(framesPerStep(), scanTotal - scanRead);
    std::vector<PixelBlock> blocks;
    blocks.reserve(size_t(n));
    // Frames are read already cut to the set's window.
    if (!scan->readProjections(scanRead, n, {windowFirst, windowCount, windowRows}, blocks)) {
        // Frames of a file that could not be read whole are not kept: a scan with a hole in
        // the middle would give wrong angles to every later frame.
        for (qsizetype i = imgs.size() - 1; i >= scanFirstImage; --i) {
            delete imgs.takeAt(i);
            positions.removeAt(i);
        }
        // The failed scan then counts as one refused file at its own position rather than as
        // scanTotal of them, since refusedCount is selectedCount minus count.
        selected = scanPosition + 1;
        if (scanFirstImage == 0) {
            // The scan started the set: nothing fixes its size or window now.
            flatMean.reset();
            darkMean.reset();
            angles.clear();
            width = height = fullWidth = fullHeight = 0;
            windowFirst = windowCount = 0;
        }
        scan.reset();
        return AddResult::Refused;
    }
    for (PixelBlock &block : blocks) {
        auto *img = new ImgDataFrame;
        img->filePath = scan->path();
        img->adopt(std::move(block));
        imgs.append(img);
        // Each frame's position is the scan's position plus the frame index, so frame order
        // decides its angle.
        positions.append(scanPosition + scanRead);
        ++scanRead;
    }
    if (scanRead < scanTotal)
        return AddResult::GoesOn;
    // The scan is released only after its last frame, which makes addGoesOn() false.
    scan.reset();
    return AddResult::Accepted;
}

QString ImgDatas::fileBeingAdded() const
{
    return scan ? scan->path() : QString();
}

void ImgDatas::abandonScan()
{
    if (!scan)
        return;
    // A scan left half-read (another load began) keeps the frames it has: they are in order.
    scan.reset();
}

std::unique_ptr<ImgData> ImgDatas::takeFlatMean()
{
    // Moves ownership out, so a second call returns null.
    return std::move(flatMean);
}

std::unique_ptr<ImgData> ImgDatas::takeDarkMean()
{
    return std::move(darkMean);
}

int ImgDatas::lineOfSlice(int slice, bool rotAxIsV) const
{
    if (windowed() && rotAxIsV != windowRows)
        return -1;
    const int line = slice - (windowed() ? windowFirst : 0);
    const int lines = rotAxIsV ? height : width;
    return line >= 0 && line < lines ? line : -1;
}

void ImgDatas::reportMissingSlice(int slice, bool rotAxIsV) const
{
    // The three cases match those of missingSliceCause.
    const int lines = rotAxIsV ? height : width;
    if (windowed() && rotAxIsV != windowRows) {
        qWarning().noquote()
            << QStringLiteral("No sinogram of slice %1: the data set holds detector %2 %3 .. %4 "
                              "only, which cut across slices of this rotation axis; load it "
                              "again with this axis")
                   .arg(slice)
                   .arg(windowRows ? QStringLiteral("rows") : QStringLiteral("columns"))
                   .arg(windowFirst)
                   .arg(windowFirst + windowCount - 1);
    } else if (windowed()) {
        qWarning().noquote()
            << QStringLiteral("No sinogram of slice %1: it lies outside the loaded detector %2 "
                              "%3 .. %4")
                   .arg(slice)
                   .arg(windowRows ? QStringLiteral("rows") : QStringLiteral("columns"))
                   .arg(windowFirst)
                   .arg(windowFirst + windowCount - 1);
    } else {
        qWarning().noquote() << QStringLiteral("Slice %1 lies outside the images (0 .. %2)")
                                    .arg(slice)
                                    .arg(lines - 1);
    }
}

QString ImgDatas::missingSliceCause(bool rotAxIsV) const
{
    const QString lines = windowRows ? QStringLiteral("rows") : QStringLiteral("columns");
    if (windowed() && rotAxIsV != windowRows) {
        return QStringLiteral("the data set holds detector %1 %2 .. %3 only, which cut across "
                              "slices of this rotation axis; load it again with this axis")
            .arg(lines)
            .arg(windowFirst)
            .arg(windowFirst + windowCount - 1);
    }
    if (windowed()) {
        return QStringLiteral("they lie outside the loaded detector %1 %2 .. %3")
            .arg(lines)
            .arg(windowFirst)
            .arg(windowFirst + windowCount - 1);
    }
    return QStringLiteral("they lie outside the images (0 .. %1)")
        .arg((rotAxIsV ? height : width) - 1);
}

bool ImgDatas::clipSliceRange(int &from, int &to, int step, bool rotAxIsV) const
{
    // A set without a window, or an empty set, needs no clipping.
    if (!windowed() || count() == 0)
        return true;
    const int lo = windowFirst, hi = windowFirst + windowCount - 1;
    if (rotAxIsV != windowRows)
        return false;
    // A step of 0 is taken as 1 or -1 in the direction from `from` to `to`.
    const long long s = step == 0 ? (from <= to ? 1 : -1) : step;
    // The slices of the range in order, from the first one held to the last one held.
    long long first = from, last = to;
    const long long a = std::min<long long>(from, to), b = std::max<long long>(from, to);
    if (b < lo || a > hi)
        return false;
    auto onGrid = [&](long long v, bool up) {
        // The nearest slice of the range's grid at or beyond v in the direction of travel.
        const long long d = std::llabs(s);
        // `off` is the distance of v past the last grid slice, kept non-negative for negative
        // differences. Going up rounds v up to the next grid slice, and going down rounds it down.
        const long long off = ((v - from) % d + d) % d;
        return off == 0 ? v : (up ? v + (d - off) : v - off);
    };
    if (s > 0) {
        // Example: 80 .. 120 in steps of 3 with a window of 90 .. 99 gives first = 92 ((90 - 80) %
        // 3 = 1, plus 2) and last = 99, so 92 .. 99 is reported.
        first = onGrid(std::max<long long>(from, lo), true);
        last = std::min<long long>(to, hi);
    } else {
        // Example: 120 .. 80 in steps of -3 with a window of 90 .. 99 gives first = 99 ((99 - 120)
        // lies on the grid) and last = 90.
        first = onGrid(std::min<long long>(from, hi), false);
        last = std::max<long long>(to, lo);
    }
    // Snapping to the grid can carry `first` past `last`; then no slice of the range is held.
    if ((s > 0 && first > last) || (s < 0 && first < last))
        return false;
    if (first != from || last != to) {
        qWarning().noquote() << QStringLiteral("Slices %1 .. %2 reach beyond the loaded detector "
                                               "%3 %4 .. %5: slices %6 .. %7 are reconstructed")
                                    .arg(from)
                                    .arg(to)
                                    .arg(windowRows ? QStringLiteral("rows")
                                                    : QStringLiteral("columns"))
                                    .arg(lo)
                                    .arg(hi)
                                    .arg(first)
                                    .arg(last);
        // Both values lie between the window's bounds and the original ints, so the casts keep
        // them.
        from = int(first);
        to = int(last);
    }
    return true;
}

void ImgDatas::dropLast()
{
    if (imgs.isEmpty())
        return;
    delete imgs.takeLast();
    positions.removeLast();
    // `selected` falls back to one past the new last position, so positions offered after it no
    // longer count as refused.
    selected = positions.isEmpty() ? 0 : positions.last() + 1;
    if (imgs.isEmpty()) {
        // Nothing is left that fixes the size or the window.
        width = height = fullWidth = fullHeight = 0;
        windowFirst = windowCount = 0;
    }
}

qint64 ImgDatas::bytesHeld() const
{
    qint64 total = 0;
    for (const ImgData *img : imgs)
        total += qint64(img->width) * img->height * std::max(1, img->storedBytesPerPixel());
    return total;
}

namespace {
// Atomic so it can be set and read from different threads without a data race. 0 means no test
// limit.
std::atomic<qint64> limitForTests{0};
}

qint64 ImgDatas::physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, memory is taken as unlimited.
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize
                                     : std::numeric_limits<qint64>::max();
}

void ImgDatas::setMemoryLimit(qint64 bytes)
{
    // A negative limit is stored as 0, which means the physical memory.
    limitForTests = std::max<qint64>(bytes, 0);
}

qint64 ImgDatas::memoryLimit()
{
    const qint64 set = limitForTests;
    return set > 0 ? set : physicalMemory();
}

bool ImgDatas::fitsInMemory(qint64 bytes, const QString &what) const
{
    const qint64 limit = memoryLimit();
    if (bytes <= limit)
        return true;
    // Prints bytes as whole MiB.
    const auto mb = [](qint64 b) { return QString::number(double(b) / (1 << 20), 'f', 0); };
    logWithFile(QStringLiteral("The data set would take %1 MB in memory, more than the %2 MB "
                               "of physical memory: nothing is loaded (a detector row window, "
                               "images_load_rows, loads fewer lines) :")
                    .arg(mb(bytes), mb(limit)),
                what);
    return false;
}

void ImgDatas::clearImgs()
{
    // Drops the scan, the means and the angles together with the images; the size and window stay.
    scan.reset();
    flatMean.reset();
    darkMean.reset();
    angles.clear();
    qDeleteAll(imgs);
    imgs.clear();
    positions.clear();
    selected = 0;
}

int ImgDatas::position(int index) const
{
    // An index without a recorded position stands at itself.
    return index >= 0 && index < positions.size() ? positions.at(index) : index;
}

int ImgDatas::selectedCount() const
{
    // `selected` can be below count() when images were put into imgs directly.
    return std::max(selected, count());
}

void ImgDatas::reportRefused() const
{
    // The count is recorded even when it is zero; only the log line depends on it being positive.
    RunProblems::instance().add(RunProblems::FileRefused, refusedCount());
    if (refusedCount() > 0)
        qWarning().noquote() << QStringLiteral("%1 of %2 files of the data set were refused; "
                                               "their projections are left out")
                                    .arg(refusedCount())
                                    .arg(selectedCount());
}

void ImgDatas::clear()
{
    clearImgs();
    width = 0;
    height = 0;
    fullWidth = 0;
    fullHeight = 0;
    windowFirst = 0;
    windowCount = 0;
}

bool ImgDatas::makeImage(int index, QImage &image, ColorScale &scale)
{
    if (index < 0 || index >= imgs.size())
        return false;
    imgs[index]->toImage(image, scale);
    emit imageUpdated();
    return true;
}

static const ImgData *loaded(ImgData *const *where)
{
    // Null when the slot, the pointer in it, or its image is not ready.
    return where && *where && (*where)->ready ? *where : nullptr;
}

const ImgData *ImgDatas::i0Image() const
{
    return loaded(i0Img);
}

const ImgData *ImgDatas::bgImage() const
{
    return loaded(bgImg);
}
