#pragma once

#include <QByteArray>
#include <QString>

// The part of a grid written to a result data file, in grid coordinates; the data lines run over
// z = int(z0) .. z < z1 and x = int(x0) .. x < x1.
struct ResultRegion
{
    double x0 = 0;
    double z0 = 0;
    double x1 = 0;
    double z1 = 0;
};

// Values outside [lower, upper] are written as 0, then every value gets the offset added.
struct ResultLimits
{
    double upper = 10;
    double lower = -10;
    double offset = 10;
};

// The text of a "#ZRVK-CTImg" result data file of an n-rows x n-columns row-major grid: a header
// with the region, then "x<TAB>z<TAB>v" per point, x fastest; points outside the grid have the
// value 0 before the offset. Numbers are in the C locale, reals as printf "%g".
QByteArray formatResultData(const double *grid, int rows, int columns, const ResultRegion &region,
                            const ResultLimits &limits);

// "name-tag-no.ext", or "tag-no.ext" without a name.
QString resultFileName(const QString &name, const QString &tag, const QString &no,
                       const QString &extension);

// The slice number as it appears in file names and peer messages: "%05d".
QString sliceNoText(int slice);
