#!/usr/bin/env python3
"""Writes the seed corpus of sound_input_fuzzer into sound_corpus/: short
stereo files in the containers and encodings the tool reads, written by the
system's libsndfile (through ctypes), each after the fuzzer's two control
bytes (see sound_input_fuzzer.cpp), plus a few damaged ones."""
import ctypes
import ctypes.util
import math
import os
import sys
import tempfile

sf = ctypes.CDLL(ctypes.util.find_library('sndfile'))


class SfInfo(ctypes.Structure):
    _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int), ('channels', ctypes.c_int),
                ('format', ctypes.c_int), ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]


sf.sf_open.restype = ctypes.c_void_p
sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
sf.sf_writef_int.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_int64]
sf.sf_close.argtypes = [ctypes.c_void_p]

SFM_WRITE = 0x20
F = {'wav': 0x010000, 'aiff': 0x020000, 'au': 0x030000, 'w64': 0x0B0000, 'caf': 0x180000, 'rf64': 0x220000,
     'flac': 0x170000, 'ogg': 0x200000, 'mpeg': 0x230000}
S = {'u8': 0x0005, 's8': 0x0001, '16': 0x0002, '24': 0x0003, '32': 0x0004, 'float': 0x0006, 'double': 0x0007,
     'ulaw': 0x0010, 'ima': 0x0012, 'vorbis': 0x0060, 'opus': 0x0064, 'mp3': 0x0082}


def encode(major, sub, rate=44100, channels=2, frames=600):
    words = (ctypes.c_int * (frames * channels))()
    for i in range(frames):
        for c in range(channels):
            words[i * channels + c] = int(0x30000000 * math.sin(2 * math.pi * (440 + 110 * c) * i / rate))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'seed').encode()
        info = SfInfo(0, rate, channels, F[major] | S[sub], 0, 0)
        handle = sf.sf_open(path, SFM_WRITE, ctypes.byref(info))
        if not handle:
            sys.exit('libsndfile cannot write %s %s' % (major, sub))
        sf.sf_writef_int(handle, words, frames)
        sf.sf_close(handle)
        with open(path, 'rb') as f:
            return f.read()


def control(buffer_frames, accept_short=False):
    value = buffer_frames - 1
    return bytes([value & 0xFF, (value >> 8) | (0x80 if accept_short else 0)])


seeds = {
    'wav_16': control(1024) + encode('wav', '16'),
    'wav_u8': control(100) + encode('wav', 'u8'),
    'wav_float': control(333) + encode('wav', 'float'),
    'wav_ima': control(1024) + encode('wav', 'ima'),
    'wav_mono': control(1024) + encode('wav', '16', channels=1),
    'aiff_24': control(1) + encode('aiff', '24'),
    'au_ulaw': control(64) + encode('au', 'ulaw'),
    'w64_32': control(1024) + encode('w64', '32'),
    'caf_double': control(4096) + encode('caf', 'double'),
    'rf64_u8': control(1024) + encode('rf64', 'u8', frames=300),
    'flac_16': control(1024) + encode('flac', '16', frames=5000),
    'flac_24': control(577) + encode('flac', '24', frames=5000),
    'ogg_vorbis': control(1024) + encode('ogg', 'vorbis', frames=3000),
    'opus': control(960) + encode('ogg', 'opus', rate=48000, frames=3000),
    'mp3': control(1152) + encode('mpeg', 'mp3', frames=3000),
}
flac = seeds['flac_16']
seeds['flac_cut'] = control(1024, accept_short=True) + flac[2:len(flac) * 2 // 3]
damaged = bytearray(flac)
damaged[len(damaged) // 2] ^= 0x5A
damaged[len(damaged) // 2 + 1] ^= 0xA5
seeds['flac_damaged'] = bytes(damaged)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sound_corpus')
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
