/*
 * Interpolates a slice's rotation centre linearly from two recorded pairs, else uses the fixed
 * centre: pairs (100, 1000) and (300, 1010) give 1005 at slice 200.
 */
#include "processing/calcparams.h"

std::optional<double> recordedCentreAt(const CalcParams &p, int slice)
{
    if (p.recSlice1 < 0 || p.recSlice2 < 0 || p.recSlice1 == p.recSlice2)
        return std::nullopt;
    return p.recCor1
        + (p.recCor2 - p.recCor1) * (double(slice) - p.recSlice1)
        / (double(p.recSlice2) - p.recSlice1);
}

double sliceCentre(const CalcParams &p, int slice)
{
    return p.followRecorded ? recordedCentreAt(p, slice).value_or(p.cor) : p.cor;
}
