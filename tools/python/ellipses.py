"""Exact parallel-beam projections of ellipses, and the slice they come from.

The analytic phantom of the Python tests and of compare_iradon.py. Geometry as in Zorvik's
back-projection: a point (X, Z) of the slice, relative to the axis, projects onto the detector
at s = X cos(theta) - Z sin(theta); s = 0 is the centre of rotation.
"""

import numpy as np

# Ellipses as (centre X, centre Z, semi-axis a, semi-axis b, angle of a in radians,
# attenuation per pixel), positions and axes in units of the phantom's radius; attenuations
# add where ellipses overlap.
PHANTOM = (
    (0.0, 0.0, 0.92, 0.80, 0.0, 0.010),
    (0.0, 0.0, 0.86, 0.74, 0.0, -0.004),
    (0.30, -0.20, 0.25, 0.15, 0.6, 0.012),
    (-0.32, 0.10, 0.18, 0.30, -0.3, 0.008),
    (0.05, 0.45, 0.10, 0.10, 0.0, 0.015),
    (-0.10, -0.45, 0.06, 0.12, 1.1, -0.003),
)


def scaled(radius, ellipses=PHANTOM):
    """The ellipses with positions and axes in pixels for a phantom of `radius` pixels."""
    return [(x * radius, z * radius, a * radius, b * radius, phi, mu)
            for x, z, a, b, phi, mu in ellipses]


def sinogram(ellipses, angles, width, centre):
    """Line integrals of the ellipses (pixels) for each angle (radians) at detector pixels
    0 .. width - 1, the axis at detector position `centre`: (angles, width) float64."""
    angles = np.asarray(angles, dtype=np.float64)
    s = np.arange(width, dtype=np.float64) - centre
    out = np.zeros((angles.size, width))
    ux = np.cos(angles)[:, None]
    uz = -np.sin(angles)[:, None]
    for cx, cz, a, b, phi, mu in ellipses:
        along_a = ux * np.cos(phi) + uz * np.sin(phi)
        along_b = -ux * np.sin(phi) + uz * np.cos(phi)
        r2 = (a * along_a) ** 2 + (b * along_b) ** 2
        t = s[None, :] - (cx * ux + cz * uz)
        chord = 2.0 * a * b * np.sqrt(np.clip(r2 - t * t, 0.0, None)) / r2
        out += mu * chord
    return out


def image(ellipses, n, axis):
    """The attenuation on an n x n grid (rows z, columns x), the axis at grid point
    (axis, axis)."""
    z, x = np.mgrid[0:n, 0:n].astype(np.float64) - axis
    out = np.zeros((n, n))
    for cx, cz, a, b, phi, mu in ellipses:
        px, pz = x - cx, z - cz
        u = (px * np.cos(phi) + pz * np.sin(phi)) / a
        v = (-px * np.sin(phi) + pz * np.cos(phi)) / b
        out += np.where(u * u + v * v <= 1.0, mu, 0.0)
    return out


def edge_distance(ellipses, n, axis):
    """For each grid point, roughly how far (pixels) it lies from the nearest ellipse edge:
    errors of any reconstruction gather at edges, so tests look at points away from them."""
    z, x = np.mgrid[0:n, 0:n].astype(np.float64) - axis
    out = np.full((n, n), np.inf)
    for cx, cz, a, b, phi, _ in ellipses:
        px, pz = x - cx, z - cz
        u = (px * np.cos(phi) + pz * np.sin(phi)) / a
        v = (-px * np.sin(phi) + pz * np.cos(phi)) / b
        # The level set's distance to 1, scaled by the smaller semi-axis: a lower bound.
        out = np.minimum(out, np.abs(np.sqrt(u * u + v * v) - 1.0) * min(a, b))
    return out
