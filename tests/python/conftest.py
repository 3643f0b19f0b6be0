"""Fixtures of the zorvik module's tests: the analytic phantom, the demo series written by
zorvik-phantom, and headless runs of the program on it.

CTest sets ZORVIK_EXE, ZORVIK_PHANTOM and ZORVIK_BUILD_DIR; a test that needs one that is not
set is skipped.
"""

import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tools" / "python"))

import ellipses  # noqa: E402

# The demo of the tests: small, so that the program reconstructs it in seconds under the
# sanitizers; its default centre 33.25 lies between pixels.
DEMO_ARGS = ["--width", "64", "--height", "4", "--projections", "90", "--energies", "7120"]
DEMO_SLICES = 4


def program(name):
    path = os.environ.get(name)
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not set to a built program")
    return path


def config_values(cfg):
    """The "word value" lines of a configuration file, as a dict of strings."""
    values = {}
    for line in pathlib.Path(cfg).read_text().splitlines():
        match = re.match(r'^(\w+)\s+"?([^"]*)"?\s*$', line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


@pytest.fixture(scope="session")
def demo(tmp_path_factory):
    """The ITEX demo series: its folder and configuration values."""
    out = tmp_path_factory.mktemp("demo")
    subprocess.run([program("ZORVIK_PHANTOM"), "-o", str(out)] + DEMO_ARGS, check=True,
                   capture_output=True)
    return out, config_values(out / "zorvik.cfg")


@pytest.fixture(scope="session")
def demo_hdf5(tmp_path_factory):
    """The same series as one NXtomo file."""
    out = tmp_path_factory.mktemp("demo-hdf5")
    subprocess.run([program("ZORVIK_PHANTOM"), "-o", str(out), "--format", "hdf5"] + DEMO_ARGS,
                   check=True, capture_output=True)
    return out, config_values(out / "zorvik.cfg")


def run_program(demo_dir, out, lines):
    """Runs the program without a window on the demo's configuration and a batch of `lines`
    that saves every slice of the demo as a result data file with all 17 digits and no offset,
    and as a float TIFF. Returns the data files and the TIFFs, in slice order."""
    batch = out / "run.bat"
    batch.write_text("\n".join([
        "calc_ct2 1",
        "ct_auto_exec 1",
        "ct_slice_from 0",
        f"ct_slice_to {DEMO_SLICES - 1}",
        "ct_slice_step 1",
        *lines,
        "auto_save_data 1",
        f"auto_save_data_path {out / 'data'}",
        "auto_save_data_digits 17",
        "auto_save_data_offset 0",
        "auto_save_data_upper_limit 1e300",
        "auto_save_data_lower_limit -1e300",
        "auto_save_image 0",
        "auto_save_tiff 1",
        f"auto_save_tiff_path {out / 'tiff'}",
        "auto_save_in_sub_folders 0",
        "calc_exec",
        "",
    ]))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run = subprocess.run([program("ZORVIK_EXE"), "-nw", "-e", "-c", str(demo_dir / "zorvik.cfg"),
                          "-b", str(batch), "-x", "-q"], cwd=out, env=env, capture_output=True,
                         text=True, timeout=600)
    log = run.stdout + run.stderr
    assert run.returncode == 0, log
    assert f"{DEMO_SLICES} of {DEMO_SLICES} slices computed, {DEMO_SLICES} saved" in log, log
    data = sorted((out / "data").glob("*.dat"))
    tiffs = sorted((out / "tiff").glob("*.tif"))
    assert len(data) == DEMO_SLICES and len(tiffs) == DEMO_SLICES, log
    return data, tiffs


@pytest.fixture
def phantom():
    """An analytic phantom of radius 36 px on a detector of 97 pixels, its axis at 48.3, and
    180 projections over 180 degrees: (ellipses, sinogram, angles, centre)."""
    shapes = ellipses.scaled(36.0)
    angles = np.arange(180) * (np.pi / 180)
    centre = 48.3
    return shapes, ellipses.sinogram(shapes, angles, 97, centre), angles, centre


@pytest.fixture
def gil_switching():
    """No forced switches between Python threads during the test: another thread runs only
    when the one holding the interpreter lets it go."""
    before = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(before)
