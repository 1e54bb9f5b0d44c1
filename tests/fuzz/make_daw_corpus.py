#!/usr/bin/env python3
"""Writes the DAW fuzzer's seeds (tests/fuzz/daw_corpus): saved states, whole
and damaged, and parameter streams (the record format is at the top of
daw_fuzzer.cpp)."""
import hashlib
import os
import random
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "daw_corpus")
SYMBOLS = ["effect", "bypass", "center_level", "sides_level", "bass_to_sides", "bass_cutoff", "position", "width",
           "band_low", "band_high"]


def state(values, program=0):
    tokens = ["__dpf_program__", str(program), "__dpf_state_begin__", "__dpf_state_end__",
              "__dpf_parameters_begin__"]
    for symbol, value in zip(SYMBOLS, values):
        tokens += [symbol, value]
    tokens += ["__dpf_parameters_end__", "\xfe"]
    return b"".join(t.encode("latin-1") + b"\0" for t in tokens)


def stream(rng, records, block, rate):
    out = bytes([0, block, rate])
    for _ in range(records):
        value = rng.choice([0.0, 1.0, -6.0, 3.5, 5.0, 200.0, 1e30, float("inf"), float("nan"), -1e9, 0.25])
        out += struct.pack("<HBdh", rng.randrange(0, 4096), rng.choice([0, 1, 2, 3, 5, 6, 9, 255]), value,
                           rng.randrange(-32768, 32767))
    return out


def main():
    os.makedirs(HERE, exist_ok=True)
    rng = random.Random(35)
    whole = state(["5", "0", "-12.5", "4", "1", "310", "0.25", "0.5", "150", "7000"], 3)
    seeds = [b"\x01" + whole, b"\x01" + whole[: len(whole) // 2], b"\x01" + state(["nan"] * 10),
             b"\x01" + state(["1e30", "-1", "inf", "-inf", "2", "0", "9", "-9", "1e9", "-5"])]
    seeds += [stream(rng, n, block, rate) for n, block, rate in [(8, 31, 4), (24, 255, 0), (64, 3, 23), (128, 64, 5)]]
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
