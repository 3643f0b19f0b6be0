#pragma once

// Removes the stripes that detector pixels with a constant or gain error leave in a sinogram,
// which become rings in every reconstructed slice. It builds on the sorting-based filter of Vo,
// Atwood and Drakopoulos, "Superior techniques for eliminating ring artifacts in X-ray
// micro-tomography", Opt. Express 26, 28396 (2018): every detector column is sorted over the
// rows, so neighbouring columns turn alike and a stripe is a jump from one column to the next;
// a median filter of `size` samples along each row of the sorted sinogram takes the jumps out.
//
// Putting the median-filtered values back row by row, as the paper does, also shaves every
// sharp edge of the object whose sorted profile is not monotone across the columns (a skull or
// a capillary wall lose several per cent). Here each column instead moves by one offset, the
// median of its sorted-domain corrections over all rows: a stripe shifts the whole sorted column
// and is taken out, while an edge of the object differs from its neighbours over part of the
// rows only and is left alone. In a sinogram of absorbance (-ln I / I0) a pixel's gain error is
// such a constant shift.
//
// `sgm` holds `rows` rows (projections) of `width` detector samples, row-major, and is changed
// in place. An even size filters over size + 1 samples; the window is cut short at the ends of
// the line. A size below 3 leaves the sinogram untouched, as does a column whose offset is not a
// number.
void removeRings(double *sgm, int width, int rows, int size);

// The widest stripe filter a setting takes, in detector pixels.
constexpr int maxRingRemovalSize = 999;

struct HSgm;
// The same on the absorbance of a sinogram record.
void removeRings(HSgm &sgm, int size);
