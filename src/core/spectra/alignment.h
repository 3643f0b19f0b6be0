#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Registration of the reconstructed slices of a CT-XAFS series: between energies the sample
// drifts, so every energy's slice (or block of slices) is moved onto the one of a reference energy.
//
// Images are float, row-major with x fastest; a block of slices is depth x height x width with
// the slices adjacent. Shifts are in pixels along x (columns), y (rows) and z (slices).
//
// Sign convention: a shift (dx, dy, dz) moves an image's content by +dx, +dy, +dz, that is
// applyShift(image, d)(x, y, z) = image(x - dx, y - dy, z - dz). estimateShift(reference, moving)
// returns the shift that carries `moving` onto `reference`:
//     reference(x, y) ~ moving(x - dx, y - dy),   i.e.   moving(x, y) ~ reference(x + dx, y + dy),
// so applyShift(moving, estimateShift(reference, moving)) ~ reference. An object at column 100 of
// `moving` and at column 103.5 of `reference` gives dx = +3.5.

struct ImageShift
{
    double dx = 0, dy = 0, dz = 0;
    // Height of the normalised phase correlation peak, 0..1: the (weighted) share of the
    // spectrum that agrees on the shift, near 1 for a pure shift. 0 when nothing could be
    // registered (the shift is then 0).
    double peak = 0;
};

// The shift of `moving` onto `reference` (both width x height) by phase correlation with
// sub-pixel refinement to 1/100 px. The images' means are removed and a smooth radial window
// masks the reconstruction circle's edge and the border, so a constant offset, the circle and
// what lies outside it do not pull the result to 0: features within 0.6 of the half size from
// the centre count fully, beyond 0.85 not at all. The frequencies near Nyquist, mostly aliasing
// and noise, are tapered off. Non-finite samples are left out of the mean and weigh 0. Images
// smaller than 8 x 8, flat (all equal, all zero, all NaN) or missing give a zero shift with
// peak 0 and a warning.
ImageShift estimateShift(const float *reference, const float *moving, int width, int height);

// The same for blocks of `depth` slices (depth 1 is the 2D case; otherwise at least 4), also
// estimating dz. Along z the block is tapered at both ends since the sample moves in and out.
ImageShift estimateShift3D(const float *reference, const float *moving, int width, int height,
                           int depth);

// `image` moved by (dx, dy): out(x, y) = image(x - dx, y - dy), resampled by Keys' cubic
// convolution (a = -0.5; exact at integer shifts, no ringing across the image like a Fourier
// shift). Points whose source lies outside [0, width - 1] x [0, height - 1] are NaN; a NaN in the
// input spreads to the at most 4 x 4 outputs that use it. Empty on bad sizes, all NaN on a
// non-finite shift.
std::vector<float> applyShift(const float *image, int width, int height, double dx, double dy);

// The same for a block of slices, tricubic.
std::vector<float> applyShift3D(const float *image, int width, int height, int depth, double dx,
                                double dy, double dz);

// One line of a shift table: the shift found for the slices of one energy (eV).
struct EnergyShift
{
    double energy = 0;
    double dx = 0, dy = 0, dz = 0;
    bool hasDz = false;
};

// The table as text: a comment header, then "ENERGY DX DY" per energy, with " DZ" after it
// where the shift has one. Energies with 10 significant digits, shifts with 4 decimals.
QByteArray formatShiftTable(const std::vector<EnergyShift> &shifts);

// Reads a table written by formatShiftTable (or by hand): '#' starts a comment, blank lines are
// skipped, every other line holds 3 or 4 finite numbers, its energy positive and not listed
// before. On any other line, an unreadable file or a file without a single shift, returns false
// with the reason (and the line number) in `error` and leaves `out` empty.
bool readShiftTable(const QString &path, std::vector<EnergyShift> *out, QString *error);
