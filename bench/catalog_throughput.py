"""Throughput of midsplit.catalog on a LocalCluster against the file tool,
side by side on the same files and the same processors (timing only).

    taskset -c 0,1 build/python-venv/bin/python bench/catalog_throughput.py --tool build/native/bin/midsplit

Generates --files WAV files of --seconds each (16-bit, 44.1 kHz), then runs,
alternately and --repeats times each:
  tool     the file tool once over all files (its --jobs default: one
           thread per processor it may run on), center and sides;
  catalog  python3 -m midsplit.catalog --local WORKERS on the same files
           and outputs (cluster start included; the catalog's own figure
           without it is printed too).
Prints the medians and catalog / tool. Run it under taskset to give both the
same processors.
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "python" / "tests"))
import wavfile  # noqa: E402
from conftest import as_dtype, song  # noqa: E402


def timed(command, **kw):
    started = time.monotonic()
    run = subprocess.run(command, capture_output=True, text=True, **kw)
    elapsed = time.monotonic() - started
    if run.returncode != 0:
        sys.exit(f"{command[0]} failed: {run.stderr}")
    return elapsed, run


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tool", required=True)
    p.add_argument("--files", type=int, default=24)
    p.add_argument("--seconds", type=float, default=30.0)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--repeats", type=int, default=3)
    args = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        inputs = tmp / "in"
        inputs.mkdir()
        rate = 44100
        for i in range(args.files):
            wavfile.write(inputs / f"track{i:03}.wav", as_dtype(song(int(rate * args.seconds), rate, seed=i), np.int16),
                          rate)
        files = sorted(str(f) for f in inputs.iterdir())
        audio = args.files * args.seconds
        results = {"tool": [], "catalog": [], "catalog tasks": []}
        for r in range(args.repeats):
            out = tmp / f"tool{r}"
            out.mkdir()
            t, _ = timed([args.tool, "-q", "-c", f"{out}/{{name}}.center.wav", "-s", f"{out}/{{name}}.sides.wav"]
                         + files)
            results["tool"].append(t)
            out = tmp / f"catalog{r}"
            t, run = timed([sys.executable, "-m", "midsplit.catalog", str(inputs), str(out), "--local",
                            str(args.workers), "--effects", "center,sides", "--tool", args.tool, "-q"])
            results["catalog"].append(t)
            results["catalog tasks"].append(float(re.search(r"in ([0-9.]+) s", run.stdout).group(1)))
        cpus = len(os.sched_getaffinity(0))
        print(f"{args.files} files of {args.seconds:g} s (16-bit WAV, 44.1 kHz), center + sides, {cpus} processors, "
              f"{args.workers} catalog workers, medians of {args.repeats}:")
        medians = {k: statistics.median(v) for k, v in results.items()}
        for name, m in medians.items():
            print(f"  {name:14} {m:7.2f} s  {audio / m:7.0f} x real time")
        print(f"  catalog / tool       {medians['catalog'] / medians['tool']:.2f} (time; above 1: slower)")
        print(f"  catalog tasks / tool {medians['catalog tasks'] / medians['tool']:.2f}")


if __name__ == "__main__":
    main()
