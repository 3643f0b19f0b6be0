#include "spectra/alignment.h"

#include "recon/fftplanner.h"

#include <QDebug>
#include <QFile>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Dims
{
    int nx = 0, ny = 0, nz = 0;
    size_t count() const { return size_t(nx) * size_t(ny) * size_t(nz); }
    int halfX() const { return nx / 2 + 1; }
    size_t spectrumCount() const { return size_t(halfX()) * size_t(ny) * size_t(nz); }
};

// The window is 1 up to this fraction of the half size (radially, in the plane) and falls to 0
// by a Hann taper at the outer one. The outer one stays well inside the reconstruction circle
// (radius ~ width / 2): its edge and the outside are the same in every slice and would otherwise
// correlate at zero shift.
constexpr double windowFlat = 0.6;
constexpr double windowZero = 0.85;
// Along z the block's ends are tapered over this fraction of the depth each.
constexpr double windowEndZ = 0.25;
// The cross-power spectrum is weighed 1 up to this fraction of the Nyquist frequency (radially)
// and falls to 0 by a cosine at the outer one. Near Nyquist the sampled images are mostly
// aliasing (and, in reconstructions, noise), whose phases do not follow a sub-pixel shift and,
// normalised to the same weight as the rest, bias the peak by several hundredths of a pixel
// (Stone, Orchard, Chang & Martucci, IEEE Trans. Geosci. Remote Sens. 39 (2001) 2235, leave
// those frequencies out for the same reason).
constexpr double spectrumFull = 0.3;
constexpr double spectrumZero = 0.8;

std::vector<double> planeWindow(const Dims &d)
{
    std::vector<double> w(size_t(d.nx) * size_t(d.ny));
    const double cx = 0.5 * (d.nx - 1), cy = 0.5 * (d.ny - 1);
    for (int y = 0; y < d.ny; ++y) {
        const double v = (y - cy) / (0.5 * d.ny);
        for (int x = 0; x < d.nx; ++x) {
            const double u = (x - cx) / (0.5 * d.nx);
            const double r = std::sqrt(u * u + v * v);
            double value = 0;
            if (r <= windowFlat)
                value = 1;
            else if (r < windowZero)
                value = 0.5 * (1 + std::cos(pi * (r - windowFlat) / (windowZero - windowFlat)));
            w[size_t(y) * d.nx + x] = value;
        }
    }
    return w;
}

std::vector<double> depthWindow(int nz)
{
    std::vector<double> w(size_t(nz), 1.0);
    if (nz == 1)
        return w;
    const double taper = windowEndZ * nz;
    for (int z = 0; z < nz; ++z) {
        const double u = std::min(z + 0.5, nz - z - 0.5) / taper;
        if (u < 1)
            w[size_t(z)] = 0.5 * (1 - std::cos(pi * u));
    }
    return w;
}

// The windowed, mean-free image in `out`. False when nothing but rounding is left, i.e. the
// image is flat (or all zero, or all non-finite) where the window sees it.
bool prepare(const float *image, const Dims &d, const std::vector<double> &plane,
             const std::vector<double> &depth, double *out)
{
    const size_t planeSize = plane.size();
    double weighted = 0, weights = 0;
    for (int z = 0; z < d.nz; ++z) {
        const float *src = image + size_t(z) * planeSize;
        for (size_t i = 0; i < planeSize; ++i) {
            if (std::isfinite(src[i])) {
                const double w = depth[size_t(z)] * plane[i];
                weighted += w * src[i];
                weights += w;
            }
        }
    }
    if (!(weights > 0))
        return false;
    // The weighted mean: the window then leaves nothing at zero frequency.
    const double mean = weighted / weights;
    double total = 0, left = 0;
    for (int z = 0; z < d.nz; ++z) {
        const float *src = image + size_t(z) * planeSize;
        double *dst = out + size_t(z) * planeSize;
        for (size_t i = 0; i < planeSize; ++i) {
            if (!std::isfinite(src[i])) {
                dst[i] = 0;
                continue;
            }
            const double w = depth[size_t(z)] * plane[i];
            dst[i] = w * (src[i] - mean);
            total += (w * src[i]) * (w * src[i]);
            left += dst[i] * dst[i];
        }
    }
    // Float images carry ~1e-7 relative rounding: below that they are flat.
    return left > 1e-14 * total;
}

// Plans are made and destroyed under the process-wide planner lock.
struct Plan
{
    fftw_plan plan = nullptr;
    Plan() = default;
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    ~Plan()
    {
        if (!plan)
            return;
        std::lock_guard lock(fftPlannerMutex());
        fftw_destroy_plan(plan);
    }
};

template<typename T> struct FftwBuffer
{
    T *data = nullptr;
    explicit FftwBuffer(size_t n) { data = static_cast<T *>(fftw_malloc(sizeof(T) * n)); }
    FftwBuffer(const FftwBuffer &) = delete;
    FftwBuffer &operator=(const FftwBuffer &) = delete;
    ~FftwBuffer() { fftw_free(data); }
};

// Signed frequency of index k along an axis of n; the Nyquist bin of an even n is ambiguous for a
// non-integer shift and weighs 0.
int signedFrequency(int k, int n)
{
    return 2 * k <= n ? k : k - n;
}
bool isNyquist(int k, int n)
{
    return n % 2 == 0 && 2 * k == n && n > 1;
}

// Sample positions along one axis: `points` steps of `step` centred on `centre`.
std::vector<double> gridPositions(double centre, int points, double step)
{
    std::vector<double> pos(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        pos[size_t(i)] = centre + (i - (points - 1) / 2) * step;
    return pos;
}

// exp(+2 pi i f(k) p / n) for every position p and index k, interleaved re/im, rows by position.
// `half` is the r2c axis: its indices 0 < k < n / 2 stand for +k and -k both, hence twice the
// weight (the real part of the sum is taken at the end).
std::vector<double> dftKernel(const std::vector<double> &pos, int n, bool half)
{
    const int m = half ? n / 2 + 1 : n;
    std::vector<double> e(pos.size() * size_t(m) * 2);
    for (size_t i = 0; i < pos.size(); ++i) {
        for (int k = 0; k < m; ++k) {
            double weight = 1;
            if (isNyquist(k, n))
                weight = 0;
            else if (half && k > 0)
                weight = 2;
            const double phase = 2 * pi * signedFrequency(k, n) * pos[i] / n;
            e[(i * m + size_t(k)) * 2] = weight * std::cos(phase);
            e[(i * m + size_t(k)) * 2 + 1] = weight * std::sin(phase);
        }
    }
    return e;
}

struct GridPeak
{
    double x = 0, y = 0, z = 0, value = 0;
};

// The correlation (the inverse DFT of the cross-power spectrum r) at a small grid of sub-pixel
// positions around `centre`, by the matrix-multiply DFT of Guizar-Sicairos, Thurman & Fienup,
// "Efficient subpixel image registration algorithms", Opt. Lett. 33 (2008) 156: one separable
// pass per axis over the whole spectrum, but only for the few output positions. Returns the
// grid's maximum, refined between grid points by a parabola per axis.
GridPeak upsampledPeak(const fftw_complex *r, const Dims &d, const GridPeak &centre, int points,
                       double step)
{
    const int px = points, py = d.ny > 1 ? points : 1, pz = d.nz > 1 ? points : 1;
    const std::vector<double> xs = gridPositions(centre.x, px, step);
    const std::vector<double> ys = gridPositions(centre.y, py, step);
    const std::vector<double> zs = gridPositions(centre.z, pz, step);
    const std::vector<double> ex = dftKernel(xs, d.nx, true);
    const std::vector<double> ey = dftKernel(ys, d.ny, false);
    const std::vector<double> ez = dftKernel(zs, d.nz, false);
    const int hx = d.halfX();

    // Over kx: t1[kz][ky][i].
    std::vector<double> t1(size_t(d.nz) * d.ny * px * 2);
    for (size_t line = 0; line < size_t(d.nz) * d.ny; ++line) {
        const fftw_complex *row = r + line * hx;
        for (int i = 0; i < px; ++i) {
            const double *e = ex.data() + size_t(i) * hx * 2;
            double re = 0, im = 0;
            for (int k = 0; k < hx; ++k) {
                const double a = row[k][0], b = row[k][1], c = e[2 * k], s = e[2 * k + 1];
                re += a * c - b * s;
                im += a * s + b * c;
            }
            t1[(line * px + i) * 2] = re;
            t1[(line * px + i) * 2 + 1] = im;
        }
    }
    // Over ky: t2[kz][j][i].
    std::vector<double> t2(size_t(d.nz) * py * px * 2, 0.0);
    for (int kz = 0; kz < d.nz; ++kz) {
        for (int ky = 0; ky < d.ny; ++ky) {
            const double *src = t1.data() + (size_t(kz) * d.ny + ky) * px * 2;
            for (int j = 0; j < py; ++j) {
                const double c = ey[(size_t(j) * d.ny + ky) * 2];
                const double s = ey[(size_t(j) * d.ny + ky) * 2 + 1];
                if (c == 0 && s == 0)
                    continue;
                double *dst = t2.data() + (size_t(kz) * py + j) * px * 2;
                for (int i = 0; i < px; ++i) {
                    const double a = src[2 * i], b = src[2 * i + 1];
                    dst[2 * i] += a * c - b * s;
                    dst[2 * i + 1] += a * s + b * c;
                }
            }
        }
    }
    // Over kz, real part only: the correlation of real images is real.
    std::vector<double> out(size_t(pz) * py * px, 0.0);
    for (int kz = 0; kz < d.nz; ++kz) {
        for (int l = 0; l < pz; ++l) {
            const double c = ez[(size_t(l) * d.nz + kz) * 2];
            const double s = ez[(size_t(l) * d.nz + kz) * 2 + 1];
            const double *src = t2.data() + size_t(kz) * py * px * 2;
            double *dst = out.data() + size_t(l) * py * px;
            for (size_t i = 0; i < size_t(py) * px; ++i)
                dst[i] += src[2 * i] * c - src[2 * i + 1] * s;
        }
    }

    size_t best = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] > out[best])
            best = i;
    const int bi = int(best % px), bj = int(best / px % py), bl = int(best / (size_t(px) * py));
    auto at = [&](int l, int j, int i) { return out[(size_t(l) * py + j) * px + i]; };
    // Vertex of the parabola through the maximum and its two neighbours, within half a step.
    auto vertex = [](double lo, double mid, double hi) {
        const double curvature = lo - 2 * mid + hi;
        if (!(curvature < 0))
            return 0.0;
        return std::clamp(0.5 * (lo - hi) / curvature, -0.5, 0.5);
    };
    GridPeak peak;
    peak.value = out[best];
    peak.x = xs[size_t(bi)];
    peak.y = ys[size_t(bj)];
    peak.z = zs[size_t(bl)];
    if (bi > 0 && bi + 1 < px)
        peak.x += step * vertex(at(bl, bj, bi - 1), at(bl, bj, bi), at(bl, bj, bi + 1));
    if (bj > 0 && bj + 1 < py)
        peak.y += step * vertex(at(bl, bj - 1, bi), at(bl, bj, bi), at(bl, bj + 1, bi));
    if (bl > 0 && bl + 1 < pz)
        peak.z += step * vertex(at(bl - 1, bj, bi), at(bl, bj, bi), at(bl + 1, bj, bi));
    return peak;
}

ImageShift registerBlocks(const float *reference, const float *moving, const Dims &d)
{
    if (!reference || !moving || d.nx < 8 || d.ny < 8 || d.nz < 1 || (d.nz > 1 && d.nz < 4)) {
        qWarning().noquote() << QStringLiteral("Alignment: cannot register %1 x %2 x %3 images "
                                               "(at least 8 x 8, and 1 or at least 4 slices)")
                                    .arg(d.nx)
                                    .arg(d.ny)
                                    .arg(d.nz);
        return {};
    }
    const std::vector<double> plane = planeWindow(d);
    const std::vector<double> depth = depthWindow(d.nz);
    FftwBuffer<double> realA(d.count()), realB(d.count());
    FftwBuffer<fftw_complex> specA(d.spectrumCount()), specB(d.spectrumCount());
    if (!realA.data || !realB.data || !specA.data || !specB.data) {
        qWarning() << "Alignment: out of memory for" << d.nx << "x" << d.ny << "x" << d.nz;
        return {};
    }
    if (!prepare(reference, d, plane, depth, realA.data)
        || !prepare(moving, d, plane, depth, realB.data)) {
        qWarning() << "Alignment: an image is flat (constant, zero or not finite), no shift";
        return {};
    }

    Plan forward, inverse;
    {
        std::lock_guard lock(fftPlannerMutex());
        forward.plan =
            fftw_plan_dft_r2c_3d(d.nz, d.ny, d.nx, realA.data, specA.data, FFTW_ESTIMATE);
        inverse.plan =
            fftw_plan_dft_c2r_3d(d.nz, d.ny, d.nx, specB.data, realA.data, FFTW_ESTIMATE);
    }
    if (!forward.plan || !inverse.plan) {
        qWarning() << "Alignment: no FFT plan for" << d.nx << "x" << d.ny << "x" << d.nz;
        return {};
    }
    fftw_execute(forward.plan);
    fftw_execute_dft_r2c(forward.plan, realB.data, specB.data);

    // Normalised cross-power spectrum (Kuglin & Hines 1975): only the phases, so every
    // frequency votes alike and sharp and smooth features count the same. Bins at the level of
    // rounding (a tiny fraction of the largest) would only add noise: the small regularising
    // term leaves them out. The weights taper the frequencies near Nyquist off (the Nyquist
    // bins themselves, ambiguous for a sub-pixel shift, get 0) and add up to the peak of a
    // perfect match.
    const size_t nc = d.spectrumCount();
    double largest = 0;
    for (size_t i = 0; i < nc; ++i) {
        const double a = specA.data[i][0], b = specA.data[i][1];
        const double c = specB.data[i][0], e = -specB.data[i][1];
        const double re = a * c - b * e, im = a * e + b * c;
        specA.data[i][0] = re;
        specA.data[i][1] = im;
        largest = std::max(largest, std::sqrt(re * re + im * im));
    }
    if (!(largest > 0) || !std::isfinite(largest)) {
        qWarning() << "Alignment: the images share no frequency, no shift";
        return {};
    }
    const double regular = 1e-10 * largest;
    const int hx = d.halfX();
    double weights = 0;
    for (int kz = 0; kz < d.nz; ++kz) {
        const double fz = double(signedFrequency(kz, d.nz)) / d.nz;
        for (int ky = 0; ky < d.ny; ++ky) {
            const double fy = double(signedFrequency(ky, d.ny)) / d.ny;
            fftw_complex *row = specA.data + (size_t(kz) * d.ny + ky) * hx;
            for (int kx = 0; kx < hx; ++kx) {
                const double fx = double(kx) / d.nx;
                const double f = 2 * std::sqrt(fx * fx + fy * fy + fz * fz);
                double weight = 1;
                if (f >= spectrumZero)
                    weight = 0;
                else if (f > spectrumFull) {
                    const double c =
                        std::cos(0.5 * pi * (f - spectrumFull) / (spectrumZero - spectrumFull));
                    weight = c * c;
                }
                const double a = row[kx][0], b = row[kx][1];
                const double scale = weight / (std::sqrt(a * a + b * b) + regular);
                row[kx][0] *= scale;
                row[kx][1] *= scale;
                weights += (kx == 0 || 2 * kx == d.nx ? 1 : 2) * weight;
            }
        }
    }
    if (!(weights > 0)) {
        qWarning() << "Alignment: no frequency to correlate, no shift";
        return {};
    }

    // Integer peak of the correlation; c2r destroys its input, so it works on a copy.
    std::memcpy(specB.data, specA.data, sizeof(fftw_complex) * nc);
    fftw_execute(inverse.plan);
    size_t best = 0;
    for (size_t i = 1; i < d.count(); ++i)
        if (realA.data[i] > realA.data[best])
            best = i;
    const double total = weights;
    if (!(realA.data[best] > 0)) {
        qWarning() << "Alignment: no correlation peak, no shift";
        return {};
    }
    auto wrap = [](size_t index, int n) {
        const int i = int(index);
        return double(2 * i <= n ? i : i - n);
    };
    GridPeak peak;
    peak.x = wrap(best % size_t(d.nx), d.nx);
    peak.y = wrap(best / size_t(d.nx) % size_t(d.ny), d.ny);
    peak.z = wrap(best / (size_t(d.nx) * d.ny), d.nz);
    peak.value = realA.data[best];

    // Sub-pixel: a coarse grid over +-1 px (the true peak is within half a pixel of the integer
    // one), then a fine one around its best point, 1/100 px apart.
    peak = upsampledPeak(specA.data, d, peak, 21, 0.1);
    peak = upsampledPeak(specA.data, d, peak, 21, 0.01);

    ImageShift shift;
    shift.dx = peak.x;
    shift.dy = peak.y;
    shift.dz = peak.z;
    shift.peak = std::clamp(peak.value / total, 0.0, 1.0);
    return shift;
}

double keys(double t)
{
    // Keys, "Cubic convolution interpolation for digital image processing", IEEE Trans. ASSP 29
    // (1981) 1153, with a = -0.5.
    constexpr double a = -0.5;
    t = std::abs(t);
    if (t <= 1)
        return ((a + 2) * t - (a + 3)) * t * t + 1;
    if (t < 2)
        return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
    return 0;
}

// Moves the data by `shift` along the axis of length n whose neighbours are `stride` apart. The
// shift is the same everywhere, so are the four weights.
void shiftAxis(std::vector<float> &data, size_t stride, int n, double shift)
{
    if (shift == 0)
        return;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Shifted by the whole axis or more, nothing of the image is left (and the index
    // arithmetic below stays within range).
    if (!(std::abs(shift) < n)) {
        std::fill(data.begin(), data.end(), nan);
        return;
    }
    const double t = -shift;
    const double base = std::floor(t);
    const double f = t - base;
    const double w[4] = {keys(1 + f), keys(f), keys(1 - f), keys(2 - f)};
    const std::vector<float> in = data;
    const size_t block = stride * size_t(n);
    const size_t blocks = data.size() / block;
    for (int i = 0; i < n; ++i) {
        const double source = i + t;
        const bool outside = source < 0 || source > n - 1;
        long long index[4];
        for (int k = 0; k < 4; ++k)
            index[k] = std::clamp<long long>(i + (long long)base + k - 1, 0, n - 1);
        for (size_t b = 0; b < blocks; ++b) {
            float *dst = data.data() + b * block + size_t(i) * stride;
            if (outside) {
                std::fill(dst, dst + stride, nan);
                continue;
            }
            const float *src = in.data() + b * block;
            for (size_t s = 0; s < stride; ++s) {
                double sum = 0;
                // Zero weights are skipped so a NaN does not spread past the samples used.
                for (int k = 0; k < 4; ++k)
                    if (w[k] != 0)
                        sum += w[k] * src[size_t(index[k]) * stride + s];
                dst[s] = float(sum);
            }
        }
    }
}

} // namespace

ImageShift estimateShift(const float *reference, const float *moving, int width, int height)
{
    return registerBlocks(reference, moving, Dims{width, height, 1});
}

ImageShift estimateShift3D(const float *reference, const float *moving, int width, int height,
                           int depth)
{
    return registerBlocks(reference, moving, Dims{width, height, depth});
}

std::vector<float> applyShift3D(const float *image, int width, int height, int depth, double dx,
                                double dy, double dz)
{
    if (!image || width < 1 || height < 1 || depth < 1) {
        qWarning() << "Alignment: cannot shift a" << width << "x" << height << "x" << depth
                   << "image";
        return {};
    }
    const size_t count = size_t(width) * size_t(height) * size_t(depth);
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) {
        qWarning() << "Alignment: shift" << dx << dy << dz << "is not finite";
        return std::vector<float>(count, std::numeric_limits<float>::quiet_NaN());
    }
    std::vector<float> out(image, image + count);
    shiftAxis(out, 1, width, dx);
    shiftAxis(out, size_t(width), height, dy);
    shiftAxis(out, size_t(width) * size_t(height), depth, dz);
    return out;
}

std::vector<float> applyShift(const float *image, int width, int height, double dx, double dy)
{
    return applyShift3D(image, width, height, 1, dx, dy, 0);
}

QByteArray formatShiftTable(const std::vector<EnergyShift> &shifts)
{
    QByteArray text = "# energy_eV dx_px dy_px [dz_px]\n";
    for (const EnergyShift &s : shifts) {
        if (!std::isfinite(s.energy) || !std::isfinite(s.dx) || !std::isfinite(s.dy)
            || (s.hasDz && !std::isfinite(s.dz)))
            qWarning() << "Alignment: non-finite shift at" << s.energy << "eV in the table";
        text += QByteArray::number(s.energy, 'g', 10) + ' ' + QByteArray::number(s.dx, 'f', 4) + ' '
            + QByteArray::number(s.dy, 'f', 4);
        if (s.hasDz)
            text += ' ' + QByteArray::number(s.dz, 'f', 4);
        text += '\n';
    }
    return text;
}

bool readShiftTable(const QString &path, std::vector<EnergyShift> *out, QString *error)
{
    auto fail = [&](const QString &message) {
        if (out)
            out->clear();
        if (error)
            *error = message;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QList<QByteArray> lines = file.readAll().split('\n');
    std::vector<EnergyShift> shifts;
    std::set<double> energies;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.simplified();
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("%1, line %2").arg(path).arg(n + 1);
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 && fields.size() != 4)
            return fail(QStringLiteral("%1: expected \"ENERGY DX DY [DZ]\", got \"%2\"")
                            .arg(where, QString::fromUtf8(line)));
        double values[4] = {0, 0, 0, 0};
        for (qsizetype i = 0; i < fields.size(); ++i) {
            bool ok = false;
            values[i] = fields[i].toDouble(&ok);
            if (!ok || !std::isfinite(values[i]))
                return fail(QStringLiteral("%1: \"%2\" is not a number")
                                .arg(where, QString::fromUtf8(fields[i])));
        }
        if (!(values[0] > 0))
            return fail(
                QStringLiteral("%1: energy %2 eV is not positive").arg(where).arg(values[0]));
        if (!energies.insert(values[0]).second)
            return fail(QStringLiteral("%1: energy %2 eV is listed twice")
                            .arg(where, QString::fromUtf8(fields[0])));
        EnergyShift s;
        s.energy = values[0];
        s.dx = values[1];
        s.dy = values[2];
        s.hasDz = fields.size() == 4;
        s.dz = values[3];
        shifts.push_back(s);
    }
    if (shifts.empty())
        return fail(QStringLiteral("%1: no shifts in the file").arg(path));
    if (out)
        *out = std::move(shifts);
    if (error)
        error->clear();
    return true;
}
