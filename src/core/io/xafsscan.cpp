/*
 * Reads a monochromator scan file into parallel lists of energies and I0 count rates, and
 * interpolates I0 at a given energy. incidentIntensity() takes an image's incident intensity
 * either from such a scan or from a typed value. It builds a new XafsScan on each call, so the
 * file is read again every time. Units holds the axis unit names and print formats as fixed lists.
 */
#include "io/xafsscan.h"

#include "support/log.h"

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <limits>

const QStringList Units::names = {QStringLiteral("eV"), QStringLiteral("keV"), QStringLiteral("A"),
                                  QStringLiteral("deg")};
const QStringList Units::formats = {QStringLiteral("% 8.2f"), QStringLiteral("% 8.5f"),
                                    QStringLiteral("% 8.5f"), QStringLiteral("% 8.5f")};

bool XafsScan::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("Can't open : "), path);
        return false;
    }
    // The table is cleared only after the open succeeds, so a failed open leaves the old table.
    energies.clear();
    i0s.clear();
    constexpr double hc = 12398.424360387684; // eV Angstrom
    constexpr double pi = 3.1415926535;
    int i0Column = 0;
    bool inData = false;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList fields = line.simplified().split(u' ');
        if (!inData) {
            if (fields.first() == QLatin1String("Mode")) {
                for (int i = 1; i < fields.size(); ++i) {
                    bool ok = false;
                    // Every field after "Mode" that reads as the integer 1 sets the column, so the
                    // last one wins.
                    if (fields.at(i).toInt(&ok) == 1 && ok)
                        i0Column = i;
                }
            } else if (fields.first() == QLatin1String("Offset")) {
                inData = true;
            }
            continue;
        }
        // Columns 1 and 2 are angle and time, so I0 must lie beyond them. Without a "Mode" line
        // the column stays 0 and every data line is skipped.
        if (i0Column <= 2 || fields.size() <= i0Column)
            continue;
        const double theta = fields.at(1).toDouble();
        const double time = fields.at(2).toDouble();
        const double counts = fields.at(i0Column).toDouble();
        // Bragg's law, E = hc / (2 d sin θ): θ = 20° with d = 3.13553 gives 12398.42 / 2.14483 ≈
        // 5780.6 eV.
        const double energy = hc / (2 * std::sin(theta / 180 * pi) * d);
        const double rate = counts / time;
        // A point without counting time or at zero angle has no usable value.
        if (!std::isfinite(energy) || !std::isfinite(rate))
            continue;
        energies << energy;
        i0s << rate;
    }
    // Fewer than two points cannot be interpolated, so they are dropped.
    loaded = energies.size() >= 2;
    if (!loaded) {
        energies.clear();
        i0s.clear();
    }
    return loaded;
}

double XafsScan::i0At(double x) const
{
    if (energies.isEmpty())
        return 1.0;
    if (energies.size() == 1)
        return i0s.first();
    // The points are searched in file order for the first energy above x. With energies 7000,
    // 7100, 7200 and x = 7150, i = 2, between 7100 and 7200. Below the first point i = 1, which
    // extrapolates through the first two.
    qsizetype i = 1;
    while (i < energies.size() && !(energies.at(i) > x))
        ++i;
    if (i == energies.size())
        i = energies.size() - 1; // beyond the last point: through the last two
    const double e0 = energies.at(i - 1), e1 = energies.at(i);
    const double v0 = i0s.at(i - 1), v1 = i0s.at(i);
    // Equal energies would divide by zero, so the mean of the two values is used.
    if (e1 == e0)
        return (v0 + v1) / 2;
    return v0 + (v1 - v0) * (x - e0) / (e1 - e0);
}

double incidentIntensity(const QString &valueText, bool fromScan, const QString &scanPath,
                         double energy, QString *problem)
{
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    // With no scan path chosen, the typed value is used even when fromScan is on.
    if (fromScan && !scanPath.isEmpty()) {
        XafsScan scan;
        if (!scan.read(scanPath) || !scan.loaded) {
            *problem = QStringLiteral("the XAFS file %1 holds no I0 table").arg(scanPath);
            return unknown;
        }
        if (!std::isfinite(energy)) {
            *problem = QStringLiteral("no energy in the image file name for the XAFS file %1")
                           .arg(scanPath);
            return unknown;
        }
        const double i0 = scan.i0At(energy);
        // !(i0 > 0) also rejects NaN; extrapolation can give zero or negative values.
        if (!(i0 > 0) || !std::isfinite(i0)) {
            *problem = QStringLiteral("the XAFS file %1 gives I0 %2 at %3 eV")
                           .arg(scanPath)
                           .arg(i0)
                           .arg(energy);
            return unknown;
        }
        return i0;
    }
    bool ok = false;
    const double value = valueText.trimmed().toDouble(&ok);
    if (!ok || !(value > 0) || !std::isfinite(value)) {
        *problem = QStringLiteral("the I0 value \"%1\" is no positive number").arg(valueText);
        return unknown;
    }
    return value;
}
