"""Reconstruction against the analytic phantom, its geometry, and threads."""

import threading

import numpy as np
import pytest

import ellipses
import zorvik


def grid_of(centre, width):
    """Grid size and axis of a sinogram of `width` pixels resampled around `centre`."""
    h = int(np.floor(min(centre, width - centre - 1)))
    n = (2 * h - 1) & ~1
    return n, n // 2


def phantom_error(shapes, slice_, constant):
    """Mean absolute difference between slice / 2 and the attenuation, over points inside the
    field and away from the phantom's edges; with `constant` a constant offset is fitted out
    first (the circular filter's)."""
    n = slice_.shape[0]
    truth = ellipses.image(shapes, n, n // 2)
    z, x = np.mgrid[0:n, 0:n] - n // 2
    inside = (np.hypot(x, z) < 0.8 * n / 2) & (ellipses.edge_distance(shapes, n, n // 2) > 2.5)
    difference = slice_[inside] / 2 - truth[inside]
    if constant:
        difference -= np.median(difference)
    return np.mean(np.abs(difference))


# The attenuations reach 0.027 per pixel; the mean error stays below 2.2e-4 (0.8 %) with
# every filter. A centre half a pixel off, or a scale 5 % off, gives more than 2.5e-4.
TOLERANCE = 2.2e-4
ACCURACY = [
    pytest.param({}, id="ramlak"),
    pytest.param({"padding": "zero"}, id="ramlak, zero padding"),
    pytest.param({"padding": "edge", "filter": "shepp-logan"}, id="shepp-logan, edge"),
    pytest.param({"filter": "hann"}, id="hann"),
    pytest.param({"filter": "cosine", "padding": "zero"}, id="cosine, zero padding"),
    pytest.param({"precision": "single"}, id="single precision"),
    pytest.param({"ring_removal": 5}, id="ring removal"),
]


@pytest.mark.parametrize("kwargs", ACCURACY)
def test_slices_give_the_phantom(phantom, kwargs):
    shapes, sinogram, angles, centre = phantom
    # Two slices, so that single precision takes the float kernel.
    slices = zorvik.reconstruct(np.stack([sinogram, sinogram]), angles, centre, **kwargs)
    assert slices.shape[1:] == (grid_of(centre, sinogram.shape[1])[0],) * 2
    unpadded = kwargs.get("padding", "none") == "none"
    for s in slices:
        assert phantom_error(shapes, s, constant=unpadded) < TOLERANCE


def test_padding_leaves_no_offset(phantom):
    shapes, sinogram, angles, centre = phantom
    slice_ = zorvik.reconstruct(sinogram, angles, centre, padding="zero")
    assert phantom_error(shapes, slice_, constant=False) < TOLERANCE


def test_a_wrong_centre_is_worse(phantom):
    shapes, sinogram, angles, centre = phantom
    right = phantom_error(shapes, zorvik.reconstruct(sinogram, angles, centre), True)
    wrong = phantom_error(shapes, zorvik.reconstruct(sinogram, angles, centre + 0.5), True)
    assert right < TOLERANCE < wrong


def test_region_is_that_part_of_the_slice(phantom):
    _, sinogram, angles, centre = phantom
    whole = zorvik.reconstruct(sinogram, angles, centre)
    part = zorvik.reconstruct(sinogram, angles, centre, region=(10, 20, 50, 41))
    np.testing.assert_array_equal(part, whole[20:41, 10:50])


@pytest.mark.parametrize("threads", [1, 2, 3, 7])
def test_every_thread_count_gives_the_same_bits(phantom, threads):
    _, sinogram, angles, centre = phantom
    stack = np.stack([sinogram, sinogram[::-1].copy(), sinogram * 0.5])
    expected = np.stack([zorvik.reconstruct(s, angles, centre, threads=1) for s in stack])
    np.testing.assert_array_equal(zorvik.reconstruct(stack, angles, centre, threads=threads),
                                  expected)


def test_a_centre_per_slice(phantom):
    shapes, _, angles, _ = phantom
    centres = [48.3, 45.0, 50.6, 45.0]
    stack = np.stack([ellipses.sinogram(shapes, angles, 97, c) for c in centres])
    slices = zorvik.reconstruct(stack, angles, centres)
    largest = grid_of(centres[0], 97)[0]
    assert slices.shape == (4, largest, largest)
    for k, c in enumerate(centres):
        alone = zorvik.reconstruct(stack[k], angles, c)
        border = (largest - alone.shape[0]) // 2
        inner = slices[k][border:largest - border, border:largest - border]
        # A smaller grid sits in the middle, zeros around it.
        np.testing.assert_array_equal(inner, alone)
        assert np.count_nonzero(slices[k]) == np.count_nonzero(alone)


def test_centred_sinograms_need_no_centre(phantom):
    _, _, angles, _ = phantom
    shapes = ellipses.scaled(30.0)
    # 81 pixels, the axis on pixel 40: a centred row of 2h - 1 = 79 samples is pixels 1 .. 79.
    sinogram = ellipses.sinogram(shapes, angles, 81, 40.0)
    np.testing.assert_array_equal(zorvik.reconstruct(sinogram[:, 1:80].copy(), angles),
                                  zorvik.reconstruct(sinogram, angles, 40.0))


def test_angles_are_the_programs():
    angles = zorvik.angles(7, 180.0, 10.0)
    np.testing.assert_allclose(angles, np.deg2rad(10.0 + np.arange(7) * 180.0 / 7), rtol=1e-15)
    np.testing.assert_allclose(zorvik.angles(4, 360.0), np.arange(4) * np.pi / 2, rtol=1e-15)


# Each row: a call that runs long enough to let go of the interpreter lock.
RELEASING = [
    pytest.param(lambda s, a, c: (zorvik.reconstruct(np.stack([s] * 8), a, c),),
                 id="reconstruct"),
    pytest.param(lambda s, a, c: zorvik.centre_scan(s, a, [c - 2, c - 1, c, c + 1, c + 2]),
                 id="centre_scan"),
    pytest.param(lambda s, a, c: (zorvik.absorbance(np.exp(-np.stack([s] * 60)), centre=c),),
                 id="absorbance"),
]


@pytest.mark.parametrize("call", RELEASING)
def test_two_threads_reconstruct_at_once(phantom, gil_switching, call):
    # With forced switching off, the second thread can run only while the first is inside the
    # module and has let go of the lock: it then sees the flag that the first one sets just
    # before the call and clears just after it.
    _, sinogram, angles, centre = phantom
    expected = call(sinogram, angles, centre)
    state = {"inside": False}
    go = threading.Event()
    seen = []
    results = {}

    def first():
        state["inside"] = True
        go.set()
        results["first"] = call(sinogram, angles, centre)
        state["inside"] = False

    def second():
        go.wait()
        seen.append(state["inside"])
        results["second"] = call(sinogram, angles, centre)

    threads = [threading.Thread(target=second), threading.Thread(target=first)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert seen == [True]
    for key in ("first", "second"):
        for got, want in zip(results[key], expected):
            np.testing.assert_array_equal(got, want)
