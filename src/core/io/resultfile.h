#pragma once

#include "recon/backproject.h"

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

// The grid points a result file of a calculation region covers: columns x0 .. x0 + width - 1 of
// rows z0 .. z0 + height - 1 (z = int(z0) .. z < z1, x = int(x0) .. x < x1), and the region its
// header gives. A typed region may hold any number: it is cut to one grid size beyond the grid on
// every side (a NaN reads as 0), so that the integer conversions are defined and an endless
// region cannot fill the memory.
struct ResultSpan
{
    CalcRegion region;
    long long x0 = 0;
    long long z0 = 0;
    long long width = 0;
    long long height = 0;
};
ResultSpan resultSpan(const CalcRegion &region, int rows, int columns);

// The text of a "#ZRVK-CTImg" result data file of an n-rows x n-columns row-major grid: a header
// with the region (the calculation region), then "x<TAB>z<TAB>v" over the points of
// resultSpan(), x fastest; points outside the grid have the value 0 before the offset. Numbers
// are in the C locale, the header's reals as printf "%g", the values with limits.digits.
// `extraHeader` (whole
// "# ..." lines) goes after the region lines.
QByteArray formatResultData(const double *grid, int rows, int columns, const CalcRegion &region,
                            const ResultLimits &limits, const QByteArray &extraHeader = {});

// The header line of the centre a slice was reconstructed at, for slices whose centre follows
// a tilted axis: "# Rot_Centre     : 61.2903".
QByteArray centreHeaderLine(double cor);

// Writes a result file under a temporary name in the target's folder and renames it to `target`
// when `write` has filled it: a crash, a full disk or a failed `write` never leaves a
// half-written file under the final name. False when any step failed.
bool writeResultFile(const QString &target, const std::function<bool(QIODevice &)> &write);

// "name-tag-no.ext", or "tag-no.ext" without a name.
QString resultFileName(const QString &name, const QString &tag, const QString &no,
                       const QString &extension);

// The slice number as it appears in file names and peer messages: "%05d".
QString sliceNoText(int slice);
