"""The catalog's manifest: JSON lines, one record per input and run, the last
line of an input its state.

Written through Manifest (held open; its lines flushed as they come, synced
to disk at most once a second; a manifest removed or replaced under the run
is an error). Read through ManifestIndex: per input 24 bytes (a 64-bit hash
of its name, a 64-bit digest of what its last record says about the input
and its outputs, the line's offset), so the manifest of ten million inputs
is read into about 240 MB instead of a dict of records. compact() keeps the
last line of every input."""

from __future__ import annotations

import array
import hashlib
import json
import os
import time

import numpy as np

SYNC_SECONDS = 1.0
SYNC_RECORDS = 4096


class ManifestLost(Exception):
    """The manifest can no longer take the run's records."""


def name_key(rel: str) -> int:
    """A 64-bit hash of an input's name, from its bytes."""
    return int.from_bytes(hashlib.blake2b(os.fsencode(rel), digest_size=8).digest(), "little")


def state_digest(tool, options, input_stat, outputs) -> int:
    """What a skip rests on, hashed: the tool's version, the options, the
    input's size, modification and change time, every output's name, size
    and modification time. Never 0 (0 stands for "nothing to skip")."""
    text = json.dumps([tool, options, list(input_stat), sorted(outputs)], ensure_ascii=True)
    return int.from_bytes(hashlib.blake2b(text.encode(), digest_size=8).digest(), "little") or 1


def record_digest(record: dict) -> int:
    """state_digest of a record that can be skipped next time, else 0."""
    if record.get("status") not in ("done", "skipped"):
        return 0
    try:
        outputs = [[effect, o["path"], o["bytes"], o["mtime_ns"]] for effect, o in record["outputs"].items()]
        stat = [record["input_bytes"], record["input_mtime_ns"], record["input_ctime_ns"]]
        return state_digest(record["tool"], record["options"], stat, outputs)
    except (KeyError, TypeError, AttributeError):
        return 0


def _records(f):
    """(offset, record) for every line of f that parses; a line a crash cut short is passed over."""
    offset = 0
    for line in f:
        at, offset = offset, offset + len(line)
        try:
            record = json.loads(line.decode("utf-8", "surrogateescape"))
        except ValueError:
            continue
        if isinstance(record, dict) and isinstance(record.get("input"), str):
            yield at, record


def read_manifest(path) -> dict[str, dict]:
    """The last record of every input (a dict of them: for small manifests
    and tests; runs use ManifestIndex). None there: an empty dict."""
    last = {}
    try:
        with open(path, "rb") as f:
            for _, record in _records(f):
                last[record["input"]] = record
    except FileNotFoundError:
        pass
    return last


class ManifestIndex:
    """The last line of every input of a manifest, in three sorted arrays."""

    def __init__(self, path):
        self.path = path
        keys, digests, offsets = array.array("Q"), array.array("Q"), array.array("q")
        try:
            with open(path, "rb") as f:
                for offset, record in _records(f):
                    keys.append(name_key(record["input"]))
                    digests.append(record_digest(record))
                    offsets.append(offset)
        except FileNotFoundError:
            pass
        k = np.frombuffer(keys, np.uint64) if len(keys) else np.zeros(0, np.uint64)
        order = np.argsort(k, kind="stable")
        k = k[order]
        last = np.ones(len(k), bool)  # the last line of each name wins
        last[:-1] = k[1:] != k[:-1]
        chosen = order[last]
        self.keys = k[last]
        self.digests = (np.frombuffer(digests, np.uint64) if len(digests) else np.zeros(0, np.uint64))[chosen]
        self.offsets = (np.frombuffer(offsets, np.int64) if len(offsets) else np.zeros(0, np.int64))[chosen]
        self._reader = None

    def __len__(self) -> int:
        return len(self.keys)

    @property
    def nbytes(self) -> int:
        return self.keys.nbytes + self.digests.nbytes + self.offsets.nbytes

    def lookup(self, rels: list[str]):
        """(digest, offset) for each name: (0, -1) where it has no line."""
        if not rels:
            return []
        wanted = np.fromiter((name_key(r) for r in rels), np.uint64, len(rels))
        at = np.searchsorted(self.keys, wanted)
        found = (at < len(self.keys)) & (self.keys[np.minimum(at, max(len(self.keys) - 1, 0))] == wanted) \
            if len(self.keys) else np.zeros(len(rels), bool)
        return [(int(self.digests[i]), int(self.offsets[i])) if ok else (0, -1) for i, ok in zip(at, found)]

    def record_at(self, offset: int, rel: str) -> dict | None:
        """The record at offset, if it is rel's."""
        if self._reader is None:
            self._reader = open(self.path, "rb")
        self._reader.seek(offset)
        try:
            record = json.loads(self._reader.readline().decode("utf-8", "surrogateescape"))
        except ValueError:
            return None
        return record if isinstance(record, dict) and record.get("input") == rel else None

    def close(self) -> None:
        if self._reader is not None:
            self._reader.close()
            self._reader = None


class Manifest:
    """The manifest file, held open for appending. Lines go to the file as
    they come; a sync (at most once a second, every SYNC_RECORDS lines, and at
    the end) puts them on disk and checks that the path still names this
    file: one removed or replaced during the run raises ManifestLost."""

    def __init__(self, path):
        self.path = os.fspath(path)
        os.makedirs(os.path.dirname(self.path) or ".", exist_ok=True)
        self.file = open(self.path, "ab")
        st = os.fstat(self.file.fileno())
        self.identity = (st.st_dev, st.st_ino)
        # A line a crash cut short must not swallow the first new one.
        if st.st_size > 0:
            with open(self.path, "rb") as f:
                f.seek(-1, os.SEEK_END)
                if f.read(1) != b"\n":
                    self._write(b"\n")
        self.unsynced = 0
        self.synced_at = time.monotonic()

    def _write(self, data: bytes) -> None:
        try:
            self.file.write(data)
            self.file.flush()
        except OSError as e:
            raise ManifestLost(f"cannot write the manifest {self.path}: {e.strerror}") from None

    def add(self, record: dict) -> None:
        self._write((json.dumps(record, sort_keys=True, ensure_ascii=True) + "\n").encode())
        self.unsynced += 1
        if self.unsynced >= SYNC_RECORDS or time.monotonic() - self.synced_at >= SYNC_SECONDS:
            self.sync()

    def sync(self) -> None:
        try:
            st = os.stat(self.path)
            here = (st.st_dev, st.st_ino) == self.identity
        except FileNotFoundError:
            here = False
        if not here:
            raise ManifestLost(f"the manifest {self.path} was removed or replaced during the run")
        try:
            os.fsync(self.file.fileno())
        except OSError as e:
            raise ManifestLost(f"cannot write the manifest {self.path}: {e.strerror}") from None
        self.unsynced = 0
        self.synced_at = time.monotonic()

    def close(self) -> None:
        try:
            self.sync()
        finally:
            try:
                self.file.close()
            except OSError:
                pass


def compact(path) -> tuple[int, int]:
    """Rewrites the manifest with only the last line of every input, in the
    order those lines had (lines cut short dropped), through a new file
    renamed over it. Returns (lines before, lines after)."""
    path = os.fspath(path)
    index = ManifestIndex(path)
    keep = np.sort(index.offsets)
    before = 0
    tmp = f"{path}.compact-{os.getpid()}"
    try:
        with open(path, "rb") as f, open(tmp, "wb") as out:
            offset, k = 0, 0
            for line in f:
                before += 1
                if k < len(keep) and offset == keep[k]:
                    out.write(line if line.endswith(b"\n") else line + b"\n")
                    k += 1
                offset += len(line)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(tmp, os.stat(path).st_mode & 0o7777)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise
    index.close()
    return before, len(keep)
