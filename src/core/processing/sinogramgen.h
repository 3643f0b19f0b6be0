#pragma once

#include <QImage>

#include <span>
#include <vector>

class ColorScale;
class ImgDatas;
struct HSgm;

// Which projections of the set a sinogram uses.
struct PartialDataSet
{
    bool use = false;
    int usingImages = 0;
    int startImageNo = 0;
};

struct ImageRange
{
    int start = 0;
    int count = 0;
};

// The projections used from a set of `images`: all of them, or the partial set with a start
// outside the set counting as 0, a negative count as its size, and the count cut at the end.
ImageRange usedImages(int images, const PartialDataSet &partial);

// The images of `set` a sinogram is made from, in order: those whose positions in the selected
// file list lie in usedImages(set.selectedCount(), partial). A refused file is simply absent,
// so with gaps there are fewer rows than the range counts.
std::vector<int> usedImageIndices(const ImgDatas &set, const PartialDataSet &partial);

// Builds the sinogram of one detector line (a row of the images when rotAxIsV, else a column)
// resampled around the centre of rotation `cor` into `hSgm`, one row per used image, recording
// the image's position in hSgm.positions. Refused, leaving `hSgm` as it was, when cor is not
// within 1 .. n - 2, the slice lies outside the images, or the I0 or background image differs
// in size from the set. Re-entrant: it only reads the set and its images and writes the record
// it is given, so calculation threads run it at once.
bool makeSinogram(const ImgDatas &set, HSgm &hSgm, bool rotAxIsV, double cor, int slice,
                  const PartialDataSet &partial);

// The same for several slices at once, slice k at cors[k] into *hSgms[k], each exactly as
// makeSinogram makes it (a refused slice's record left as it was but for its `refusal`, the
// cause without the slice). The projections are read image by image, each image's lines for
// every slice together, so that a block of adjacent slices reads each image's memory once.
// Without `logRefusals` a refused slice is not logged: a caller of many slices folds the
// causes. Returns the sinograms made.
int makeSinograms(const ImgDatas &set, std::span<HSgm *const> hSgms, bool rotAxIsV,
                  std::span<const double> cors, std::span<const int> slices,
                  const PartialDataSet &partial, bool logRefusals = true);

// Number of rows per 180 degrees in the 360-degree sinogram picture of a set of `images`
// covering `rangeDeg`; without a usable range, the rows used.
int imagesPer180(int images, double rangeDeg, int rowsUsed);

// The 360-degree picture of the raw intensities: the measured half on top, the same rows
// mirrored left to right below (the projections 180 degrees later). Rows no projection fills
// stay black. The colour scale takes the raw extrema unless it is fixed.
QImage sinogramImage(const HSgm &hSgm, int per180, ColorScale &scale);

// The modulus of the 2D Fourier transform of the 360-degree arrangement, zero frequency at the
// top left; the colour scale takes the range -10 .. 10 unless it is fixed. A null image when the
// record holds no sinogram.
QImage fourierSinogramImage(const HSgm &hSgm, ColorScale &scale);
