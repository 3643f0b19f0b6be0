#pragma once

#include "spectra/xanesanalysis.h"

#include <QByteArray>

#include <vector>

// What the XANES window hands out as text tables.

// One analysed spectrum, a line per energy: "energy mu normalised fit NAME...", tab-separated,
// with a header of '#' lines giving the edge jump, E0, the white line, the fractions and the
// R-factor. Values that are not defined at an energy are written as "nan".
QByteArray spectrumTable(const XanesSpectrum &spectrum, const std::vector<QString> &names);

// Every point not masked, a line each: "x y edge_jump e0 whiteline_energy whiteline_height
// fraction-NAME... rfactor", tab-separated, with one header line naming the columns.
QByteArray fractionsTable(const XanesMaps &maps);
