import os
import pathlib
import sys

import numpy as np
import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def tool():
    """The file tool the module is compared with (MIDSPLIT_TOOL, or the native build's)."""
    path = pathlib.Path(os.environ.get("MIDSPLIT_TOOL", ROOT / "build/native/bin/midsplit"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"no file tool at {path}: build it (cmake --build --preset native) or set MIDSPLIT_TOOL")
    return str(path)


def song(frames, rate=44100, seed=0):
    """A stereo test signal: a shared tone and voice-like partials in the
    center, noise and a tone of their own on each side, a step and a click."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames) / rate
    shared = 0.3 * np.sin(2 * np.pi * 220 * t) + 0.1 * np.sin(2 * np.pi * 1330 * t) * np.sin(2 * np.pi * 3 * t)
    shared += 0.2 * np.sin(2 * np.pi * 70 * t)  # bass, below the cutoff
    left = shared + 0.1 * rng.standard_normal(frames) + 0.15 * np.sin(2 * np.pi * 523 * t)
    right = shared + 0.1 * rng.standard_normal(frames) - 0.12 * np.sin(2 * np.pi * 3100 * t)
    left[frames // 3 :] += 0.05
    right[frames // 2] = 0.9
    return np.stack([left, right], axis=1) * 0.9


def as_dtype(x, dtype):
    dtype = np.dtype(dtype)
    if dtype.kind == "f":
        return x.astype(dtype)
    scale = float(np.iinfo(dtype).max)
    return np.round(x * scale).astype(dtype)
