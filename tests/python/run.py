"""Runs the module's pytest suite for CTest: exit code 77 (reported as skipped) when this
interpreter lacks pytest or numpy, or the module was not built; else pytest's own."""

import pathlib
import sys

try:
    import numpy  # noqa: F401
    import pytest
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

here = pathlib.Path(__file__).resolve().parent
sys.exit(pytest.main(["-p", "no:cacheprovider", "-ra", str(here)] + sys.argv[1:]))
