from typing import Any, Literal, TypedDict, TypeVar, overload

import numpy as np
import numpy.typing as npt

_Samples = np.float32 | np.float64 | np.int16 | np.int32
Audio = npt.NDArray[_Samples]
# Results keep the input's dtype: an int16 array gives int16 results.
_S = TypeVar("_S", np.float32, np.float64, np.int16, np.int32)
Bits = Literal[24, 32]

__version__: str

class ClippingWarning(UserWarning): ...
Effect = Literal["center", "sides", "mix", "vocal_remover", "upmix"]
NonFinite = Literal["raise", "zero"]
Mask = Literal["classic", "clean"]
Layout = Literal["3.0", "5.1", "7.1"]

__version__: str
LATENCY: int
EFFECTS: tuple[str, ...]
UPMIX_LAYOUTS: dict[str, tuple[str, ...]]

Band = tuple[float | None, float | None]

class Settings(TypedDict, total=False):
    bass_to_sides: bool
    bass_cutoff: float
    center_level: float
    sides_level: float
    position: float
    width: float
    band: Band
    mask: Mask

@overload
def split(
    audio: npt.NDArray[_S],
    rate: int,
    *,
    bass_to_sides: bool = ...,
    bass_cutoff: float = ...,
    position: float = ...,
    width: float = ...,
    band: Band = ...,
    mask: Mask = ...,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> tuple[npt.NDArray[_S], npt.NDArray[_S]]: ...
@overload
def split(
    audio: npt.ArrayLike,
    rate: int,
    *,
    bass_to_sides: bool = ...,
    bass_cutoff: float = ...,
    position: float = ...,
    width: float = ...,
    band: Band = ...,
    mask: Mask = ...,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> tuple[npt.NDArray[Any], npt.NDArray[Any]]: ...
@overload
def mix(
    audio: npt.NDArray[_S],
    rate: int,
    *,
    center_level: float = ...,
    sides_level: float = ...,
    bass_to_sides: bool = ...,
    bass_cutoff: float = ...,
    position: float = ...,
    width: float = ...,
    band: Band = ...,
    mask: Mask = ...,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> npt.NDArray[_S]: ...
@overload
def mix(
    audio: npt.ArrayLike,
    rate: int,
    *,
    center_level: float = ...,
    sides_level: float = ...,
    bass_to_sides: bool = ...,
    bass_cutoff: float = ...,
    position: float = ...,
    width: float = ...,
    band: Band = ...,
    mask: Mask = ...,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> npt.NDArray[Any]: ...
@overload
def vocal_remover(
    audio: npt.NDArray[_S],
    rate: int | None = ...,
    *,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> npt.NDArray[_S]: ...
@overload
def vocal_remover(
    audio: npt.ArrayLike,
    rate: int | None = ...,
    *,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
    bits: Bits | None = ...,
) -> npt.NDArray[Any]: ...
def upmix(
    audio: npt.ArrayLike,
    rate: int,
    layout: Layout | float = ...,
    *,
    center_level: float = ...,
    surround_level: float = ...,
    lfe: bool = ...,
    crossover: float = ...,
    position: float = ...,
    width: float = ...,
    band: Band = ...,
    nonfinite: NonFinite = ...,
    channels_first: bool | None = ...,
) -> npt.NDArray[np.float32]: ...

class Engine:
    def __init__(
        self,
        rate: int,
        effect: Effect,
        *,
        layout: Layout | float | None = ...,
        nonfinite: NonFinite = ...,
        channels_first: bool | None = ...,
        bits: Bits | None = ...,
        bass_to_sides: bool = ...,
        bass_cutoff: float = ...,
        center_level: float = ...,
        sides_level: float = ...,
        surround_level: float = ...,
        lfe: bool = ...,
        crossover: float = ...,
        position: float = ...,
        width: float = ...,
        band: Band = ...,
        mask: Mask = ...,
    ) -> None: ...
    @property
    def effect(self) -> Effect: ...
    @property
    def rate(self) -> int: ...
    clipped: int
    @property
    def latency(self) -> int: ...
    @property
    def layout(self) -> Layout | None: ...
    @property
    def channels_first(self) -> bool | None: ...
    @property
    def settings(self) -> Settings: ...
    def configure(
        self,
        *,
        bass_to_sides: bool = ...,
        bass_cutoff: float = ...,
        center_level: float = ...,
        sides_level: float = ...,
        surround_level: float = ...,
        lfe: bool = ...,
        crossover: float = ...,
        position: float = ...,
        width: float = ...,
        band: Band = ...,
        mask: Mask = ...,
    ) -> None: ...
    @overload
    def process(self, block: npt.NDArray[_S], *, channels_first: bool | None = ...) -> npt.NDArray[_S]: ...
    @overload
    def process(self, block: npt.ArrayLike, *, channels_first: bool | None = ...) -> npt.NDArray[Any]: ...
    def flush(self) -> Audio: ...
    def reset(self) -> None: ...
