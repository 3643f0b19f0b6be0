#pragma once

#include <QString>

#include <vector>

// The reconstructed slices of a CT-XAFS series as they lie on disk: float TIFFs and result data
// files, each naming its energy and slice number.

// The energy in eV a path names: the last energy tag ("7112eV", "7111_5eV", "7112.5eV",
// "7.1125keV", any letter case) among the '-'-separated parts of the file name, else of the
// nearest folder that names one. NaN when no part names an energy.
double energyOfPath(const QString &path);

// The slice number in a file name: the last run of digits of the name without its extension,
// leaving out the energy tag ("s-7112eV-00016.tif" gives 16). -1 when there is none.
int sliceNumberOf(const QString &fileName);

struct SeriesSliceFile
{
    double energy = 0; // eV
    int slice = 0;
    QString path;
    bool tiff = false; // else a result data file
};

// The slice files under `dir` (its sub-folders too) whose names match the wildcard `pattern`
// ("*.tif", "s-*"), ordered by slice and energy. Of the files of one energy and slice the TIFF
// wins over a data file, and of copies of one kind (the energy and the slice sub-folders hold
// the same file) the first path in order. Files naming no energy or slice, or of another kind
// than .tif/.tiff/.dat, are left out (`skipped` counts them), and so are the maps this program
// writes ("xanes-...").
std::vector<SeriesSliceFile> findSeriesSlices(const QString &dir, const QString &pattern,
                                              int *skipped = nullptr);

// One slice's values: a float TIFF as it stands, a result data file with `dataOffset` (the
// offset it was written with) taken off. False, with the reason, when the file gives no slice.
struct SliceValues
{
    int width = 0;
    int height = 0;
    std::vector<float> values; // row by row, x fastest
};
bool readSliceValues(const SeriesSliceFile &file, double dataOffset, SliceValues *out,
                     QString *error);
