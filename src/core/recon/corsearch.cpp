#include "recon/corsearch.h"

#include "recon/backproject.h"
#include "io/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/recongrid.h"

#include <algorithm>
#include <vector>

CorEstimate estimateSliceCor(const ImgDatas &set, const CalcParams &params, int slice)
{
    HSgm sgm;
    double first = 0;
    const PartialDataSet partial{params.usePartialDataSet, params.dataSetUsingImages,
                                 params.dataSetStartImageNo};
    if (!makeLineSinogram(set, sgm, params.rotAxIsV, slice, partial, &first)
        || !sgm.holdsSinogram())
        return {};
    const std::vector<double> thetas = projectionAngles(params, set.selectedCount()).ofRows(sgm);
    return estimateCor(sgm.sgm.data(), sgm.width, sgm.height, thetas, first);
}

QString autoCorLine(const CorEstimate &estimate, int slice)
{
    const QString confidence = QString::number(estimate.confidence, 'f', 2);
    const QString centre =
        estimate.found ? QString::number(estimate.centre, 'f', 2) : QStringLiteral("none");
    return QStringLiteral("Auto COR : %1 %2 (slice %3)").arg(centre, confidence).arg(slice);
}

double corScanFigure(const ReconGrid &grid, double radius)
{
    const int n = grid.size();
    const double c = n / 2.0;
    // The outermost ring holds the filter's edge effects whatever the centre.
    const double r = std::min(radius, c - 2);
    if (!(r > 2))
        return 0;
    // The unfiltered DC leaves every slice on a level of its own that depends on the grid's
    // size; the values are measured from the background, the median of the outer ring.
    std::vector<double> ring;
    for (int z = 0; z < n; ++z) {
        const double *row = grid.row(z);
        for (int x = 0; x < n; ++x) {
            const double d2 = (x - c) * (x - c) + (z - c) * (z - c);
            if (d2 < r * r && d2 >= 0.81 * r * r)
                ring.push_back(row[x]);
        }
    }
    double level = 0;
    if (!ring.empty()) {
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        level = ring[ring.size() / 2];
    }
    // Measured on the 3 x 3 means: trial centres between pixels are resampled, which smooths
    // the noise, and would otherwise look better than centres on pixels.
    double sum = 0;
    long long count = 0;
    for (int z = 1; z + 1 < n; ++z) {
        for (int x = 1; x + 1 < n; ++x) {
            if ((x - c) * (x - c) + (z - c) * (z - c) >= r * r)
                continue;
            double mean = 0;
            for (int dz = -1; dz <= 1; ++dz) {
                const double *row = grid.row(z + dz);
                mean += row[x - 1] + row[x] + row[x + 1];
            }
            ++count;
            const double v = mean / 9 - level;
            if (v < 0)
                sum += v * v;
        }
    }
    return count > 0 ? sum / double(count) : 0.0;
}
