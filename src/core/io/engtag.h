#pragma once

#include <QString>
#include <QStringList>

// Energies written in file and directory names of a CT-XAFS series as the token between the last
// two '-', for example sample-7112eV-0001.img, sample-7112_5eV-0001.img, s-7.112keV-01.img.

QString engTagOf(const QString &name); // "7112eV"

// Whether a tag is an energy: a positive number with the unit eV or keV (any case).
bool isEnergyTag(const QString &tag);

// The energy tag of a file that holds a whole scan (HDF5/NeXus, one file per energy), whose
// name has no image number after the energy: sample-7112eV.nxs gives "7112eV". Names of the
// numbered kind (sample-7112eV-0001.img) give what engTagOf gives; empty when neither names an
// energy.
QString energyTagOfFile(const QString &fileName);
QString baseNameOf(const QString &name); // "sample"
QString engUnitOf(const QString &tag); // text after the last digit: "eV"
double engFactorOf(const QString &tag); // 1000 for keV, else 1
double engValueOf(const QString &tag); // up to the last digit, '_' as '.': 7112.5

// The energy tags (a number with unit eV or keV, any case) that the file names of paths carry
// (energyTagOfFile), one per distinct energy, in order of first appearance; names without one
// add nothing.
QStringList energyTagsOf(const QStringList &paths);

// The energy in eV of a tag.
inline double engOf(const QString &tag)
{
    return engValueOf(tag) * engFactorOf(tag);
}
