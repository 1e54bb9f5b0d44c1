"""Runs the file tool over a folder of audio files on a Dask cluster.

    python3 -m midsplit.catalog IN_DIR OUT_DIR --scheduler tcp://HOST:8786 --effects center,sides

Every audio file under IN_DIR is one task: the ``midsplit`` file tool (the
one installed with this package on the worker, or --tool) runs it with the
same options as on one machine, so the outputs are the same bytes however
many machines share the work. OUT_DIR mirrors IN_DIR's folders:
IN_DIR/a/song.flac gives OUT_DIR/a/song.center.flac and so on.

The manifest (OUT_DIR/manifest.jsonl unless --manifest) gets one JSON line
per finished task as the run goes: the input, its size and modification
time, the tool's version and options, the frames, and every output's path, size and sha256; a
failed input gets a line with status "failed" and the tool's message, and
the run goes on. The last line for an input is its state.

Restartable: an input whose last line says it was done by the same tool
version with the same options, whose size and modification time are unchanged and whose outputs
all exist with the sha256 recorded is skipped (status "skipped"); anything
else runs again and replaces its outputs. A worker lost mid-run has its
tasks run again by Dask elsewhere; the tool commits its outputs as a set,
and a tool process whose worker dies is stopped with it.

Workers and the machine that runs this command must see IN_DIR and OUT_DIR
at the same paths (a shared file system). --local N runs N worker processes
on this machine instead of joining a cluster.

Exit status: 0 when every input is done or skipped, 1 when some failed (the
manifest lists them), 2 for a usage error.
"""

from __future__ import annotations

import argparse
import functools
import hashlib
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import time

AUDIO_EXTENSIONS = {".wav", ".flac", ".aiff", ".aif", ".aifc", ".ogg", ".oga", ".opus", ".mp3", ".au", ".snd",
                    ".caf", ".w64", ".rf64", ".wv"}
EFFECT_OPTIONS = {"center": "--center", "sides": "--sides", "mix": "--mix", "vocal-remover": "--vocal-remover"}
_SUMMARY = re.compile(r"\((.*), (\d+) Hz, [0-9.]+ s, (\d+) frames\)\s*$")
_HASH_CHUNK = 1 << 20


def packaged_tool() -> str | None:
    """The file tool installed with this package (midsplit/bin/midsplit), or
    the first midsplit on PATH."""
    here = pathlib.Path(__file__).resolve().parent / "bin" / "midsplit"
    if os.access(here, os.X_OK):
        return str(here)
    return shutil.which("midsplit")


def task_key(rel: str) -> str:
    """The Dask key of an input's task: the same file, the same key in every run."""
    return f"midsplit-{hashlib.sha1(rel.encode()).hexdigest()[:16]}"


@functools.lru_cache(maxsize=None)
def tool_version(tool: str) -> str:
    """What `tool --version` says, once per worker process."""
    return subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout.strip()


def sha256_of(path: str) -> str:
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(_HASH_CHUNK), b""):
            h.update(chunk)
    return h.hexdigest()


def find_inputs(in_dir: pathlib.Path, out_dir: pathlib.Path) -> list[str]:
    """Audio files under in_dir (by extension; hidden files and anything
    under out_dir left out), as sorted paths relative to in_dir."""
    found = []
    out_dir = out_dir.resolve()
    for folder, dirs, files in os.walk(in_dir):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and pathlib.Path(folder, d).resolve() != out_dir)
        for name in files:
            if not name.startswith(".") and pathlib.Path(name).suffix.lower() in AUDIO_EXTENSIONS:
                found.append(os.path.relpath(os.path.join(folder, name), in_dir))
    return sorted(found)


def output_names(rel: str, effects: list[str], extension: str | None) -> dict[str, str]:
    """Output paths relative to OUT_DIR: the input's folder and name, the effect, the extension."""
    base, ext = os.path.splitext(rel)
    ext = "." + extension.lstrip(".") if extension else ext
    return {effect: f"{base}.{effect}{ext}" for effect in effects}


def plan(inputs: list[str], effects: list[str], extension: str | None):
    """The jobs of these inputs (input and output names), and a failed record
    for every input whose outputs would be another input's (song.flac and
    song.wav with --type wav): neither of them runs."""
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
    if args.center_level is not None:
        options += ["--center-level", args.center_level]
    if args.sides_level is not None:
        options += ["--sides-level", args.sides_level]
    for option in ("position", "width", "band"):
        if getattr(args, option) is not None:
            options += [f"--{option}", getattr(args, option)]
    if args.bits:
        options += ["--bits", args.bits]
    return options


def _stat(path: str):
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns


def _verified(job: dict, previous: dict | None) -> bool:
    """Whether the previous run's record still holds: done by this tool
    version with these options, the input unchanged, every output there with its sha256."""
    if not previous or previous.get("status") not in ("done", "skipped"):
        return False
    if previous.get("tool") != job["tool_version"] or previous.get("options") != job["options"]:
        return False
    if sorted(previous.get("outputs", {})) != sorted(job["outputs"]):
        return False
    try:
        if [previous.get("input_bytes"), previous.get("input_mtime_ns")] != list(_stat(job["input_path"])):
            return False
        for effect, rel in job["outputs"].items():
            recorded = previous["outputs"][effect]
            path = os.path.join(job["out_dir"], rel)
            if recorded.get("path") != rel or os.path.getsize(path) != recorded.get("bytes"):
                return False
            if sha256_of(path) != recorded.get("sha256"):
                return False
    except (OSError, KeyError, TypeError):
        return False
    return True


def _command(tool: str, job: dict) -> list[str]:
    command = [tool, "--force", "--jobs", str(job["jobs"])] + job["options"]
    for effect, rel in job["outputs"].items():
        command += [EFFECT_OPTIONS[effect], os.path.join(job["out_dir"], rel)]
    command += ["--", job["input_path"]]
    # The tool stops (and cleans up) when the worker running it dies, so a
    # task Dask runs again elsewhere is not still being written here.
    setpriv = shutil.which("setpriv")
    return [setpriv, "--pdeathsig", "TERM", "--"] + command if setpriv else command


def process_file(job: dict) -> dict:
    """One input through the file tool (a Dask task; runs on a worker).
    Returns its manifest record; never raises for a failing input."""
    started = time.monotonic()
    record = {"input": job["input"], "status": "failed", "options": job["options"],
              "worker": f"{socket.gethostname()}:{os.getpid()}"}
    try:
        tool = job.get("tool") or packaged_tool()
        if not tool:
            raise RuntimeError("no midsplit file tool on this worker (install the package, or pass --tool)")
        record["tool"] = job["tool_version"] = tool_version(tool)
        record["input_bytes"], record["input_mtime_ns"] = _stat(job["input_path"])
        if _verified(job, job.get("previous")):
            record.update({k: job["previous"][k] for k in ("frames", "rate", "format", "outputs")
                           if k in job["previous"]})
            record["status"] = "skipped"
            return record
        for rel in job["outputs"].values():
            os.makedirs(os.path.dirname(os.path.join(job["out_dir"], rel)), exist_ok=True)
        run = subprocess.run(_command(tool, job), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=job.get("timeout"))
        if run.returncode != 0:
            lines = [line for line in run.stderr.splitlines() if line.strip()]
            record["error"] = lines[-1] if lines else f"midsplit exited with status {run.returncode}"
            record["exit_status"] = run.returncode
            return record
        summary = [_SUMMARY.search(line) for line in run.stdout.splitlines()]
        summary = [m for m in summary if m]
        if len(summary) != len(job["outputs"]):
            raise RuntimeError(f"unexpected summary from midsplit: {run.stdout!r}")
        record["format"], record["rate"], record["frames"] = summary[0].group(1), int(summary[0].group(2)), \
            int(summary[0].group(3))
        outputs = {}
        for effect, rel in job["outputs"].items():
            path = os.path.join(job["out_dir"], rel)
            outputs[effect] = {"path": rel, "bytes": os.path.getsize(path), "sha256": sha256_of(path)}
        record["outputs"] = outputs
        record["status"] = "done"
    except Exception as e:  # the record says what went wrong; the run goes on
        record["error"] = f"{type(e).__name__}: {e}"
    finally:
        record["seconds"] = round(time.monotonic() - started, 3)
    return record


def read_manifest(path: pathlib.Path) -> dict[str, dict]:
    """The last record of every input in a manifest (none if there is no file);
    a line cut short by a crash is ignored."""
    last = {}
    try:
        with open(path) as f:
            for line in f:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if isinstance(record, dict) and "input" in record:
                    last[record["input"]] = record
    except FileNotFoundError:
        pass
    return last


class Manifest:
    """The manifest file, one JSON line per record, each on disk before the next."""

    def __init__(self, path: pathlib.Path):
        path.parent.mkdir(parents=True, exist_ok=True)
        self.file = open(path, "a")
        # A line a crash cut short must not swallow the first new one.
        if self.file.tell() > 0:
            with open(path, "rb") as f:
                f.seek(-1, os.SEEK_END)
                if f.read(1) != b"\n":
                    self.file.write("\n")

    def add(self, record: dict) -> None:
        self.file.write(json.dumps(record, sort_keys=True) + "\n")
        self.file.flush()
        os.fsync(self.file.fileno())

    def close(self) -> None:
        self.file.close()


def parse_args(argv):
    p = argparse.ArgumentParser(prog="python3 -m midsplit.catalog",
                                description="Runs the midsplit file tool over every audio file under IN_DIR on a "
                                            "Dask cluster, writing OUT_DIR and a manifest.")
    p.add_argument("in_dir", metavar="IN_DIR")
    p.add_argument("out_dir", metavar="OUT_DIR")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="ADDRESS", help="the Dask scheduler, e.g. tcp://HOST:8786")
    where.add_argument("--local", metavar="N", type=int, help="N worker processes on this machine instead")
    p.add_argument("--effects", default="center,sides",
                   help="outputs, comma-separated: center, sides, mix, vocal-remover (default center,sides)")
    p.add_argument("--type", metavar="EXT", help="output container by extension (wav, flac, ...); default the input's")
    p.add_argument("--bits", help="output sample width, as the tool's --bits")
    p.add_argument("--bass-to-sides", action="store_true", help="as the tool's -b")
    p.add_argument("--bass-cutoff", metavar="HZ", type=float, help="as the tool's --bass-cutoff")
    p.add_argument("--center-level", metavar="DB", help="for mix, as the tool's --center-level")
    p.add_argument("--sides-level", metavar="DB", help="for mix, as the tool's --sides-level")
    p.add_argument("--position", metavar="P", help="as the tool's --position")
    p.add_argument("--width", metavar="W", help="as the tool's --width")
    p.add_argument("--band", metavar="LOW:HIGH", help="as the tool's --band")
    p.add_argument("--manifest", metavar="FILE", help="default OUT_DIR/manifest.jsonl")
    p.add_argument("--tool", metavar="PATH", help="the midsplit file tool on the workers (default: the one installed "
                                                  "with this package there, else midsplit on PATH)")
    p.add_argument("--jobs-per-file", metavar="N", type=int, default=1,
                   help="the tool's --jobs for each file (default 1: Dask spreads the files over the cores)")
    p.add_argument("--timeout", metavar="SECONDS", type=float, help="fail a file that takes longer")
    p.add_argument("--quiet", "-q", action="store_true", help="no line per file")
    args = p.parse_args(argv)
    args.effects = [e.strip() for e in args.effects.split(",") if e.strip()]
    unknown = [e for e in args.effects if e not in EFFECT_OPTIONS]
    if unknown or not args.effects:
        p.error(f"--effects takes center, sides, mix and vocal-remover, not {','.join(unknown) or 'nothing'}")
    if args.jobs_per_file < 1 or (args.local is not None and args.local < 1):
        p.error("--jobs-per-file and --local take a positive number")
    if not os.path.isdir(args.in_dir):
        p.error(f"{args.in_dir!r} is not a folder")
    if pathlib.Path(args.out_dir).resolve() == pathlib.Path(args.in_dir).resolve():
        p.error("OUT_DIR must not be IN_DIR (the outputs would become inputs)")
    return args


def run(args) -> int:
    from distributed import Client, LocalCluster, as_completed

    in_dir = pathlib.Path(args.in_dir).resolve()
    out_dir = pathlib.Path(args.out_dir).resolve()
    manifest_path = pathlib.Path(args.manifest).resolve() if args.manifest else out_dir / "manifest.jsonl"
    previous = read_manifest(manifest_path)
    options = tool_options(args)
    inputs = find_inputs(in_dir, out_dir)
    jobs, refused = plan(inputs, args.effects, args.type)
    for job in jobs:
        job.update({"input_path": str(in_dir / job["input"]), "out_dir": str(out_dir), "options": options,
                    "jobs": args.jobs_per_file, "tool": args.tool, "timeout": args.timeout,
                    "previous": previous.get(job["input"])})
    inputs = [job["input"] for job in jobs]
    cluster = None
    if args.local is not None:  # its status server on a free port: several runs may share the machine
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=":0")
    client = Client(cluster if cluster is not None else args.scheduler)
    manifest = Manifest(manifest_path)
    counts = {"done": 0, "skipped": 0, "failed": len(refused)}
    started = time.monotonic()
    try:
        for record in refused:
            record["options"] = options
            manifest.add(record)
            if not args.quiet:
                say(f"failed   {record['input']} {record['error']}")
        # Tasks go in as earlier ones finish, a few per worker thread ahead:
        # the scheduler holds a window of the catalog, not all of it.
        threads = sum(client.nthreads().values()) or 1
        pending = iter(zip(jobs, (task_key(rel) for rel in inputs)))

        def submit(batch):
            return [client.submit(process_file, job, key=key, pure=False) for job, key in batch]

        first = [item for _, item in zip(range(max(16, 4 * threads)), pending)]
        by_key = {key: job for job, key in first}
        running = as_completed(submit(first), with_results=True, raise_errors=False)
        for future, result in running:
            job = by_key.pop(future.key)
            if not isinstance(result, dict):  # the task itself was lost (its workers died too often)
                problem = future.exception() if future.status == "error" else result
                result = {"input": job["input"], "status": "failed", "options": options,
                          "error": f"{type(problem).__name__}: {problem}"}
            manifest.add(result)
            counts[result["status"]] += 1
            if not args.quiet:
                detail = result.get("error", "")
                say(f"{result['status']:8} {result['input']} {detail}".rstrip())
            following = next(pending, None)
            if following:
                by_key[following[1]] = following[0]
                running.update(submit([following]))
    finally:
        manifest.close()
        client.close()
        if cluster is not None:
            cluster.close()
    elapsed = time.monotonic() - started
    say(f"{len(inputs) + len(refused)} inputs: {counts['done']} done, {counts['skipped']} skipped, {counts['failed']} failed "
        f"in {elapsed:.1f} s; manifest {manifest_path}", sys.stderr if counts["failed"] else sys.stdout)
    return 1 if counts["failed"] else 0


def say(line: str, stream=None) -> None:
    """Prints a progress line. A reader that went away (`... | head`) ends
    the progress, not the run: the manifest still records every file."""
    stream = stream or sys.stdout
    try:
        print(line, file=stream, flush=True)
    except BrokenPipeError:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, stream.fileno())
        os.close(devnull)


def main(argv=None) -> int:
    return run(parse_args(sys.argv[1:] if argv is None else argv))


if __name__ == "__main__":
    # Run as midsplit.catalog, not __main__, so that the tasks name their
    # function by module and each worker runs its own installed copy.
    from midsplit import catalog

    sys.exit(catalog.main())
