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

// The log line of the estimate at a slice: "Auto COR : CENTRE CONFIDENCE (slice N)", or
// "Auto COR : none CONFIDENCE (slice N)" when it is not confident.
QString autoCorLine(const CorEstimate &estimate, int slice);

// How far a slice is from one reconstructed at the right centre: the mean square of its values
// below the background (the median of the outer ring) within `radius` of the grid centre, the
// axis (a wrong centre smears every edge into dark arcs). The trial-centre scan marks the centre
// whose slice has the least; its trials have grids of different sizes, so they are compared within
// the radius of the smallest.
double corScanFigure(const ReconGrid &grid, double radius);
