#include "recon/backproject.h"

#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/gridspans.h"
#include "recon/recongrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

ProjectionAngles projectionAngles(const CalcParams &p, int selectedFiles)
{
    constexpr double pi = 3.141592653589793;
    // Without an image count the step would be infinite and every angle NaN.
    const int images = p.dataSetImages > 0 ? p.dataSetImages : selectedFiles;
    const int start = usedImages(selectedFiles,
                                 {p.usePartialDataSet, p.dataSetUsingImages, p.dataSetStartImageNo})
                          .start;
    ProjectionAngles angles;
    angles.step = images > 0 ? p.dataSetRangeDeg / 180 * pi / double(images) : 0.0;
    angles.offset = start * angles.step + p.angleOriginDeg / 180 * pi;
    angles.first = start;
    return angles;
}

std::vector<double> ProjectionAngles::ofRows(const HSgm &s) const
{
    // Counted from the first position, so that rows without a gap before them get exactly the
    // angles r * step + offset.
    std::vector<double> thetas(size_t(std::max(s.height, 0)));
    for (size_t r = 0; r < thetas.size(); ++r) {
        const int position = r < s.positions.size() ? s.positions[r] : first + int(r);
        thetas[r] = at(position - first);
    }
    return thetas;
}

namespace {

using gridspans::circleSpan;
using gridspans::regionSpan;
using gridspans::Span;

// Node i of a filtered row: its value and the step to the next sample. The last node is zero,
// so that a position in the last interval adds nothing, as the reference skips it there.
struct Node
{
    double a;
    double d;
};

void makeTable(const double *p, int n, Node *q)
{
    for (int i = 0; i + 1 < n; ++i)
        q[i] = {p[i], p[i + 1] - p[i]};
    q[n - 1] = {0.0, 0.0};
}

// One projection as the kernels need it.
struct Projection
{
    const Node *table;
    double c;
    double s;
};

// Adds K projections to the columns [xBegin, xEnd) of one grid row, all points lying inside the
// inscribed circle, so that 0 < w < n and floor(w) = int(w). The index is clamped all the same,
// so no rounding can ever read outside a table. The expression for w and the order of the
// additions are those of the reference, so the sums are the same to the last bit; for that
// reason the offset x - g is stepped along the row (exactly: it is a whole or half number), not
// w itself, whose rounding errors would add up.
template<int K>
[[gnu::always_inline]] inline void addToRow(double *__restrict gridRow, int xBegin, int xEnd,
                                            double g, const Projection *proj, const double *zs,
                                            int last)
{
    // Local copies: the compiler cannot know that the grid row does not alias them.
    double c[K], zsin[K];
    const Node *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = proj[k].c;
        zsin[k] = zs[k];
        table[k] = proj[k].table;
    }
    for (int x = xBegin; x < xEnd; ++x) {
        const double dx = x - g;
        double acc = gridRow[x];
        for (int k = 0; k < K; ++k) {
            const double w = dx * c[k] - zsin[k] + g;
            const int i = std::min(std::max(int(w), 0), last);
            acc += table[k][i].a + table[k][i].d * (w - i);
        }
        gridRow[x] = acc;
    }
}

// Projections added per sweep along a grid row, and projections added in one pass over the
// grid: each grid row stays in the first-level cache while all projections of a group are added
// to it, and the tables of a group stay in the second-level cache.
constexpr int batch = 8;
constexpr int group = 32;

// Adds `count` projections to the columns [xBegin, xEnd) of one grid row.
using RowAdder = void (*)(double *gridRow, int xBegin, int xEnd, double g, const Projection *proj,
                          const double *zs, int count, int last);

// Compiled for any x86-64; the compiler vectorises the sweep where it can.
void addRowPortable(double *gridRow, int xBegin, int xEnd, double g, const Projection *proj,
                    const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addToRow<batch>(gridRow, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addToRow<1>(gridRow, xBegin, xEnd, g, proj + k, zs + k, last);
}

#if defined(__x86_64__)
#define ZORVIK_AVX2_KERNEL 1

// addToRow four columns at a time with AVX2. Each node (value, step) is one 16-byte load; two
// unpacks turn four of them into a vector of values and a vector of steps. The same operations
// in the same order as the scalar sweep, element by element.
template<int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void
addToRowAvx2(double *__restrict gridRow, int xBegin, int xEnd, double g, const Projection *proj,
             const double *zs, int last)
{
    __m256d c[K], zsin[K];
    const double *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = _mm256_set1_pd(proj[k].c);
        zsin[k] = _mm256_set1_pd(zs[k]);
        table[k] = &proj[k].table[0].a;
    }
    const __m256d gv = _mm256_set1_pd(g);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m128i lowest = _mm_setzero_si128();
    const __m128i highest = _mm_set1_epi32(last);
    int x = xBegin;
    __m256d dx = _mm256_sub_pd(_mm256_setr_pd(x, x + 1, x + 2, x + 3), gv);
    for (; x + 4 <= xEnd; x += 4) {
        __m256d acc = _mm256_loadu_pd(gridRow + x);
        for (int k = 0; k < K; ++k) {
            const __m256d w = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, c[k]), zsin[k]), gv);
            __m128i i = _mm256_cvttpd_epi32(w);
            i = _mm_min_epi32(_mm_max_epi32(i, lowest), highest);
            const __m256d f = _mm256_sub_pd(w, _mm256_cvtepi32_pd(i));
            alignas(16) int at[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(at), i);
            const double *t = table[k];
            const __m256d nodes02 =
                _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t + 2 * at[0])),
                                     _mm_loadu_pd(t + 2 * at[2]), 1);
            const __m256d nodes13 =
                _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(t + 2 * at[1])),
                                     _mm_loadu_pd(t + 2 * at[3]), 1);
            const __m256d a = _mm256_unpacklo_pd(nodes02, nodes13);
            const __m256d d = _mm256_unpackhi_pd(nodes02, nodes13);
            acc = _mm256_add_pd(acc, _mm256_add_pd(a, _mm256_mul_pd(d, f)));
        }
        _mm256_storeu_pd(gridRow + x, acc);
        dx = _mm256_add_pd(dx, four);
    }
    addToRow<K>(gridRow, x, xEnd, g, proj, zs, last);
}

__attribute__((target("avx2"))) void addRowAvx2(double *gridRow, int xBegin, int xEnd, double g,
                                                const Projection *proj, const double *zs, int count,
                                                int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addToRowAvx2<batch>(gridRow, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addToRowAvx2<1>(gridRow, xBegin, xEnd, g, proj + k, zs + k, last);
}
#endif

RowAdder rowAdder(BackProjectKernel kernel)
{
#ifdef ZORVIK_AVX2_KERNEL
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (kernel != BackProjectKernel::Portable && avx2)
        return addRowAvx2;
#else
    (void)kernel;
#endif
    return addRowPortable;
}

// One pass of up to `group` projections over the rows of the region.
void pass(ReconGrid &grid, const Projection *proj, int count, Span xs, Span zs, RowAdder add)
{
    const int n = grid.size();
    const double g = n * 0.5;
    double zsin[group];
    for (int z = zs.begin; z < zs.end; ++z) {
        const Span circle = circleSpan(z, n);
        const int xBegin = std::max(xs.begin, circle.begin);
        const int xEnd = std::min(xs.end, circle.end);
        if (xBegin >= xEnd)
            continue;
        for (int k = 0; k < count; ++k)
            zsin[k] = (z - g) * proj[k].s;
        add(grid.row(z), xBegin, xEnd, g, proj, zsin, count, n - 1);
    }
}

} // namespace

void backProjectRows(ReconGrid &grid, std::span<const double *const> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel)
{
    const int n = grid.size();
    const size_t count = std::min(rows.size(), thetas.size());
    if (n < 2 || count == 0)
        return;
    const Span xs = regionSpan(region.x0, region.x1, n);
    const Span zs = regionSpan(region.z0, region.z1, n);
    if (xs.begin >= xs.end || zs.begin >= zs.end)
        return;

    const RowAdder add = rowAdder(kernel);
    std::vector<Node> tables(std::min<size_t>(count, group) * size_t(n));
    Projection proj[group];
    int filled = 0;
    for (size_t r = 0; r < count; ++r) {
        const double c = std::cos(thetas[r]);
        const double s = std::sin(thetas[r]);
        if (!std::isfinite(c) || !std::isfinite(s))
            continue;
        Node *table = tables.data() + size_t(filled) * size_t(n);
        makeTable(rows[r], n, table);
        proj[filled++] = {table, c, s};
        if (filled == group) {
            pass(grid, proj, filled, xs, zs, add);
            filled = 0;
        }
    }
    if (filled > 0)
        pass(grid, proj, filled, xs, zs, add);
}

void backProject(ReconGrid &grid, const double *row, double theta, const CalcRegion &region)
{
    backProjectRows(grid, {&row, 1}, {&theta, 1}, region);
}

void backProjectReference(ReconGrid &grid, const double *p, double theta, const CalcRegion &region)
{
    const int n = grid.size();
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    if (!std::isfinite(c) || !std::isfinite(s))
        return;
    const double g = n * 0.5;
    const Span xs = regionSpan(region.x0, region.x1, n);
    const Span zs = regionSpan(region.z0, region.z1, n);
    for (int z = zs.begin; z < zs.end; ++z) {
        double *gridRow = grid.row(z);
        for (int x = xs.begin; x < xs.end; ++x) {
            if (!(std::sqrt((x - g) * (x - g) + (z - g) * (z - g)) < g))
                continue;
            const double w = (x - g) * c - (z - g) * s + g;
            const double floorW = std::floor(w);
            if (!(floorW >= 0 && floorW < n - 1))
                continue;
            const int i = int(floorW);
            gridRow[x] += p[i] + (p[i + 1] - p[i]) * (w - i);
        }
    }
}

CalcRegion regionBand(const CalcRegion &region, int n, int part, int parts)
{
    using gridspans::circleSpan;
    using gridspans::regionSpan;
    if (parts <= 1)
        return region;
    const gridspans::Span xs = regionSpan(region.x0, region.x1, n);
    const gridspans::Span zs = regionSpan(region.z0, region.z1, n);
    // Points of each row of the region inside the circle, summed.
    std::vector<long long> before(size_t(std::max(zs.end - zs.begin, 0)) + 1, 0);
    for (int z = zs.begin; z < zs.end; ++z) {
        const gridspans::Span circle = circleSpan(z, n);
        const int count =
            std::max(0, std::min(xs.end, circle.end) - std::max(xs.begin, circle.begin));
        before[size_t(z - zs.begin) + 1] = before[size_t(z - zs.begin)] + count;
    }
    // The first row whose points before it reach k / parts of the whole.
    const auto edge = [&](int k) {
        const long long target = (before.back() * k + parts - 1) / parts;
        const auto at = std::lower_bound(before.begin(), before.end(), target);
        return zs.begin + int(at - before.begin());
    };
    CalcRegion band = region;
    if (part > 0)
        band.z0 = std::min(edge(part), zs.end);
    if (part < parts - 1)
        band.z1 = std::min(edge(part + 1), zs.end);
    // A part beyond the parts holds nothing.
    if (part < 0 || part >= parts)
        band.z0 = band.z1 = zs.end;
    return band;
}
