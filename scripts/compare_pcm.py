#!/usr/bin/env python3
"""Compares two PCM WAV files sample by sample: same format and length, and
no sample further apart than the allowed steps (default 1, one least
significant bit). Prints how many samples differ; exit status 1 otherwise.
Usage: compare_pcm.py A.wav B.wav [steps]"""
import sys
import wave


def samples(path):
    with wave.open(path, "rb") as f:
        width = f.getsampwidth()
        data = f.readframes(f.getnframes())
        params = (f.getnchannels(), width, f.getframerate(), f.getnframes())
    signed = width > 1  # 8-bit WAV is unsigned
    values = [int.from_bytes(data[i:i + width], "little", signed=signed) for i in range(0, len(data), width)]
    return params, values


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    allowed = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    (pa, a), (pb, b) = samples(sys.argv[1]), samples(sys.argv[2])
    if pa != pb:
        sys.exit(f"{sys.argv[1]} and {sys.argv[2]}: formats differ: {pa} against {pb}")
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
    differing = sum(1 for x, y in zip(a, b) if x != y)
    print(f"{sys.argv[2]}: {differing} of {len(a)} samples differ, by at most {worst} step(s)")
    if worst > allowed:
        sys.exit(f"{sys.argv[2]}: a sample differs by {worst} steps (allowed {allowed})")


main()
