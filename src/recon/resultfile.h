#pragma once

#include "backproject.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Values outside [lower, upper] are written as 0, then every value gets the offset added, and is
// written with `digits` significant digits (printf "%.*g", 1 to 17; 6 is the classic "%g").
struct ResultLimits
{
    double upper = 10;
    double lower = -10;
    double offset = 10;
    int digits = 6;
};

// The text of a "#ZRVK-CTImg" result data file of an n-rows x n-columns row-major grid: a header
// with the region (the calculation region), then "x<TAB>z<TAB>v" for z = int(z0) .. z < z1 and
// x = int(x0) .. x < x1, x fastest; points outside the grid have the value 0 before the offset.
// Numbers are in the C locale, the header's reals as printf "%g", the values with limits.digits.
QByteArray formatResultData(const double *grid, int rows, int columns, const CalcRegion &region,
                            const ResultLimits &limits);

// Writes a result file under a temporary name in the target's folder and renames it to `target`
// when `write` has filled it: a crash, a full disk or a failed `write` never leaves a
// half-written file under the final name. False when any step failed.
bool writeResultFile(const QString &target, const std::function<bool(QIODevice &)> &write);

// "name-tag-no.ext", or "tag-no.ext" without a name.
QString resultFileName(const QString &name, const QString &tag, const QString &no,
                       const QString &extension);

// The slice number as it appears in file names and peer messages: "%05d".
QString sliceNoText(int slice);
