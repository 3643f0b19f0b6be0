#pragma once

#include "filteroptions.h"

#include <QMetaType>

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
};

Q_DECLARE_METATYPE(CalcParams)
