#include "processing/sinogramgen.h"

#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "processing/colormapping.h"
#include "processing/hsgm.h"
#include "recon/fftplanner.h"
#include "support/log.h"

#include <fftw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

ImageRange usedImages(int images, const PartialDataSet &partial)
{
    ImageRange range{0, images};
    if (!partial.use)
        return range;
    range.start = partial.startImageNo;
    if (range.start < 1 || range.start >= images)
        range.start = 0;
    // The magnitude of the count, without the overflow of std::abs(INT_MIN).
    const qint64 wanted = std::abs(qint64(partial.usingImages));
    range.count = int(std::min<qint64>(wanted, images - range.start));
    return range;
}

std::vector<int> usedImageIndices(const ImgDatas &set, const PartialDataSet &partial)
{
    const ImageRange used = usedImages(set.selectedCount(), partial);
    std::vector<int> indices;
    for (int i = 0; i < set.count(); ++i) {
        const int position = set.position(i);
        if (position >= used.start && position - used.start < used.count)
            indices.push_back(i);
    }
    return indices;
}

namespace {

// Linear resampling of a detector line around the centre of rotation.
struct Resampler
{
    int h = 0;
    int width = 0;
    int k0 = 0;
    double f = 0;

    void operator()(const double *line, double *out) const
    {
        for (int j = 0; j < width; ++j) {
            const int k = k0 + j - (h - 1);
            out[j] = line[k] + f * (line[k + 1] - line[k]);
        }
    }
};

// Whether a reference image fits the set: of the size of its images, or (for a set cut to a
// window of detector lines) of the whole detector.
bool isWhole(const ImgData *img, const ImgDatas &set)
{
    return set.windowed() && img->width == set.fullWidth && img->height == set.fullHeight;
}

// Why a reference image does not fit the set ("I0 image size (100, 10) differs from the
// projections (256, 32)"); empty when it fits or there is none.
QString sizeMismatch(const ImgData *img, const ImgDatas &set, const char *what)
{
    if (!img || (img->width == set.width && img->height == set.height) || isWhole(img, set))
        return {};
    return QStringLiteral("%1 image size (%2, %3) differs from the projections (%4, %5)")
        .arg(QLatin1String(what))
        .arg(img->width)
        .arg(img->height)
        .arg(set.width)
        .arg(set.height);
}

} // namespace

namespace {

// One sinogram being made: its record, where its line lies in the images, its resampling, and
// the resampled I0 and background lines.
struct SinogramJob
{
    HSgm *hSgm = nullptr;
    int slice = 0;
    int line = 0;
    Resampler resample;
    std::vector<double> a;
    std::vector<double> b;
};

// Checks a slice and sets up its job; false when the slice is refused, with the cause in
// hSgm.refusal and, when `log`, the log line of the slice.
bool beginSinogram(const ImgDatas &set, HSgm &hSgm, bool rotAxIsV, double cor, int slice, int rows,
                   SinogramJob &job, std::vector<double> &buf, bool log)
{
    hSgm.refusal.clear();
    // A window cut across the slices of this axis holds no whole detector line.
    if (set.windowed() && set.windowIsRows() != rotAxIsV && set.count() > 0) {
        hSgm.refusal = set.missingSliceCause(rotAxIsV);
        if (log)
            set.reportMissingSlice(slice, rotAxIsV);
        return false;
    }
    const int n = rotAxIsV ? set.width : set.height;
    // The resampling reaches one sample beyond floor(cor) on both sides of the centre.
    if (!(std::floor(cor) > 0) || !(std::ceil(cor) < n - 1)) {
        // Without images there is nothing to refuse.
        if (n > 0) {
            hSgm.refusal = QStringLiteral("the centre of rotation %1 lies too close to the edge "
                                          "of the detector line (0 .. %2)")
                               .arg(cor)
                               .arg(n - 1);
            if (log) {
                qWarning().noquote() << QStringLiteral("Centre of rotation %1 lies too close to "
                                                       "the edge of the detector line (0 .. %2)")
                                            .arg(cor)
                                            .arg(n - 1);
            }
        }
        return false;
    }
    // Slices are numbered on the whole detector; the set may hold a window of its lines.
    const int line = set.lineOfSlice(slice, rotAxIsV);
    if (line < 0) {
        hSgm.refusal = set.missingSliceCause(rotAxIsV);
        if (log)
            set.reportMissingSlice(slice, rotAxIsV);
        return false;
    }
    const ImgData *i0 = set.i0Image();
    const ImgData *bg = set.bgImage();
    for (const auto &[img, what] : {std::pair(i0, "I0"), std::pair(bg, "Background")}) {
        hSgm.refusal = sizeMismatch(img, set, what);
        if (hSgm.refusal.isEmpty())
            continue;
        // Said apart from the refusal of the image field, which names no slice.
        if (log)
            logWithFile(
                QStringLiteral("No sinogram of slice %1: %2 :").arg(slice).arg(hSgm.refusal),
                img->filePath);
        return false;
    }

    job.hSgm = &hSgm;
    job.slice = slice;
    job.line = line;
    job.resample.h = int(std::floor(std::min(cor, n - cor - 1)));
    job.resample.width = 2 * job.resample.h - 1;
    job.resample.k0 = int(std::floor(cor));
    job.resample.f = cor - job.resample.k0;
    const int width = job.resample.width;
    hSgm.slice = slice;
    hSgm.resize(width, rows);

    buf.resize(size_t(n));
    auto readLine = [&](const ImgData &img, int at) {
        return rotAxIsV ? img.row(at, buf.data()) : img.column(at, buf.data());
    };
    job.a.assign(size_t(width), 1.0);
    job.b.assign(size_t(width), 0.0);
    if (i0)
        job.resample(readLine(*i0, isWhole(i0, set) ? slice : line), job.a.data());
    if (bg)
        job.resample(readLine(*bg, isWhole(bg, set) ? slice : line), job.b.data());
    return true;
}

} // namespace

int makeSinograms(const ImgDatas &set, std::span<HSgm *const> hSgms, bool rotAxIsV,
                  std::span<const double> cors, std::span<const int> slices,
                  const PartialDataSet &partial, bool logRefusals)
{
    const std::vector<int> used = usedImageIndices(set, partial);
    const int rows = int(used.size());
    std::vector<double> buf;
    std::vector<SinogramJob> jobs;
    // A ratio of 1 adds nothing, so that sinograms stay bit for bit as without the panels.
    const double ratio = set.incidentRatio;
    const bool fluxCorrected = ratio != 1.0 && std::isfinite(ratio) && ratio > 0;
    const double fluxLog = fluxCorrected ? std::log(ratio) : 0.0;
    const size_t count = std::min({hSgms.size(), cors.size(), slices.size()});
    for (size_t k = 0; k < count; ++k) {
        SinogramJob job;
        if (beginSinogram(set, *hSgms[k], rotAxIsV, cors[k], slices[k], rows, job, buf,
                          logRefusals))
            jobs.push_back(std::move(job));
    }
    // Image by image, every slice's line of it: the lines of one image lie close together in
    // memory (adjacent rows, or columns sharing their cache lines), so a block of slices reads
    // each projection once instead of once per slice.
    for (int i = 0; i < rows; ++i) {
        const int image = used[size_t(i)];
        const ImgData &img = *set.imgs.at(image);
        const int position = set.position(image);
        for (SinogramJob &job : jobs) {
            HSgm &hSgm = *job.hSgm;
            if (!hSgm.holdsSinogram())
                continue;
            const int width = hSgm.width;
            double *raw = hSgm.raw.data() + size_t(i) * width;
            double *sgm = hSgm.sgm.data() + size_t(i) * width;
            hSgm.positions[size_t(i)] = position;
            job.resample(
                rotAxIsV ? img.row(job.line, buf.data()) : img.column(job.line, buf.data()), raw);
            const double *a = job.a.data();
            const double *b = job.b.data();
            for (int j = 0; j < width; ++j) {
                double d0 = a[j] - b[j];
                double d1 = raw[j] - b[j];
                if (!(d0 > 0))
                    d0 = 1.0;
                if (!(d1 > 0))
                    d1 = 1.0;
                sgm[j] = std::log(d0 / d1);
            }
            if (fluxCorrected) {
                for (int j = 0; j < width; ++j)
                    sgm[j] += fluxLog;
            }
        }
    }
    return int(jobs.size());
}

bool makeSinogram(const ImgDatas &set, HSgm &hSgm, bool rotAxIsV, double cor, int slice,
                  const PartialDataSet &partial)
{
    HSgm *const records[] = {&hSgm};
    return makeSinograms(set, records, rotAxIsV, std::span(&cor, 1), std::span(&slice, 1), partial)
        == 1;
}

int imagesPer180(int images, double rangeDeg, int rowsUsed)
{
    // QImage holds at most 2^15 rows comfortably; a tiny range would ask for millions.
    constexpr double maxPer180 = 16384;
    if (!(rangeDeg > 0))
        return rowsUsed;
    return int(std::min(maxPer180, std::trunc(images * (180.0 / rangeDeg))));
}

QImage sinogramImage(const HSgm &hSgm, int per180, ColorScale &scale)
{
    double mn = DBL_MAX;
    double mx = -DBL_MAX;
    for (double v : hSgm.raw) {
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    if (!scale.isFixed()) {
        scale.setMinV(mn);
        scale.setMaxV(mx);
    }
    const int w = hSgm.width;
    const int e = std::max(per180, 0);
    QImage image(std::max(w, 0), 2 * e, QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    image.fill(0);
    const ColorMapping mapping = scale.mapping();
    const int rows = hSgm.holdsSinogram() ? std::min(e, hSgm.height) : 0;
    for (int i = 0; i < rows; ++i) {
        const double *raw = hSgm.rawRow(i);
        uchar *top = image.scanLine(i);
        uchar *mirrored = image.scanLine(e + i);
        for (int j = 0; j < w; ++j) {
            const uchar g = uchar(mapping.valueToGray(raw[j]));
            top[j] = g;
            mirrored[w - 1 - j] = g;
        }
    }
    return image;
}

QImage fourierSinogramImage(const HSgm &hSgm, ColorScale &scale)
{
    const int w = hSgm.width;
    const int r = hSgm.height;
    if (!hSgm.holdsSinogram() || w <= 0 || r <= 0)
        return QImage();

    const size_t count = size_t(2) * r * w;
    auto *in = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * count));
    auto *out = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * count));
    const double s = 1.0 / (2.0 * r * w);
    for (int i = 0; i < r; ++i) {
        const double *raw = hSgm.rawRow(i);
        for (int j = 0; j < w; ++j) {
            fftw_complex &upper = in[size_t(i) * w + j];
            fftw_complex &lower = in[size_t(r + i) * w + (w - 1 - j)];
            upper[0] = lower[0] = raw[j] * s;
            upper[1] = lower[1] = 0;
        }
    }
    fftw_plan plan;
    {
        std::lock_guard lock(fftPlannerMutex());
        plan = fftw_plan_dft_2d(2 * r, w, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    {
        std::lock_guard lock(fftPlannerMutex());
        fftw_destroy_plan(plan);
    }

    if (!scale.isFixed()) {
        scale.setMinV(-10);
        scale.setMaxV(10);
    }
    const ColorMapping mapping = scale.mapping();
    QImage image(w, 2 * r, QImage::Format_Grayscale8);
    for (int i = 0; i < 2 * r; ++i) {
        uchar *line = image.scanLine(i);
        for (int j = 0; j < w; ++j) {
            const fftw_complex &c = out[size_t(i) * w + j];
            line[j] = uchar(mapping.valueToGray(std::hypot(c[0], c[1])));
        }
    }
    fftw_free(in);
    fftw_free(out);
    return image;
}
