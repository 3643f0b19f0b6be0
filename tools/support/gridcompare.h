#pragma once

class ReconGrid;

// The largest absolute difference between two grids point by point; infinite when their sizes
// differ.
double largestDifference(const ReconGrid &a, const ReconGrid &b);
