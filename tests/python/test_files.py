"""Readers, result files, sinograms and the installed module."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import zorvik
from conftest import DEMO_SLICES, SOURCE_DIR


def demo_files(demo_dir):
    return sorted((demo_dir / "data").glob("*.img"))


def test_version_is_the_projects():
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert zorvik.__version__ == re.search(r"project\(Zorvik VERSION ([\d.]+)", cmake).group(1)


def test_read_images_gives_every_file(demo):
    demo_dir, _ = demo
    files = demo_files(demo_dir)
    images, info = zorvik.read_images(files)
    assert images.shape == (90, DEMO_SLICES, 64) and images.dtype == np.float64
    assert info["positions"] == list(range(90)) and info["refused"] == []
    single, _ = zorvik.read_images(files[:3], dtype="float32")
    assert single.dtype == np.float32
    # 16-bit counts: float32 holds them exactly.
    np.testing.assert_array_equal(single, images[:3])


def test_row_window(demo):
    demo_dir, _ = demo
    files = demo_files(demo_dir)[:5]
    whole, _ = zorvik.read_images(files)
    part, info = zorvik.read_images(files, rows=(1, 2))
    np.testing.assert_array_equal(part, whole[:, 1:3])
    assert info["first_row"] == 1 and info["detector_shape"] == (DEMO_SLICES, 64)


def test_a_file_that_cannot_be_read(demo, tmp_path):
    demo_dir, _ = demo
    files = demo_files(demo_dir)[:3]
    broken = tmp_path / "broken.img"
    broken.write_bytes(b"IM" + bytes(10))
    listed = [files[0], broken, files[1], files[2]]
    with pytest.raises(ValueError, match="broken.img"):
        zorvik.read_images(listed)
    with pytest.warns(RuntimeWarning):
        images, info = zorvik.read_images(listed, strict=False)
    # The refused file leaves a gap, as in the workbench: the angles follow the positions.
    assert images.shape[0] == 3 and info["positions"] == [0, 2, 3]
    assert info["refused"] == [str(broken)]


def test_scan_file_holds_the_same_series(demo, demo_hdf5):
    demo_dir, cfg = demo
    h5_dir, _ = demo_hdf5
    images, _ = zorvik.read_images(demo_files(demo_dir))
    flat, _ = zorvik.read_images([cfg["i0_load"]])
    dark, _ = zorvik.read_images([cfg["bg_load"]])
    projections, h5_flat, h5_dark, info = zorvik.read_scan(next((h5_dir / "data").glob("*.nxs")))
    np.testing.assert_array_equal(projections, images)
    np.testing.assert_array_equal(h5_flat, flat[0])
    np.testing.assert_array_equal(h5_dark, dark[0])
    np.testing.assert_allclose(info["angles_deg"], np.arange(90) * 2.0, rtol=0, atol=1e-12)
    np.testing.assert_allclose(info["angles"], np.deg2rad(np.arange(90) * 2.0), atol=1e-14)
    part, _, _, _ = zorvik.read_scan(next((h5_dir / "data").glob("*.nxs")), rows=(2, 3))
    np.testing.assert_array_equal(part, images[:, 2:4])


def test_a_file_that_is_no_scan(demo):
    demo_dir, _ = demo
    with pytest.raises(ValueError, match="cannot read the scan"):
        zorvik.read_scan(demo_files(demo_dir)[0])


def test_absorbance_rules():
    rng = np.random.default_rng(3)
    flat = rng.uniform(50, 100, (3, 7))
    dark = rng.uniform(0, 5, (3, 7))
    images = rng.uniform(-10, 100, (5, 3, 7))
    images[0, 0, 0] = dark[0, 0]  # a difference of 0 counts as 1
    d0 = np.where(flat - dark > 0, flat - dark, 1.0)
    d1 = np.where(images - dark > 0, images - dark, 1.0)
    expected = np.log(d0 / d1)
    got = zorvik.absorbance(images, flat, dark)
    # Slices are image rows: (rows, images, pixels).
    np.testing.assert_allclose(got, expected.transpose(1, 0, 2), rtol=0, atol=1e-14)
    np.testing.assert_allclose(zorvik.absorbance(images, flat, dark, incident_ratio=2.0),
                               got + np.log(2.0), rtol=0, atol=1e-14)
    np.testing.assert_allclose(zorvik.absorbance(images, flat, dark, vertical_axis=False),
                               expected.transpose(2, 0, 1), rtol=0, atol=1e-14)
    # Without flat and dark: ln(1 / I).
    np.testing.assert_allclose(zorvik.absorbance(images[:, :, :]),
                               np.log(1 / np.where(images > 0, images, 1.0)).transpose(1, 0, 2),
                               rtol=0, atol=1e-14)


def test_absorbance_resampled_around_the_centre():
    rng = np.random.default_rng(4)
    images = rng.uniform(10, 100, (2, 1, 12))
    got = zorvik.absorbance(images, centre=5.25)
    # h = floor(min(5.25, 12 - 5.25 - 1)) = 5: 9 samples from pixel 1.25 on, the intensities
    # interpolated before the logarithm.
    positions = 5.25 + np.arange(-4, 5)
    expected = [-np.log(np.interp(positions, np.arange(12), images[i, 0])) for i in range(2)]
    np.testing.assert_allclose(got[0], expected, rtol=1e-13)


# Each row: digits, offset, and how close the values come back.
@pytest.mark.parametrize("digits, offset, atol", [(17, 0.0, 0.0), (6, 0.0, 1e-7), (6, 10.0, 5e-5)])
def test_result_data_file_round_trip(tmp_path, digits, offset, atol):
    grid = np.random.default_rng(5).normal(0, 0.01, (20, 20))
    path = tmp_path / "slice.dat"
    zorvik.write_result(path, grid, digits=digits, offset=offset)
    back = zorvik.read_result(path, offset=offset)
    if atol == 0:
        np.testing.assert_array_equal(back, grid)
    else:
        np.testing.assert_allclose(back, grid, rtol=0, atol=atol)


def test_result_limits_and_region(tmp_path):
    grid = np.arange(36, dtype=np.float64).reshape(6, 6) - 10
    path = tmp_path / "slice.dat"
    zorvik.write_result(path, grid, region=(1, 2, 4, 5), digits=17, upper=20, lower=-5, offset=0)
    expected = grid[2:5, 1:4].copy()
    expected[(expected > 20) | (expected < -5)] = 0
    np.testing.assert_array_equal(zorvik.read_result(path), expected)


def test_float_tiff_round_trip(tmp_path):
    grid = np.random.default_rng(6).normal(0, 0.01, (12, 16))
    path = tmp_path / "slice.tif"
    zorvik.write_result(path, grid)
    back = zorvik.read_result(path)
    assert back.dtype == np.float32
    np.testing.assert_array_equal(back, grid.astype(np.float32))


def test_unreadable_result(tmp_path):
    path = tmp_path / "nothing.dat"
    path.write_text("hello\n")
    with pytest.raises(ValueError, match="result data file"):
        zorvik.read_result(path)
    with pytest.raises(ValueError, match="cannot open"):
        zorvik.read_result(tmp_path / "missing.dat")


def test_the_installed_module(tmp_path):
    # `cmake --install` lays out what the Debian package holds under /usr: the module where
    # Debian's python3 looks, and the check program it finds from there. The package names
    # what the module needs besides the libraries.
    build = os.environ.get("ZORVIK_BUILD_DIR")
    if not build or not shutil.which("cmake"):
        pytest.skip("needs ZORVIK_BUILD_DIR and cmake")
    installed = subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path)],
                               capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    modules = list((tmp_path / "lib/python3/dist-packages").glob("zorvik.cpython-*.so"))
    assert len(modules) == 1
    assert os.access(tmp_path / "libexec/zorvik-h5check", os.X_OK)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "ZORVIK_H5CHECK")}
    env["PYTHONPATH"] = str(modules[0].parent)
    run = subprocess.run([sys.executable, "-c", "import zorvik; print(zorvik.__file__, "
                          "zorvik.__version__)"], env=env, cwd=tmp_path, capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [str(modules[0]), zorvik.__version__]
    depends = re.search(r'CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"',
                        (pathlib.Path(build) / "CPackConfig.cmake").read_text()).group(1)
    assert "python3-numpy" in depends and "python3 (>= 3." in depends
