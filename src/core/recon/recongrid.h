#pragma once

#include <QImage>

#include <vector>

struct ColorMapping;

// The n x n reconstruction grid: row index z, column index x; grid pixel (x, z) has the size of
// a detector pixel and the centre of rotation projects onto the grid centre n / 2.
class ReconGrid
{
public:
    // n rows of n zeros (none when n is not positive).
    void reset(int n);

    int size() const { return m_n; }
    bool isEmpty() const { return m_n == 0; }
    double *row(int z) { return values.data() + size_t(z) * size_t(m_n); }
    const double *row(int z) const { return values.data() + size_t(z) * size_t(m_n); }
    double at(int x, int z) const { return row(z)[x]; }

    // Smallest and largest value over the whole grid, starting from +DBL_MAX and -DBL_MAX.
    void valueRange(double &min, double &max) const;

    // Writes the grey picture of the grid into `image` (made n x n, 8-bit grey, when it is not):
    // byte x of scan line z is the mapping's grey of value (x, z).
    void toImage(QImage &image, const ColorMapping &mapping) const;

private:
    int m_n = 0;
    std::vector<double> values;
};
