"""midsplit.upmix against the file tool's --upmix, and its layout error."""

import subprocess

import numpy as np
import pytest

import midsplit
import wavfile
from conftest import as_dtype, song

# (layout, dtype, rate, tool options, module settings): longer than the
# upmix's latency, so the aligned output holds the whole input's sound.
CASES = [
    ("3.0", "int16", 44100, ["--center-level", "-6", "--position", "0.2"], {"center_level": -6.0, "position": 0.2}),
    ("5.1", "float32", 48000, [], {}),
    ("7.1", "float64", 44100,
     ["--surround-level", "-3", "--crossover", "80", "--no-lfe", "--band", "150:7000", "--width", "0.6"],
     {"surround_level": -3.0, "crossover": 80.0, "lfe": False, "band": (150.0, 7000.0), "width": 0.6}),
]


@pytest.mark.parametrize("layout,dtype,rate,options,settings", CASES)
def test_upmix_is_the_file_tools_float_output(tmp_path, tool, layout, dtype, rate, options, settings):
    x = as_dtype(song(30000, rate, seed=5), dtype)
    wavfile.write(tmp_path / "in.wav", x, rate)
    out = tmp_path / "out.wav"
    subprocess.run([tool, "-q", str(tmp_path / "in.wav"), "--upmix", str(out), "--layout", layout, "--bits", "float"]
                   + options, check=True)
    expected = wavfile.read(out)
    got = midsplit.upmix(x, rate, layout, **settings)
    channels = len(midsplit.UPMIX_LAYOUTS[layout])
    assert got.dtype == np.float32 and got.shape == expected.shape == (30000, channels)
    assert np.abs(got).max() > 0.01  # sound on the speakers, not a silent match
    np.testing.assert_array_equal(got, expected)
    # (2, frames) audio gives (channels, frames).
    np.testing.assert_array_equal(midsplit.upmix(np.ascontiguousarray(x.T), rate, layout, **settings), got.T)


def test_unknown_layout_is_refused():
    with pytest.raises(ValueError, match="layout must be one of 3.0, 5.1, 7.1"):
        midsplit.upmix(np.zeros((100, 2), np.float32), 44100, "6.1")


@pytest.mark.parametrize("number,name", [(3.0, "3.0"), (5.1, "5.1"), (7.1, "7.1"), (3, "3.0"), (np.float64(5.1), "5.1")])
def test_a_layout_may_be_given_as_the_number_it_reads_as(number, name):
    x = as_dtype(song(4000, 44100, seed=2), "float32")
    np.testing.assert_array_equal(midsplit.upmix(x, 44100, number), midsplit.upmix(x, 44100, name))


@pytest.mark.parametrize("layout", [6.1, 5, True, "5.10", None])
def test_other_layouts_are_refused_with_both_spellings(layout):
    with pytest.raises(ValueError, match=r"layout must be one of 3\.0, 5\.1, 7\.1 \(a string or a number\), not "):
        midsplit.upmix(np.zeros((100, 2), np.float32), 44100, layout)
