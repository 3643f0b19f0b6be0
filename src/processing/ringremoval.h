#pragma once

// Removes the stripes that detector pixels with a constant or gain error leave in a sinogram,
// which become rings in every reconstructed slice: the sorting-based filter of Vo, Atwood and
// Drakopoulos, Opt. Express 26, 28396 (2018). Every detector column is sorted over the rows, so
// the columns turn smooth and a stripe is a jump from one column to the next; a median filter
// of `size` samples along each row of the sorted sinogram takes the jumps out, and every value
// goes back to the row it came from.
//
// `sgm` holds `rows` rows (projections) of `width` detector samples, row-major, and is changed
// in place. An even size filters over size + 1 samples; the window is cut short at the ends of
// the line. A size below 3 leaves the sinogram untouched.
void removeRings(double *sgm, int width, int rows, int size);
