/*
 * Estimates a slice's centre of rotation by building its detector-line sinogram with the
 * parameters' axis and partial-set choice, taking one angle per sinogram row, and passing both to
 * the centre finder; the result is then formatted as a log line.
 */
#include "corsearch.h"

#include "backproject.h"
#include "input/imgdatas.h"
#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"

#include <vector>

CorEstimate estimateSliceCor(const ImgDatas &set, const CalcParams &params, int slice)
{
    HSgm sgm;
    double first = 0;
    const PartialDataSet partial{params.usePartialDataSet, params.dataSetUsingImages,
                                 params.dataSetStartImageNo};
    // A failed or empty sinogram yields a default-constructed estimate.
    if (!makeLineSinogram(set, sgm, params.rotAxIsV, slice, partial, &first)
        || !sgm.holdsSinogram())
        return {};
    const std::vector<double> thetas = projectionAngles(params, set.selectedCount()).ofRows(sgm);
    return estimateCor(sgm.sgm.data(), sgm.width, sgm.height, thetas, first);
}

QString autoCorLine(const CorEstimate &estimate)
{
    const QString confidence = QString::number(estimate.confidence, 'f', 2);
    // The confidence is printed to two decimals even when no centre was found.
    if (!estimate.found)
        return QStringLiteral("Auto COR : none %1").arg(confidence);
    return QStringLiteral("Auto COR : %1 %2")
        .arg(QString::number(estimate.centre, 'f', 2), confidence);
}
