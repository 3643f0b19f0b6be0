#pragma once

#include <QImage>
#include <QList>
#include <QString>

// One slice of a slice set: a picture or a table of values, all of one size.
struct SliceData
{
    int width = 0;
    int height = 0;
    bool isImage = false;
    QImage image;
    double vMin = 0;
    double vMax = 1;
    QList<QList<double>> values; // height rows of width values; row y, column x

    // The value of pixel (x, y): for a picture the low 8 bits of its RGB value (grey pictures are
    // expected), for a data slice values[y][x]; 0 outside the slice.
    double value(int x, int y) const;
};

// The largest slice we take, in values: a beamline slice is a few million; this stops a lying
// header from asking for more memory than the machine has.
inline constexpr qint64 maxSliceValues = qint64(1) << 28;

// The readers of one file each; they fill `slice` (width, height, values or image, vMin, vMax)
// and tell whether the file was of their kind and gave a slice. The image reader takes any
// format the image library reads, decided from the file's contents.
bool readImageSlice(const QString &fname, SliceData &slice);
// A result data file: first line "#ZRVK-CTImg", then "x y v" lines.
bool readResultDataSlice(const QString &fname, SliceData &slice);
// A slice text file: first line "## 240301", "X-NUM"/"Y-NUM" headers, then "x, y, v" lines.
bool readSliceTextSlice(const QString &fname, SliceData &slice);
