#pragma once

#include <QString>

#include <cstddef>
#include <vector>

// One sinogram: row i was made from the image whose file stood at positions[i] in the list of
// files selected for the set (its angle follows from that position); sample j lies at detector
// position cor + (j - (h - 1)), so the centre of rotation is the middle sample h - 1.
struct HSgm
{
    std::vector<double> sgm; // absorbance ln((I0 - BG) / (I - BG)), width x height, row-major
    std::vector<double> raw; // the resampled intensities I
    int width = 0; // 2h - 1
    int height = 0; // projections used
    int slice = 0;
    std::vector<int> positions; // of each row's image in the selected file list
    // Why the last attempt made no sinogram, the same for every slice of one cause (no slice
    // number in it); empty when it made one.
    QString refusal;

    // Stores the size; both arrays hold width x height zeros when that is positive, else they
    // are empty.
    // The rows stand at positions 0, 1, ... until the generator records where they came from.
    void resize(int w, int h);
    bool holdsSinogram() const { return !raw.empty(); }
    const double *sgmRow(int i) const { return sgm.data() + size_t(i) * size_t(width); }
    const double *rawRow(int i) const { return raw.data() + size_t(i) * size_t(width); }
};
