#!/usr/bin/env python3
"""Reconstructs one analytic-phantom sinogram with zorvik.reconstruct and with scikit-image's
iradon in the same run, and prints each one's error against the phantom and its time per
slice.

    PYTHONPATH=build/python python3 tools/python/compare_iradon.py [--size 512]
        [--projections 720] [--slices 8] [--repeats 3]

Both see the same sinogram: exact line integrals of ellipses at every detector pixel, the axis
on pixel size // 2 (scikit-image's centre), so that neither interpolates to find it. Zorvik's
slices hold about 2 mu (its scale, which stored results keep); they are halved here. The errors
are taken over the phantom's disc, as root mean square and as the mean absolute error away
from edges (more than 2.5 pixels), the latter also with a constant offset taken out, all
relative to the largest attenuation.
"""

import argparse
import json
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ellipses  # noqa: E402
import zorvik  # noqa: E402


def errors(shapes, slice_, radius, mu_max):
    n = slice_.shape[0]
    axis = n // 2
    truth = ellipses.image(shapes, n, axis)
    z, x = np.mgrid[0:n, 0:n] - axis
    disc = np.hypot(x, z) < radius
    smooth = disc & (ellipses.edge_distance(shapes, n, axis) > 2.5)
    difference = slice_ - truth
    offset = np.median(difference[smooth])
    return {
        "rmse": float(np.sqrt(np.mean(difference[disc] ** 2)) / mu_max),
        "mae_away_from_edges": float(np.mean(np.abs(difference[smooth])) / mu_max),
        # The unpadded circular filter's constant offset taken out.
        "mae_offset_removed": float(np.mean(np.abs(difference[smooth] - offset)) / mu_max),
    }


def timed(call, repeats):
    seconds = []
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        seconds.append(time.perf_counter() - start)
    return result, statistics.median(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=512, help="detector pixels (made odd)")
    parser.add_argument("--projections", type=int, default=720, help="over 180 degrees")
    parser.add_argument("--slices", type=int, default=8, help="slices per zorvik call")
    parser.add_argument("--repeats", type=int, default=3, help="median of this many runs")
    args = parser.parse_args()

    from skimage.transform import iradon
    import skimage

    width = args.size | 1
    centre = width // 2
    radius = 0.45 * width
    shapes = ellipses.scaled(radius)
    mu_max = max(abs(m) for *_, m in ellipses.scaled(1.0))
    angles = zorvik.angles(args.projections, 180.0)
    sinogram = ellipses.sinogram(shapes, angles, width, centre)
    disc = 0.95 * radius
    rows = []

    stack = np.ascontiguousarray(np.broadcast_to(sinogram, (args.slices,) + sinogram.shape))
    for label, kwargs in (("zorvik ramlak, zero padding", {"padding": "zero"}),
                          ("zorvik ramlak, classic unpadded", {}),
                          ("zorvik ramlak, zero padding, single", {"padding": "zero",
                                                                   "precision": "single"})):
        for threads in (1, 0):
            slices, seconds = timed(
                lambda: zorvik.reconstruct(stack, angles, centre, threads=threads, **kwargs),
                args.repeats)
            rows.append({"method": label, "threads": threads or os.cpu_count(),
                         "seconds_per_slice": seconds / args.slices,
                         **errors(shapes, slices[0].astype(np.float64) / 2, disc, mu_max)})

    theta = np.degrees(angles)
    single, seconds = timed(
        lambda: iradon(sinogram.T, theta=theta, filter_name="ramp", interpolation="linear",
                       circle=True), args.repeats)
    rows.append({"method": f"skimage {skimage.__version__} iradon ramp, linear",
                 "threads": 1, "seconds_per_slice": seconds,
                 **errors(shapes, single, disc, mu_max)})

    print(f"phantom: {width} detector pixels, {args.projections} projections over 180 deg, "
          f"zorvik {zorvik.__version__}, {os.cpu_count()} cores")
    print(f"{'method':40} {'threads':>7} {'s/slice':>9} {'rmse':>8} {'mae':>8} {'mae-off':>8}")
    for r in rows:
        print(f"{r['method']:40} {r['threads']:7d} {r['seconds_per_slice']:9.4f} "
              f"{r['rmse']:8.4f} {r['mae_away_from_edges']:8.4f} {r['mae_offset_removed']:8.4f}")
    base = rows[-1]["seconds_per_slice"]
    for r in rows[:-1]:
        print(f"speed-up over iradon: {base / r['seconds_per_slice']:7.1f} x  "
              f"({r['method']}, {r['threads']} threads)")
    print(json.dumps(rows))


if __name__ == "__main__":
    main()
