#pragma once

#include "recon/backproject.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The points of a calculation region (those of resultSpan()) as 32-bit floats, row by row, x
// fastest: the grid's values as they are, without limits or offset; 0 at points outside the
// grid. A NaN stays a NaN, and values beyond the float range become infinities.
struct FloatRegion
{
    int width = 0;
    int height = 0;
    std::vector<float> values; // empty when the region has no point or too many for a TIFF
};

FloatRegion floatRegion(const double *grid, int rows, int columns, const CalcRegion &region);

// A single-image TIFF of the region: 32-bit IEEE floats, one sample per pixel, the least value
// black, uncompressed strips of about 8 kB, in the machine's byte order, written with libtiff.
// Empty, with the reason in `error`, when the region is empty or too large.
QByteArray encodeFloatTiff(const FloatRegion &image, QString *error = nullptr);

// Writes the region of an n-rows x n-columns row-major grid as such a TIFF to `path`, through a
// temporary file that is renamed when complete. The empty text when it was written, else why not.
QString writeResultTiff(const QString &path, const double *grid, int rows, int columns,
                        const CalcRegion &region);
