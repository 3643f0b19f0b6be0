#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// An XAFS scan file: monochromator angle, counting time and I0 counts per point, read into
// energies (eV) and I0 rates, so that the incident intensity at an image's energy can be found.
class XafsScan
{
public:
    double d = 3.13553; // lattice spacing of the monochromator crystal, in Angstrom
    bool loaded = false;
    QList<double> energies;
    QList<double> i0s;

    // Reads a scan: a "Mode" line names the I0 column (the last field after the first that reads
    // as the integer 1), an "Offset" line starts the data. False when the file cannot be opened
    // (the table then stays as it was) or holds fewer than two points.
    bool read(const QString &path);

    // I0 at an energy: interpolated between the points around it, extrapolated through the last
    // two beyond the end; 1.0 without points.
    double i0At(double energy) const;
};

// The incident intensity an "I0 of Image" panel gives for an image at `energy` eV: the I0 of
// the scan file at that energy when `fromScan` is on and a scan file is chosen, else the fixed
// value `valueText`. NaN, with the reason in `problem`, when the scan cannot be read, the energy
// is not known (NaN) or the value is no positive number.
double incidentIntensity(const QString &valueText, bool fromScan, const QString &scanPath,
                         double energy, QString *problem);

// Units of the scan axes, with the lattice spacing that converts angles and energies.
class Units : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    double D = 3.13553;
    static const QStringList names; // "eV", "keV", "A", "deg"
    static const QStringList formats; // print formats, in the same order

public slots:
    void setD(double value) { D = value; }
};
