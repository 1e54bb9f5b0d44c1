"""Runs the file tool over a folder of audio files on a Dask cluster.

    python3 -m midsplit.catalog IN_DIR OUT_DIR --scheduler tcp://HOST:8786 --effects center,sides
    python3 -m midsplit.catalog compact MANIFEST

Every audio file under IN_DIR goes through the ``midsplit`` file tool (the
one installed with this package on the worker, or --tool) with the same
options as on one machine, so the outputs are the same bytes however many
machines share the work. Short files go several to a task. OUT_DIR mirrors
IN_DIR's folders: IN_DIR/a/song.flac gives OUT_DIR/a/song.center.flac and
so on. Names are bytes: one that is not UTF-8 is an input like the others.
--effects upmix-5.1 (or upmix-3.0, upmix-7.1) runs the tool's --upmix at
that layout instead, alone (song.upmix-5.1.flac), with the upmix's options
(--surround-level, --crossover, --no-lfe; -b, --bass-cutoff and
--sides-level refused) and to a container that names its speakers (--type
wav, rf64, flac, ogg or opus; without --type an input of another kind, an
MP3, gives FLAC).

The manifest (OUT_DIR/manifest.jsonl unless --manifest) gets one JSON line
per input as the run goes, from the tool's own manifest line: the input, its
size, modification and change time, the tool's version and options, the
frames and rate, and every output's path, size, modification time and
sha256; a failed input (or an unreadable folder, or a special file) gets a
line with status "failed" and the reason, and the run goes on. The last line
for an input is its state; `compact` keeps only those.

Restartable: an input whose last line says it was done by the same tool
version with the same options, whose size, modification and change time are
unchanged and whose outputs are all there with their recorded size and
modification time is skipped (status "skipped") without reading a byte of
it; --verify also checks every output's sha256 on the workers. Anything else
runs again and replaces its outputs. A worker lost mid-run has its tasks run
again by Dask elsewhere; the tool commits its outputs as a set, and a tool
process whose worker dies is stopped with it.

Tasks are keyed by the run (IN_DIR, OUT_DIR, effects, options, tool version)
and the files, so runs that share a scheduler never take each other's
results. Workers and the machine that runs this command must see IN_DIR and
OUT_DIR at the same paths (a shared file system). --local N runs N worker
processes on this machine instead of joining a cluster.

Exit status: 0 when every input is done or skipped, 1 when some failed (the
manifest lists them), 2 for a usage error or a run that cannot start (no
scheduler at the address, workers that cannot run the package), 3 when the
run stopped before its end (the scheduler lost, the manifest removed or not
writable: the same command goes on from there), 130 when interrupted.
"""

from __future__ import annotations

import argparse
import contextlib
import hashlib
import json
import logging
import os
import shutil
import signal
import socket
import stat
import sys
import tempfile
import time
import urllib.parse

from ._catalog_manifest import (Manifest, ManifestIndex, ManifestLost, compact, read_manifest,  # noqa: F401
                                state_digest)
from ._catalog_tasks import EFFECT_OPTIONS, UPMIX_LAYOUT, packaged_tool, probe, run_batch, sha256_of  # noqa: F401

AUDIO_EXTENSIONS = {b".wav", b".flac", b".aiff", b".aif", b".aifc", b".ogg", b".oga", b".opus", b".mp3", b".au",
                    b".snd", b".caf", b".w64", b".rf64", b".wv"}
# Several short files to a task, so the scheduler's cost per task is shared.
BATCH_FILES = 64
BATCH_BYTES = 4 << 20
PROGRESS_SECONDS = 10.0
EXIT_FAILED, EXIT_USAGE, EXIT_STOPPED, EXIT_INTERRUPTED = 1, 2, 3, 130
# Options whose value may start with '-' (-inf, -6, -0.5).
_VALUE_OPTIONS = {"--center-level", "--sides-level", "--position", "--width", "--bass-cutoff", "--band",
                  "--quality", "--bitrate", "--compression", "--bits", "--surround-level", "--crossover"}
# The upmix's own options, and the split's that it does not take.
_UPMIX_ONLY = ("surround_level", "crossover", "no_lfe")
_NOT_FOR_UPMIX = ("bass_to_sides", "bass_cutoff", "sides_level")
# The containers that say which speaker each channel feeds (the tool writes the upmix to no other).
_UPMIX_TYPES = ("wav", "rf64", "flac", "ogg", "opus")


class Stopped(Exception):
    """The run cannot go on (the message says why); exit status 3."""


def walk(in_dir, skip_dirs=()):
    """The folders under in_dir, depth first in name order, lazily: for each,
    (its audio files, [(name, reason)] for what cannot be an input). Names
    are relative to in_dir, as os.fsdecode gives them. Hidden entries and the
    folders in skip_dirs (their (st_dev, st_ino)) are left out; an
    unreadable folder and a special file with an audio extension (a FIFO
    would block its reader) are reported, never passed over in silence."""
    root = os.fsencode(in_dir)
    stack = [b""]
    while stack:
        rel = stack.pop()
        files, problems, folders = [], [], []
        try:
            with os.scandir(os.path.join(root, rel) if rel else root) as entries:
                listed = sorted(entries, key=lambda e: e.name)
        except OSError as e:
            problems.append((os.fsdecode(rel) + "/", f"cannot read the folder: {e.strerror}"))
            listed = []
        for entry in listed:
            name = entry.name
            if name.startswith(b"."):
                continue
            path = os.path.join(rel, name) if rel else name
            try:
                if entry.is_dir(follow_symlinks=False):
                    st = entry.stat(follow_symlinks=False)
                    if (st.st_dev, st.st_ino) not in skip_dirs:
                        folders.append(path)
                    continue
            except OSError:
                pass
            if os.path.splitext(name)[1].lower() not in AUDIO_EXTENSIONS:
                continue
            try:
                mode = entry.stat().st_mode
            except OSError as e:
                problems.append((os.fsdecode(path), f"cannot read the input: {e.strerror}"))
                continue
            if not stat.S_ISREG(mode):
                kind = "a FIFO" if stat.S_ISFIFO(mode) else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(
                    mode) else "a socket" if stat.S_ISSOCK(mode) else "a folder" if stat.S_ISDIR(mode) else "special"
                problems.append((os.fsdecode(path), f"not a regular file ({kind}): not read"))
                continue
            files.append(os.fsdecode(path))
        stack.extend(reversed(folders))
        yield files, problems


def output_names(rel: str, effects: list[str], extension: str | None) -> dict[str, str]:
    """Output paths relative to OUT_DIR: the input's folder and name, the effect, the extension (the
    upmix's: FLAC where the input's container cannot name its speakers)."""
    base, ext = os.path.splitext(rel)
    ext = "." + extension.lstrip(".") if extension else ext
    names = {}
    for effect in effects:
        own = ext if effect not in UPMIX_LAYOUT or ext.lstrip(".").lower() in _UPMIX_TYPES else ".flac"
        names[effect] = f"{base}.{effect}{own}"
    return names


def plan(inputs: list[str], effects: list[str], extension: str | None):
    """The jobs of these inputs (input and output names), and a failed record
    for every input whose outputs would be another input's (song.flac and
    song.wav with --type wav): neither of them runs. Outputs mirror the
    folders, so a folder at a time is enough."""
    named = {rel: output_names(rel, effects, extension) for rel in inputs}
    owners: dict[str, list[str]] = {}
    for rel, outputs in named.items():
        for name in outputs.values():
            owners.setdefault(name, []).append(rel)
    clashing = {}
    for name, rels in owners.items():
        if len(rels) > 1:
            for rel in rels:
                clashing.setdefault(rel, (name, [r for r in rels if r != rel]))
    jobs = [{"input": rel, "outputs": named[rel]} for rel in inputs if rel not in clashing]
    refused = [{"input": rel, "status": "failed",
                "error": f"its output {name} would also be the output of {', '.join(others)}; rename one"}
               for rel, (name, others) in sorted(clashing.items())]
    return jobs, refused


def tool_options(args) -> list[str]:
    """The tool's options besides inputs and outputs: what the manifest records as 'options'."""
    options = []
    if args.bass_to_sides:
        options.append("--bass-to-sides")
    if args.bass_cutoff is not None:
        options += ["--bass-cutoff", repr(args.bass_cutoff)]
    for option in ("center_level", "sides_level", "surround_level", "crossover", "position", "width", "band", "bits",
                   "quality", "bitrate", "compression"):
        if getattr(args, option) is not None:
            options += ["--" + option.replace("_", "-"), getattr(args, option)]
    if args.no_lfe:
        options.append("--no-lfe")
    return options


def run_id(in_dir: str, out_dir: str, effects, extension, options, versions) -> bytes:
    """What makes a run: two runs differ in their task keys unless all of it is the same."""
    text = json.dumps([sorted(effects), extension, options, sorted(versions)]).encode()
    return hashlib.sha256(os.fsencode(in_dir) + b"\0" + os.fsencode(out_dir) + b"\0" + text).digest()


def task_key(run: bytes, rels: list[str]) -> str:
    """The Dask key of the task of these files in this run."""
    h = hashlib.blake2b(run, digest_size=12)
    for rel in rels:
        h.update(os.fsencode(rel) + b"\0")
    return f"midsplit-{h.hexdigest()}"


def parse_args(argv):
    p = argparse.ArgumentParser(prog="python3 -m midsplit.catalog",
                                description="Runs the midsplit file tool over every audio file under IN_DIR on a "
                                            "Dask cluster, writing OUT_DIR and a manifest. "
                                            "'python3 -m midsplit.catalog compact MANIFEST' keeps the last line of "
                                            "every input.")
    p.add_argument("in_dir", metavar="IN_DIR")
    p.add_argument("out_dir", metavar="OUT_DIR")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="ADDRESS", help="the Dask scheduler, e.g. tcp://HOST:8786")
    where.add_argument("--local", metavar="N", type=int, help="N worker processes on this machine instead")
    p.add_argument("--effects", default="center,sides",
                   help="outputs, comma-separated: center, sides, mix, vocal-remover (default center,sides); or one "
                        "of upmix-3.0, upmix-5.1, upmix-7.1 alone")
    p.add_argument("--type", metavar="EXT", help="output container by extension (wav, flac, ...); default the input's")
    p.add_argument("--bits", help="output sample width, as the tool's --bits")
    p.add_argument("-b", "--bass-to-sides", action="store_true", help="as the tool's -b")
    p.add_argument("--bass-cutoff", metavar="HZ", type=float, help="as the tool's --bass-cutoff")
    p.add_argument("--center-level", metavar="DB", help="for mix, as the tool's --center-level (-inf: none)")
    p.add_argument("--sides-level", metavar="DB", help="for mix, as the tool's --sides-level")
    p.add_argument("--surround-level", metavar="DB", help="for the upmix, as the tool's --surround-level")
    p.add_argument("--crossover", metavar="HZ", help="for the upmix, as the tool's --crossover")
    p.add_argument("--no-lfe", action="store_true", help="for the upmix, as the tool's --no-lfe")
    p.add_argument("--position", metavar="P", help="as the tool's --position")
    p.add_argument("--width", metavar="W", help="as the tool's --width")
    p.add_argument("--band", metavar="LOW:HIGH", help="as the tool's --band")
    p.add_argument("--quality", metavar="Q", help="MP3 and Ogg Vorbis outputs, as the tool's --quality")
    p.add_argument("--bitrate", metavar="KBPS", help="MP3 and Opus outputs, as the tool's --bitrate")
    p.add_argument("--compression", metavar="N", help="FLAC outputs, as the tool's --compression")
    p.add_argument("--manifest", metavar="FILE", help="default OUT_DIR/manifest.jsonl")
    p.add_argument("--verify", action="store_true",
                   help="skip only inputs whose outputs still have their recorded sha256 (read on the workers)")
    p.add_argument("--tool", metavar="PATH", help="the midsplit file tool on the workers (default: the one installed "
                                                  "with this package there, else midsplit on PATH)")
    p.add_argument("--jobs-per-file", metavar="N", type=int, default=1,
                   help="the tool's --jobs for each file (default 1: Dask spreads the files over the cores)")
    p.add_argument("--batch-files", metavar="N", type=int, default=BATCH_FILES,
                   help=f"short files go up to N to a task (default {BATCH_FILES})")
    p.add_argument("--timeout", metavar="SECONDS", type=float, help="fail a file that takes longer")
    p.add_argument("--connect-timeout", metavar="SECONDS", type=float, default=10.0,
                   help="how long to try to reach the scheduler (default 10)")
    p.add_argument("--quiet", "-q", action="store_true", help="no line per file")
    # "--center-level -inf" as the tool takes it: argparse reads "-inf" as an option otherwise.
    joined, i = [], 0
    while i < len(argv):
        if argv[i] in _VALUE_OPTIONS and i + 1 < len(argv):
            joined.append(f"{argv[i]}={argv[i + 1]}")
            i += 2
        else:
            joined.append(argv[i])
            i += 1
    args = p.parse_args(joined)
    args.effects = [e.strip() for e in args.effects.split(",") if e.strip()]
    unknown = [e for e in args.effects if e not in EFFECT_OPTIONS]
    if unknown or not args.effects:
        p.error(f"--effects takes center, sides, mix, vocal-remover and upmix-3.0, upmix-5.1 or upmix-7.1, "
                f"not {','.join(unknown) or 'nothing'}")
    upmix = [e for e in args.effects if e in UPMIX_LAYOUT]
    if upmix and len(args.effects) > 1:
        p.error(f"--effects {upmix[0]} runs alone (the tool runs the upmix on its own): run the catalog once for it "
                f"and once for {','.join(e for e in args.effects if e != upmix[0])}")
    for option in _NOT_FOR_UPMIX if upmix else _UPMIX_ONLY:
        if getattr(args, option) not in (None, False):
            flag = "-b" if option == "bass_to_sides" else "--" + option.replace("_", "-")
            p.error(f"{flag} does not apply to {upmix[0]}" if upmix else f"{flag} applies to the upmix alone")
    if upmix and args.type is not None and args.type.lstrip(".").lower() not in _UPMIX_TYPES:
        p.error(f"the upmix is written to {', '.join(_UPMIX_TYPES)} (they say which speaker each channel feeds), "
                f"not {args.type}")
    if args.jobs_per_file < 1 or args.batch_files < 1 or (args.local is not None and args.local < 1):
        p.error("--jobs-per-file, --batch-files and --local take a positive number")
    if not os.path.isdir(args.in_dir):
        p.error(f"{args.in_dir!r} is not a folder")
    if os.path.realpath(args.out_dir) == os.path.realpath(args.in_dir):
        p.error("OUT_DIR must not be IN_DIR (the outputs would become inputs)")
    return args


def say(line: str, stream=None) -> None:
    """Prints a progress line (names as their bytes). A reader that went away
    (`... | head`) ends the progress, not the run: the manifest still records
    every file."""
    stream = stream or sys.stdout
    try:
        data = (line + "\n").encode(getattr(stream, "encoding", None) or "utf-8", "surrogateescape")
    except UnicodeEncodeError:
        data = (line + "\n").encode("ascii", "backslashreplace")
    try:
        stream.flush()
        if hasattr(stream, "buffer"):
            stream.buffer.write(data)
            stream.buffer.flush()
        else:  # a text stream of its own (an embedding, a test's capture)
            stream.write(data.decode(getattr(stream, "encoding", None) or "utf-8", "replace"))
    except BrokenPipeError:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, stream.fileno())
        os.close(devnull)


def _scheduler_reachable(address: str, timeout: float) -> str | None:
    """Why no scheduler answers at a tcp:// address, or None (other schemes are left to Dask)."""
    parsed = urllib.parse.urlsplit(address if "://" in address else "tcp://" + address)
    if parsed.scheme != "tcp":
        return None
    try:
        with socket.create_connection((parsed.hostname, parsed.port or 8786), timeout=timeout):
            return None
    except OSError as e:
        return e.strerror or str(e) or type(e).__name__


def _worker_problem(address: str, result) -> str | None:
    if not isinstance(result, BaseException):
        return None
    if isinstance(result, ImportError) or "midsplit" in str(result) and "module" in str(result).lower():
        return (f"midsplit is not importable on {address} ({result}): start the workers with the interpreter "
                "the package is installed for, e.g. the venv's python -m distributed.cli.dask_worker")
    return f"the worker {address} cannot run the file tool: {type(result).__name__}: {result}"


class Progress:
    """Counts, the per-file lines and a progress line every PROGRESS_SECONDS."""

    def __init__(self, quiet: bool, dashboard: str | None):
        self.quiet, self.dashboard = quiet, dashboard
        self.counts = {"done": 0, "skipped": 0, "failed": 0}
        self.started = self.last = time.monotonic()

    @property
    def total(self) -> int:
        return sum(self.counts.values())

    def rate(self) -> float:
        return self.total / max(time.monotonic() - self.started, 1e-9)

    def record(self, record: dict) -> None:
        self.counts[record["status"]] += 1
        if not self.quiet:
            say(f"{record['status']:8} {record['input']} {record.get('error', '')}".rstrip())
        if time.monotonic() - self.last >= PROGRESS_SECONDS:
            self.last = time.monotonic()
            board = f"; dashboard {self.dashboard}" if self.dashboard else ""
            say(f"progress: {self.total} inputs, {self.counts['failed']} failed, {self.rate():.0f} files/s{board}",
                sys.stderr)

    def summary(self) -> str:
        c = self.counts
        return (f"{self.total} inputs: {c['done']} done, {c['skipped']} skipped, {c['failed']} failed in "
                f"{time.monotonic() - self.started:.1f} s ({self.rate():.0f} files/s)")


def batches(jobs, most=BATCH_FILES, batch_bytes=BATCH_BYTES):
    """Consecutive jobs in lists of up to about batch_bytes of input: a file
    per task for the first 16 tasks, then twice as many every 16 tasks up to
    `most` files, so a small run still spreads over every worker."""
    batch, size, made = [], 0, 0
    for job in jobs:
        batch.append(job)
        size += job.get("bytes", 0)
        if len(batch) >= min(most, 2 ** (made // 16)) or size >= batch_bytes:
            yield batch
            batch, size, made = [], 0, made + 1
    if batch:
        yield batch


def window(client) -> int:
    """Tasks in flight: four per worker thread, at least 16, from the
    scheduler's view now (workers that join raise it)."""
    try:
        threads = sum(w.get("nthreads", 0) for w in client.scheduler_info()["workers"].values())
    except Exception:
        threads = 0
    return max(16, 4 * threads)


def drive(client, tasks, function, on_records, address: str = "") -> None:
    """Runs tasks ((key, argument) pairs, taken lazily) as Dask tasks of
    function, a window of them at a time, and hands each finished task's
    records (function's list, or a failed record per file when the task
    itself failed) to on_records(argument, records). Raises Stopped when the
    scheduler is lost."""
    from distributed import as_completed

    pending = iter(tasks)
    by_key = {}

    def submit(n):
        futures = []
        for key, argument in pending:
            by_key[key] = argument
            futures.append(client.submit(function, argument, key=key, pure=False))
            if len(futures) >= n:
                break
        return futures

    running = as_completed(submit(window(client)), with_results=True, raise_errors=False)
    for future, result in running:
        if future.status == "cancelled" or client.status not in ("running", "newly-created"):
            raise Stopped(f"lost the Dask scheduler{' at ' + address if address else ''}")
        argument = by_key.pop(future.key, None)
        if argument is None:  # the same key twice: its result is already in
            continue
        if future.status == "error" or not isinstance(result, list):
            problem = future.exception() if future.status == "error" else result
            if isinstance(problem, ImportError):
                error = _worker_problem("a worker", problem)
            else:
                error = f"{type(problem).__name__}: {problem}"
            result = [{"input": job["input"], "status": "failed", "error": error} for job in argument["files"]]
        on_records(argument, result)
        room = window(client) - running.count()
        if room > 0:
            running.update(submit(room))


def _skipped(previous: dict) -> dict:
    record = {k: previous[k] for k in ("input", "options", "tool", "input_bytes", "input_mtime_ns",
                                       "input_ctime_ns", "frames", "rate", "outputs") if k in previous}
    record["status"] = "skipped"
    return record


def _jobs(args, in_dir: str, out_dir: str, skip_dirs, index: ManifestIndex, versions, refused):
    """The jobs of the run, lazily, folder by folder; skips decided here, by
    stat alone (under --verify the workers read the outputs' sha256 too);
    what cannot run goes to refused(record)."""
    options = tool_options(args)
    for files, problems in walk(in_dir, skip_dirs):
        for rel, reason in problems:
            refused({"input": rel, "status": "failed", "error": reason})
        jobs, clashing = plan(files, args.effects, args.type)
        for record in clashing:
            refused(record)
        for job, (digest, offset) in zip(jobs, index.lookup([j["input"] for j in jobs])):
            try:
                here = os.stat(os.path.join(in_dir, job["input"]))
            except OSError as e:
                refused({"input": job["input"], "status": "failed", "error": f"cannot read the input: {e.strerror}"})
                continue
            job["bytes"] = here.st_size
            if digest:
                outputs = []
                try:
                    for effect, rel in job["outputs"].items():
                        st = os.stat(os.path.join(out_dir, rel))
                        outputs.append([effect, rel, st.st_size, st.st_mtime_ns])
                except OSError:
                    outputs = None
                now = (here.st_size, here.st_mtime_ns, here.st_ctime_ns)
                if outputs is not None and any(digest == state_digest(v, options, now, outputs) for v in versions):
                    previous = index.record_at(offset, job["input"])
                    if previous is not None:
                        if not args.verify:
                            refused(_skipped(previous))
                            continue
                        job["previous"] = previous
            yield job


def _connect(args):
    """The client (and the local cluster), or a one-line reason it cannot start."""
    from distributed import Client, LocalCluster

    if args.local is not None:  # its status server on a free port: several runs may share the machine
        # Ctrl-C at a terminal, or a job runner's SIGTERM, reaches the whole
        # process group: the workers ignore them and stop when the run closes
        # them (their tools get SIGTERM back, see _catalog_tasks._command).
        previous = {s: signal.signal(s, signal.SIG_IGN) for s in (signal.SIGINT, signal.SIGTERM)}
        try:
            # Its own scratch folder: none of the stale ones of killed workers to purge (and log about).
            scratch = tempfile.mkdtemp(prefix="midsplit-catalog-")
            cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address=":0", silence_logs=logging.CRITICAL, local_directory=scratch)
            cluster.midsplit_scratch = scratch
        finally:
            for s, handler in previous.items():
                signal.signal(s, handler)
        return Client(cluster), cluster
    why = _scheduler_reachable(args.scheduler, args.connect_timeout)
    if why:
        raise Stopped(f"no Dask scheduler at {args.scheduler}: {why}")
    try:
        return Client(args.scheduler, timeout=args.connect_timeout), None
    except (OSError, TimeoutError) as e:
        raise Stopped(f"no Dask scheduler at {args.scheduler}: {e}") from None


def _check_workers(client, args) -> set[str]:
    """The tool versions of the workers; Stopped when one cannot run the package or the tool."""
    if not client.scheduler_info().get("workers"):
        say(f"waiting for a worker to join {args.scheduler}", sys.stderr)
        client.wait_for_workers(1)
    versions = {}
    for address, result in client.run(probe, args.tool, on_error="return").items():
        problem = _worker_problem(address, result)
        if problem:
            raise Stopped(problem)
        versions[address] = result
    return set(versions.values())


def run(args) -> int:
    in_dir = os.path.realpath(args.in_dir)
    out_dir = os.path.realpath(args.out_dir)
    manifest_path = os.path.realpath(args.manifest) if args.manifest else os.path.join(out_dir, "manifest.jsonl")
    # OUT_DIR made now: the walk goes on while outputs are written, and must
    # know it even when it lies under IN_DIR.
    skip_dirs = set()
    with contextlib.suppress(OSError):
        os.makedirs(out_dir, exist_ok=True)
        st = os.stat(out_dir)
        skip_dirs.add((st.st_dev, st.st_ino))
    # Dask's own logging would print tracebacks for what is said here in one line.
    logging.disable(logging.CRITICAL)
    try:
        client, cluster = _connect(args)
    except Stopped as e:
        say(f"python3 -m midsplit.catalog: {e}", sys.stderr)
        return EXIT_USAGE
    manifest = index = None
    progress = Progress(args.quiet, getattr(client, "dashboard_link", None))
    address = args.scheduler or getattr(cluster, "scheduler_address", "")
    stopped = None
    previous_term = signal.signal(signal.SIGTERM, _interrupt)
    try:
        try:
            versions = _check_workers(client, args)
        except Stopped as e:
            say(f"python3 -m midsplit.catalog: {e}", sys.stderr)
            return EXIT_USAGE
        say(f"{address}: {len(client.scheduler_info()['workers'])} workers, tools {', '.join(sorted(versions))}; "
            f"dashboard {progress.dashboard}")
        try:
            index = ManifestIndex(manifest_path)
            manifest = Manifest(manifest_path)
        except OSError as e:
            say(f"python3 -m midsplit.catalog: cannot open the manifest {manifest_path}: {e.strerror}", sys.stderr)
            return EXIT_USAGE
        options = tool_options(args)
        run = run_id(in_dir, out_dir, args.effects, args.type, options, versions)

        def refused(record):
            record.setdefault("options", options)
            manifest.add(record)
            progress.record(record)

        def on_records(batch, records):
            for record in records:
                record.setdefault("options", options)
                manifest.add(record)
                progress.record(record)

        def tasks():
            for files in batches(_jobs(args, in_dir, out_dir, skip_dirs, index, versions, refused), args.batch_files):
                key = task_key(run, [job["input"] for job in files])
                for job in files:
                    job.pop("bytes", None)
                yield key, {"files": files, "in_dir": in_dir, "out_dir": out_dir, "options": options,
                            "jobs": args.jobs_per_file, "tool": args.tool, "timeout": args.timeout, "task": key}

        drive(client, tasks(), run_batch, on_records, address)
        manifest.close()
    except (Stopped, ManifestLost) as e:
        stopped = str(e)
    except KeyboardInterrupt:
        stopped = "interrupted"
    finally:
        signal.signal(signal.SIGTERM, previous_term)
        if index is not None:
            index.close()
        if manifest is not None and not manifest.file.closed:
            with contextlib.suppress(ManifestLost):
                manifest.close()
        with contextlib.suppress(Exception):
            client.close(timeout=5)
        if cluster is not None:
            with contextlib.suppress(Exception):
                cluster.close(timeout=5)
            shutil.rmtree(cluster.midsplit_scratch, ignore_errors=True)
    if stopped:
        say(f"python3 -m midsplit.catalog: {stopped}; {progress.summary()} before it stopped; run the same command "
            f"again to go on", sys.stderr)
        return EXIT_INTERRUPTED if stopped == "interrupted" else EXIT_STOPPED
    failed = progress.counts["failed"]
    say(f"{progress.summary()}; manifest {manifest_path}", sys.stderr if failed else sys.stdout)
    return EXIT_FAILED if failed else 0


def _interrupt(signum, frame):
    raise KeyboardInterrupt


def main(argv=None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["compact"]:
        if len(argv) != 2:
            say("usage: python3 -m midsplit.catalog compact MANIFEST", sys.stderr)
            return EXIT_USAGE
        try:
            before, after = compact(argv[1])
        except OSError as e:
            say(f"python3 -m midsplit.catalog compact: {argv[1]}: {e.strerror}", sys.stderr)
            return EXIT_FAILED
        say(f"{argv[1]}: {before} lines, {after} kept (the last of every input)")
        return 0
    return run(parse_args(argv))


if __name__ == "__main__":
    # Run as midsplit.catalog, not __main__, so that the tasks name their
    # function by module and each worker runs its own installed copy.
    from midsplit import catalog

    sys.exit(catalog.main())
