"""midsplit.catalog on a LocalCluster of two worker processes, against the
file tool run on one machine, one file after another."""

import json
import os
import pathlib
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import wavfile
from conftest import as_dtype, song

distributed = pytest.importorskip("distributed")
from midsplit import catalog  # noqa: E402

EFFECTS = ["center", "sides", "mix"]
OPTIONS = ["--center-level", "-6", "--bass-cutoff", "150", "--band", ":9000"]
TOOL_OUTPUTS = {"center": "-c", "sides": "-s", "mix": "-m"}


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """12 short files in two folders (16-bit, 32-bit and float, two rates) and one that is not audio."""
    root = tmp_path_factory.mktemp("catalog") / "in"
    names = []
    for i in range(12):
        rel = f"{'album' if i % 3 else 'singles'}/track{i:02}.wav"
        rate = 48000 if i % 4 == 3 else 44100
        x = as_dtype(song(rate * (6 + i % 5), rate, seed=i), [np.int16, np.float32, np.int16, np.int32][i % 4])
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        wavfile.write(root / rel, x, rate)
        names.append(rel)
    (root / "singles" / "broken.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEnot audio")
    (root / "album" / "notes.txt").write_text("not an input")
    return root, names


@pytest.fixture(scope="module")
def serial(inputs, tool):
    """Every input through the file tool directly, on this machine."""
    root, names = inputs
    out = root.parent / "serial"
    for rel in names:
        base = out / rel[: -len(".wav")]
        base.parent.mkdir(parents=True, exist_ok=True)
        command = [tool, "-q"] + OPTIONS
        for effect in EFFECTS:
            command += [TOOL_OUTPUTS[effect], f"{base}.{effect}.wav"]
        subprocess.run(command + [str(root / rel)], check=True)
    return out


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as c, distributed.Client(c) as client:
        yield c, client


def catalog_command(root, out, address, tool):
    command = [sys.executable, "-m", "midsplit.catalog", str(root), str(out), "--scheduler", address,
               "--effects", ",".join(EFFECTS), "--center-level", "-6", "--bass-cutoff", "150", "--band", ":9000"]
    # The tool installed with the package when there is one (pip install), else the build's.
    return command + ([] if catalog.packaged_tool() else ["--tool", tool])


def last_records(out):
    return catalog.read_manifest(out / "manifest.jsonl")


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def assert_same_as_serial(out, serial, names):
    expected = sorted(f"{rel[:-4]}.{e}.wav" for rel in names for e in EFFECTS)
    assert files_under(out) == sorted(expected + ["manifest.jsonl"])  # no temporaries left behind
    records = last_records(out)
    for rel in names:
        for effect in EFFECTS:
            name = f"{rel[:-4]}.{effect}.wav"
            assert (out / name).read_bytes() == (serial / name).read_bytes(), name
            assert records[rel]["outputs"][effect]["sha256"] == catalog.sha256_of(str(serial / name)), name


def test_cluster_run_matches_serial_with_a_worker_killed(tmp_path, inputs, serial, cluster, tool):
    root, names = inputs
    c, client = cluster
    out = tmp_path / "out"
    pids = client.run(os.getpid)
    run = subprocess.Popen(catalog_command(root, out, c.scheduler_address, tool), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    killed = None
    deadline = time.monotonic() + 60
    while killed is None and run.poll() is None and time.monotonic() < deadline:
        busy = {w: keys for w, keys in client.processing().items() if keys}
        started = (out / "manifest.jsonl").exists() and (out / "manifest.jsonl").stat().st_size > 0
        if busy and started:
            worker = next(iter(busy))
            os.kill(pids[worker], signal.SIGKILL)
            killed = busy[worker]
        time.sleep(0.005)
    stdout, stderr = run.communicate(timeout=180)
    assert killed, "the run ended before a worker could be killed mid-run"
    assert run.returncode == 1, stderr  # the broken input failed; the run went on
    records = last_records(out)
    assert sorted(records) == sorted(names + ["singles/broken.wav"])
    assert records["singles/broken.wav"]["status"] == "failed"
    assert "not an audio file" in records["singles/broken.wav"]["error"]
    for rel in names:
        assert records[rel]["status"] == "done", records[rel]
        assert records[rel]["frames"] == len(wavfile.read(root / rel))
    assert_same_as_serial(out, serial, names)
    assert "12 done, 0 skipped, 1 failed" in stderr
    # What the scheduler had given the killed worker ran again on another.
    moved = [rel for rel in names if records[rel]["task"] in killed]
    assert moved and any(records[rel]["worker"].split(":")[-1] != str(pids[worker]) for rel in moved)
    client.wait_for_workers(2, timeout=60)


def test_rerun_skips_what_verifies_and_redoes_the_rest(tmp_path, inputs, serial, cluster, tool):
    root, names = inputs
    c, client = cluster
    out = tmp_path / "out"
    command = catalog_command(root, out, c.scheduler_address, tool)
    subprocess.run(command, capture_output=True, check=False)
    lines = len((out / "manifest.jsonl").read_text().splitlines())
    stamps = {p: os.stat(out / p).st_mtime_ns for p in files_under(out) if p != "manifest.jsonl"}
    # The reader of its progress gone (`... | head`), the run still goes through.
    again = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    again.stdout.close()
    stderr = again.stderr.read()
    again.wait(timeout=180)
    assert "Traceback" not in stderr, stderr
    assert "0 done, 12 skipped, 1 failed" in stderr
    assert {p: os.stat(out / p).st_mtime_ns for p in stamps} == stamps
    assert len((out / "manifest.jsonl").read_text().splitlines()) == 2 * lines

    # An output changed in place, an output gone, an input touched, the last
    # manifest line cut short by a crash: those run again, the rest is skipped.
    changed = out / f"{names[0][:-4]}.sides.wav"
    data = bytearray(changed.read_bytes())
    data[-1] ^= 1
    changed.write_bytes(bytes(data))
    (out / f"{names[1][:-4]}.mix.wav").unlink()
    os.utime(root / names[2], ns=(time.time_ns(), time.time_ns()))
    with open(out / "manifest.jsonl", "a") as f:
        f.write('{"input": "album/track')
    third = subprocess.run(command, capture_output=True, text=True)
    assert "3 done, 9 skipped, 1 failed" in third.stderr, third.stderr
    records = last_records(out)
    assert {rel for rel in names if records[rel]["status"] == "done"} == set(names[:3])
    assert_same_as_serial(out, serial, names)
    with open(out / "manifest.jsonl") as f:
        for line in f.readlines()[-13:]:
            json.loads(line)


@pytest.mark.parametrize("arguments", [
    ["in", "out"],                                              # neither --scheduler nor --local
    ["in", "out", "--local", "2", "--effects", "center,karaoke"],
    ["in", "out", "--local", "0"],
    ["missing-folder", "out", "--local", "1"],
    ["in", "in/", "--local", "1"],
    ["in", "out", "--local", "1", "--effects", "upmix-5.1,center"],     # the upmix runs alone
    ["in", "out", "--local", "1", "--effects", "upmix-5.1,upmix-7.1"],
    ["in", "out", "--local", "1", "--effects", "upmix-6.1"],
    ["in", "out", "--local", "1", "--effects", "upmix-5.1", "--sides-level", "-3"],
    ["in", "out", "--local", "1", "--effects", "upmix-5.1", "-b"],
    ["in", "out", "--local", "1", "--effects", "center", "--surround-level", "-3"],
    ["in", "out", "--local", "1", "--effects", "mix", "--no-lfe"],
    ["in", "out", "--local", "1", "--effects", "upmix-7.1", "--type", "aiff"],   # no speakers named
])
def test_usage_errors(tmp_path, monkeypatch, arguments):
    (tmp_path / "in").mkdir()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(SystemExit) as stopped:
        catalog.parse_args(arguments)
    assert stopped.value.code == 2


def test_inputs_with_the_same_outputs_are_refused_not_overwritten():
    inputs = ["a/song.flac", "a/song.wav", "a/other.wav", "b/song.wav"]
    jobs, refused = catalog.plan(inputs, ["center", "sides"], "wav")
    assert [j["input"] for j in jobs] == ["a/other.wav", "b/song.wav"]
    assert jobs[0]["outputs"] == {"center": "a/other.center.wav", "sides": "a/other.sides.wav"}
    assert [r["input"] for r in refused] == ["a/song.flac", "a/song.wav"]
    assert "a/song.center.wav would also be the output of a/song.wav" in refused[0]["error"]
    jobs, refused = catalog.plan(inputs, ["center"], None)  # each keeps its own container
    assert len(jobs) == 4 and not refused
    # The upmix keeps a container that names its speakers, else FLAC, which may clash.
    jobs, refused = catalog.plan(["a.mp3", "b.ogg", "c.aiff", "c.flac"], ["upmix-5.1"], None)
    assert {j["input"]: j["outputs"]["upmix-5.1"] for j in jobs} == {"a.mp3": "a.upmix-5.1.flac",
                                                                      "b.ogg": "b.upmix-5.1.ogg"}
    assert [r["input"] for r in refused] == ["c.aiff", "c.flac"]
