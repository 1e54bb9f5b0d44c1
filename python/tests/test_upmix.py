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


@pytest.mark.parametrize("layout,dtype,rate,options,settings", CASES)
def test_engine_streams_the_file_tools_upmix(tmp_path, tool, layout, dtype, rate, options, settings):
    # Blocks of odd sizes (one frame, one past a piece, a long one) joined
    # with flush() are the tool's float output, latency frames late.
    x = as_dtype(song(30000, rate, seed=8), dtype)
    wavfile.write(tmp_path / "in.wav", x, rate)
    out = tmp_path / "out.wav"
    subprocess.run([tool, "-q", str(tmp_path / "in.wav"), "--upmix", str(out), "--layout", layout, "--bits", "float"]
                   + options, check=True)
    expected = wavfile.read(out)
    for channels_first in (False, True):
        engine = midsplit.Engine(rate, "upmix", layout=layout, **settings)
        assert engine.latency == midsplit._midsplit.UPMIX_LATENCY and engine.layout == layout
        audio = np.ascontiguousarray(x.T) if channels_first else x
        cuts = [0, 1, 4097, 9000, 30000]
        blocks = [audio[..., a:b] if channels_first else audio[a:b] for a, b in zip(cuts, cuts[1:])]
        outs = [engine.process(b) for b in blocks] + [engine.flush()]
        got = np.concatenate(outs, axis=1 if channels_first else 0)
        if channels_first:
            got = got.T
        assert got.dtype == np.float32 and got.shape == (30000 + engine.latency, len(midsplit.UPMIX_LAYOUTS[layout]))
        assert not got[: engine.latency].any()
        np.testing.assert_array_equal(got[engine.latency :], expected)
        # flush() started the stream again: the same input gives the same speakers.
        again = np.concatenate([engine.process(audio), engine.flush()], axis=1 if channels_first else 0)
        np.testing.assert_array_equal(again.T if channels_first else again, got)


def test_engine_upmix_settings_move_while_streaming():
    rate, frames = 44100, 60000
    x = song(frames, rate, seed=3).astype(np.float32)
    engine = midsplit.Engine(rate, "upmix", layout=7.1, surround_level=-3.0)
    assert engine.settings["surround_level"] == -3.0 and engine.settings["band"] == (None, None)
    first = engine.process(x[:40000])
    engine.configure(surround_level=-np.inf, lfe=False)
    assert engine.settings["surround_level"] == -np.inf and engine.settings["lfe"] is False
    rest = np.concatenate([engine.process(x[40000:]), engine.flush()])
    speakers = midsplit.UPMIX_LAYOUTS["7.1"]
    for name in ("bl", "br", "sl", "sr", "lfe"):
        ch = speakers.index(name)
        assert np.abs(first[30000:, ch]).max() > 1e-3, name  # sound before the change
        assert not rest[2048:, ch].any(), name  # silent a hop after it (a glide, not a step)
        assert np.abs(rest[:64, ch]).max() > 0, name
    fl = speakers.index("fl")
    assert np.abs(rest[2048:frames - 40000, fl]).max() > 1e-3  # the fronts play on


@pytest.mark.parametrize("effect,kwargs,error,match", [
    ("center", {"layout": "5.1"}, TypeError, "layout applies to the upmix alone"),
    ("upmix", {"bits": 24}, TypeError, "bits does not apply to the upmix"),
    ("upmix", {"sides_level": -3.0}, TypeError, "sides_level does not apply to the effect 'upmix'"),
    ("upmix", {"surround": 1.0}, TypeError, "unknown setting 'surround'"),
    ("upmix", {"layout": "6.1"}, ValueError, "layout must be one of 3.0, 5.1, 7.1"),
    ("upmix", {"crossover": 400.0}, ValueError, "crossover must be from 40 to 250 Hz"),
])
def test_engine_upmix_refusals(effect, kwargs, error, match):
    with pytest.raises(error, match=match):
        midsplit.Engine(44100, effect, **kwargs)


def test_engine_upmix_before_any_block():
    engine = midsplit.Engine(48000, "upmix", channels_first=True)
    assert engine.layout == "5.1" and engine.flush().shape == (6, 0)
    with pytest.raises(TypeError, match="sides_level does not apply"):
        engine.configure(sides_level=0.0)
