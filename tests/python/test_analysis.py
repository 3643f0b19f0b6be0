"""Centre finding, the centre scan, ring removal, XANES maps and registration on data whose
answer is known by construction."""

import numpy as np
import pytest

import ellipses
import zorvik


@pytest.mark.parametrize("centre", [44.0, 48.3, 52.7])
def test_find_centre_finds_the_axis(phantom, centre):
    shapes, _, angles, _ = phantom
    sinogram = ellipses.sinogram(shapes, angles, 97, centre)
    found, confidence = zorvik.find_centre(sinogram, angles)
    assert abs(found - centre) < 0.25
    assert confidence >= 0.5


def test_find_centre_of_nothing_is_not_confident(phantom):
    _, sinogram, angles, _ = phantom
    found, confidence = zorvik.find_centre(np.zeros_like(sinogram), angles)
    assert confidence < 0.5


def test_centre_scan_marks_the_axis(phantom):
    _, sinogram, angles, centre = phantom
    centres = centre + np.array([-3.0, -1.5, 0.0, 1.5, 3.0])
    slices, figures = zorvik.centre_scan(sinogram, angles, centres)
    assert figures.shape == (5,) and np.argmin(figures) == 2
    largest = slices.shape[1]
    for k, c in enumerate(centres):
        alone = zorvik.reconstruct(sinogram, angles, c)
        border = (largest - alone.shape[0]) // 2
        np.testing.assert_array_equal(
            slices[k][border:largest - border, border:largest - border], alone)


# Each row: the filter size and the column of the stripe.
@pytest.mark.parametrize("size, column", [(3, 2), (4, 3), (5, 0), (5, 8), (31, 4)])
def test_a_stripe_on_shuffled_columns_goes_exactly(size, column):
    # Every column holds the same values in its own order: sorted, the columns are equal but
    # for the stripe, whose shift the filter must take out exactly.
    values = np.array([1.0, 2.5, 3.0, 7.0, 4.5, 0.5])
    clean = np.array([[values[(r + 5 * j) % 6] for j in range(9)] for r in range(6)])
    sinogram = clean.copy()
    sinogram[:, column] += 10.0
    np.testing.assert_array_equal(zorvik.remove_rings(sinogram, size), clean)
    stack = np.stack([sinogram, sinogram])
    np.testing.assert_array_equal(zorvik.remove_rings(stack, size), np.stack([clean, clean]))


def striped(sinogram):
    # Gain errors of 15 % in three detector pixels: their absorbance shifted by ln 1.15.
    out = sinogram.copy()
    for column, sign in ((20, 1), (55, -1), (70, 1)):
        out[:, column] += sign * np.log(1.15)
    return out


def test_rings_shrink(phantom):
    _, sinogram, angles, centre = phantom
    clean = zorvik.reconstruct(sinogram, angles, centre)
    before = zorvik.reconstruct(striped(sinogram), angles, centre)
    after = zorvik.reconstruct(striped(sinogram), angles, centre, ring_removal=5)
    untouched = zorvik.reconstruct(sinogram, angles, centre, ring_removal=5)

    def rms(a):
        return np.sqrt(np.mean(a ** 2))

    assert rms(after - clean) * 2.5 < rms(before - clean)
    assert rms(untouched - clean) < 0.05 * rms(before - clean)


@pytest.mark.parametrize("size", [0, 2])
def test_small_ring_sizes_change_nothing(phantom, size):
    _, sinogram, _, _ = phantom
    np.testing.assert_array_equal(zorvik.remove_rings(striped(sinogram), size), striped(sinogram))


def test_ring_removal_in_the_reconstruction_is_the_same(phantom):
    _, sinogram, angles, _ = phantom
    rows = striped(sinogram)[:, 1:96].copy()  # centred: no resampling in between
    stack = np.stack([rows, rows[::-1].copy()])
    np.testing.assert_array_equal(zorvik.reconstruct(stack, angles, ring_removal=9),
                                  zorvik.reconstruct(zorvik.remove_rings(stack, 9), angles))


def logistic(energies, at):
    return 1.0 / (1.0 + np.exp(-(energies - at)))


def test_xanes_maps_give_jumps_and_fractions():
    energies = np.linspace(7040.0, 7200.0, 81)
    a = logistic(energies, 7110.0) + 0.3 * np.exp(-((energies - 7114.0) / 4.0) ** 2)
    b = logistic(energies, 7116.0)
    height, width = 3, 6
    fraction = np.tile(np.linspace(0.0, 1.0, width), (height, 1))
    jump = np.repeat(np.array([0.5, 1.0, 2.0])[:, None], width, axis=1)
    pre = 0.2 + 0.0005 * (energies - 7112.0)
    mu = (pre[:, None, None]
          + jump[None] * (fraction[None] * a[:, None, None]
                          + (1 - fraction[None]) * b[:, None, None]))
    mu[:, 0, 0] = 0.0  # all zero: masked
    maps = zorvik.xanes_maps(mu.astype(np.float32), energies, 7112.0,
                             references={"a": (energies, a), "b": (energies, b)})
    assert maps["mask"][0, 0] and np.isnan(maps["edge_jump"][0, 0])
    assert maps["masked_count"] == 1
    valid = ~maps["mask"]
    np.testing.assert_allclose(maps["edge_jump"][valid], jump[valid], rtol=0.05)
    np.testing.assert_allclose(maps["fractions"]["a"][valid], fraction[valid], atol=0.05)
    np.testing.assert_allclose(maps["fractions"]["b"][valid], 1 - fraction[valid], atol=0.05)
    assert abs(maps["e0"][1, -1] - 7110.0) < 1.5
    assert maps["rfactor"].shape == (height, width)


def blobs(shape, centres, width=1.2):
    grids = np.meshgrid(*[np.arange(n, dtype=np.float64) for n in shape], indexing="ij")
    out = np.zeros(shape)
    for c in centres:
        out += np.exp(-sum((g - x) ** 2 for g, x in zip(grids, c)) / (2 * width ** 2))
    return out


# Each row: the image shape (rows y, columns x, or slices z first), the blobs' positions in
# that order, and how far the moving image's content lies from the reference's.
ALIGN = [
    pytest.param((64, 64), [(30, 28), (38, 36), (27, 40)], (-1.4, 2.3), id="images"),
    pytest.param((8, 32, 32), [(3.5, 14, 15), (4.5, 18, 20), (3, 17, 12)], (0.6, -0.7, 1.5),
                 id="blocks"),
]


@pytest.mark.parametrize("shape, centres, moved", ALIGN)
def test_align_finds_the_shift(shape, centres, moved):
    reference = blobs(shape, centres)
    moving = blobs(shape, [tuple(c + m for c, m in zip(p, moved)) for p in centres])
    aligned, shifts, peaks = zorvik.align(np.stack([moving, reference]))
    # The shift that carries the moving image onto the reference: (dx, dy, dz).
    expected = [-m for m in reversed(moved)] + [0.0] * (3 - len(moved))
    # Along z a block of 8 slices is tapered at both ends, which costs accuracy.
    assert np.all(np.abs(shifts[0] - expected) <= [0.02, 0.02, 0.1]), shifts[0]
    np.testing.assert_allclose(shifts[1], [0.0, 0.0, 0.0], atol=0.01)
    assert peaks[0] > 0.5
    # Away from the borders, where nothing came in.
    inner = tuple(slice(int(np.ceil(abs(m))) + 1, n - int(np.ceil(abs(m))) - 1)
                  for n, m in zip(shape, moved))
    # Cubic interpolation of blobs of 1.2 pixels; a shift off by a pixel errs by 0.5 and more.
    np.testing.assert_allclose(aligned[0][inner], reference[inner], atol=0.1)
    np.testing.assert_allclose(aligned[1][inner], reference[inner], atol=1e-6)
