#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QImage>
#include <QRgb>

#include <list>
#include <vector>

// The sampling half of the fast renderer: the brightest level along each ray of a picture row
// and the level next to the cutting plane, computed exactly as the point painting computes them
// (same samples, same arithmetic), but slice by slice over a whole row and, where the processor
// has them, with AVX-512 eight or AVX2 four columns at a time.

// Truncates a sample coordinate toward zero into [0, hi - 1] when it lies in (-1, hi); false
// otherwise (also for NaN).
inline bool truncIndex(double v, int hi, int &index)
{
    if (!(v > -1 && v < hi))
        return false;
    index = int(v);
    return true;
}

// The rows of every slice of a set, so that a sample is two loads instead of a walk through the
// slice's lists; a row that is missing reads as zeros, as SliceData::value has it.
class StackRows
{
public:
    explicit StackRows(const SliceDatas &set);

    // Pixel (x, y) of slice j, all three inside the stack.
    double value(int j, int x, int y) const
    {
        const size_t row = size_t(j) * sh + y;
        if (const double *d = data[row])
            return d[x];
        if (const QRgb *p = pixels[row])
            return p[x] & 0xff;
        return 0;
    }
    // The row pointers of slice j when all its rows are values, else null.
    const double *const *valueRows(int j) const
    {
        return complete[size_t(j)] ? data.data() + size_t(j) * sh : nullptr;
    }

private:
    int sw, sh;
    std::vector<const double *> data;
    std::vector<const QRgb *> pixels;
    std::vector<char> complete;
    std::list<QImage> converted; // stable addresses for the scan lines taken from them
};

class RowSampler
{
public:
    // The set's window limits must be stored already.
    RowSampler(const SliceDatas &set, const SetLook &look, const ViewState &view, int pw, int ph);

    // Fills level and sect (pw entries each) for picture row r: the brightest level in the window
    // along each ray (0 when none) and the level of the last sample next to the cutting plane.
    void sampleRow(int r, std::vector<double> &level, std::vector<double> &sect) const;

    // The sample arithmetic of one slice and one column range, shared by the scalar and vector
    // code (public for the vector code's free function).
    struct Slice
    {
        int j;
        double jz; // j - ss/2
        int lo, hi; // columns that may meet the stack
    };
    struct Row
    {
        const double *ox, *oy, *oz; // ray origins of the columns
        double *level, *sect;
        double *best; // the value whose level is in `level`; thLow while none
    };

private:
    void sampleScalar(const Slice &s, const Row &row, int from) const;
    // The level of a value: 0 outside the window, in its top 1/256, and for no number.
    double levelOf(double value) const;

    const ViewState view;
    const StackRows rows;
    int pw, ph, ss, sw, sh;
    double halfS, halfW, halfH, thLow, thSpan, v;
    bool on;
    Vec3 n, nz;
    double kx, ky, bx, by; // sample coordinates along a row: see sampleRow
    bool lazyLevels = false; // levels need computing only for values above the largest so far
    double rawTop = 0; // values above it lie above the window

    friend int sampleAvx2(const RowSampler &, const Slice &, const Row &);
    friend int sampleAvx512(const RowSampler &, const Slice &, const Row &);
};
