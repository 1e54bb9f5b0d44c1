"""The Python module against the file tool, and its streams, layouts,
threads and errors."""

import subprocess
import threading

import numpy as np
import pytest

import midsplit
import wavfile
from conftest import as_dtype, song

RATE = 44100

# (dtype, frames, rate, tool options, module settings): each runs the tool
# with every output at once and compares each file with the module's result.
CASES = [
    ("float32", 40000, 44100, [], {}),
    ("float32", 40000, 48000, ["--bass-cutoff", "120", "--center-level", "-12", "--sides-level", "3"],
     {"bass_to_sides": True, "bass_cutoff": 120.0, "center_level": -12.0, "sides_level": 3.0}),
    ("float32", 5000, 44100, ["-b", "--center-level", "-inf"], {"bass_to_sides": True, "center_level": -np.inf}),
    ("float64", 20000, 22050, ["--sides-level", "-6"], {"sides_level": -6.0}),
    ("int16", 40000, 44100, ["--center-level", "6"], {"center_level": 6.0}),
    ("int32", 30000, 96000, ["-b", "--sides-level", "-60"], {"bass_to_sides": True, "sides_level": -60.0}),
    ("float32", 40000, 44100, ["--position", "-0.3", "--width", "0.6", "--band", "150:7000", "--center-level", "-6"],
     {"position": -0.3, "width": 0.6, "band": (150.0, 7000.0), "center_level": -6.0}),
    ("int16", 30000, 48000, ["--band", ":5000", "--position", "0.55", "-b"],
     {"band": (None, 5000.0), "position": 0.55, "bass_to_sides": True}),
]


@pytest.mark.parametrize("dtype,frames,rate,options,settings", CASES)
def test_outputs_are_the_file_tools_bit_for_bit(tmp_path, tool, dtype, frames, rate, options, settings):
    x = as_dtype(song(frames, rate), dtype)
    # Louder than full scale after the 6 dB boost: the integer outputs saturate as the tool's do.
    wavfile.write(tmp_path / "in.wav", x, rate)
    names = {k: str(tmp_path / f"{k}.wav") for k in ("center", "sides", "mix", "vocal")}
    subprocess.run([tool, "-q", str(tmp_path / "in.wav"), "-c", names["center"], "-s", names["sides"],
                    "-m", names["mix"], "-v", names["vocal"]] + options, check=True)
    extraction = {k: v for k, v in settings.items() if not k.endswith("_level")}
    center, sides = midsplit.split(x, rate, **extraction)
    got = {"center": center, "sides": sides, "mix": midsplit.mix(x, rate, **settings),
           "vocal": midsplit.vocal_remover(x, rate)}
    for name, result in got.items():
        expected = wavfile.read(names[name])
        assert result.dtype == x.dtype and result.shape == x.shape, name
        assert expected.dtype == x.dtype, name
        np.testing.assert_array_equal(result, expected, err_msg=name)


def test_layouts_strides_byte_order_and_widths_agree():
    x = song(30000, seed=3)
    c32, s32 = midsplit.split(x.astype(np.float32), RATE)
    # (2, frames), a strided view and big-endian samples give the same frames.
    c, s = midsplit.split(np.ascontiguousarray(x.astype(np.float32).T), RATE)
    assert c.shape == (2, 30000) and c.flags.c_contiguous
    np.testing.assert_array_equal(c.T, c32)
    np.testing.assert_array_equal(s.T, s32)
    wide = np.zeros((30000, 4), np.float32)
    wide[:, 1::2] = x
    np.testing.assert_array_equal(midsplit.split(wide[:, 1::2], RATE)[0], c32)
    np.testing.assert_array_equal(midsplit.split(x.astype(">f4"), RATE)[1], s32)
    # float32 goes in as its double: the float64 result rounded is the float32 one.
    c64, s64 = midsplit.split(x.astype(np.float32).astype(np.float64), RATE)
    np.testing.assert_array_equal(c64.astype(np.float32), c32)
    np.testing.assert_array_equal(s64.astype(np.float32), s32)
    # The sides are the input minus the center, to one rounding.
    np.testing.assert_allclose(c64 + s64, x.astype(np.float32), atol=1e-15)
    # Shared tones are center only; opposite channels have no center.
    t = np.arange(30000) / RATE
    tones = 0.3 * np.sin(2 * np.pi * 440 * t) + 0.2 * np.sin(2 * np.pi * 1250 * t)
    mono = np.stack([tones, tones], axis=1)
    center, sides = midsplit.split(mono, RATE)
    assert np.abs(center[8192:-8192] - mono[8192:-8192]).max() < 1e-6
    anti = np.stack([x[:, 0], -x[:, 0]], axis=1)
    assert np.abs(midsplit.split(anti, RATE)[0]).max() < 1e-12


@pytest.mark.parametrize("frames", [0, 1, 2, 8191, 8193])
def test_short_inputs_keep_their_length(frames):
    x = song(max(frames, 1))[:frames]
    for out in (*midsplit.split(x, RATE), midsplit.mix(x, RATE), midsplit.vocal_remover(x)):
        assert out.shape == (frames, 2)
    two = np.ascontiguousarray(song(2).T)  # (2, 2): frames first unless told
    np.testing.assert_array_equal(midsplit.split(two, RATE, channels_first=True)[0].T,
                                  midsplit.split(two.T, RATE)[0])


def stream(engine, x, sizes, channels_first=False):
    """The engine's output for x in blocks of the given sizes, then latency frames of silence."""
    out, at = [], 0
    for n in sizes:
        block = x[at : at + n]
        out.append(engine.process(block.T if channels_first else block, channels_first=channels_first))
        if channels_first:
            out[-1] = out[-1].T
        at += n
    assert at == len(x)
    out.append(engine.process(np.zeros((engine.latency, 2), x.dtype)))
    return np.concatenate(out)[engine.latency :]


def random_sizes(total, rng):
    sizes = []
    while sum(sizes) < total:
        sizes.append(int(min(total - sum(sizes), rng.choice([0, 1, 2, 7, 100, 1023, 4096, 4097, 9000, 20000]))))
    return sizes


@pytest.mark.parametrize("effect,dtype", [("center", "float32"), ("sides", "int16"), ("mix", "float64"),
                                          ("vocal_remover", "int32")])
def test_stream_in_random_blocks_equals_one_call(effect, dtype):
    x = as_dtype(song(60000, seed=5), dtype)
    # A stream starts on silence: the one call is the stream with the
    # classic mask (with the clean one it sees the input's own edges).
    settings = {"mix": {"center_level": -9.0, "sides_level": 2.0, "bass_to_sides": True}}.get(effect, {})
    if effect != "vocal_remover":
        settings["mask"] = "classic"
    whole = {"center": lambda: midsplit.split(x, RATE, **settings)[0],
             "sides": lambda: midsplit.split(x, RATE, **settings)[1],
             "mix": lambda: midsplit.mix(x, RATE, **settings),
             "vocal_remover": lambda: midsplit.vocal_remover(x)}[effect]()
    rng = np.random.default_rng(7)
    engine = midsplit.Engine(RATE, effect, **settings)
    assert engine.latency == (0 if effect == "vocal_remover" else midsplit.LATENCY)
    np.testing.assert_array_equal(stream(engine, x, random_sizes(len(x), rng)), whole)
    engine.reset()
    np.testing.assert_array_equal(stream(engine, x, random_sizes(len(x), rng), channels_first=True), whole)


def test_settings_change_between_blocks():
    x = song(80000, seed=9)
    cut = 40000
    # The levels glide from the next frame returned, over the plug-ins' 20 ms
    # ramp: before it the mix at 0 dB, after it the sides, between them no
    # frame further from the sides than the mix is (no jump, no overshoot).
    engine = midsplit.Engine(RATE, "mix", mask="classic")
    first = engine.process(x[:cut])
    engine.configure(center_level=-np.inf)
    assert engine.settings["center_level"] == -np.inf and engine.settings["sides_level"] == 0.0
    rest = engine.process(np.concatenate([x[cut:], np.zeros((midsplit.LATENCY, 2))]))
    out = np.concatenate([first, rest])[midsplit.LATENCY :]
    at, ramp = cut - midsplit.LATENCY, round(0.02 * RATE)
    mix, sides = midsplit.mix(x, RATE, mask="classic"), midsplit.split(x, RATE, mask="classic")[1]
    np.testing.assert_array_equal(out[:at], mix[:at])
    np.testing.assert_array_equal(out[at + ramp :], sides[at + ramp :])
    gliding = slice(at, at + ramp)
    assert np.all(np.abs(out[gliding] - sides[gliding]) <= np.abs(mix[gliding] - sides[gliding]) + 1e-12)
    assert np.abs(out[at + ramp // 2] - sides[at + ramp // 2]).max() > 0  # still on the way halfway
    # The bass settings govern the windows completed from then on: frames of
    # the windows before the change as without it, frames of windows after it as with it.
    engine = midsplit.Engine(RATE, "center", mask="classic")
    first = engine.process(x[:cut])
    engine.configure(bass_to_sides=True, bass_cutoff=300)
    rest = engine.process(np.concatenate([x[cut:], np.zeros((midsplit.LATENCY, 2))]))
    out = np.concatenate([first, rest])[midsplit.LATENCY :]
    np.testing.assert_array_equal(out[: cut - midsplit.LATENCY], midsplit.split(x, RATE, mask="classic")[0][: cut - midsplit.LATENCY])
    np.testing.assert_array_equal(out[cut:], midsplit.split(x, RATE, mask="classic", bass_to_sides=True, bass_cutoff=300)[0][cut:])
    # reset() starts the stream again with the settings kept.
    engine.reset()
    np.testing.assert_array_equal(stream(engine, x, [len(x)]),
                                  midsplit.split(x, RATE, mask="classic", bass_to_sides=True, bass_cutoff=300)[0])


def test_threads_run_in_parallel_with_the_same_results():
    inputs = [song(50000, seed=s).astype(np.float32) for s in range(4)]
    serial = [midsplit.split(x, RATE, mask="classic") for x in inputs]
    results = [None] * 8

    def work(i):
        x = inputs[i % 4]
        if i < 4:
            results[i] = midsplit.split(x, RATE, mask="classic")
        else:
            engine = midsplit.Engine(RATE, "sides", mask="classic")
            results[i] = stream(engine, x, [3000] * 16 + [2000])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
        assert not t.is_alive(), "a thread did not finish"
    for i in range(4):
        np.testing.assert_array_equal(results[i][0], serial[i][0])
        np.testing.assert_array_equal(results[i][1], serial[i][1])
        np.testing.assert_array_equal(results[4 + i], serial[i][1])


def test_one_engine_in_two_threads_is_refused_not_corrupted():
    # The lock is released inside process(): the other thread gets in while
    # one runs, and is refused (whichever comes second).
    engine = midsplit.Engine(RATE, "center")
    long = np.tile(song(44100).astype(np.float32), (10, 1))
    refused = []
    done = threading.Event()

    def run(block, rounds):
        for _ in range(rounds):
            try:
                engine.process(block)
            except RuntimeError as e:
                refused.append(str(e))
            if done.is_set():
                return

    prober = threading.Thread(target=run, args=(np.zeros((1, 2), np.float32), 10**6))
    prober.start()
    run(long, 4)
    done.set()
    prober.join()
    assert refused and "one Engine per thread" in refused[0]


BAD_CALLS = [
    (lambda: midsplit.split(np.zeros(100), RATE), ValueError, "stereo"),
    (lambda: midsplit.split(np.zeros((100, 3)), RATE), ValueError, "stereo"),
    (lambda: midsplit.split(np.zeros((2, 100, 2)), RATE), ValueError, "stereo"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, channels_first=True), ValueError, "(2, frames)"),
    (lambda: midsplit.split(np.zeros((100, 2), np.int64), RATE), TypeError, "int64"),
    (lambda: midsplit.split(np.zeros((100, 2), np.uint8), RATE), TypeError, "uint8"),
    (lambda: midsplit.split(np.zeros((100, 2), np.float16), RATE), TypeError, "float16"),
    (lambda: midsplit.split(np.zeros((100, 2), np.complex64), RATE), TypeError, "complex64"),
    (lambda: midsplit.split([["a", "b"]], RATE), TypeError, "<U1"),
    (lambda: midsplit.split(np.zeros((100, 2)), 0), ValueError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), -44100), ValueError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), 44100.5), ValueError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), float("nan")), ValueError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), 2**31), ValueError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), "44100"), TypeError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), True), TypeError, "rate"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, bass_cutoff=0.5), ValueError, "bass_cutoff"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, bass_cutoff=float("nan")), ValueError, "bass_cutoff"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, bass_to_sides="yes"), TypeError, "bass_to_sides"),
    (lambda: midsplit.mix(np.zeros((100, 2)), RATE, center_level=41), ValueError, "center_level"),
    (lambda: midsplit.mix(np.zeros((100, 2)), RATE, sides_level=float("nan")), ValueError, "sides_level"),
    (lambda: midsplit.mix(np.zeros((100, 2)), RATE, sides_level=float("inf")), ValueError, "sides_level"),
    (lambda: midsplit.mix(np.zeros((100, 2)), RATE, center_level="loud"), TypeError, "center_level"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, nonfinite="drop"), ValueError, "nonfinite"),
    (lambda: midsplit.split(np.full((100, 2), np.nan), RATE), ValueError, "frame 0"),
    (lambda: midsplit.mix(np.where(np.eye(20, 2) > 0, np.inf, 0.0), RATE), ValueError, "frame 0"),
    (lambda: midsplit.Engine(RATE, "karaoke"), ValueError, "effect"),
    (lambda: midsplit.Engine(RATE, "center", center_level=-6), TypeError, "center_level"),
    (lambda: midsplit.Engine(RATE, "vocal_remover", bass_to_sides=True), TypeError, "bass_to_sides"),
    (lambda: midsplit.Engine(RATE, "mix", loudness=3), TypeError, "loudness"),
    (lambda: midsplit.Engine(0, "mix"), ValueError, "rate"),
    (lambda: midsplit.Engine(RATE, "mix").configure(center_level=100), ValueError, "center_level"),
    (lambda: midsplit.Engine(RATE, "mix").process(np.zeros((10, 2), np.int8)), TypeError, "int8"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, position=1.5), ValueError, "position"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, width=0), ValueError, "width"),
    (lambda: midsplit.mix(np.zeros((100, 2)), RATE, width=float("nan")), ValueError, "width"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, band=(2000, 500)), ValueError, "band"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, band=(None, 50000)), ValueError, "band"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, band=500), TypeError, "band"),
    (lambda: midsplit.Engine(RATE, "vocal_remover", position=0.5), TypeError, "position"),
    (lambda: midsplit._midsplit.split(np.zeros((10, 2))[::2], RATE, {}), ValueError, "C-contiguous"),
    (lambda: midsplit._midsplit.split(np.zeros((10, 3)), RATE, {}), ValueError, "(frames, 2)"),
    (lambda: midsplit._midsplit.split(np.zeros((10, 2), np.int64), RATE, {}), TypeError, "int16"),
    (lambda: midsplit._midsplit.apply(9, np.zeros((10, 2)), RATE, {}), ValueError, "effect"),
    (lambda: midsplit._midsplit.split(np.zeros((10, 2)), RATE, {"bass_cutoff": float("nan")}), ValueError,
     "bass_cutoff"),
    (lambda: midsplit._midsplit.apply(2, np.zeros((10, 2)), RATE, {"center_level": float("nan")}), ValueError,
     "center_level"),
    (lambda: midsplit._midsplit.apply(2, np.zeros((10, 2)), RATE, {"loudness": 1.0}), ValueError, "loudness"),
]


@pytest.mark.parametrize("call,error,words", BAD_CALLS)
def test_bad_input_raises_a_clear_error(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


def test_mask_controls():
    t = np.arange(60000) / RATE
    shared = 0.3 * np.sin(2 * np.pi * 1000 * t)                # both channels: the center
    low = 0.3 * np.sin(2 * np.pi * 150 * t)                    # both channels, below the band
    left = 0.3 * np.sin(2 * np.pi * 660 * t)                   # hard left
    x = np.stack([shared + low + left, shared + low], axis=1)
    steady = slice(10000, 50000)
    # The defaults spelled out are the defaults, bit for bit.
    default = midsplit.split(x, RATE, mask="classic")
    for got, expected in zip(midsplit.split(x, RATE, mask="classic", position=0.0, width=1.0, band=(None, None)), default):
        np.testing.assert_array_equal(got, expected)
    # At the center the hard-left tone is rejected; at hard left it is what is taken.
    center, _ = default
    np.testing.assert_allclose(center[steady, 0], (shared + low)[steady], atol=2e-3)
    center, sides = midsplit.split(x, RATE, mask="classic", position=-1.0, width=0.5)
    assert np.abs(center[steady, 1]).max() < 1e-9            # a part panned left comes out on the left only
    np.testing.assert_allclose(center[steady, 0], left[steady], atol=2e-3)
    # The band: nothing extracted outside it, so the low tone stays in the sides.
    center, sides = midsplit.split(x, RATE, mask="classic", band=(500, 5000))
    np.testing.assert_allclose(sides[steady, 1], low[steady], atol=2e-3)
    np.testing.assert_allclose(center[steady, 1], shared[steady], atol=2e-3)
    # The controls change between blocks like the others, from the windows completed after the change.
    engine = midsplit.Engine(RATE, "mix", mask="classic", center_level=-np.inf, width=0.5)
    first = engine.process(x[:30000])
    engine.configure(position=-1.0)
    out = np.concatenate([first, engine.process(np.concatenate([x[30000:], np.zeros((midsplit.LATENCY, 2))]))])
    out = out[midsplit.LATENCY :]
    np.testing.assert_array_equal(out[: 30000 - midsplit.LATENCY],
                                  midsplit.split(x, RATE, mask="classic", width=0.5)[1][: 30000 - midsplit.LATENCY])
    np.testing.assert_array_equal(out[30000:], midsplit.split(x, RATE, mask="classic", width=0.5, position=-1.0)[1][30000:])
    assert engine.settings["position"] == -1.0 and engine.settings["width"] == 0.5


def test_nonfinite_samples():
    x = song(20000, seed=11)
    bad = x.copy()
    bad[1234, 1] = np.nan
    bad[5000, 0] = -np.inf
    with pytest.raises(ValueError, match="2 NaN or infinite samples .the first in frame 1234"):
        midsplit.split(bad, RATE, mask="classic")
    # "zero": taken as silence, as the file tool takes them.
    zeroed = bad.copy()
    zeroed[~np.isfinite(zeroed)] = 0
    np.testing.assert_array_equal(midsplit.mix(bad, RATE, mask="classic", nonfinite="zero", center_level=-3),
                                  midsplit.mix(zeroed, RATE, mask="classic", center_level=-3))
    # A refused block leaves the stream as it was.
    engine = midsplit.Engine(RATE, "sides", mask="classic")
    with pytest.raises(ValueError):
        engine.process(bad)
    np.testing.assert_array_equal(stream(engine, x, [len(x)]), midsplit.split(x, RATE, mask="classic")[1])


def test_help_shows_the_contract():
    import pydoc

    text = pydoc.render_doc(midsplit, renderer=pydoc.plaintext)
    for words in ("time-aligned", "one Engine per thread", "nonfinite", "(frames, 2)", "bit for bit"):
        assert words in text.replace("\n", " ").replace("  ", " ") or words in text, words
    stub = (midsplit.__file__[: -len("__init__.py")] + "__init__.pyi")
    with open(stub) as f:
        declared = f.read()
    for name in midsplit.__all__:
        assert name in declared, name


def test_version_and_licence_are_the_tools(tool):
    """One version for the module, its installed metadata and the file tool."""
    from importlib import metadata

    first_line = subprocess.run([tool, "--version"], check=True, capture_output=True,
                                text=True).stdout.splitlines()[0]
    assert first_line == f"midsplit {midsplit.__version__}"
    try:
        installed = metadata.metadata("midsplit")
    except metadata.PackageNotFoundError:
        pytest.skip("the module is imported from the build tree, not installed")
    assert installed["Version"] == midsplit.__version__
    assert installed["License"] == "MIT"


@pytest.mark.parametrize("call,message", [
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, position=2), "position must be from -1 to 1, not 2.0"),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, width=-1), "width must be from "),
    (lambda: midsplit.split(np.zeros((100, 2)), RATE, bass_cutoff=1e6), " Hz, not 1000000.0"),
])
def test_range_messages_have_no_stray_spaces(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    text = str(raised.value)
    assert message in text
    assert " ," not in text and "  " not in text, text


def test_integer_stems_sum_back_and_the_classic_mask_keeps_the_players_words():
    for dtype in ("int16", "int32"):
        x = as_dtype(0.5 * song(30000, seed=13), dtype)  # no stem saturates
        center, sides = midsplit.split(x, RATE)
        # Rounded at the width, the sides the input minus the written center.
        np.testing.assert_array_equal(center.astype(np.int64) + sides, x)
        # A stream's sides away from the ends (where it fades, the one call sees the input's edges).
        streamed = midsplit.Engine(RATE, "sides").process(
            np.concatenate([x, np.zeros((midsplit.LATENCY, 2), x.dtype)]))[midsplit.LATENCY:]
        np.testing.assert_array_equal(streamed[3 * midsplit.LATENCY:-midsplit.LATENCY],
                                      sides[3 * midsplit.LATENCY:-midsplit.LATENCY])
        exact, _ = midsplit.split(x.astype(np.float64) / -np.iinfo(x.dtype).min, RATE)
        error = center / -np.iinfo(x.dtype).min - exact
        assert abs(error.mean()) < 0.05 / -np.iinfo(x.dtype).min  # no half step low
    # The classic mask: the player's arithmetic, its truncated words, not the clean mask's.
    x = as_dtype(song(30000, seed=13), "int16")
    classic, _ = midsplit.split(x, RATE, mask="classic")
    assert not np.array_equal(classic, midsplit.split(x, RATE)[0])
    with pytest.raises(ValueError, match="mask must be 'classic' or 'clean'"):
        midsplit.split(x, RATE, mask="smooth")
