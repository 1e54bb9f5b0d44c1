"""The worker side of midsplit.catalog: a task runs the file tool over a
batch of inputs, one process per input, and returns a manifest record for
each, built from the tool's own --manifest line (never from its human
summary). Nothing here raises for a failing input: the record says why.

Paths are str as os.fsdecode makes them (undecodable bytes kept as
surrogates), so every name the file system holds reaches the tool as the
same bytes."""

from __future__ import annotations

import functools
import hashlib
import json
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time

EFFECT_OPTIONS = {"center": "--center", "sides": "--sides", "mix": "--mix", "vocal-remover": "--vocal-remover",
                  "upmix-3.0": "--upmix", "upmix-5.1": "--upmix", "upmix-7.1": "--upmix"}
# The upmix's effects by layout; the tool's manifest names their output "upmix".
UPMIX_LAYOUT = {"upmix-3.0": "3.0", "upmix-5.1": "5.1", "upmix-7.1": "7.1"}
_HASH_CHUNK = 1 << 20
# GNU env 8.31 and later: --default-signal.
_ENV_RESETS_SIGNALS = subprocess.run(["env", "--default-signal=TERM", "true"], capture_output=True).returncode == 0 \
    if shutil.which("env") else False


def packaged_tool() -> str | None:
    """The file tool installed with this package (midsplit/bin/midsplit), or
    the first midsplit on PATH."""
    here = pathlib.Path(__file__).resolve().parent / "bin" / "midsplit"
    if os.access(here, os.X_OK):
        return str(here)
    return shutil.which("midsplit")


@functools.lru_cache(maxsize=None)
def tool_version(tool: str) -> str:
    """What `tool --version` says, once per worker process."""
    return subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout.strip().splitlines()[0]


def probe(tool: str | None) -> str:
    """Run on every worker before any work: the version of the tool this
    worker would run. Raises when there is none."""
    found = tool or packaged_tool()
    if not found or not os.access(found, os.X_OK):
        raise FileNotFoundError(f"no midsplit file tool {'at ' + tool if tool else 'installed or on PATH'}")
    return tool_version(found)


def sha256_of(path) -> str:
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(_HASH_CHUNK), b""):
            h.update(chunk)
    return h.hexdigest()


def input_stat(path) -> tuple[int, int, int]:
    """Size, modification and change time: an input rewritten with its size
    and modification time put back still has a new change time."""
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns, st.st_ctime_ns


def _command(tool: str, batch: dict, job: dict, manifest: str) -> list[str]:
    command = [tool, "--force", "--jobs", str(batch["jobs"])] + batch["options"] + ["--manifest", manifest]
    for effect, rel in job["outputs"].items():
        command += [EFFECT_OPTIONS[effect], os.path.join(batch["out_dir"], rel)]
        if effect in UPMIX_LAYOUT:
            command += ["--layout", UPMIX_LAYOUT[effect]]
    command += ["--", os.path.join(batch["in_dir"], job["input"])]
    # The tool stops (and cleans up) when the worker running it dies, so a
    # task Dask runs again elsewhere is not still being written here. SIGTERM
    # at its default first: the tool keeps a signal its parent ignored
    # ignored (as under nohup), and the death signal would not reach it.
    setpriv = shutil.which("setpriv")
    if setpriv:
        command = [setpriv, "--pdeathsig", "TERM", "--"] + command
    env = shutil.which("env")
    return [env, "--default-signal=TERM", "--"] + command if env and _ENV_RESETS_SIGNALS else command


def _tool_record(manifest: str) -> dict | None:
    """The tool's one line for the input (its names kept as the bytes it wrote)."""
    try:
        with open(manifest, "rb") as f:
            lines = [line for line in f.read().split(b"\n") if line.strip()]
        record = json.loads(lines[-1].decode("utf-8", "surrogateescape")) if lines else None
    except (OSError, ValueError):
        return None
    return record if isinstance(record, dict) else None


def _verified(batch: dict, job: dict, previous: dict) -> bool:
    """--verify: every output there with the sha256 the previous record has."""
    try:
        for effect, rel in job["outputs"].items():
            if sha256_of(os.path.join(batch["out_dir"], rel)) != previous["outputs"][effect]["sha256"]:
                return False
    except (OSError, KeyError, TypeError):
        return False
    return True


def run_file(tool: str, batch: dict, job: dict) -> dict:
    started = time.monotonic()
    record = {"input": job["input"], "status": "failed", "options": batch["options"], "task": batch["task"],
              "worker": f"{socket.gethostname()}:{os.getpid()}"}
    manifest = None
    try:
        record["tool"] = tool_version(tool)
        path = os.path.join(batch["in_dir"], job["input"])
        record["input_bytes"], record["input_mtime_ns"], record["input_ctime_ns"] = input_stat(path)
        previous = job.get("previous")
        if previous and _verified(batch, job, previous):
            record.update({k: previous[k] for k in ("frames", "rate", "outputs") if k in previous})
            record["status"] = "skipped"
            return record
        for rel in job["outputs"].values():
            os.makedirs(os.path.dirname(os.path.join(batch["out_dir"], rel)), exist_ok=True)
        fd, manifest = tempfile.mkstemp(prefix="midsplit-catalog-", suffix=".jsonl")
        os.close(fd)
        run = subprocess.run(_command(tool, batch, job, manifest), stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, errors="replace", timeout=batch.get("timeout"))
        told = _tool_record(manifest)
        if told is None or run.returncode != 0 or told.get("status") != "done":
            lines = [line for line in run.stderr.splitlines() if line.strip()]
            record["error"] = (told or {}).get("error") or (lines[-1] if lines else
                                                            f"midsplit exited with status {run.returncode}")
            record["exit_status"] = run.returncode
            return record
        # The tool's own fields (frames, rate and whatever it adds) beside the catalog's.
        for key, value in told.items():
            if key not in ("input", "outputs", "status") and key not in record:
                record[key] = value
        outputs = {}
        for effect, rel in job["outputs"].items():
            given = told.get("outputs", {}).get("upmix" if effect in UPMIX_LAYOUT else effect) or {}
            if "sha256" not in given:
                raise RuntimeError(f"the tool's manifest line has no sha256 for its {effect} output")
            st = os.stat(os.path.join(batch["out_dir"], rel))
            outputs[effect] = {"path": rel, "bytes": given["bytes"], "sha256": given["sha256"],
                               "mtime_ns": st.st_mtime_ns}
        record["outputs"] = outputs
        record["status"] = "done"
    except Exception as e:  # the record says what went wrong; the run goes on
        record["error"] = f"{type(e).__name__}: {e}"
    finally:
        if manifest:
            try:
                os.unlink(manifest)
            except OSError:
                pass
        record["seconds"] = round(time.monotonic() - started, 3)
    return record


def run_batch(batch: dict) -> list[dict]:
    """A Dask task: every input of the batch through the file tool, one after another."""
    tool = batch.get("tool") or packaged_tool()
    if not tool:
        error = "no midsplit file tool on this worker (install the package, or pass --tool)"
        return [{"input": job["input"], "status": "failed", "options": batch["options"], "task": batch["task"],
                 "error": error} for job in batch["files"]]
    return [run_file(tool, batch, job) for job in batch["files"]]
