/*
 * Scans every point of two equally sized grids and keeps the largest absolute difference, starting
 * from zero, so identical grids give 0.
 */
#include "gridcompare.h"

#include "recon/recongrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

double largestDifference(const ReconGrid &a, const ReconGrid &b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double d = 0;
    for (int z = 0; z < a.size(); ++z)
        for (int x = 0; x < a.size(); ++x)
            d = std::max(d, std::abs(a.at(x, z) - b.at(x, z)));
    return d;
}
