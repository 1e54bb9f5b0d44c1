#!/usr/bin/env python3
"""Writes the seed corpus of stream_queue_fuzzer: a few streams in the
fuzzer's record format (see stream_queue_fuzzer.cpp)."""
import os
import sys

WIDTH = {8: 0, 16: 1, 24: 2, 32: 3}
START, STOP = bytes([4]), bytes([5])


def layout(in_place=True, signal=0, seed=1):
    return (1 if in_place else 0) | (signal << 1) | (seed << 3)


def pcm(kind, value, bps=16, starved=False, **kw):
    return bytes([0x80 if starved else 0, kind, value & 0xFF, value >> 8, WIDTH[bps], layout(**kw)])


def frames(kind, value, starved=False, **kw):
    return bytes([3 | (0x80 if starved else 0), kind, value & 0xFF, value >> 8, layout(**kw)])


def n(count):  # size kind 2: 1 + v % 4096
    return (2, count - 1)


def configure(center=False, bass=False, rate=44, cutoff_steps=8):
    return bytes([6, int(center) | int(bass) << 1 | cutoff_steps << 3, rate])


def reserve(count):
    return bytes([7 | count << 3])


seeds = {
    'pcm_1024': START + b''.join(pcm(*n(1024)) for _ in range(14)),
    # The 39th call of 576 frames finds the queue dry and returns 512.
    'pcm_576_24bit': START + b''.join(pcm(*n(576), bps=24, seed=s % 32) for s in range(44)),
    'one_8192': START + pcm(3, 3) + pcm(*n(100), bps=8),
    'widths_change': START + b''.join(pcm(*n(1500), bps=b, in_place=(b != 24)) for b in (8, 16, 24, 32) * 3),
    'queue_limit': START + pcm(5, 0) + pcm(6, 100, bps=32, in_place=False) + pcm(*n(1000)),
    'queue_filled_twice': START + pcm(*n(3000)) + pcm(7, 30000, in_place=False) + pcm(*n(3000)) + pcm(7, 1000),
    'frames_nan': START + b''.join(frames(*n(3000), signal=3, in_place=bool(i % 2)) for i in range(6)),
    'starved': START + pcm(*n(4000)) + pcm(3, 7, starved=True) + pcm(*n(2000)) + pcm(6, 5, starved=True),
    'restart_reserve': START + reserve(5) + configure(center=True, bass=True) + pcm(*n(3000)) + STOP
                       + pcm(*n(100)) + START + reserve(31) + b''.join(pcm(*n(4096), signal=1) for _ in range(4)),
    'empty_calls': START + pcm(0, 0) + pcm(0, 1) + frames(0, 2) + pcm(*n(1), signal=2),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'stream_corpus')
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
