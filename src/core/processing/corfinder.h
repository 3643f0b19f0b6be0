#pragma once

#include <span>

class ImgDatas;
struct HSgm;
struct PartialDataSet;

// What the automatic centre finder reports of one sinogram.
struct CorEstimate
{
    bool found = false; // confident enough to be used
    double centre = 0; // detector position: pixel coordinate along the detector line
    double confidence = 0; // 0 (no idea) .. 1 (sure); found when >= corConfidenceThreshold
};

// The confidence below which no centre is reported.
inline constexpr double corConfidenceThreshold = 0.5;

// Estimates the centre of rotation from the absorbance sinogram of one detector line: `rows`
// rows of `width` samples (row-major), sample j at detector position firstPosition + j, row r
// taken at angle thetas[r] in radians (a 180 or 360 degree set, or a part of one). A coarse search
// over the whole line, then a sub-pixel refinement.
CorEstimate estimateCor(const double *sgm, int width, int rows, std::span<const double> thetas,
                        double firstPosition);

// The sinogram of a whole detector line of a slice (the line's own pixels, no resampling):
// makeSinogram around the middle pixel. firstPosition receives the detector position of
// sample 0. False when the sinogram is refused (see makeSinogram).
bool makeLineSinogram(const ImgDatas &set, HSgm &hSgm, bool rotAxIsV, int slice,
                      const PartialDataSet &partial, double *firstPosition);
