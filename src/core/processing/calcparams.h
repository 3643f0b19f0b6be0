#pragma once

#include "processing/filteroptions.h"

#include <QMetaType>

#include <optional>

// All processing parameters, copied from the processing panel on the GUI thread when a
// calculation starts; calculation threads read this and never the widgets.
struct CalcParams
{
    bool calcCt1 = false;
    bool calcCt2 = false;
    bool rotAxIsV = false;
    int sliceNo = 1000;
    double cor = 1000;
    double recCor1 = 0;
    double recCor2 = 0;
    int recSlice1 = -1;
    int recSlice2 = -1;
    double angleOriginDeg = 0;
    int dataSetImages = 0;
    double dataSetRangeDeg = 180;
    bool usePartialDataSet = false;
    int dataSetUsingImages = 180;
    int dataSetStartImageNo = 0;
    bool autoExec = false;
    int sliceFrom = 0;
    int sliceTo = 2047;
    int sliceStep = 1;
    int threads = 1;
    double dataUpperLimit = 10;
    double dataLowerLimit = -10;
    double dataOffset = 10;
    int dataDigits = 6; // significant digits of the values in result data files
    FilterOptions filter;
    int ringRemoval = 0; // size of the stripe filter on every sinogram, below 3 off
    // Single: the workers filter and add the blocks of a range in floats; a lone slice (a
    // single slice, a centre-scan trial, a range of one) and CT1 stay double.
    Precision precision = Precision::Double;
    // Each slice is reconstructed at the centre on the line through the two recorded pairs
    // (a tilted axis) instead of at `cor`; without two distinct pairs `cor` holds.
    bool followRecorded = false;
};

// The centre on the line through the two recorded (slice, centre) pairs at `slice`, when both
// exist at distinct slices.
std::optional<double> recordedCentreAt(const CalcParams &params, int slice);

// The centre slice `slice` is reconstructed at: the recorded pairs' line when the parameters
// follow it, else the plain centre.
double sliceCentre(const CalcParams &params, int slice);

Q_DECLARE_METATYPE(CalcParams)
