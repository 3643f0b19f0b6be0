#include "processing/corfinder.h"

#include "processing/hsgm.h"
#include "io/imgdatas.h"
#include "recon/fftplanner.h"
#include "processing/sinogramgen.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

// The smallest even n' >= n whose only prime factors are 2, 3 and 5: sizes FFTW is quick at.
int goodFftSize(int n)
{
    for (int m = std::max(2, n + (n & 1));; m += 2) {
        int r = m;
        for (int p : {2, 3, 5})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

// Removes ring artefacts: the part of the column mean that changes faster than its running
// median is a constant stripe, not the sample, and is taken off every row.
void removeStripes(std::vector<double> &sgm, int width, int rows)
{
    std::vector<double> mean(size_t(width), 0.0);
    for (int r = 0; r < rows; ++r) {
        const double *row = sgm.data() + size_t(r) * width;
        for (int j = 0; j < width; ++j)
            mean[size_t(j)] += row[j];
    }
    for (double &m : mean)
        m /= rows;
    constexpr int half = 5;
    std::vector<double> stripe(size_t(width), 0.0);
    double window[2 * half + 1];
    for (int j = 0; j < width; ++j) {
        const int a = std::max(0, j - half);
        const int b = std::min(width - 1, j + half);
        const int n = b - a + 1;
        std::copy(mean.begin() + a, mean.begin() + b + 1, window);
        std::nth_element(window, window + n / 2, window + n);
        stripe[size_t(j)] = mean[size_t(j)] - window[n / 2];
    }
    for (int r = 0; r < rows; ++r) {
        double *row = sgm.data() + size_t(r) * width;
        for (int j = 0; j < width; ++j)
            row[j] -= stripe[size_t(j)];
    }
}

// The double-wedge measure of how wrong a trial centre is (Vo, Atwood and Drakopoulos, Optics
// Express 22, 2014). A 180-degree half of the sinogram is followed by itself mirrored about the
// trial centre: the 360-degree sinogram it would be if the centre were right. A right sinogram
// keeps its 2D spectrum inside the bow tie |angular frequency| <= radius x |detector frequency|;
// a wrong centre breaks the sinogram where the halves meet, which puts energy at high angular
// and low detector frequencies, the double wedge. The measure is the spectrum's modulus summed
// over the wedge as a part of the sum over all frequencies, so that windows of different sizes
// and contents compare.
//
// The detector is binned by `bin` pixels in every phase, so that the mirror of a bin about any
// centre on the half-pixel grid is again a bin; rows are averaged in groups.
class WedgeMetric
{
public:
    WedgeMetric(const std::vector<double> &sgm, int width, const std::vector<int> &halfStarts,
                int rowsPerHalf, int bin, int groups)
        : width_(width), bin_(bin), groups_(groups), sets_(int(halfStarts.size()))
    {
        binsPerPhase_ = width / bin;
        columns_ = goodFftSize(binsPerPhase_ + 4);
        binned_.assign(size_t(sets_) * bin * groups * binsPerPhase_, 0.0);
        std::vector<double> line(static_cast<size_t>(width));
        for (int s = 0; s < sets_; ++s) {
            for (int g = 0; g < groups; ++g) {
                const int r0 = halfStarts[size_t(s)] + int(qint64(g) * rowsPerHalf / groups);
                const int r1 = halfStarts[size_t(s)] + int(qint64(g + 1) * rowsPerHalf / groups);
                std::fill(line.begin(), line.end(), 0.0);
                for (int r = r0; r < r1; ++r) {
                    const double *row = sgm.data() + size_t(r) * width;
                    for (int j = 0; j < width; ++j)
                        line[size_t(j)] += row[j];
                }
                const double scale = 1.0 / (double(r1 - r0) * bin);
                for (int phase = 0; phase < bin; ++phase) {
                    double *out = binnedRow(s, phase, g);
                    for (int i = 0; i < binsPerPhase_; ++i) {
                        const int first = i * bin + phase;
                        double sum = 0;
                        if (first + bin <= width)
                            for (int k = 0; k < bin; ++k)
                                sum += line[size_t(first + k)];
                        out[i] = sum * scale;
                    }
                }
            }
        }
        const int rows = 2 * groups;
        const int freqs = columns_ / 2 + 1;
        in_ = fftw_alloc_real(size_t(rows) * columns_);
        out_ = fftw_alloc_complex(size_t(rows) * freqs);
        modulus_.assign(size_t(rows) * freqs, 0.0);
        {
            std::lock_guard lock(fftPlannerMutex());
            plan_ = fftw_plan_dft_r2c_2d(rows, columns_, in_, out_, FFTW_ESTIMATE);
        }
        // A sample fills at most the half window, columns_ / 2 bins: the bow tie of angular
        // harmonic k (per turn) reaches down to detector frequency index |k| / pi. One index of
        // margin keeps the window's leakage out.
        for (int p = 1; p < rows; ++p) {
            const int k = std::abs(p <= groups ? p : p - rows);
            const int qMax = int(std::floor(k / pi));
            // High detector frequencies hold mostly photon noise.
            for (int q = 0; q <= std::min(qMax, freqs / 4); ++q)
                wedge_.push_back(p * freqs + q);
        }
    }

    ~WedgeMetric()
    {
        {
            std::lock_guard lock(fftPlannerMutex());
            fftw_destroy_plan(plan_);
        }
        fftw_free(in_);
        fftw_free(out_);
    }

    WedgeMetric(const WedgeMetric &) = delete;
    WedgeMetric &operator=(const WedgeMetric &) = delete;

    // The measure at centre c (an index along the line, 2c an integer), summed over the halves.
    // Negative when the window around c is too small.
    double operator()(double c)
    {
        double total = 0;
        for (int s = 0; s < sets_; ++s) {
            const double m = measure(s, c);
            if (m < 0)
                return -1;
            total += m;
        }
        return total;
    }

    // Half the widest window around c: both sides of the line must be measured.
    double reach(double c) const { return std::min(c, width_ - 1 - c); }

private:
    double *binnedRow(int s, int phase, int g)
    {
        return binned_.data() + ((size_t(s) * bin_ + phase) * groups_ + g) * binsPerPhase_;
    }

    double measure(int s, double c)
    {
        const int rows = 2 * groups_;
        const double halfBin = (bin_ - 1) / 2.0;
        // The window, a Tukey taper, ends where the last whole bin ends.
        const double window = std::min(reach(c), (columns_ / 2 - 1.0) * bin_) - halfBin - 0.5;
        if (window < 2 * bin_)
            return -1;
        const int i0 = int(std::lround((c - halfBin) / bin_)) - columns_ / 2;
        const qint64 v0 = qint64(std::lround(2 * c)) - (bin_ - 1) - qint64(bin_) * i0;
        const int mirrorPhase = int(((v0 % bin_) + bin_) % bin_);
        const qint64 mirrorFirst = (v0 - mirrorPhase) / bin_; // mirror bin of column 0
        std::vector<double> weight(size_t(columns_), 0.0);
        int j0 = columns_, j1 = -1;
        constexpr double taper = 0.3;
        for (int j = 0; j < columns_; ++j) {
            const double d = std::abs(bin_ * double(i0 + j) + halfBin - c) / window;
            if (d >= 1)
                continue;
            const double t = (d - (1 - taper)) / taper;
            weight[size_t(j)] = t <= 0 ? 1.0 : 0.5 * (1 + std::cos(pi * t));
            j0 = std::min(j0, j);
            j1 = std::max(j1, j);
        }
        std::fill(in_, in_ + size_t(rows) * columns_, 0.0);
        for (int g = 0; g < groups_; ++g) {
            const double *top = binnedRow(s, 0, g);
            const double *mirrored = binnedRow(s, mirrorPhase, g);
            double *a = in_ + size_t(g) * columns_;
            double *b = in_ + size_t(g + groups_) * columns_;
            for (int j = j0; j <= j1; ++j) {
                const qint64 i = i0 + j;
                const qint64 im = mirrorFirst - j;
                if (i < 0 || i >= binsPerPhase_ || im < 0 || im >= binsPerPhase_)
                    continue;
                a[j] = top[i] * weight[size_t(j)];
                b[j] = mirrored[im] * weight[size_t(j)];
            }
        }
        fftw_execute(plan_);
        // Everything but the zero angular frequency, which holds each column's mean.
        const int freqs = columns_ / 2 + 1;
        for (size_t i = freqs; i < size_t(rows) * freqs; ++i)
            modulus_[i] = std::hypot(out_[i][0], out_[i][1]);
        double all = 0;
        for (size_t i = freqs; i < size_t(rows) * freqs; ++i)
            all += modulus_[i];
        if (!(all > 0))
            return 0;
        double wedge = 0;
        for (int index : wedge_)
            wedge += modulus_[size_t(index)];
        return wedge / all;
    }

    int width_;
    int bin_;
    int groups_;
    int sets_;
    int binsPerPhase_ = 0;
    int columns_ = 0;
    std::vector<double> binned_;
    std::vector<int> wedge_;
    std::vector<double> modulus_;
    double *in_ = nullptr;
    fftw_complex *out_ = nullptr;
    fftw_plan plan_ = nullptr;
};

struct Trial
{
    double c;
    double m;
};

// The trials from c0 to c1 (2c on the integer grid) at `step`, skipping centres whose window
// is too small.
std::vector<Trial> scan(WedgeMetric &metric, double c0, double c1, double step)
{
    std::vector<Trial> trials;
    for (double c = c0; c <= c1 + 1e-9; c += step) {
        const double ch = std::round(2 * c) / 2;
        const double m = metric(ch);
        if (m >= 0)
            trials.push_back({ch, m});
    }
    return trials;
}

size_t argMin(const std::vector<Trial> &t)
{
    size_t best = 0;
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i].m < t[best].m)
            best = i;
    return best;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// How far a minimum of the curve dips below its surroundings within `reach` trials on either
// side: a wrong centre whose window barely meets the sample makes a broad, shallow trough, the
// right one a sharp notch.
double prominence(const std::vector<Trial> &t, size_t i, size_t reach)
{
    double left = t[i].m, right = t[i].m;
    for (size_t k = i - std::min(i, reach); k < i; ++k)
        left = std::max(left, t[k].m);
    for (size_t k = i + 1; k < std::min(t.size(), i + reach + 1); ++k)
        right = std::max(right, t[k].m);
    return std::min(left, right) - t[i].m;
}

// How sure the coarse curve is of its minimum: how deep the best minimum lies below the
// curve's typical level, and how much sharper its notch is than that of any other minimum
// well away from it; none when the best lies at the edge of the searched range.
double coarseConfidence(const std::vector<Trial> &t, double separation)
{
    if (t.size() < 5)
        return 0;
    const size_t best = argMin(t);
    if (best == 0 || best + 1 == t.size())
        return 0;
    std::vector<double> values;
    for (const Trial &x : t)
        values.push_back(x.m);
    const double level = median(values);
    constexpr size_t reach = 4;
    const double notch = prominence(t, best, reach);
    if (!(level > 0) || !(notch > 0))
        return 0;
    double other = 0;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (std::abs(t[i].c - t[best].c) >= separation && t[i].m <= t[i - 1].m
            && t[i].m <= t[i + 1].m)
            other = std::max(other, prominence(t, i, reach));
    }
    // A unique minimum: 1 when no other notch is more than half as deep.
    const double uniqueness = std::clamp(2.0 * (1.0 - other / notch), 0.0, 1.0);
    // A distinct minimum: its depth against the level; noise alone makes a few percent.
    const double relative = (level - t[best].m) / level;
    const double distinct = std::clamp((relative - 0.05) / 0.15, 0.0, 1.0);
    return uniqueness * distinct;
}

} // namespace

CorEstimate estimateCor(const double *sgm, int width, int rows, std::span<const double> thetas,
                        double firstPosition)
{
    CorEstimate result;
    if (!sgm || width < 16 || rows < 4 || int(thetas.size()) < rows)
        return result;

    // Rows per 180 degrees from the typical angular step.
    std::vector<double> steps;
    for (int r = 1; r < rows; ++r)
        steps.push_back(std::abs(thetas[size_t(r)] - thetas[size_t(r - 1)]));
    const double step = median(steps);
    if (!(step > 0))
        return result;
    const int perHalf = std::min(rows, int(std::lround(pi / step)));
    if (perHalf < 4)
        return result;
    // The 180-degree halves measured: successive ones, and the last rows when they are left over.
    std::vector<int> halfStarts;
    for (int s = 0; s + perHalf <= rows; s += perHalf)
        halfStarts.push_back(s);
    if (halfStarts.back() + perHalf < rows)
        halfStarts.push_back(rows - perHalf);

    std::vector<double> data(sgm, sgm + size_t(width) * rows);
    for (double &v : data)
        if (!std::isfinite(v))
            v = 0;
    removeStripes(data, width, rows);

    // The narrowest window the search accepts: a fifth of the line on either side.
    const double minReach = std::max(8.0, width / 5.0);
    const double lo = minReach;
    const double hi = width - 1 - minReach;
    if (hi < lo)
        return result;

    // Coarse: about 128 bins across the line, every half bin.
    int bin = std::max(1, int(std::ceil(width / 128.0)));
    std::vector<Trial> trials;
    double confidence = 0;
    {
        WedgeMetric metric(data, width, halfStarts, perHalf, bin, std::min(perHalf, 128));
        trials = scan(metric, lo, hi, std::max(0.5, bin / 2.0));
        if (trials.empty())
            return result;
        confidence = coarseConfidence(trials, 4.0 * bin);
    }
    double centre = trials[argMin(trials)].c;

    // Finer: a quarter of the binning each time, down to about 1024 bins across the line.
    const int finestBin = std::max(1, int(std::ceil(width / 1024.0)));
    double range = std::max(3.0, 2.0 * bin);
    while (true) {
        bin = std::max(finestBin, bin / 4);
        const bool last = bin == finestBin;
        const double trialStep = last ? 0.5 : std::max(0.5, bin / 2.0);
        WedgeMetric metric(data, width, halfStarts, perHalf, bin, std::min(perHalf, 256));
        trials = scan(metric, centre - range, centre + range, trialStep);
        if (trials.empty())
            return result;
        const size_t best = argMin(trials);
        centre = trials[best].c;
        if (last) {
            if (best > 0 && best + 1 < trials.size()) {
                // The vertex of the parabola through the minimum and its neighbours.
                const double a = trials[best - 1].m;
                const double b = trials[best].m;
                const double c = trials[best + 1].m;
                const double curvature = a - 2 * b + c;
                if (curvature > 0)
                    centre +=
                        std::clamp(0.5 * trialStep * (a - c) / curvature, -trialStep, trialStep);
            } else {
                confidence *= 0.5; // not bracketed: the coarse search went wrong
            }
            break;
        }
        range = std::max(3.0, 2.0 * bin);
    }

    result.centre = firstPosition + centre;
    result.confidence = std::clamp(confidence, 0.0, 1.0);
    result.found = result.confidence >= corConfidenceThreshold;
    return result;
}

bool makeLineSinogram(const ImgDatas &set, HSgm &hSgm, bool rotAxIsV, int slice,
                      const PartialDataSet &partial, double *firstPosition)
{
    const int n = rotAxIsV ? set.width : set.height;
    const int cor = (n - 1) / 2;
    if (!makeSinogram(set, hSgm, rotAxIsV, cor, slice, partial))
        return false;
    const int h = std::min(cor, n - cor - 1);
    if (firstPosition)
        *firstPosition = cor - (h - 1);
    return true;
}
