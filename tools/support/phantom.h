#pragma once

#include <vector>

// Analytic phantoms made of ellipses (ellipsoids when they have a half-height) whose parallel-beam
// projections are computed exactly. Coordinates are in detector pixels: X and Z in the slice plane
// relative to the rotation centre, Y along the rotation axis. A ray at angle theta and detector
// offset t is the line X cos(theta) - Z sin(theta) = t, the geometry the back-projection uses.
struct Ellipse
{
    double rho = 1; // attenuation per pixel, scaled by its material's factor
    double a = 1; // half-axis along phi
    double b = 1; // half-axis across phi
    double x0 = 0; // centre
    double z0 = 0;
    double phiDeg = 0; // rotation of the a axis from +X towards +Z
    double c = 0; // half-height along Y; 0: the same ellipse at every height
    double y0 = 0;
    int material = 0; // index into the material factors; ellipses of one material scale together
};

class Phantom
{
public:
    std::vector<Ellipse> ellipses;

    // The modified Shepp-Logan head phantom filling a circle of `radius` pixels, its outer
    // ellipse having attenuation `mu` per pixel.
    static Phantom sheppLogan(double radius, double mu);

    // Attenuation per pixel at a point; `factors` scale the materials (absent: 1).
    double density(double x, double z, double y = 0, const std::vector<double> &factors = {}) const;

    // Line integral along the ray (t, theta) at height y.
    double project(double t, double theta, double y = 0,
                   const std::vector<double> &factors = {}) const;

    // Line integrals of `count` rays at offsets tFirst, tFirst + 1, ... into out.
    void projectLine(double theta, double y, double tFirst, int count, double *out,
                     const std::vector<double> &factors = {}) const;
};
