#include "recon/slabproject.h"

#include "recon/gridspans.h"
#include "recon/recongrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using gridspans::circleSpan;
using gridspans::regionSpan;
using gridspans::Span;

// One projection of a slab: its interleaved table, node i at table + i * 2W holding the W values
// and then the W steps to the next sample (doubles, or floats in single precision). The
// positions are computed in double precision either way.
template<typename T> struct SlabProjection
{
    const T *table;
    double c;
    double s;
};

// Projections whose tables are built at once, and the tile of grid points that takes all of them
// before the next tile: the tile stays in the second-level cache and each table is read along a
// short stretch of it, while the tables of a group stay in the last-level cache.
constexpr int group = 32;
constexpr int tileColumns = 64;
constexpr int tileRows = 32;
// Projections added per sweep along a tile row: the point's sums stay in a register meanwhile.
constexpr int batch = 8;

// Adds `count` projections to the points [xBegin, xEnd) of one grid row of the slab, whose W
// values start at `points`. As in the one-slice kernels, w is computed from the offset x - g
// (exact) with the reference's expression, the index is clamped, and each slice receives
// value + step * fraction, so that every slice's sum is the same to the last bit.
template<typename T>
using SlabAdder = void (*)(T *points, int xBegin, int xEnd, double g, const SlabProjection<T> *proj,
                           const double *zs, int count, int last);

template<typename T, int W, int K>
[[gnu::always_inline]] inline void addPortable(T *__restrict points, int xBegin, int xEnd, double g,
                                               const SlabProjection<T> *proj, const double *zs,
                                               int last)
{
    double c[K], zsin[K];
    const T *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = proj[k].c;
        zsin[k] = zs[k];
        table[k] = proj[k].table;
    }
    for (int x = xBegin; x < xEnd; ++x, points += W) {
        const double dx = x - g;
        T acc[W];
        for (int j = 0; j < W; ++j)
            acc[j] = points[j];
        for (int k = 0; k < K; ++k) {
            const double w = dx * c[k] - zsin[k] + g;
            const int i = std::min(std::max(int(w), 0), last);
            const T f = T(w - i);
            const T *node = table[k] + size_t(i) * (2 * W);
            for (int j = 0; j < W; ++j)
                acc[j] += node[j] + node[W + j] * f;
        }
        for (int j = 0; j < W; ++j)
            points[j] = acc[j];
    }
}

template<typename T, int W>
void addRowPortable(T *points, int xBegin, int xEnd, double g, const SlabProjection<T> *proj,
                    const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addPortable<T, W, batch>(points, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addPortable<T, W, 1>(points, xBegin, xEnd, g, proj + k, zs + k, last);
}

#if defined(__x86_64__)
#define ZORVIK_SLAB_VECTOR_KERNELS 1

// Four slices per AVX2 vector. The positions of four points are computed in one vector (the
// same operations as the scalar code, lane by lane); then each point adds its four slices with
// two contiguous loads from its node.
template<int K>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void
addAvx2(double *__restrict points, int xBegin, int xEnd, double g,
        const SlabProjection<double> *proj, const double *zs, int last)
{
    __m256d c[K], zsin[K];
    const double *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = _mm256_set1_pd(proj[k].c);
        zsin[k] = _mm256_set1_pd(zs[k]);
        table[k] = proj[k].table;
    }
    const __m256d gv = _mm256_set1_pd(g);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m128i lowest = _mm_setzero_si128();
    const __m128i highest = _mm_set1_epi32(last);
    int x = xBegin;
    __m256d dx = _mm256_sub_pd(_mm256_setr_pd(x, x + 1, x + 2, x + 3), gv);
    alignas(16) int at[4];
    alignas(32) double fraction[4];
    for (; x + 4 <= xEnd; x += 4, points += 16) {
        __m256d acc[4];
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm256_loadu_pd(points + 4 * j);
        for (int k = 0; k < K; ++k) {
            const __m256d w = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, c[k]), zsin[k]), gv);
            __m128i i = _mm256_cvttpd_epi32(w);
            i = _mm_min_epi32(_mm_max_epi32(i, lowest), highest);
            _mm256_store_pd(fraction, _mm256_sub_pd(w, _mm256_cvtepi32_pd(i)));
            _mm_store_si128(reinterpret_cast<__m128i *>(at), i);
            const double *t = table[k];
            for (int j = 0; j < 4; ++j) {
                const double *node = t + size_t(at[j]) * 8;
                acc[j] = _mm256_add_pd(acc[j],
                                       _mm256_add_pd(_mm256_loadu_pd(node),
                                                     _mm256_mul_pd(_mm256_loadu_pd(node + 4),
                                                                   _mm256_set1_pd(fraction[j]))));
            }
        }
        for (int j = 0; j < 4; ++j)
            _mm256_storeu_pd(points + 4 * j, acc[j]);
        dx = _mm256_add_pd(dx, four);
    }
    // The last points one by one, with the same arithmetic lane by lane.
    addPortable<double, 4, K>(points, x, xEnd, g, proj, zs, last);
}

__attribute__((target("avx2"))) void addRowAvx2(double *points, int xBegin, int xEnd, double g,
                                                const SlabProjection<double> *proj,
                                                const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addAvx2<batch>(points, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addAvx2<1>(points, xBegin, xEnd, g, proj + k, zs + k, last);
}

// Eight slices per AVX-512 vector. The positions of eight points are computed in one vector
// (the same operations as the scalar code, lane by lane); then each point adds its eight slices
// with two contiguous loads from its node.
template<int K>
[[gnu::always_inline]] inline __attribute__((target("avx512f"))) void
addAvx512(double *__restrict points, int xBegin, int xEnd, double g,
          const SlabProjection<double> *proj, const double *zs, int last)
{
    __m512d c[K], zsin[K];
    const double *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = _mm512_set1_pd(proj[k].c);
        zsin[k] = _mm512_set1_pd(zs[k]);
        table[k] = proj[k].table;
    }
    const __m512d gv = _mm512_set1_pd(g);
    const __m512d eight = _mm512_set1_pd(8.0);
    const __m256i lowest = _mm256_setzero_si256();
    const __m256i highest = _mm256_set1_epi32(last);
    int x = xBegin;
    __m512d dx =
        _mm512_sub_pd(_mm512_setr_pd(x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7), gv);
    alignas(32) int at[8];
    alignas(64) double fraction[8];
    for (; x + 8 <= xEnd; x += 8, points += 64) {
        __m512d acc[8];
        for (int j = 0; j < 8; ++j)
            acc[j] = _mm512_loadu_pd(points + 8 * j);
        for (int k = 0; k < K; ++k) {
            const __m512d w = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(dx, c[k]), zsin[k]), gv);
            __m256i i = _mm512_cvttpd_epi32(w);
            i = _mm256_min_epi32(_mm256_max_epi32(i, lowest), highest);
            _mm512_store_pd(fraction, _mm512_sub_pd(w, _mm512_cvtepi32_pd(i)));
            _mm256_store_si256(reinterpret_cast<__m256i *>(at), i);
            const double *t = table[k];
            for (int j = 0; j < 8; ++j) {
                const double *node = t + size_t(at[j]) * 16;
                acc[j] = _mm512_add_pd(acc[j],
                                       _mm512_add_pd(_mm512_loadu_pd(node),
                                                     _mm512_mul_pd(_mm512_loadu_pd(node + 8),
                                                                   _mm512_set1_pd(fraction[j]))));
            }
        }
        for (int j = 0; j < 8; ++j)
            _mm512_storeu_pd(points + 8 * j, acc[j]);
        dx = _mm512_add_pd(dx, eight);
    }
    // The last points one by one, with the same arithmetic lane by lane.
    addPortable<double, 8, K>(points, x, xEnd, g, proj, zs, last);
}

__attribute__((target("avx512f"))) void addRowAvx512(double *points, int xBegin, int xEnd, double g,
                                                     const SlabProjection<double> *proj,
                                                     const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addAvx512<batch>(points, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addAvx512<1>(points, xBegin, xEnd, g, proj + k, zs + k, last);
}

// Single precision, eight slices per AVX2 vector: the positions of four points in one double
// vector, then each point adds its eight slices with two contiguous float loads and a fused
// multiply-add.
template<int K>
[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) void
addAvx2Float(float *__restrict points, int xBegin, int xEnd, double g,
             const SlabProjection<float> *proj, const double *zs, int last)
{
    __m256d c[K], zsin[K];
    const float *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = _mm256_set1_pd(proj[k].c);
        zsin[k] = _mm256_set1_pd(zs[k]);
        table[k] = proj[k].table;
    }
    const __m256d gv = _mm256_set1_pd(g);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m128i lowest = _mm_setzero_si128();
    const __m128i highest = _mm_set1_epi32(last);
    int x = xBegin;
    __m256d dx = _mm256_sub_pd(_mm256_setr_pd(x, x + 1, x + 2, x + 3), gv);
    alignas(16) int at[4];
    alignas(16) float fraction[4];
    for (; x + 4 <= xEnd; x += 4, points += 32) {
        __m256 acc[4];
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm256_loadu_ps(points + 8 * j);
        for (int k = 0; k < K; ++k) {
            const __m256d w = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, c[k]), zsin[k]), gv);
            __m128i i = _mm256_cvttpd_epi32(w);
            i = _mm_min_epi32(_mm_max_epi32(i, lowest), highest);
            _mm_store_ps(fraction, _mm256_cvtpd_ps(_mm256_sub_pd(w, _mm256_cvtepi32_pd(i))));
            _mm_store_si128(reinterpret_cast<__m128i *>(at), i);
            const float *t = table[k];
            for (int j = 0; j < 4; ++j) {
                const float *node = t + size_t(at[j]) * 16;
                acc[j] = _mm256_fmadd_ps(_mm256_loadu_ps(node + 8), _mm256_set1_ps(fraction[j]),
                                         _mm256_add_ps(acc[j], _mm256_loadu_ps(node)));
            }
        }
        for (int j = 0; j < 4; ++j)
            _mm256_storeu_ps(points + 8 * j, acc[j]);
        dx = _mm256_add_pd(dx, four);
    }
    addPortable<float, 8, K>(points, x, xEnd, g, proj, zs, last);
}

__attribute__((target("avx2,fma"))) void addRowAvx2Float(float *points, int xBegin, int xEnd,
                                                         double g,
                                                         const SlabProjection<float> *proj,
                                                         const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addAvx2Float<batch>(points, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addAvx2Float<1>(points, xBegin, xEnd, g, proj + k, zs + k, last);
}

// Single precision, sixteen slices per AVX-512 vector: the positions of eight points in one
// double vector, then each point adds its sixteen slices with two contiguous float loads and a
// fused multiply-add.
template<int K>
[[gnu::always_inline]] inline __attribute__((target("avx512f"))) void
addAvx512Float(float *__restrict points, int xBegin, int xEnd, double g,
               const SlabProjection<float> *proj, const double *zs, int last)
{
    __m512d c[K], zsin[K];
    const float *table[K];
    for (int k = 0; k < K; ++k) {
        c[k] = _mm512_set1_pd(proj[k].c);
        zsin[k] = _mm512_set1_pd(zs[k]);
        table[k] = proj[k].table;
    }
    const __m512d gv = _mm512_set1_pd(g);
    const __m512d eight = _mm512_set1_pd(8.0);
    const __m256i lowest = _mm256_setzero_si256();
    const __m256i highest = _mm256_set1_epi32(last);
    int x = xBegin;
    __m512d dx =
        _mm512_sub_pd(_mm512_setr_pd(x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7), gv);
    alignas(32) int at[8];
    alignas(32) float fraction[8];
    for (; x + 8 <= xEnd; x += 8, points += 128) {
        __m512 acc[8];
        for (int j = 0; j < 8; ++j)
            acc[j] = _mm512_loadu_ps(points + 16 * j);
        for (int k = 0; k < K; ++k) {
            const __m512d w = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(dx, c[k]), zsin[k]), gv);
            __m256i i = _mm512_cvttpd_epi32(w);
            i = _mm256_min_epi32(_mm256_max_epi32(i, lowest), highest);
            _mm256_store_ps(fraction, _mm512_cvtpd_ps(_mm512_sub_pd(w, _mm512_cvtepi32_pd(i))));
            _mm256_store_si256(reinterpret_cast<__m256i *>(at), i);
            const float *t = table[k];
            for (int j = 0; j < 8; ++j) {
                const float *node = t + size_t(at[j]) * 32;
                acc[j] = _mm512_fmadd_ps(_mm512_loadu_ps(node + 16), _mm512_set1_ps(fraction[j]),
                                         _mm512_add_ps(acc[j], _mm512_loadu_ps(node)));
            }
        }
        for (int j = 0; j < 8; ++j)
            _mm512_storeu_ps(points + 16 * j, acc[j]);
        dx = _mm512_add_pd(dx, eight);
    }
    addPortable<float, 16, K>(points, x, xEnd, g, proj, zs, last);
}

__attribute__((target("avx512f"))) void addRowAvx512Float(float *points, int xBegin, int xEnd,
                                                          double g,
                                                          const SlabProjection<float> *proj,
                                                          const double *zs, int count, int last)
{
    int k = 0;
    for (; k + batch <= count; k += batch)
        addAvx512Float<batch>(points, xBegin, xEnd, g, proj + k, zs + k, last);
    for (; k < count; ++k)
        addAvx512Float<1>(points, xBegin, xEnd, g, proj + k, zs + k, last);
}
#endif

template<typename T> struct SlabCode
{
    int width;
    SlabAdder<T> add;
};

// The code of a kernel; `narrow`: the narrower vector where the wide one would be half empty.
SlabCode<double> slabCode(BackProjectKernel kernel, bool narrow = false)
{
#ifdef ZORVIK_SLAB_VECTOR_KERNELS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (kernel == BackProjectKernel::Fastest && avx512 && !narrow)
        return {8, addRowAvx512};
    if (kernel != BackProjectKernel::Portable && avx2)
        return {4, addRowAvx2};
#else
    (void)kernel;
    (void)narrow;
#endif
    return {4, addRowPortable<double, 4>};
}

SlabCode<float> slabCodeFloat(BackProjectKernel kernel, bool narrow = false)
{
#ifdef ZORVIK_SLAB_VECTOR_KERNELS
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (kernel == BackProjectKernel::Fastest && avx512 && !narrow)
        return {16, addRowAvx512Float};
    if (kernel != BackProjectKernel::Portable && avx2)
        return {8, addRowAvx2Float};
#else
    (void)kernel;
    (void)narrow;
#endif
    return {8, addRowPortable<float, 8>};
}

// The interleaved table of one projection of `slices` slices (lanes beyond them stay zero): node
// i holds each slice's sample i and its step to sample i + 1; the last node is zero, so that a
// position in the last interval adds nothing, as the reference skips it there.
template<typename T>
void makeSlabTable(std::span<const std::span<const T *const>> rows, size_t r, int n, int w,
                   T *table)
{
    std::fill(table, table + size_t(n) * size_t(2 * w), T(0));
    for (size_t j = 0; j < rows.size(); ++j) {
        const T *p = rows[j][r];
        T *node = table + j;
        for (int i = 0; i + 1 < n; ++i, node += 2 * w) {
            node[0] = p[i];
            node[w] = p[i + 1] - p[i];
        }
    }
}

// One slab of at most `code.width` slices of the same size n, added in T (the grids keep
// doubles).
template<typename T>
void backProjectChunk(std::span<ReconGrid *const> grids,
                      std::span<const std::span<const T *const>> rows,
                      std::span<const double> thetas, const CalcRegion &region, SlabCode<T> code,
                      std::vector<T> &slab, std::vector<T> &tables)
{
    const int n = grids.front()->size();
    const int w = code.width;
    const Span xs = regionSpan(region.x0, region.x1, n);
    const Span zs = regionSpan(region.z0, region.z1, n);
    if (n < 2 || xs.begin >= xs.end || zs.begin >= zs.end)
        return;

    // The projections added: those with a finite angle, in order.
    std::vector<size_t> used;
    std::vector<double> cs, ss;
    for (size_t r = 0; r < thetas.size(); ++r) {
        const double c = std::cos(thetas[r]);
        const double s = std::sin(thetas[r]);
        if (std::isfinite(c) && std::isfinite(s)) {
            used.push_back(r);
            cs.push_back(c);
            ss.push_back(s);
        }
    }
    if (used.empty())
        return;

    // The region's points of every slice side by side, starting from what the grids hold.
    const size_t columns = size_t(xs.end - xs.begin);
    const size_t rowStride = columns * size_t(w);
    // Every lane is written here before it is read, the lanes beyond the slices with zeros:
    // buffers kept from an earlier slab need no clearing.
    slab.resize(size_t(zs.end - zs.begin) * rowStride);
    const auto slabRow = [&](int z) { return slab.data() + size_t(z - zs.begin) * rowStride; };
    for (int z = zs.begin; z < zs.end; ++z) {
        for (size_t j = 0; j < size_t(w); ++j) {
            T *to = slabRow(z) + j;
            if (j >= grids.size()) {
                for (size_t x = 0; x < columns; ++x)
                    to[x * size_t(w)] = T(0);
                continue;
            }
            const double *from = grids[j]->row(z) + xs.begin;
            for (size_t x = 0; x < columns; ++x)
                to[x * size_t(w)] = T(from[x]);
        }
    }
    // The columns of each row inside the circle and the region.
    std::vector<Span> inside(size_t(zs.end - zs.begin));
    for (int z = zs.begin; z < zs.end; ++z) {
        const Span circle = circleSpan(z, n);
        inside[size_t(z - zs.begin)] = {std::max(xs.begin, circle.begin),
                                        std::min(xs.end, circle.end)};
    }

    const double g = n * 0.5;
    const size_t tableSize = size_t(n) * size_t(2 * w);
    tables.resize(size_t(std::min<size_t>(used.size(), group)) * tableSize);
    SlabProjection<T> proj[group];
    double zsin[group];
    for (size_t first = 0; first < used.size(); first += group) {
        const int count = int(std::min<size_t>(group, used.size() - first));
        for (int k = 0; k < count; ++k) {
            T *table = tables.data() + size_t(k) * tableSize;
            makeSlabTable(rows, used[first + size_t(k)], n, w, table);
            proj[k] = {table, cs[first + size_t(k)], ss[first + size_t(k)]};
        }
        for (int tz = zs.begin; tz < zs.end; tz += tileRows) {
            const int tzEnd = std::min(zs.end, tz + tileRows);
            for (int tx = xs.begin; tx < xs.end; tx += tileColumns) {
                const int txEnd = std::min(xs.end, tx + tileColumns);
                for (int z = tz; z < tzEnd; ++z) {
                    const Span row = inside[size_t(z - zs.begin)];
                    const int xBegin = std::max(tx, row.begin);
                    const int xEnd = std::min(txEnd, row.end);
                    if (xBegin >= xEnd)
                        continue;
                    for (int k = 0; k < count; ++k)
                        zsin[k] = (z - g) * proj[k].s;
                    code.add(slabRow(z) + size_t(xBegin - xs.begin) * size_t(w), xBegin, xEnd, g,
                             proj, zsin, count, n - 1);
                }
            }
        }
    }

    for (int z = zs.begin; z < zs.end; ++z) {
        for (size_t j = 0; j < grids.size(); ++j) {
            const T *from = slabRow(z) + j;
            double *to = grids[j]->row(z) + xs.begin;
            for (size_t x = 0; x < columns; ++x)
                to[x] = from[x * size_t(w)];
        }
    }
}

} // namespace

int slabWidth(BackProjectKernel kernel)
{
    return slabCode(kernel).width;
}

int slabSlices(int n, int rows, int workers, double budgetBytes, BackProjectKernel kernel,
               bool single)
{
    // Per slice: its grid (n^2 doubles), its lane of the slab (n^2) and its filtered rows, the
    // last two in the precision of the run.
    const double value = single ? sizeof(float) : sizeof(double);
    const double perSlice =
        n * double(n) * sizeof(double) + (double(n) * n + double(std::max(rows, 0)) * n) * value;
    const double slices = budgetBytes / (perSlice * std::max(workers, 1));
    const int widest = single ? slabWidthFloat(kernel) : slabWidth(kernel);
    return int(std::clamp(std::floor(slices), 1.0, double(widest)));
}

namespace {

template<typename T, typename Code>
void backProjectSlices(std::span<ReconGrid *const> grids,
                       std::span<const std::span<const T *const>> rows,
                       std::span<const double> thetas, const CalcRegion &region, Code chooseCode,
                       std::vector<T> &slab, std::vector<T> &tables)
{
    const size_t slices = std::min(grids.size(), rows.size());
    if (slices == 0 || grids.front()->isEmpty())
        return;
    // Every slice's rows must cover the angles used.
    size_t count = thetas.size();
    for (size_t j = 0; j < slices; ++j)
        count = std::min(count, rows[j].size());
    const int n = grids.front()->size();
    // Slices of another size than the first cannot share its geometry.
    std::vector<ReconGrid *> sameGrids;
    std::vector<std::span<const T *const>> sameRows;
    for (size_t j = 0; j < slices; ++j) {
        if (grids[j]->size() == n) {
            sameGrids.push_back(grids[j]);
            sameRows.push_back(rows[j]);
        }
    }
    // Slices that fill at most half the widest vector take the narrower one: the wide one would
    // add zeros.
    const auto code = chooseCode(int(sameGrids.size()) * 2 <= chooseCode(false).width);
    for (size_t j = 0; j < sameGrids.size(); j += size_t(code.width)) {
        const size_t k = std::min(sameGrids.size() - j, size_t(code.width));
        backProjectChunk<T>(std::span(sameGrids).subspan(j, k), std::span(sameRows).subspan(j, k),
                            thetas.first(count), region, code, slab, tables);
    }
}

} // namespace

void backProjectSlab(std::span<ReconGrid *const> grids,
                     std::span<const std::span<const double *const>> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel, SlabScratch *scratch)
{
    SlabScratch own;
    SlabScratch &buffers = scratch ? *scratch : own;
    backProjectSlices<double>(
        grids, rows, thetas, region, [kernel](bool narrow) { return slabCode(kernel, narrow); },
        buffers.slab, buffers.tables);
}

void backProjectSlab(std::span<ReconGrid *const> grids,
                     std::span<const std::span<const float *const>> rows,
                     std::span<const double> thetas, const CalcRegion &region,
                     BackProjectKernel kernel, SlabScratch *scratch)
{
    SlabScratch own;
    SlabScratch &buffers = scratch ? *scratch : own;
    backProjectSlices<float>(
        grids, rows, thetas, region,
        [kernel](bool narrow) { return slabCodeFloat(kernel, narrow); }, buffers.slabFloat,
        buffers.tablesFloat);
}

int slabWidthFloat(BackProjectKernel kernel)
{
    return slabCodeFloat(kernel).width;
}
