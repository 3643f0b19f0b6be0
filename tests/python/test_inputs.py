"""What the module takes and refuses: dtypes, shapes, angles, sizes and memory layout."""

import re

import numpy as np
import pytest

import zorvik

ROWS, WIDTH = 36, 41
ANGLES = np.arange(ROWS) * (np.pi / ROWS)
CENTRE = 20.0


def sinogram(dtype=np.float64):
    rng = np.random.default_rng(7)
    return rng.random((ROWS, WIDTH)).astype(dtype)


def angles_with(index, value):
    a = ANGLES.copy()
    a[index] = value
    return a


# Each row: the call, and a word the message of its ValueError must hold.
BAD = [
    pytest.param(lambda: zorvik.reconstruct(sinogram().astype(np.complex128), ANGLES, CENTRE),
                 "real numbers", id="complex sinogram"),
    pytest.param(lambda: zorvik.reconstruct(sinogram().astype(object), ANGLES, CENTRE),
                 "real numbers", id="object sinogram"),
    pytest.param(lambda: zorvik.reconstruct(np.array(["a", "b"]), ANGLES, CENTRE),
                 "real numbers", id="text sinogram"),
    pytest.param(lambda: zorvik.reconstruct(sinogram()[0], ANGLES, CENTRE), "2-D",
                 id="1-D sinogram"),
    pytest.param(lambda: zorvik.reconstruct(sinogram()[None, None], ANGLES, CENTRE), "2-D",
                 id="4-D sinogram"),
    pytest.param(lambda: zorvik.reconstruct(np.zeros((0, WIDTH)), ANGLES[:0], CENTRE), "empty",
                 id="no projections"),
    pytest.param(lambda: zorvik.reconstruct(np.zeros((2, 0, WIDTH)), ANGLES[:0], CENTRE),
                 "empty", id="empty stack"),
    pytest.param(lambda: zorvik.reconstruct(sinogram()[:, :2].copy(), ANGLES, 1.0), "3 detector",
                 id="two pixels"),
    pytest.param(lambda: zorvik.reconstruct(sinogram().T, ANGLES, CENTRE), "contiguous",
                 id="transposed"),
    pytest.param(lambda: zorvik.reconstruct(sinogram()[:, ::2], ANGLES, 10.0), "contiguous",
                 id="strided"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), angles_with(3, np.nan), CENTRE),
                 "angles[3]", id="NaN angle"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), angles_with(0, np.inf), CENTRE),
                 "angles[0]", id="infinite angle"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES[:-1], CENTRE), "angles has",
                 id="angles too few"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES[None], CENTRE), "angles",
                 id="angles 2-D"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, np.nan), "finite",
                 id="NaN centre"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, 0.5), "too close",
                 id="centre at the edge"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, WIDTH - 1.0), "too close",
                 id="centre at the far edge"),
    pytest.param(lambda: zorvik.reconstruct(np.stack([sinogram()] * 3), ANGLES, [20.0, 21.0]),
                 "centre has", id="centres too few"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, filter="box"), "filter",
                 id="unknown filter"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, padding="mirror"),
                 "padding", id="unknown padding"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, precision="half"),
                 "precision", id="unknown precision"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, ring_removal=-1),
                 "ring_removal", id="negative ring size"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, threads=-2), "threads",
                 id="negative threads"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, region=(0, 0, 10)),
                 "region", id="region of three"),
    pytest.param(lambda: zorvik.reconstruct(sinogram(), ANGLES, CENTRE, region=(5, 5, 5, 9)),
                 "x1 > x0", id="region without width"),
    pytest.param(lambda: zorvik.absorbance(np.ones((2, 4, 5)), np.ones((4, 4))), "flat",
                 id="flat of another size"),
    pytest.param(lambda: zorvik.absorbance(np.ones((2, 4, 5)), None, np.ones((5, 4))), "dark",
                 id="dark of another size"),
    pytest.param(lambda: zorvik.absorbance(np.ones((2, 4, 9)), centre=0.2), "too close",
                 id="absorbance centre at the edge"),
    pytest.param(lambda: zorvik.absorbance(np.ones(5)), "2-D", id="absorbance of a line"),
    pytest.param(lambda: zorvik.find_centre(np.stack([sinogram()] * 2), ANGLES), "2-D",
                 id="find_centre of a stack"),
    pytest.param(lambda: zorvik.find_centre(sinogram(), angles_with(1, np.nan)), "angles[1]",
                 id="find_centre NaN angle"),
    pytest.param(lambda: zorvik.centre_scan(sinogram(), ANGLES, [20.0, np.nan]), "centres[1]",
                 id="centre_scan NaN centre"),
    pytest.param(lambda: zorvik.centre_scan(sinogram(), ANGLES, []), "empty",
                 id="centre_scan no centres"),
    pytest.param(lambda: zorvik.remove_rings(sinogram()[0], 5), "2-D", id="rings of a line"),
    pytest.param(lambda: zorvik.remove_rings(sinogram(), 5000), "ring_removal",
                 id="rings too wide"),
    pytest.param(lambda: zorvik.xanes_maps(np.ones((3, 4, 4)), [1.0, 2.0], 1.5), "energies",
                 id="xanes energies too few"),
    pytest.param(lambda: zorvik.align(np.ones((3, 8, 8)), 5), "index", id="align index"),
    pytest.param(lambda: zorvik.align(np.ones((3, 8, 8)), np.ones((8, 9))), "size",
                 id="align reference size"),
    pytest.param(lambda: zorvik.write_result("x.dat", np.ones((4, 4)), digits=18), "digits",
                 id="too many digits"),
    pytest.param(lambda: zorvik.read_images([]), "empty", id="no image files"),
    pytest.param(lambda: zorvik.angles(0), "count", id="no angles"),
]


@pytest.mark.parametrize("call, word", BAD)
def test_bad_input_raises_value_error(call, word):
    with pytest.raises(ValueError, match=re.escape(word)):
        call()


# Other real types are converted: the slices equal those of the same values as float64.
@pytest.mark.parametrize("dtype", [np.int16, np.uint8, np.int64, np.float16, bool])
def test_other_real_types_are_converted(dtype):
    values = (sinogram() * 100).astype(dtype)
    expected = zorvik.reconstruct(values.astype(np.float64), ANGLES, CENTRE)
    np.testing.assert_array_equal(zorvik.reconstruct(values, ANGLES, CENTRE), expected)


def test_float32_in_is_float64_of_its_values():
    values = sinogram(np.float32)
    np.testing.assert_array_equal(zorvik.reconstruct(values, ANGLES, CENTRE),
                                  zorvik.reconstruct(values.astype(np.float64), ANGLES, CENTRE))


def test_lists_are_taken():
    values = sinogram()
    np.testing.assert_array_equal(zorvik.reconstruct(values.tolist(), list(ANGLES), CENTRE),
                                  zorvik.reconstruct(values, ANGLES, CENTRE))


@pytest.mark.parametrize("precision, dtype", [("double", np.float64), ("single", np.float32)])
def test_output_types(precision, dtype):
    out = zorvik.reconstruct(np.stack([sinogram()] * 2), ANGLES, CENTRE, precision=precision)
    assert out.dtype == dtype and out.flags.c_contiguous


def test_the_input_is_left_alone():
    values = sinogram()
    kept = values.copy()
    zorvik.reconstruct(values, ANGLES, CENTRE, ring_removal=5)
    zorvik.remove_rings(values, 5)
    np.testing.assert_array_equal(values, kept)
