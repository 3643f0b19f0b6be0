#pragma once

#include "phantom.h"

#include <QString>

#include <vector>

// A CT-XAFS sample of two chemical states of one element (edge near 7112 eV) in a matrix, with
// known spectra and a sample that drifts from energy to energy: the truth the XANES maps are
// tested against, and the demo's second series.

// The normalised absorption of one chemical state: a smooth step of height 1 at `e0` (an
// error function of width `stepWidth`) with a white line (a Gaussian) above it. Below the edge it
// is 0 and far above it 1 to a few 1e-4, so that a pre-edge line and a post-edge line normalise
// it exactly.
struct SpeciesSpectrum
{
    double e0 = 7112;
    double stepWidth = 2;
    double whiteLineHeight = 0.6;
    double whiteLineOffset = 6; // above e0
    double whiteLineWidth = 3;

    double at(double energy) const;
    // The energy of its steepest rise, on a 0.001 eV grid: what an E0 map should show.
    double steepestRise() const;
};

const SpeciesSpectrum &reducedSpecies(); // edge at 7112 eV
const SpeciesSpectrum &oxidisedSpecies(); // edge at 7120 eV, a stronger white line

// `count` energies from 7062 to 7192 eV in tenths of an eV: a fifth before the edge, most of them
// 7100 .. 7140 eV where the spectra change, a fifth after it; increasing. count >= 6.
std::vector<double> xanesEnergies(int count);

// Material factors at an energy: the matrix (0; linear in the energy), the reduced (1) and the
// oxidised (2) state, each 0.3 below the edge plus its normalised spectrum.
std::vector<double> xanesFactors(double energy);

// The sample inside a circle of `radius` pixels: a matrix disc; a disc of the reduced state on
// the left, one of the oxidised state on the right, and below the middle a disc of both at half
// density each (fractions 0.5 and 0.5). Every ellipse is a column along the axis.
Phantom xanesPhantom(double radius);

// Where the sample has drifted at energy `index` of a series, in pixels along X and Z (up to
// about 3 px).
struct Drift
{
    double dx = 0;
    double dz = 0;
};
Drift xanesDrift(int index);
Phantom drifted(const Phantom &p, const Drift &d);

// The fractions of the reduced state inside the three discs (1, 0, 0.5), at their centres, for
// tests: {x, z, fraction} in phantom coordinates.
struct KnownPoint
{
    double x = 0;
    double z = 0;
    double reducedFraction = 0;
    double stateDensity = 0; // attenuation per pixel of the element, both states together
};
std::vector<KnownPoint> xanesKnownPoints(double radius);

// A reconstructed slice of the sample as it would ideally be, without reconstruction: size x
// size points, point (i, j) centred at x = i - size / 2 + 0.5, z = j - size / 2 + 0.5, each
// the mean of 4 x 4 samples of the attenuation at `energy`, the sample drifted as at energy
// `index` of a series.
std::vector<double> renderXanesSlice(int size, double radius, double energy, int index);

// A reference spectrum file as the analysis reads it: "energy value" lines from 7000 to 7300 eV
// in steps of 0.25 eV, with a comment line. False when it could not be written.
bool writeSpeciesFile(const QString &path, const SpeciesSpectrum &species);
