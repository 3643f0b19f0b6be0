#pragma once

#include "processing/corfinder.h"

#include <QString>

class ImgDatas;
class ReconGrid;
struct CalcParams;

// The automatic centre of rotation of one slice of a set, with the axis, angles and partial set
// of the parameters: the estimate from the whole detector line's sinogram. Nothing found when
// the sinogram is refused (the reason is in the log).
CorEstimate estimateSliceCor(const ImgDatas &set, const CalcParams &params, int slice);

// The log line of an estimate: "Auto COR : CENTRE CONFIDENCE", or "Auto COR : none CONFIDENCE"
// when it is not confident.
QString autoCorLine(const CorEstimate &estimate);

// How far a slice is from one reconstructed at the right centre: the mean square of its negative
// values inside the inscribed circle (a wrong centre smears every edge into dark arcs). The
// trial-centre scan marks the centre whose slice has the least.
double corScanFigure(const ReconGrid &grid);
