#pragma once

#include "phantom.h"

#include <QString>

#include <cstdint>
#include <vector>

// A simulated parallel-beam scan with the rotation axis along the image columns (vertical): row y
// of a projection is the slice at height y, column u the detector position u - corAt(y).
struct CtScan
{
    int width = 256;
    int height = 32;
    int projections = 180;
    double rangeDeg = 180;
    double originDeg = 0;
    double cor = 128.25; // at row 0
    double corPerRow = 0; // a tilted axis: the centre moves by this much from row to row
    double flat = 20000; // counts of the beam without sample, at its centre
    double dark = 100; // counts without beam

    double angle(int k) const; // radians
    double heightOf(int y) const { return y - height / 2.0 + 0.5; }
    double corAt(int y) const { return cor + corPerRow * y; }
    double offsetOf(int u, int y = 0) const { return u - corAt(y); }
    // Counts of the beam without sample at a detector pixel: a gently curved profile, so that
    // normalisation by the I0 image matters.
    double flatAt(int u, int y) const;
};

// Detector counts, rounded: dark + flat * exp(-line integral).
std::vector<std::uint32_t> projectionCounts(const Phantom &phantom, const CtScan &scan, int k,
                                            const std::vector<double> &factors = {});
std::vector<std::uint32_t> flatCounts(const CtScan &scan); // I0 image: dark + flat
std::vector<std::uint32_t> darkCounts(const CtScan &scan); // background image

// The demo sample of a CT-XAFS series: a head phantom (material 0) with a few grains of the
// absorbing element (material 1) whose attenuation jumps at the absorption edge.
Phantom xafsPhantom(const CtScan &scan);
// Material factors at an energy in eV around the edge at 7112 eV.
std::vector<double> xafsFactors(double energyEv);
