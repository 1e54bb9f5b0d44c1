"""Plain WAV files for the tests: PCM or IEEE float, written stereo and
read with any channel count, with the standard library (the tool's own
chunks, such as PEAK and LIST, are skipped on reading)."""

import struct

import numpy as np

_DTYPES = {(1, 16): np.int16, (1, 32): np.int32, (3, 32): np.float32, (3, 64): np.float64}


def write(path, audio, rate):
    a = np.ascontiguousarray(audio)
    tag = 3 if a.dtype.kind == "f" else 1
    data = a.astype(a.dtype.newbyteorder("<")).tobytes()
    fmt = struct.pack("<HHIIHH", tag, 2, rate, rate * 2 * a.dtype.itemsize, 2 * a.dtype.itemsize, 8 * a.dtype.itemsize)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read(path):
    with open(path, "rb") as f:
        b = f.read()
    assert b[:4] == b"RIFF" and b[8:12] == b"WAVE", path
    pos, fmt, tag = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos : pos + 4], struct.unpack("<I", b[pos + 4 : pos + 8])[0]
        body = b[pos + 8 : pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            tag = fmt[0] if fmt[0] != 0xFFFE else struct.unpack("<H", body[24:26])[0]  # extensible: its subformat
        elif cid == b"data":
            dtype = _DTYPES[(tag, fmt[5])]
            return np.frombuffer(body, np.dtype(dtype).newbyteorder("<")).reshape(-1, fmt[1])
        pos += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")
