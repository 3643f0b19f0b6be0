// Compiled as a file of the core library: a core header is found.
#include "processing/calcparams.h"

int layerProbe()
{
    return CalcParams().sliceNo;
}
