#include "volume/raysampler.h"

#include "volume/slicedatas.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZORVIK_AVX2_SAMPLER 1
#endif

StackRows::StackRows(const SliceDatas &set) : sw(set.sw), sh(set.sh)
{
    const qsizetype ss = set.slices.size();
    data.assign(size_t(ss) * size_t(sh), nullptr);
    pixels.assign(size_t(ss) * size_t(sh), nullptr);
    complete.assign(size_t(ss), 0);
    for (qsizetype j = 0; j < ss; ++j) {
        const SliceData &slice = set.slices[j];
        if (slice.width < sw || slice.height < sh)
            continue;
        if (slice.isImage) {
            // Scan lines of 32-bit RGB hold pixel() as it stands, so the low byte is the value.
            const QImage::Format f = slice.image.format();
            const QImage *img = &slice.image;
            if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32) {
                converted.push_back(slice.image.convertToFormat(
                    slice.image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
                img = &converted.back();
            }
            if (img->width() < sw || img->height() < sh)
                continue;
            for (int y = 0; y < sh; ++y)
                pixels[size_t(j) * sh + y] = reinterpret_cast<const QRgb *>(img->constScanLine(y));
        } else {
            int full = 0;
            for (int y = 0; y < sh && y < slice.values.size(); ++y) {
                if (slice.values[y].size() >= sw) {
                    data[size_t(j) * sh + y] = slice.values[y].constData();
                    ++full;
                }
            }
            complete[size_t(j)] = full == sh;
        }
    }
}

namespace {

// Narrows the columns [lo, hi] of a picture row to those whose ray can meet the stack in one
// slice, given that the coordinate of that sample is a + dc b along one axis (dc = c - pw/2) and
// must lie in (lower, upper). Only ever too wide: samples are still tested one by one, so a
// margin of two columns is kept, and numbers too large to solve accurately leave it as it is.
void clipColumns(double a, double b, double halfPw, double lower, double upper, int &lo, int &hi)
{
    constexpr double accurate = 1e9;
    if (!(std::abs(a) < accurate) || !(std::abs(b) < accurate))
        return;
    if (b == 0) {
        const double slack = 1e-6 * (1 + std::abs(a));
        if (!(a > lower - slack && a < upper + slack))
            hi = lo - 1;
        return;
    }
    double from = (lower - a) / b + halfPw;
    double to = (upper - a) / b + halfPw;
    if (from > to)
        std::swap(from, to);
    if (!(std::abs(from) < accurate) || !(std::abs(to) < accurate))
        return;
    lo = std::max(lo, int(std::floor(from)) - 2);
    hi = std::min(hi, int(std::ceil(to)) + 2);
}

} // namespace

RowSampler::RowSampler(const SliceDatas &set, const SetLook &look, const ViewState &view, int pw,
                       int ph)
    : view(view),
      rows(set),
      pw(pw),
      ph(ph),
      ss(set.ss()),
      sw(set.sw),
      sh(set.sh),
      halfS(ss / 2.0),
      halfW(set.sw / 2.0),
      halfH(set.sh / 2.0),
      thLow(set.thLow),
      thSpan(set.thHigh - set.thLow),
      v(look.cSlider / 100.0 * ss),
      on(look.showCSection),
      n(look.csDir),
      nz(view.nz)
{
    // Along a picture row the ray origins move by scale nx per column, so the sample of slice j
    // moves along a straight line of that slice: its x is (x at the centre column) + dc bx.
    kx = nz.x / nz.z;
    ky = nz.y / nz.z;
    const Vec3 step = view.scale * view.nx;
    bx = step.x - step.z * kx;
    by = step.y - step.z * ky;

    // The level (v - thLow) / thSpan * 256 grows with v for a positive span, so the brightest
    // level of a ray is the level of its largest value inside the window. The vector code then
    // only divides for a value above the column's largest so far, which along a ray is rare.
    // Values above rawTop lie surely above the window; the margin covers the rounding of the
    // level and of rawTop itself, which stays small while thLow is not huge against the span.
    const double top = thLow + thSpan * (255.0 / 256.0) * (1 + 1e-9);
    lazyLevels =
        thSpan > 0 && std::isfinite(thSpan) && std::isfinite(top) && std::abs(thLow) < 1e6 * thSpan;
    rawTop = lazyLevels ? top : 0;
}

double RowSampler::levelOf(double value) const
{
    const double l = (value - thLow) / thSpan * 256;
    return l >= 0 && l <= 255 ? l : 0; // outside the window, its top 1/256, or no number
}

void RowSampler::sampleScalar(const Slice &s, const Row &row, int from) const
{
    for (int c = from; c <= s.hi; ++c) {
        const Vec3 p0{row.ox[c], row.oy[c], row.oz[c]};
        const double t = (s.j - halfS - p0.z) / nz.z;
        const Vec3 pt = p0 + t * nz;
        int px, py;
        if (!truncIndex(pt.x + halfW, sw, px) || !truncIndex(pt.y + halfH, sh, py))
            continue;
        const double d = dot(pt, n);
        if (on && d >= v)
            continue;
        const double value = rows.value(s.j, px, py);
        const double l = levelOf(value);
        if (l > row.level[c]) {
            row.level[c] = l;
            row.best[c] = value;
        }
        if (v - 1 < d && d < v + 1)
            row.sect[c] = l;
    }
}

#ifdef ZORVIK_AVX2_SAMPLER
// The scalar loop four columns at a time; returns the first column it left to the scalar loop.
// Every operation is the scalar one in the same order (no fused multiply-adds), so the levels
// are the same to the last bit.
__attribute__((target("avx2"))) int sampleAvx2(const RowSampler &r, const RowSampler::Slice &s,
                                               const RowSampler::Row &row)
{
    const double *const *rowTable = r.rows.valueRows(s.j);
    if (!rowTable)
        return s.lo;
    const __m256d jz = _mm256_set1_pd(s.j - r.halfS);
    const __m256d nzx = _mm256_set1_pd(r.nz.x), nzy = _mm256_set1_pd(r.nz.y),
                  nzz = _mm256_set1_pd(r.nz.z);
    const __m256d halfW = _mm256_set1_pd(r.halfW), halfH = _mm256_set1_pd(r.halfH);
    const __m256d minusOne = _mm256_set1_pd(-1);
    const __m256d sw = _mm256_set1_pd(r.sw), sh = _mm256_set1_pd(r.sh);
    const __m256d nx = _mm256_set1_pd(r.n.x), ny = _mm256_set1_pd(r.n.y),
                  nzc = _mm256_set1_pd(r.n.z);
    const __m256d v = _mm256_set1_pd(r.v), vLow = _mm256_set1_pd(r.v - 1),
                  vHigh = _mm256_set1_pd(r.v + 1);
    const __m256d thLow = _mm256_set1_pd(r.thLow), thSpan = _mm256_set1_pd(r.thSpan);
    const __m256d levels = _mm256_set1_pd(256), top = _mm256_set1_pd(255),
                  zero = _mm256_setzero_pd(), rawTop = _mm256_set1_pd(r.rawTop);
    int c = s.lo;
    for (; c + 3 <= s.hi; c += 4) {
        const __m256d ox = _mm256_loadu_pd(row.ox + c), oy = _mm256_loadu_pd(row.oy + c),
                      oz = _mm256_loadu_pd(row.oz + c);
        const __m256d t = _mm256_div_pd(_mm256_sub_pd(jz, oz), nzz);
        const __m256d px = _mm256_add_pd(ox, _mm256_mul_pd(t, nzx));
        const __m256d py = _mm256_add_pd(oy, _mm256_mul_pd(t, nzy));
        const __m256d pz = _mm256_add_pd(oz, _mm256_mul_pd(t, nzz));
        const __m256d x = _mm256_add_pd(px, halfW), y = _mm256_add_pd(py, halfH);
        __m256d take = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(x, minusOne, _CMP_GT_OQ), _mm256_cmp_pd(x, sw, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(y, minusOne, _CMP_GT_OQ),
                          _mm256_cmp_pd(y, sh, _CMP_LT_OQ)));
        const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(px, nx), _mm256_mul_pd(py, ny)),
                                        _mm256_mul_pd(pz, nzc));
        if (r.on)
            take = _mm256_andnot_pd(_mm256_cmp_pd(d, v, _CMP_GE_OQ), take);
        if (_mm256_testz_pd(take, take))
            continue;
        // Positions of the lanes not taken become 0, so that every address read is inside.
        const __m128i ix = _mm256_cvttpd_epi32(_mm256_and_pd(x, take));
        const __m128i iy = _mm256_cvttpd_epi32(_mm256_and_pd(y, take));
        const __m256i rowPtr =
            _mm256_i32gather_epi64(reinterpret_cast<const long long *>(rowTable), iy, 8);
        const __m256i address =
            _mm256_add_epi64(rowPtr, _mm256_slli_epi64(_mm256_cvtepi32_epi64(ix), 3));
        const __m256d value =
            _mm256_mask_i64gather_pd(zero, static_cast<const double *>(nullptr), address, take, 1);
        const __m256d best = _mm256_loadu_pd(row.best + c);
        const __m256d brighter = r.lazyLevels
            ? _mm256_and_pd(take,
                            _mm256_and_pd(_mm256_cmp_pd(value, best, _CMP_GT_OQ),
                                          _mm256_cmp_pd(value, rawTop, _CMP_LE_OQ)))
            : take;
        const __m256d nearCut = _mm256_and_pd(
            take,
            _mm256_and_pd(_mm256_cmp_pd(vLow, d, _CMP_LT_OQ), _mm256_cmp_pd(d, vHigh, _CMP_LT_OQ)));
        if (_mm256_testz_pd(brighter, brighter) && _mm256_testz_pd(nearCut, nearCut))
            continue;
        __m256d l = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(value, thLow), thSpan), levels);
        l = _mm256_and_pd(
            l,
            _mm256_and_pd(_mm256_cmp_pd(l, zero, _CMP_GE_OQ), _mm256_cmp_pd(l, top, _CMP_LE_OQ)));
        const __m256d level = _mm256_loadu_pd(row.level + c);
        const __m256d raise = _mm256_and_pd(brighter, _mm256_cmp_pd(l, level, _CMP_GT_OQ));
        _mm256_storeu_pd(row.level + c, _mm256_blendv_pd(level, l, raise));
        _mm256_storeu_pd(row.best + c, _mm256_blendv_pd(best, value, raise));
        const __m256d sect = _mm256_loadu_pd(row.sect + c);
        _mm256_storeu_pd(row.sect + c, _mm256_blendv_pd(sect, l, nearCut));
    }
    return c;
}

// The same eight columns at a time with AVX-512, lanes chosen by mask registers. (GCC 12 warns
// about uninitialised values inside its own AVX-512 headers; the warning is wrong.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) int sampleAvx512(const RowSampler &r, const RowSampler::Slice &s,
                                                    const RowSampler::Row &row)
{
    const double *const *rowTable = r.rows.valueRows(s.j);
    if (!rowTable)
        return s.lo;
    const __m512d jz = _mm512_set1_pd(s.j - r.halfS);
    const __m512d nzx = _mm512_set1_pd(r.nz.x), nzy = _mm512_set1_pd(r.nz.y),
                  nzz = _mm512_set1_pd(r.nz.z);
    const __m512d halfW = _mm512_set1_pd(r.halfW), halfH = _mm512_set1_pd(r.halfH);
    const __m512d minusOne = _mm512_set1_pd(-1);
    const __m512d sw = _mm512_set1_pd(r.sw), sh = _mm512_set1_pd(r.sh);
    const __m512d nx = _mm512_set1_pd(r.n.x), ny = _mm512_set1_pd(r.n.y),
                  nzc = _mm512_set1_pd(r.n.z);
    const __m512d v = _mm512_set1_pd(r.v), vLow = _mm512_set1_pd(r.v - 1),
                  vHigh = _mm512_set1_pd(r.v + 1);
    const __m512d thLow = _mm512_set1_pd(r.thLow), thSpan = _mm512_set1_pd(r.thSpan);
    const __m512d levels = _mm512_set1_pd(256), top = _mm512_set1_pd(255),
                  zero = _mm512_setzero_pd(), rawTop = _mm512_set1_pd(r.rawTop);
    int c = s.lo;
    for (; c + 7 <= s.hi; c += 8) {
        const __m512d ox = _mm512_loadu_pd(row.ox + c), oy = _mm512_loadu_pd(row.oy + c),
                      oz = _mm512_loadu_pd(row.oz + c);
        const __m512d t = _mm512_div_pd(_mm512_sub_pd(jz, oz), nzz);
        const __m512d px = _mm512_add_pd(ox, _mm512_mul_pd(t, nzx));
        const __m512d py = _mm512_add_pd(oy, _mm512_mul_pd(t, nzy));
        const __m512d pz = _mm512_add_pd(oz, _mm512_mul_pd(t, nzz));
        const __m512d x = _mm512_add_pd(px, halfW), y = _mm512_add_pd(py, halfH);
        __mmask8 take = _mm512_cmp_pd_mask(x, minusOne, _CMP_GT_OQ)
            & _mm512_cmp_pd_mask(x, sw, _CMP_LT_OQ) & _mm512_cmp_pd_mask(y, minusOne, _CMP_GT_OQ)
            & _mm512_cmp_pd_mask(y, sh, _CMP_LT_OQ);
        const __m512d d = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(px, nx), _mm512_mul_pd(py, ny)),
                                        _mm512_mul_pd(pz, nzc));
        if (r.on)
            take &= ~_mm512_cmp_pd_mask(d, v, _CMP_GE_OQ);
        if (!take)
            continue;
        // Positions of the lanes not taken become 0, so that every address read is inside.
        const __m256i ix = _mm512_cvttpd_epi32(_mm512_maskz_mov_pd(take, x));
        const __m256i iy = _mm512_cvttpd_epi32(_mm512_maskz_mov_pd(take, y));
        const __m512i rowPtr = _mm512_i32gather_epi64(iy, rowTable, 8);
        const __m512i address =
            _mm512_add_epi64(rowPtr, _mm512_slli_epi64(_mm512_cvtepi32_epi64(ix), 3));
        const __m512d value =
            _mm512_mask_i64gather_pd(zero, take, address, static_cast<const double *>(nullptr), 1);
        const __m512d best = _mm512_loadu_pd(row.best + c);
        const __mmask8 brighter = r.lazyLevels ? take & _mm512_cmp_pd_mask(value, best, _CMP_GT_OQ)
                & _mm512_cmp_pd_mask(value, rawTop, _CMP_LE_OQ)
                                               : take;
        const __mmask8 nearCut = take & _mm512_cmp_pd_mask(vLow, d, _CMP_LT_OQ)
            & _mm512_cmp_pd_mask(d, vHigh, _CMP_LT_OQ);
        if (!(brighter | nearCut))
            continue;
        __m512d l = _mm512_mul_pd(_mm512_div_pd(_mm512_sub_pd(value, thLow), thSpan), levels);
        l = _mm512_maskz_mov_pd(
            _mm512_cmp_pd_mask(l, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(l, top, _CMP_LE_OQ), l);
        const __m512d level = _mm512_loadu_pd(row.level + c);
        const __mmask8 raise = brighter & _mm512_cmp_pd_mask(l, level, _CMP_GT_OQ);
        _mm512_mask_storeu_pd(row.level + c, raise, l);
        _mm512_mask_storeu_pd(row.best + c, raise, value);
        _mm512_mask_storeu_pd(row.sect + c, nearCut, l);
    }
    return c;
}
#pragma GCC diagnostic pop
#endif

void RowSampler::sampleRow(int r, std::vector<double> &level, std::vector<double> &sect) const
{
    level.assign(size_t(pw), 0.0);
    sect.assign(size_t(pw), 0.0);
    std::vector<double> ox(static_cast<size_t>(pw)), oy(ox), oz(ox);
    // A value that is not above thLow has no positive level.
    std::vector<double> best(size_t(pw), thLow);
    const double dr = r - ph / 2.0;
    for (int c = 0; c < pw; ++c) {
        const double dc = c - pw / 2.0;
        const Vec3 p0 = view.shift + view.scale * (dc * view.nx + dr * view.ny);
        ox[size_t(c)] = p0.x;
        oy[size_t(c)] = p0.y;
        oz[size_t(c)] = p0.z;
    }
    const Row row{ox.data(), oy.data(), oz.data(), level.data(), sect.data(), best.data()};
#ifdef ZORVIK_AVX2_SAMPLER
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
#endif

    // The ray origin of the centre column; from it the samples of a slice run along a line.
    // Slice by slice: the samples of one slice lie along one line of it, read in order, where
    // ray by ray they would jump between slices. The brightest level does not depend on the
    // order, and the level next to the cut is still the last slice's.
    const Vec3 mid = view.shift + view.scale * (dr * view.ny);
    // The columns of each slice, found once: the prefetch ahead and the sampling both use them.
    std::vector<Slice> spans(static_cast<size_t>(ss));
    for (int j = 0; j < ss; ++j) {
        Slice &s = spans[size_t(j)];
        s = Slice{j, j - halfS, 0, pw - 1};
        clipColumns(mid.x + (s.jz - mid.z) * kx, bx, pw / 2.0, -1 - halfW, sw - halfW, s.lo, s.hi);
        clipColumns(mid.y + (s.jz - mid.z) * ky, by, pw / 2.0, -1 - halfH, sh - halfH, s.lo, s.hi);
    }
    // Each slice's samples come from lines of memory of their own that the processor cannot
    // guess in time: ask for those of a slice a few ahead, one per cache line the samples cross
    // (a line holds 8 values of a row; every row is a line of its own).
    constexpr int ahead = 8;
    const int lineStep = std::clamp(
        int(std::min(8 / std::max(std::abs(bx), 1e-3), 1 / std::max(std::abs(by), 1e-3))), 1, 64);
    auto prefetch = [&](int j) {
        const double *const *table = rows.valueRows(j);
        if (!table)
            return;
        const Slice &s = spans[size_t(j)];
        const double ax = mid.x + (s.jz - mid.z) * kx + halfW;
        const double ay = mid.y + (s.jz - mid.z) * ky + halfH;
        for (int c = s.lo; c <= s.hi; c += lineStep) {
            const double dc = c - pw / 2.0;
            const int x = int(std::clamp(ax + dc * bx, 0.0, sw - 1.0));
            const int y = int(std::clamp(ay + dc * by, 0.0, sh - 1.0));
            __builtin_prefetch(table[y] + x);
        }
    };
    for (int j = 0; j < ahead && j < ss; ++j)
        prefetch(j);
    for (int j = 0; j < ss; ++j) {
        if (j + ahead < ss)
            prefetch(j + ahead);
        const Slice &s = spans[size_t(j)];
        if (s.lo > s.hi)
            continue;
        int from = s.lo;
#ifdef ZORVIK_AVX2_SAMPLER
        if (avx512)
            from = sampleAvx512(*this, s, row);
        if (avx2)
            from = sampleAvx2(*this, Slice{s.j, s.jz, from, s.hi}, row);
#endif
        sampleScalar(s, row, from);
    }
}
