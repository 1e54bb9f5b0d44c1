#!/usr/bin/env python3
"""Writes the seed corpus of host_calls_fuzzer: a few player sessions in the
fuzzer's record format (see host_calls_fuzzer.cpp)."""
import os
import struct
import sys

WIDTH = {8: 0, 16: 1, 24: 2, 32: 3, 12: 8, 40: 9, 0: 10}
RATE = {44100: 0, 48000: 1, 8000: 2, 0: 3, 'negative': 4, 'max': 5, 'raw': 6, 'tiny': 7}


def init(module): return bytes([5 | (module << 3)])
def quit(module): return bytes([6 | (module << 3)])


def call(module, size_kind, value, bps=16, nch=2, rate=44100, rate_bits=0, signal=3, pattern=b''):
    width = WIDTH[bps] if bps in WIDTH else 11 | ((bps & 0xFF) // 12 * 12)
    channels = 0 if nch == 2 else (nch & 0xFF) | 0x06
    record = bytes([module, size_kind, value & 0xFF, value >> 8, width, channels, RATE[rate]])
    record += struct.pack('<I', rate_bits) + bytes([signal])
    if signal % 4 == 0:
        record += bytes([len(pattern)]) + pattern
    return record


def frames(n):  # size kind 3: 1 + v % 4096
    return (3, n - 1)


seeds = {
    'center_1024': init(1) + b''.join(call(1, *frames(1024), signal=3) for _ in range(14)),
    'sides_576_24bit': init(0) + b''.join(call(0, *frames(576), bps=24, signal=7) for _ in range(20)),
    # A call past the queue's limit during the warm-up, then ordinary calls.
    'limit_in_warmup': init(1) + b''.join(call(1, *frames(1024)) for _ in range(5)) + call(1, 6, 0, bps=8)
                       + b''.join(call(1, *frames(1024)) for _ in range(7)),
    'queue_limit': init(2) + call(2, 5, 0) + call(2, 6, 100, bps=32) + call(2, *frames(1000)),
    'unsupported': b''.join([call(1, 0, 0), call(2, 1, 5), call(3, 7, 0), call(0, *frames(64), bps=12),
                             call(1, *frames(64), bps=40), call(4, *frames(64), nch=1), call(0, *frames(64), nch=6),
                             call(4, *frames(64), bps=0), call(1, *frames(64), rate='negative', rate_bits=5)]),
    'vocal_extremes': b''.join(call(4, *frames(300), bps=b, signal=s) for b in (8, 16, 24, 32) for s in (1, 2)),
    'restart': init(3) + b''.join(call(3, *frames(3000)) for _ in range(4)) + quit(3) + call(3, *frames(500))
               + init(3) + b''.join(call(3, *frames(3000)) for _ in range(4)),
    'mixed_modes_rates': init(0) + b''.join(call(m % 4, *frames(1500), rate=r, rate_bits=123456789)
                                            for m, r in zip(range(12), ['max', 0, 'raw', 'tiny'] * 3)),
    'pcm_bytes': init(1) + b''.join(call(1, *frames(2048), bps=8, signal=0, pattern=bytes(range(0, 256, 5)))
                                    for _ in range(6)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
