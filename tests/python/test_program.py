"""The module's reconstruction of the demo equals the program's result files to the last bit."""

import re

import numpy as np
import pytest

import zorvik
from conftest import DEMO_SLICES, run_program


def file_region(path):
    """The calculation region a result data file covers, from its header."""
    header = path.read_text()[:400]
    x0, z0, x1, z1 = (float(re.search(rf"# {key}\s*: (\S+)", header).group(1))
                      for key in ("Range_X0", "Range_Y0", "Range_X1", "Range_Y1"))
    return x0, z0, x1 + 1, z1 + 1


def demo_arrays(demo_dir, cfg):
    projections, info = zorvik.read_images(sorted((demo_dir / "data").glob("*.img")))
    flat, _ = zorvik.read_images([cfg["i0_load"]])
    dark, _ = zorvik.read_images([cfg["bg_load"]])
    angles = zorvik.angles(projections.shape[0], float(cfg["ct_dataset_range"]),
                           float(cfg["ct_angle_origin"]))
    return projections, flat[0], dark[0], angles


# Each row: the centre, whether the module resamples the absorbance (an integral centre, where
# resampling changes nothing) or the intensities as the program does (absorbance(centre=...)),
# and batch lines with the keyword arguments they stand for.
CASES = [
    pytest.param(None, "intensities", [], {}, id="demo centre"),
    pytest.param(33.0, "absorbance", [], {}, id="integral centre"),
    pytest.param(None, "intensities",
                 ["ct_filter_window hann", "ct_filter_padding edge"],
                 {"filter": "hann", "padding": "edge"}, id="hann, edge padding"),
    pytest.param(30.0, "absorbance", ["ct_filter_window shepp-logan", "ct_filter_padding zero"],
                 {"filter": "shepp-logan", "padding": "zero"}, id="shepp-logan, zero padding"),
    pytest.param(None, "intensities", ["ct_ring_removal 5"], {"ring_removal": 5},
                 id="ring removal"),
    pytest.param(None, "intensities", ["ct_precision single"], {"precision": "single"},
                 id="single precision"),
    pytest.param(None, "intensities", ["add_inf_raw_i0_val 1.25", "add_inf_i0_i0_val 1"],
                 {"incident_ratio": 1.25}, id="flux correction"),
]


@pytest.mark.parametrize("centre, resampled, lines, kwargs", CASES)
def test_demo_slices_equal_the_programs(demo, tmp_path, centre, resampled, lines, kwargs):
    demo_dir, cfg = demo
    cor = float(cfg["ct_cor"]) if centre is None else centre
    data, tiffs = run_program(demo_dir, tmp_path, [f"ct_cor {cor!r}"] + lines)

    projections, flat, dark, angles = demo_arrays(demo_dir, cfg)
    ratio = kwargs.pop("incident_ratio", 1.0)
    # The program's region: the whole detector line, beyond the grid of a centre off the middle.
    kwargs["region"] = file_region(data[0])
    if resampled == "intensities":
        sinograms = zorvik.absorbance(projections, flat, dark, centre=cor, incident_ratio=ratio)
        slices = zorvik.reconstruct(sinograms, angles, None, **kwargs)
    else:
        sinograms = zorvik.absorbance(projections, flat, dark, incident_ratio=ratio)
        slices = zorvik.reconstruct(sinograms, angles, cor, **kwargs)
    assert slices.shape[0] == DEMO_SLICES

    for k in range(DEMO_SLICES):
        expected = zorvik.read_result(data[k])
        assert expected.shape == slices[k].shape
        # Every bit: the file holds 17 significant digits, which give back each double.
        np.testing.assert_array_equal(slices[k].astype(np.float64), expected)
        np.testing.assert_array_equal(slices[k].astype(np.float32), zorvik.read_result(tiffs[k]))
