#pragma once

#include <algorithm>
#include <cmath>

// The grid points a back-projection touches, shared by the one-slice and the slab kernels so
// that both add into exactly the same points.
namespace gridspans {

// Integer coordinates [begin, end).
struct Span
{
    int begin = 0;
    int end = 0;
};

// The coordinates k of a region edge pair, from trunc(lo) while k < hi, cut to the grid 0 .. n-1
// (nothing outside it is ever computed). The clamps keep the conversions to int defined.
inline Span regionSpan(double lo, double hi, int n)
{
    if (std::isnan(lo) || std::isnan(hi))
        return {};
    const int begin = std::max(0, int(std::clamp(lo, -1.0, double(n))));
    const int end = std::min(n, int(std::ceil(std::clamp(hi, -1.0, double(n)))));
    return {begin, std::max(begin, end)};
}

// The columns x of grid row z strictly inside the inscribed circle, (x - g)^2 + (z - g)^2 < g^2.
// The squares are exact in doubles, so this is the same set as the reference's sqrt test.
inline Span circleSpan(int z, int n)
{
    const double g = n * 0.5;
    const double dz = z - g;
    const double r2 = g * g - dz * dz;
    if (!(r2 > 0))
        return {};
    const auto inside = [&](int x) {
        const double dx = x - g;
        return dx * dx < r2;
    };
    const double half = std::sqrt(r2);
    int lo = std::max(0, int(std::ceil(g - half)));
    int hi = std::min(n - 1, int(std::floor(g + half)));
    // The rounded square root may put a candidate one step off.
    while (lo <= hi && !inside(lo))
        ++lo;
    while (lo <= hi && !inside(hi))
        --hi;
    while (lo > 0 && inside(lo - 1))
        --lo;
    while (hi < n - 1 && inside(hi + 1))
        ++hi;
    return lo <= hi ? Span{lo, hi + 1} : Span{};
}

} // namespace gridspans
