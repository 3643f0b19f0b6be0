/*
 * Sizes, measures and draws one slice's square grid: reset fills n by n zeros, valueRange scans
 * every value, and toImage turns each value into a grey byte.
 */
#include "recon/recongrid.h"

#include "processing/colormapping.h"

#include <algorithm>
#include <cfloat>

void ReconGrid::reset(int n)
{
    m_n = std::max(n, 0);
    values.assign(size_t(m_n) * size_t(m_n), 0.0);
}

void ReconGrid::valueRange(double &min, double &max) const
{
    // On an empty grid min stays above max.
    min = DBL_MAX;
    max = -DBL_MAX;
    for (const double v : values) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

void ReconGrid::toImage(QImage &image, const ColorMapping &mapping) const
{
    // A picture of matching size and format is reused as it is.
    if (image.size() != QSize(m_n, m_n) || image.format() != QImage::Format_Grayscale8)
        image = QImage(m_n, m_n, QImage::Format_Grayscale8);
    for (int z = 0; z < m_n; ++z) {
        const double *src = row(z);
        uchar *line = image.scanLine(z);
        for (int x = 0; x < m_n; ++x)
            line[x] = uchar(mapping.valueToGray(src[x]));
    }
}
