"""The module's numpy habits: any memory layout, Ctrl-C in a long call,
Engines that are streams (a layout per stream, flush(), no copies),
clipping warnings, 24-bit words."""

import copy
import os
import pickle
import signal
import struct
import subprocess
import threading
import time
import warnings

import numpy as np
import pytest

import midsplit
import wavfile
from conftest import as_dtype, song

RATE = 44100


@pytest.mark.parametrize("dtype", ["float32", "float64", "int16", "int32"])
def test_misaligned_contiguous_arrays_work(dtype):
    x = as_dtype(song(20000, seed=2), dtype)
    raw = np.zeros(x.nbytes + 1, np.uint8)
    shifted = raw[1:].view(x.dtype).reshape(x.shape)  # C-contiguous, one byte off its alignment
    shifted[...] = x
    assert shifted.flags.c_contiguous and not shifted.flags.aligned
    np.testing.assert_array_equal(midsplit.split(shifted, RATE)[0], midsplit.split(x, RATE)[0])
    np.testing.assert_array_equal(midsplit.mix(shifted, RATE, center_level=-6), midsplit.mix(x, RATE, center_level=-6))
    np.testing.assert_array_equal(midsplit.upmix(shifted, RATE), midsplit.upmix(x, RATE))
    np.testing.assert_array_equal(midsplit.Engine(RATE, "sides").process(shifted),
                                  midsplit.Engine(RATE, "sides").process(x))


LONG_CALLS = {
    "split": (600, lambda x: midsplit.split(x, RATE)),
    "upmix": (150, lambda x: midsplit.upmix(x, RATE, "7.1")),
    "Engine.process": (600, lambda x: midsplit.Engine(RATE, "mix").process(x)),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_interrupts_a_long_call(name):
    seconds, call = LONG_CALLS[name]
    x = np.random.default_rng(1).integers(-3000, 3000, (RATE * seconds, 2), dtype=np.int16)
    started = time.monotonic()
    call(x)
    whole = time.monotonic() - started
    sender = threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    sender.start()
    with pytest.raises(KeyboardInterrupt):
        call(x)
    cut = time.monotonic() - started
    sender.join()
    # Raised between pieces (within about 50 ms), not after the whole call.
    assert cut < 0.5 * whole, (cut, whole)


def test_an_interrupted_engine_starts_its_stream_again():
    x = song(RATE * 120, seed=4).astype(np.float32)
    engine = midsplit.Engine(RATE, "center")
    threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT)).start()
    with pytest.raises(KeyboardInterrupt):
        while True:
            engine.process(x)
    short = x[:30000]
    np.testing.assert_array_equal(engine.process(short), midsplit.Engine(RATE, "center").process(short))


def test_an_engine_is_not_copied():
    engine = midsplit.Engine(RATE, "mix", center_level=-6)
    for duplicate in (copy.copy, copy.deepcopy, pickle.dumps):
        with pytest.raises(TypeError, match="cannot be"):
            duplicate(engine)


def test_an_engine_keeps_its_streams_layout_and_flushes():
    x = song(30000, seed=6).astype(np.float32)
    whole = midsplit.mix(x, RATE, mask="classic", center_level=-9)
    # (2, frames) blocks, among them blocks of two frames: read as two frames
    # each (the first fixes the layout, or the Engine is told).
    for given, sizes in ((None, [5000, 2, 2, 9000, 2, 15992, 2]), (True, [2, 5000, 2, 2, 9000, 2, 15992])):
        assert sum(sizes) == len(x)
        engine = midsplit.Engine(RATE, "mix", mask="classic", center_level=-9, channels_first=given)
        blocks, at = [], 0
        for n in sizes:
            out = engine.process(np.ascontiguousarray(x[at : at + n].T))
            assert out.shape == (2, n)
            blocks.append(out)
            at += n
        assert engine.channels_first is True
        tail = engine.flush()
        assert tail.shape == (2, engine.latency) and tail.dtype == np.float32
        np.testing.assert_array_equal(np.concatenate(blocks + [tail], axis=1)[:, engine.latency :], whole.T)
        # flush() started the stream again: the same input gives the same output.
        again = [engine.process(np.ascontiguousarray(x.T)), engine.flush()]
        np.testing.assert_array_equal(np.concatenate(again, axis=1)[:, engine.latency :], whole.T)
    assert midsplit.Engine(RATE, "center", mask="classic").flush().shape == (0, 2)
    assert midsplit.Engine(RATE, "vocal_remover").flush().shape == (0, 2)


def read_words(path):
    """A PCM WAV's samples as libsndfile's int words (24-bit samples in the top bits)."""
    data = open(path, "rb").read()
    at, bits, samples = 12, None, None
    while at < len(data):
        tag, size = data[at : at + 4], struct.unpack("<I", data[at + 4 : at + 8])[0]
        body = data[at + 8 : at + 8 + size]
        if tag == b"fmt ":
            bits = struct.unpack("<H", body[14:16])[0]
        elif tag == b"data":
            raw = np.frombuffer(body, np.uint8).reshape(-1, bits // 8)
            words = np.zeros((len(raw), 4), np.uint8)
            words[:, 4 - bits // 8 :] = raw
            samples = words.view("<i4").reshape(-1, 2)
        at += 8 + size + (size & 1)
    return samples


def test_integer_clipping_warns_with_its_count_and_24_bit_words(tmp_path, tool):
    x = as_dtype(song(40000, seed=8), np.int16)
    wavfile.write(tmp_path / "in.wav", x, RATE)
    # The classic mask: the stream below equals the one call (no file edges).
    told = subprocess.run([tool, str(tmp_path / "in.wav"), "-m", str(tmp_path / "mix.wav"), "--center-level", "12",
                           "--mask", "classic"],
                          capture_output=True, text=True, check=True).stderr
    count = int(told.split(" has ")[1].split()[0])
    assert count > 0
    with pytest.warns(midsplit.ClippingWarning, match=f"mix: {count} samples clipped"):
        out = midsplit.mix(x, RATE, mask="classic", center_level=12)
    np.testing.assert_array_equal(out, wavfile.read(tmp_path / "mix.wav"))
    engine = midsplit.Engine(RATE, "mix", mask="classic", center_level=12)
    with pytest.warns(midsplit.ClippingWarning):
        engine.process(x)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # one warning per stream
        engine.process(x)
        midsplit.mix(x.astype(np.float32) / 32768, RATE, mask="classic", center_level=12)  # floats keep any level
    assert engine.clipped > count

    # bits=24: int32 results as the tool's 24-bit files read back.
    wide = as_dtype(song(30000, seed=9), np.int32)
    wavfile.write(tmp_path / "wide.wav", wide, RATE)
    subprocess.run([tool, "-q", str(tmp_path / "wide.wav"), "-c", str(tmp_path / "c24.wav"), "-m",
                    str(tmp_path / "m24.wav"), "--bits", "24", "--sides-level", "-3", "--mask", "classic"], check=True)
    center = midsplit.split(wide, RATE, mask="classic", bits=24)[0]
    assert not (center & 0xFF).any()
    np.testing.assert_array_equal(center, read_words(tmp_path / "c24.wav"))
    np.testing.assert_array_equal(midsplit.mix(wide, RATE, mask="classic", sides_level=-3, bits=24), read_words(tmp_path / "m24.wav"))
    streamed = midsplit.Engine(RATE, "center", mask="classic", bits=24)
    np.testing.assert_array_equal(np.concatenate([streamed.process(wide), streamed.flush()])[streamed.latency :],
                                  center)
    for bad in ({"bits": 16}, {"bits": 24, "audio": x}, {"bits": True}):
        with pytest.raises(ValueError, match="bits"):
            midsplit.split(bad.get("audio", wide), RATE, bits=bad["bits"])


def test_the_docstrings_examples_run():
    import doctest

    failed, tried = doctest.testmod(midsplit, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried >= 5 and failed == 0
