"""The catalog's client at scale: files/s and client memory per file over
simulated inputs (timing only; no audio is read or written).

    build/python-venv/bin/python bench/catalog_scale.py --files 1000000
    PYTHONPATH=build/native/python /usr/bin/python3 bench/catalog_scale.py   # the native build's package

A LocalCluster of --workers processes runs tasks that return, for every
file, the record the tool's manifest line would give (no process, no file);
the client does what a run does: the jobs folder by folder (1000 names a
folder), tasks of up to --batch-files files keyed by run and files, the
window, a manifest line per file, synced once a second. Then the manifest
of those records is read into the index the next run skips from. Side by
side in the same run, --compare files go one to a task, as the catalog sent
them before (their files/s only).

Printed: files/s of the run, the client's memory growth per file over the
run (peak RSS after the first tenth against the end, so what stays is what
counts), the index's seconds and bytes per record, and the one-file-per-task
ratio. Then a rerun of --skip-files real (empty) inputs whose outputs and
manifest say they are done: the walk, the index, a stat of every input and
output and a "skipped" line each, no Dask (files/s).
"""

import argparse
import os
import resource
import tempfile
import time

from midsplit import catalog  # noqa: E402
from midsplit._catalog_manifest import Manifest, ManifestIndex  # noqa: E402


def simulated_batch(batch):
    """What run_batch returns for files the tool did, without running it."""
    records = []
    for job in batch["files"]:
        outputs = {effect: {"path": rel, "bytes": 88280, "mtime_ns": 1766650100000000000,
                            "sha256": "4db097ef4c864d9e462a25971be6604d1000f84eed4039c0c6b044ad6f7fdbf6"}
                   for effect, rel in job["outputs"].items()}
        records.append({"input": job["input"], "status": "done", "frames": 22050, "rate": 44100,
                        "input_bytes": 88244, "input_mtime_ns": 1766650000000000000,
                        "input_ctime_ns": 1766650000000000000, "tool": "midsplit 1.4.0", "options": batch["options"],
                        "outputs": outputs, "seconds": 0.0, "task": batch["task"], "worker": "simulated:0"})
    return records


def simulated_jobs(files, per_folder=1000):
    for i in range(files):
        rel = f"d{i // per_folder:05}/track{i % per_folder:04}.wav"
        yield {"input": rel, "outputs": catalog.output_names(rel, ["center", "sides"], None), "bytes": 88244}


def peak_rss() -> int:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def run(client, files, batch_files, manifest_path):
    run_key = catalog.run_id("/in", "/out", ["center", "sides"], None, [], ["midsplit 1.4.0"])
    manifest = Manifest(manifest_path)
    seen = [0]
    marks = {}
    tenth = max(files // 10, 1)

    def tasks():
        for group in catalog.batches(simulated_jobs(files), batch_files):
            key = catalog.task_key(run_key, [job["input"] for job in group])
            for job in group:
                job.pop("bytes", None)
            yield key, {"files": group, "options": [], "task": key}

    def on_records(batch, records):
        for record in records:
            manifest.add(record)
        seen[0] += len(records)
        if "tenth" not in marks and seen[0] >= tenth:
            marks["tenth"] = (seen[0], peak_rss())

    started = time.monotonic()
    catalog.drive(client, tasks(), simulated_batch, on_records)
    manifest.close()
    elapsed = time.monotonic() - started
    assert seen[0] == files, seen[0]
    at, rss = marks.get("tenth", (0, peak_rss()))
    growth = max(peak_rss() - rss, 0) / max(files - at, 1)
    return files / elapsed, growth


def rerun_of_real_files(folder, files, per_folder=1000):
    """files/s of deciding skips over a real tree whose manifest says all is done."""
    in_dir, out_dir = os.path.join(folder, "in"), os.path.join(folder, "out")
    os.makedirs(in_dir)
    args = catalog.parse_args([in_dir, out_dir, "--local", "1"])
    options = catalog.tool_options(args)
    manifest = Manifest(os.path.join(out_dir, "manifest.jsonl"))
    for i in range(files):
        rel = f"d{i // per_folder:05}/track{i % per_folder:04}.wav"
        os.makedirs(os.path.dirname(os.path.join(in_dir, rel)), exist_ok=True)
        open(os.path.join(in_dir, rel), "wb").close()
        st = os.stat(os.path.join(in_dir, rel))
        outputs = {}
        for effect, name in catalog.output_names(rel, args.effects, None).items():
            path = os.path.join(out_dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
            o = os.stat(path)
            outputs[effect] = {"path": name, "bytes": o.st_size, "mtime_ns": o.st_mtime_ns, "sha256": "0" * 64}
        manifest.add({"input": rel, "status": "done", "tool": "midsplit 1.4.0", "options": options,
                      "input_bytes": st.st_size, "input_mtime_ns": st.st_mtime_ns, "input_ctime_ns": st.st_ctime_ns,
                      "outputs": outputs})
    manifest.close()
    started = time.monotonic()
    index = ManifestIndex(os.path.join(out_dir, "manifest.jsonl"))
    manifest = Manifest(os.path.join(out_dir, "manifest.jsonl"))
    skipped = []
    jobs = list(catalog._jobs(args, in_dir, out_dir, set(), index, {"midsplit 1.4.0"},
                              lambda record: (manifest.add(record), skipped.append(record["status"]))))
    manifest.close()
    elapsed = time.monotonic() - started
    assert not jobs and skipped == ["skipped"] * files, (len(jobs), len(skipped))
    return files / elapsed


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--files", type=int, default=1_000_000)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--batch-files", type=int, default=catalog.BATCH_FILES)
    p.add_argument("--compare", type=int, default=20_000, help="files run one to a task, side by side")
    p.add_argument("--skip-files", type=int, default=100_000, help="real empty inputs for the rerun (0: none)")
    p.add_argument("--folder", default=None, help="where the manifests go (default a temporary folder)")
    args = p.parse_args()
    from distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory(dir=args.folder) as tmp, \
            LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                         dashboard_address=":0", local_directory=tmp) as cluster, Client(cluster) as client:
        one, _ = run(client, args.compare, 1, os.path.join(tmp, "one.jsonl")) if args.compare else (None, None)
        rate, growth = run(client, args.files, args.batch_files, os.path.join(tmp, "manifest.jsonl"))
        size = os.path.getsize(os.path.join(tmp, "manifest.jsonl"))
        before = peak_rss()
        started = time.monotonic()
        index = ManifestIndex(os.path.join(tmp, "manifest.jsonl"))
        index_seconds = time.monotonic() - started
        assert len(index) == args.files
        lookups = [f"d{i // 1000:05}/track{i % 1000:04}.wav" for i in range(0, args.files, 997)]
        started = time.monotonic()
        found = index.lookup(lookups)
        lookup_us = (time.monotonic() - started) / len(lookups) * 1e6
        assert all(offset >= 0 for _, offset in found)
        print(f"{args.files} simulated files, {args.workers} workers, up to {args.batch_files} files a task:")
        print(f"  run                {rate:10.0f} files/s")
        print(f"  client memory      {growth:10.0f} bytes per file (peak RSS growth after the first tenth)")
        print(f"  manifest           {size / args.files:10.0f} bytes per record on disk")
        print(f"  index              {index.nbytes / len(index):10.0f} bytes per record in its arrays, read in "
              f"{index_seconds:.1f} s ({args.files / index_seconds:.0f} records/s; peak RSS +"
              f"{max(peak_rss() - before, 0) / args.files:.0f} bytes per record), {lookup_us:.1f} us a lookup")
        if one:
            print(f"  one file a task    {one:10.0f} files/s over {args.compare} files: batched / one = "
                  f"{rate / one:.1f}")
    if args.skip_files:
        with tempfile.TemporaryDirectory(dir=args.folder) as tmp:
            print(f"  rerun, all skipped {rerun_of_real_files(tmp, args.skip_files):10.0f} files/s over "
                  f"{args.skip_files} real inputs (the walk, a stat of every input and output, a line each)")


if __name__ == "__main__":
    main()
