"""Midsplit: the center and the sides of stereo audio, on numpy arrays.

The center is what both channels share, per frequency bin over overlapping
windows of 8192 frames (typically the lead vocal, bass and kick); the sides
are everything else, exactly the input minus the center. The functions here
run the same engine and form the same outputs as the ``midsplit`` file tool:
for the same samples and settings the results are its outputs bit for bit
(float32 audio gives what it writes to a 32-bit float file, int16 and int32
audio what it writes to 16- and 32-bit PCM files).

Audio is a numpy array of shape (frames, 2) or (2, frames) (a (2, 2) array
is read as (frames, 2) unless ``channels_first=True``), of dtype float32,
float64 (full scale +-1.0), int16 or int32. Results have the input's dtype
and layout and its length, time-aligned with it: frame k of an output
belongs to frame k of the input. Integer results are rounded at their
width and saturated at full scale as the file tool's PCM output is (a
ClippingWarning gives the count of saturated samples), the sides the input
minus the returned center (integer center + sides is the input, saturated
samples aside; mask="classic" gives the player's truncated words instead);
float results are not clipped. bits=24 gives int32 results as the tool's
24-bit files read back (low 8 bits clear).
Any strides, alignment and byte order are taken (copied where needed).

Settings (keyword arguments; the file tool's options in brackets; the
keywords, ranges and defaults of the effects' description):
  bass_to_sides  bool, keep everything below bass_cutoff in the sides (-b)
  bass_cutoff    Hz, 20 to 1000, default 200 (--bass-cutoff)
  position       the pan position taken instead of the center: -1 hard
                 left .. 1 hard right, default 0 (--position)
  width          the pan distance from position at which the mask closes,
                 0.05 to 1.9, default 1: a hard-panned source is rejected
                 (--width)
  band           (low, high) in Hz, either None for no limit: nothing
                 extracted outside; low 0 to 2000, high 500 to 20000,
                 default (None, None) (--band LOW:HIGH)
  mask           "clean" (default): never below 0, steadied over
                 neighbouring bins and windows; "classic": the player's
                 arithmetic, the plug-ins' default (--mask)
  center_level   dB for mix(): up to +12, -inf (or -60 and below) is
                 silence, default 0 (--center-level)
  sides_level    dB for mix(), the same (--sides-level)
  nonfinite      "raise" (default): NaN or infinite samples in float audio
                 raise ValueError before anything is processed; "zero": they
                 are taken as silence, as the file tool does.

upmix() takes stereo to the speakers of 3.0, 5.1 or 7.1 (docs/upmix.md):
float32 (frames, channels) in the standard channel order, the file tool's
--upmix written as float, bit for bit. Its settings are the upmix plug-ins'
controls: center_level (the center speaker), surround_level (dB, the
same range), lfe (bool, default True), crossover (the LFE's low pass, Hz, 40
to 250, default 120), position, width and band as above.

Every call releases the interpreter's lock while it processes, so threads
run in parallel; Ctrl-C interrupts a long call within about 50 ms. split(), mix() and vocal_remover() keep no state between
calls; an Engine is a stream: use one Engine per thread.
"""

from __future__ import annotations

import math
import numbers
import warnings

import numpy as np

from . import _midsplit

__all__ = ["split", "mix", "vocal_remover", "upmix", "Engine", "ClippingWarning", "LATENCY", "EFFECTS",
           "UPMIX_LAYOUTS", "__version__"]

__version__: str = _midsplit.__version__  # the build's, as midsplit --version


class ClippingWarning(UserWarning):
    """Integer results saturated at full scale (the file tool's clipping warning)."""

#: The extraction effects' delay in frames (an Engine's output runs this late).
LATENCY: int = _midsplit.LATENCY

_EFFECT_CODES = dict(_midsplit.KINDS)  # the kinds of the effects' description

#: The effects an Engine runs: the kinds, and the upmix (Engine(rate, "upmix", layout="5.1")).
EFFECTS = tuple(_EFFECT_CODES) + ("upmix",)

#: The upmix's layouts: name -> its speakers in channel order ("fl", "fr", "fc", "lfe", ...).
UPMIX_LAYOUTS: dict = {name: speakers for name, speakers in _midsplit.UPMIX_LAYOUTS}
_LAYOUT_CODES = {name: code for code, (name, _) in enumerate(_midsplit.UPMIX_LAYOUTS)}
# The upmix's controls are the plug-ins' rows (the mask's and the center
# level the effects' own); band is one keyword here too.
_UPMIX_PARAMS = {row["symbol"]: row for row in _midsplit.UPMIX_CONTROLS}

_DTYPES = (np.dtype(np.float32), np.dtype(np.float64), np.dtype(np.int16), np.dtype(np.int32))
# The effects' parameters (their keywords, ranges and defaults) are the
# rows of the native description; the mask's controls follow them.
_PARAMS = {row["symbol"]: row for row in _midsplit.PARAMS}
_LEVELS = tuple(symbol for symbol, row in _PARAMS.items() if row["level"])
_BAND_ENDS = ("band_low", "band_high")  # one keyword here: band=(low, high)
_MAX_RATE = 2**31 - 1
_NONFINITE = ("raise", "zero")
# The levels are the mix's; the other parameters apply to every extraction effect.
_EXTRACTION_SETTINGS = tuple(s for s in _PARAMS if s not in _LEVELS + _BAND_ENDS) + ("band",)
_MIX_SETTINGS = _EXTRACTION_SETTINGS + _LEVELS
_SETTINGS_OF = {"center": _EXTRACTION_SETTINGS, "sides": _EXTRACTION_SETTINGS, "mix": _MIX_SETTINGS,
                "vocal_remover": ()}
_DEFAULTS = {symbol: row["choices"][int(row["default"])] if row["choices"] else
             bool(row["default"]) if row["toggled"] else row["default"]
             for symbol, row in _PARAMS.items() if symbol not in _BAND_ENDS}
_DEFAULTS["band"] = (None, None)
_UPMIX_DEFAULTS = {("band" if symbol in _BAND_ENDS else symbol):
                   (None, None) if symbol in _BAND_ENDS else bool(row["default"]) if row["toggled"] else row["default"]
                   for symbol, row in _UPMIX_PARAMS.items()}
# Here the mask is the clean one unless asked (the plug-ins keep the classic one).
_DEFAULTS["mask"] = "clean"


def _rate(rate) -> int:
    if isinstance(rate, bool) or not isinstance(rate, numbers.Real):
        raise TypeError(f"rate must be a number of frames per second, not {type(rate).__name__}")
    if not (math.isfinite(rate) and rate == int(rate) and 1 <= rate <= _MAX_RATE):
        raise ValueError(f"rate must be a whole number of frames per second from 1 to {_MAX_RATE}, not {rate!r}")
    return int(rate)


def _param(symbol: str, value, rows: dict = _PARAMS):
    """A parameter's value, refused by the description's rule for faces that refuse."""
    row = rows[symbol]
    if row.get("choices"):
        if value not in row["choices"]:
            raise ValueError(f"{symbol} must be {' or '.join(repr(c) for c in row['choices'])}, not {value!r}")
        return value
    if row["toggled"]:
        if not isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{symbol} must be True or False")
        return bool(value)
    unit = {"db": "dB", "hz": "Hz"}.get(row["unit"], row["unit"])
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{symbol} must be a number{unit and ' in ' + unit}, not {type(value).__name__}")
    value = float(value)
    if not _midsplit.in_range(symbol, value):
        if row["level"]:
            raise ValueError(f"{symbol} must be a level in dB up to +{row['maximum']:g} (or -inf for silence), "
                             f"not {value!r}")
        raise ValueError(f"{symbol} must be from {row['minimum']:g} to {row['maximum']:g}{unit and ' ' + unit}, "
                         f"not {value!r}")
    return value


def _band(band) -> tuple:
    """band=(low, high): either end None (no limit there), else in its row's range."""
    if not isinstance(band, (tuple, list)) or len(band) != 2:
        raise TypeError(f"band must be a pair (low, high) of frequencies in Hz or None, not {band!r}")
    low, high = (None if f is None else _param(end, f) for end, f in zip(_BAND_ENDS, band))
    if low is not None and high is not None and low >= high:
        raise ValueError(f"band's low frequency must be below its high one, not {band!r}")
    return (low, high)


def _settings(effect: str, given: dict, base: dict | None = None) -> dict:
    allowed = _SETTINGS_OF[effect]
    for name in given:
        if name not in allowed:
            if name in _DEFAULTS:
                raise TypeError(f"{name} does not apply to the effect {effect!r}")
            raise TypeError(f"unknown setting {name!r} (settings: {', '.join(_DEFAULTS)})")
    s = dict(base if base is not None else _DEFAULTS)
    s.update(given)
    for symbol in _DEFAULTS:
        s[symbol] = _band(s[symbol]) if symbol == "band" else _param(symbol, s[symbol])
    return s


def _upmix_settings(given: dict, base: dict | None = None) -> dict:
    """The upmix's settings by its rows' keywords (band one of them), checked by the rows' rule."""
    for name in given:
        if name not in _UPMIX_DEFAULTS:
            if name in _DEFAULTS:
                raise TypeError(f"{name} does not apply to the effect 'upmix'")
            raise TypeError(f"unknown setting {name!r} (the upmix's settings: {', '.join(_UPMIX_DEFAULTS)})")
    s = dict(base if base is not None else _UPMIX_DEFAULTS)
    s.update(given)
    for key in s:
        s[key] = _band(s[key]) if key == "band" else _param(key, s[key], _UPMIX_PARAMS)
    return s


def _native(s: dict) -> dict:
    """The settings as the native part takes them: the description's rows (no band limit: the row's default)."""
    native = {k: float(_PARAMS[k]["choices"].index(v)) if _PARAMS.get(k, {}).get("choices") else v
              for k, v in s.items() if k != "band"}
    for end, value in zip(_BAND_ENDS, s["band"]):
        native[end] = _PARAMS[end]["default"] if value is None else value
    return native


def _frames(audio, channels_first, nonfinite: str):
    """The audio as a C-contiguous (frames, 2) array in native byte order,
    and whether it came as (2, frames)."""
    if nonfinite not in _NONFINITE:
        raise ValueError(f"nonfinite must be 'raise' or 'zero', not {nonfinite!r}")
    a = np.asarray(audio)
    if a.dtype.newbyteorder("=") not in _DTYPES:
        raise TypeError(f"audio must be float32, float64, int16 or int32, not {a.dtype}")
    if a.ndim != 2 or 2 not in a.shape:
        raise ValueError(f"audio must be stereo, of shape (frames, 2) or (2, frames), not {a.shape}")
    if channels_first is None:
        channels_first = a.shape[1] != 2
    elif channels_first and a.shape[0] != 2:
        raise ValueError(f"channels_first audio must have shape (2, frames), not {a.shape}")
    elif not channels_first and a.shape[1] != 2:
        raise ValueError(f"audio must have shape (frames, 2), not {a.shape}")
    if channels_first:
        a = a.T
    # Any layout numpy can express: copied where it is not contiguous, aligned and native.
    a = np.require(a, dtype=a.dtype.newbyteorder("="), requirements=["C_CONTIGUOUS", "ALIGNED"])
    if nonfinite == "raise" and a.dtype.kind == "f":
        bad = ~np.isfinite(a)
        if bad.any():
            frame = int(np.argmax(bad.any(axis=1)))
            raise ValueError(
                f"audio has {int(bad.sum())} NaN or infinite samples (the first in frame {frame}); "
                "pass nonfinite='zero' to take them as silence"
            )
    return a, bool(channels_first)


def _laid_out(result: np.ndarray, channels_first: bool) -> np.ndarray:
    return np.ascontiguousarray(result.T) if channels_first else result


def _bits(bits, dtype) -> int:
    """The native width of int32 results: 32, or 24 as the tool's 24-bit files."""
    if bits is None:
        return 32
    if dtype != np.int32 or isinstance(bits, bool) or bits not in (24, 32):
        raise ValueError(f"bits takes 24 or 32, for int32 audio only (not {bits!r} for {dtype})")
    return int(bits)


def _warn_clipped(clipped: int, what: str, dtype, stacklevel: int = 3) -> None:
    if clipped:
        warnings.warn(f"{what}: {clipped} samples clipped at the full scale of {np.dtype(dtype).name} "
                      "(float audio keeps any level)", ClippingWarning, stacklevel=stacklevel + 1)


def split(
    audio,
    rate,
    *,
    bass_to_sides: bool = False,
    bass_cutoff: float = 200.0,
    position: float = 0.0,
    width: float = 1.0,
    band: tuple = (None, None),
    mask: str = "clean",
    nonfinite: str = "raise",
    channels_first: bool | None = None,
    bits: int | None = None,
):
    """Returns (center, sides) of stereo audio, each time-aligned with it.

    The center is what both channels share; the sides are the input minus
    the center, so for float64 center + sides gives the input back to
    within one rounding. Both are what the file tool writes for --center
    and --sides, bit for bit. The interpreter's lock is released while it
    runs.

    Parameters
    ----------
    audio : array of shape (frames, 2) or (2, frames)
        float32, float64 (full scale +-1.0), int16 or int32.
    rate : int
        Frames per second (it places bass_cutoff).
    bass_to_sides, bass_cutoff, position, width, band, mask
        The settings of the module's description.
    nonfinite : {"raise", "zero"}
    channels_first : bool, optional
        Read a (2, 2) array as (2, frames).
    bits : {24, 32}, optional
        For int32 audio: 24 gives the tool's 24-bit words.

    Returns
    -------
    center, sides : arrays of the input's dtype, shape and layout

    Raises
    ------
    TypeError
        Another dtype or setting type.
    ValueError
        Another shape, a rate or setting out of range, or NaN/infinite
        samples (unless nonfinite="zero").

    Warns
    -----
    ClippingWarning
        Integer results saturated, with the count.

    Examples
    --------
    >>> import numpy as np, midsplit
    >>> x = np.zeros((44100, 2), np.float32)
    >>> center, sides = midsplit.split(x, 44100, bass_to_sides=True)
    >>> center.shape, center.dtype
    ((44100, 2), dtype('float32'))
    """
    given = {"bass_to_sides": bass_to_sides, "bass_cutoff": bass_cutoff, "position": position, "width": width,
             "band": band, "mask": mask}
    s = _settings("center", given)
    a, first = _frames(audio, channels_first, nonfinite)
    center, sides, clipped = _midsplit.split(a, _rate(rate), _native(s), _bits(bits, a.dtype))
    _warn_clipped(clipped, "split", a.dtype)
    return _laid_out(center, first), _laid_out(sides, first)


def _apply(effect: str, audio, rate, settings: dict, nonfinite, channels_first, bits):
    s = _settings(effect, settings)
    a, first = _frames(audio, channels_first, nonfinite)
    out, clipped = _midsplit.apply(_EFFECT_CODES[effect], a, _rate(rate), _native(s), _bits(bits, a.dtype))
    _warn_clipped(clipped, effect, a.dtype, stacklevel=4)
    return _laid_out(out, first)


def mix(
    audio,
    rate,
    *,
    center_level: float = 0.0,
    sides_level: float = 0.0,
    bass_to_sides: bool = False,
    bass_cutoff: float = 200.0,
    position: float = 0.0,
    width: float = 1.0,
    band: tuple = (None, None),
    mask: str = "clean",
    nonfinite: str = "raise",
    channels_first: bool | None = None,
    bits: int | None = None,
):
    """Returns the sides and the center of stereo audio mixed at their own
    levels, time-aligned: the file tool's --mix with --center-level and
    --sides-level, bit for bit.

    Parameters
    ----------
    audio, rate, nonfinite, channels_first, bits
        As in split().
    center_level, sides_level : float
        dB up to +12; -inf (or -60 and below) is silence.
    bass_to_sides, bass_cutoff, position, width, band, mask
        As in split().

    Returns
    -------
    array of the input's dtype, shape and layout

    Raises
    ------
    TypeError, ValueError
        As in split().

    Warns
    -----
    ClippingWarning
        Integer results saturated, with the count.

    Examples
    --------
    >>> import numpy as np, midsplit
    >>> x = np.zeros((44100, 2), np.int16)
    >>> guide = midsplit.mix(x, 44100, center_level=-12)      # karaoke with a guide vocal
    >>> karaoke = midsplit.mix(x, 44100, center_level=-np.inf, bass_to_sides=True)
    """
    given = {"center_level": center_level, "sides_level": sides_level, "bass_to_sides": bass_to_sides,
             "bass_cutoff": bass_cutoff, "position": position, "width": width, "band": band, "mask": mask}
    return _apply("mix", audio, rate, given, nonfinite, channels_first, bits)


def vocal_remover(audio, rate=None, *, nonfinite: str = "raise", channels_first: bool | None = None,
                  bits: int | None = None):
    """Returns the classic vocal remover of stereo audio: half the difference
    of the channels, on both (the file tool's --vocal-remover).

    Parameters
    ----------
    audio, nonfinite, channels_first, bits
        As in split().
    rate : int, optional
        Only checked: there is no latency and nothing depends on it.

    Returns
    -------
    array of the input's dtype, shape and layout

    Examples
    --------
    >>> import numpy as np, midsplit
    >>> midsplit.vocal_remover(np.array([[0.5, 0.1]] * 4))[0]
    array([0.2, 0.2])
    """
    if rate is not None:
        _rate(rate)
    a, first = _frames(audio, channels_first, nonfinite)
    out, clipped = _midsplit.apply(_EFFECT_CODES["vocal_remover"], a, 44100, {}, _bits(bits, a.dtype))
    _warn_clipped(clipped, "vocal_remover", a.dtype)
    return _laid_out(out, first)


def _layout_name(layout) -> str:
    """A layout given as its name ("5.1") or as the number it reads as (5.1, 7)."""
    if isinstance(layout, str) and layout in _LAYOUT_CODES:
        return layout
    if isinstance(layout, numbers.Real) and not isinstance(layout, bool):
        for name in _LAYOUT_CODES:
            if float(layout) == float(name):
                return name
    raise ValueError(f"layout must be one of {', '.join(_LAYOUT_CODES)} (a string or a number), not {layout!r}")


def upmix(
    audio,
    rate,
    layout: str | float = "5.1",
    *,
    center_level: float = 0.0,
    surround_level: float = 0.0,
    lfe: bool = True,
    crossover: float = 120.0,
    position: float = 0.0,
    width: float = 1.0,
    band: tuple = (None, None),
    nonfinite: str = "raise",
    channels_first: bool | None = None,
):
    """Returns stereo audio upmixed to the speakers of a layout,
    time-aligned: the file tool's --upmix with --layout and --bits float,
    bit for bit (integer audio is read as the tool reads an integer file).

    The center speaker is the extraction's center at center_level, the
    fronts the sides' direct sound, the surrounds their ambience at
    surround_level, the LFE the low band below crossover (silent with
    lfe=False).

    Parameters
    ----------
    audio, rate, nonfinite, channels_first
        As in split().
    layout : {"3.0", "5.1", "7.1"} or the number 3.0, 5.1 or 7.1
        Channel order UPMIX_LAYOUTS: 3.0 FL FR FC; 5.1 FL FR FC LFE SL SR;
        7.1 FL FR FC LFE BL BR SL SR.
    center_level, surround_level : float
        dB, up to +12; -inf is silence.
    lfe : bool
    crossover : float
        The LFE's low pass, 40 to 250 Hz.
    position, width, band
        As in split().

    Returns
    -------
    float32 array of shape (frames, channels), or (channels, frames) for
    (2, frames) audio

    Raises
    ------
    TypeError, ValueError
        As in split(); an unknown layout raises ValueError.

    Examples
    --------
    >>> import numpy as np, midsplit
    >>> midsplit.upmix(np.zeros((1000, 2), np.float32), 48000, "7.1").shape
    (1000, 8)
    """
    layout = _layout_name(layout)
    given = {"center_level": center_level, "surround_level": surround_level, "lfe": lfe, "crossover": crossover,
             "position": position, "width": width}
    s = {symbol: _param(symbol, value, _UPMIX_PARAMS) for symbol, value in given.items()}
    s.update(_native({"band": _band(band)}))
    a, first = _frames(audio, channels_first, nonfinite)
    out = _midsplit.upmix(a, _rate(rate), _LAYOUT_CODES[layout], s)
    return _laid_out(out, first)


class Engine:
    """A stream of one effect over blocks of stereo audio.

    Parameters
    ----------
    rate : int
        Frames per second.
    effect : {"center", "sides", "mix", "vocal_remover", "upmix"}
    layout : {"3.0", "5.1", "7.1"} or the number, optional
        The upmix's speakers, as in upmix() (default "5.1"); for the upmix
        alone.
    channels_first : bool, optional
        The stream's layout: True for (2, frames) blocks, False for
        (frames, 2). By default the first block whose shape says it fixes
        it. A (2, 2) block is read in the stream's layout, so the last two
        frames of a (2, frames) stream are not taken for (frames, 2); before
        the layout is known it is (frames, 2).
    bits : {24, 32}, optional
        The width of int32 results: 24 gives what the file tool's 24-bit
        files read back as (the low 8 bits clear). Not for the upmix.
    nonfinite : {"raise", "zero"}
    **settings
        As for split() and mix(); for the upmix as for upmix()
        (center_level, surround_level, lfe, crossover, position, width,
        band).

    Notes
    -----
    process(block) returns as many frames as the block has, ``latency``
    frames late (silence first): 8192 for the extraction effects, 0 for the
    vocal remover and 8192 for the upmix. The output does not depend on the
    block sizes: the blocks' outputs joined with flush() give the one call
    (split(), mix(), vocal_remover(), upmix()) on the whole input, shifted
    by latency; for split() and mix() with the clean mask only away from
    the input's ends (a stream starts and ends on silence, the one call on
    the input's own edges, as the file tool's files do), with
    mask="classic" everywhere. The upmix's blocks are float32 (frames,
    channels), or (channels, frames) for a channels_first stream, in the
    layout's channel order, whatever the input's dtype (never clipped).

    configure(**settings) changes settings between blocks: the levels glide
    to theirs over 20 ms from the next frame returned (as in the plug-ins:
    no click), the bass and mask settings apply to the engine's windows
    completed after the call. reset() starts the stream again
    with the settings kept (the layout may be fixed anew).

    Integer blocks that saturate raise a ClippingWarning on the stream's
    first clipping block; ``clipped`` counts every clipped sample.

    The interpreter's lock is released while a block is processed; Ctrl-C
    interrupts a long block (the stream is then reset). One Engine per
    thread: an Engine is one stream, a call from a second thread while one
    runs raises RuntimeError, and an Engine cannot be copied or pickled.

    Examples
    --------
    >>> import numpy as np, midsplit
    >>> x = np.zeros((2, 44100), np.float32)
    >>> engine = midsplit.Engine(44100, "mix", center_level=-12)
    >>> out = np.concatenate([engine.process(b) for b in np.array_split(x, 5, axis=1)] + [engine.flush()], axis=1)
    >>> out.shape
    (2, 52292)
    """

    def __init__(self, rate, effect: str, *, layout: str | float | None = None, nonfinite: str = "raise",
                 channels_first: bool | None = None, bits: int | None = None, **settings):
        if effect not in EFFECTS:
            raise ValueError(f"effect must be one of {', '.join(EFFECTS)}, not {effect!r}")
        if effect != "upmix" and layout is not None:
            raise TypeError(f"layout applies to the upmix alone, not to the effect {effect!r}")
        if effect == "upmix" and bits is not None:
            raise TypeError("bits does not apply to the upmix: its blocks are float32")
        if nonfinite not in _NONFINITE:
            raise ValueError(f"nonfinite must be 'raise' or 'zero', not {nonfinite!r}")
        if channels_first not in (None, True, False):
            raise TypeError(f"channels_first must be True, False or None, not {channels_first!r}")
        if bits is not None and (isinstance(bits, bool) or bits not in (24, 32)):
            raise ValueError(f"bits takes 24 or 32 (for int32 audio), not {bits!r}")
        self._effect = effect
        self._rate = _rate(rate)
        self._nonfinite = nonfinite
        self._bits = bits
        self._given_layout = channels_first
        self._channels_first = channels_first
        self._dtype = None
        self._fed = False
        self._warned = False
        self.clipped = 0
        if effect == "upmix":
            self._layout = _layout_name("5.1" if layout is None else layout)
            self._settings = _upmix_settings(settings)
            self._stream = _midsplit.UpmixStream(_LAYOUT_CODES[self._layout], self._rate, _native(self._settings))
        else:
            self._layout = None
            self._settings = _settings(effect, settings)
            self._stream = _midsplit.Stream(_EFFECT_CODES[effect], self._rate, _native(self._settings))

    def __copy__(self):
        raise TypeError("an Engine is one stream and cannot be copied: make another Engine(rate, effect, **settings)")

    def __deepcopy__(self, memo):
        self.__copy__()

    def __reduce_ex__(self, protocol):
        raise TypeError("an Engine is one stream and cannot be pickled: make another Engine(rate, effect, **settings)")

    @property
    def effect(self) -> str:
        """The effect this engine runs (fixed for its life)."""
        return self._effect

    @property
    def rate(self) -> int:
        """Frames per second."""
        return self._rate

    @property
    def latency(self) -> int:
        """Frames by which the output runs late: 8192 (the upmix too), 0 for the vocal remover."""
        return self._stream.latency

    @property
    def layout(self) -> str | None:
        """The upmix's layout ("3.0", "5.1", "7.1"); None for the other effects."""
        return self._layout

    @property
    def channels_first(self) -> bool | None:
        """The stream's layout: True for (2, frames), False for (frames, 2), None until a block fixes it."""
        return self._channels_first

    @property
    def settings(self) -> dict:
        """The settings in force, as keyword arguments."""
        if self._layout is not None:
            return dict(self._settings)
        return {k: self._settings[k] for k in _SETTINGS_OF[self._effect]}

    def configure(self, **settings) -> None:
        """Changes settings for what is processed from now on (see the class)."""
        if self._layout is not None:
            s = _upmix_settings(settings, self._settings)
            self._stream.configure(_native(s))
        else:
            s = _settings(self._effect, settings, self._settings)
            self._stream.configure(self._rate, _native(s))
        self._settings = s

    def process(self, block, *, channels_first: bool | None = None) -> np.ndarray:
        """Returns the next frames of the effect, as many as block has, in its
        dtype and layout (the upmix's: float32, the speakers as channels). A (2, 2) block is two frames in the stream's layout
        (see the class); channels_first here decides for this block alone.

        Raises
        ------
        TypeError, ValueError
            As split() does; a refused block leaves the stream as it was.
        """
        layout = channels_first
        if layout is None and np.shape(block) == (2, 2):
            layout = self._channels_first  # two frames of the stream's layout
        a, first = _frames(block, layout, self._nonfinite)
        bits = _bits(self._bits, a.dtype) if self._bits is not None else 32
        try:
            if self._layout is not None:
                out, clipped = self._stream.process(a), 0
            else:
                out, clipped = self._stream.process(a, bits)
        except KeyboardInterrupt:
            self.reset()
            raise
        if self._channels_first is None and (channels_first is not None or np.shape(block) != (2, 2)):
            self._channels_first = first
        self._dtype, self._fed = a.dtype, True
        if clipped:
            self.clipped += clipped
            if not self._warned:
                self._warned = True
                _warn_clipped(clipped, "Engine.process (the stream's first clipping block; Engine.clipped counts "
                              "them all)", a.dtype, stacklevel=2)
        return _laid_out(out, first)

    def flush(self) -> np.ndarray:
        """Returns the stream's last ``latency`` frames (what latency frames of
        silence would give) in the dtype and layout of its blocks, and starts
        the stream again. After nothing was processed: no frames."""
        if not self._fed:
            dtype = np.dtype(np.float32) if self._layout is not None else self._dtype or np.dtype(np.float32)
            channels = self._stream.channels if self._layout is not None else 2
            return np.zeros((channels, 0) if self._channels_first else (0, channels), dtype)
        silence = np.zeros((2, self.latency) if self._channels_first else (self.latency, 2), self._dtype)
        tail = self.process(silence)
        self.reset()
        return tail

    def reset(self) -> None:
        """Starts the stream again (silence before the next block), settings kept."""
        self._stream.reset()
        self._fed = False
        self._channels_first = self._given_layout
