"""midsplit.catalog as operators run it: runs sharing a scheduler, names as
bytes, the documented commands, schedulers and workers that go wrong,
special files, skips by stat, compaction. Tiny files, a scheduler and
workers started here on 127.0.0.1."""

import contextlib
import json
import os
import pathlib
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

import wavfile
from conftest import as_dtype, song

distributed = pytest.importorskip("distributed")
from midsplit import catalog  # noqa: E402

TOOL_OUTPUTS = {"center": "-c", "sides": "-s", "mix": "-m", "vocal-remover": "-v"}
HERE = pathlib.Path(__file__).resolve().parent


def make_inputs(root, names, seconds=0.4):
    """Short 16-bit WAV files under root, by name (str or bytes)."""
    root = os.fsencode(root)
    for i, name in enumerate(names):
        path = os.path.join(root, os.fsencode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        wavfile.write(path, as_dtype(song(int(44100 * seconds), 44100, seed=i), np.int16), 44100)


def by_hand(tool, root, rel, effects, options, ext=".wav"):
    """What the tool writes for one input and these effects (to `ext` files): {effect: bytes}."""
    with tempfile.TemporaryDirectory() as out:
        command = [tool, "-q"] + options
        for effect in effects:
            command += [TOOL_OUTPUTS[effect], os.path.join(out, effect + ext)]
        subprocess.run(command + ["--", os.path.join(os.fsencode(root), os.fsencode(rel))], check=True)
        return {effect: pathlib.Path(out, effect + ext).read_bytes() for effect in effects}


@pytest.fixture
def slow_tool(tmp_path, tool):
    """The file tool 0.25 s late on every call: runs that overlap, time to act mid-run."""
    path = tmp_path / "slow-midsplit"
    path.write_text(f"#!/bin/sh\nsleep 0.25\nexec {tool} \"$@\"\n")
    path.chmod(0o755)
    return str(path)


def child_env():
    """The environment of a scheduler or worker started here: the package found as this test finds it."""
    env = dict(os.environ)
    import midsplit
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(pathlib.Path(midsplit.__file__).parents[1]),
                                                      env.get("PYTHONPATH")]))
    return env


@contextlib.contextmanager
def processes():
    started = []
    try:
        yield started
    finally:
        for p in started:
            if p.poll() is None:
                p.kill()
            p.wait(timeout=30)


def start_scheduler(started, folder, python=sys.executable):
    info = folder / "scheduler.json"
    started.append(subprocess.Popen([python, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                     "--port", "0", "--dashboard-address", ":0", "--scheduler-file", str(info)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=child_env()))
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        with contextlib.suppress(OSError, ValueError):
            return json.loads(info.read_text())["address"]
        time.sleep(0.05)
    raise AssertionError("the scheduler did not start")


def start_worker(started, address, python=sys.executable, nthreads=1, env=None):
    started.append(subprocess.Popen([python, "-m", "distributed.cli.dask_worker", address, "--nthreads",
                                     str(nthreads), "--no-dashboard", "--host", "127.0.0.1"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=env or child_env()))
    return started[-1]


def wait_for_workers(address, n):
    with distributed.Client(address, timeout=30) as client:
        client.wait_for_workers(n, timeout=60)


def catalog_command(root, out, *options):
    return [sys.executable, "-m", "midsplit.catalog", os.fsencode(root), os.fsencode(out), *options]


def records_of(out):
    return catalog.read_manifest(pathlib.Path(out) / "manifest.jsonl")


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as c:
        yield c.scheduler_address


def test_two_runs_on_one_scheduler_keep_their_own_results(tmp_path, tool, slow_tool, cluster):
    names = [f"t{i}.wav" for i in range(6)]
    make_inputs(tmp_path / "in", names)
    runs = {"split": ["--effects", "center,sides"],
            "karaoke": ["--effects", "mix", "--center-level=-12", "--bass-to-sides"]}
    started = {name: subprocess.Popen(catalog_command(tmp_path / "in", tmp_path / name, "--scheduler", cluster,
                                                      "--tool", slow_tool, "-q", *options),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
               for name, options in runs.items()}
    for name, run in started.items():
        _, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
    expected = {"split": (["center", "sides"], []), "karaoke": (["mix"], ["--center-level", "-12", "-b"])}
    for name, (effects, options) in expected.items():
        records = records_of(tmp_path / name)
        assert sorted(records) == names
        for rel in names:
            made = by_hand(tool, tmp_path / "in", rel, effects, options)
            assert sorted(records[rel]["outputs"]) == effects, (name, records[rel])
            for effect in effects:
                output = tmp_path / name / f"{rel[:-4]}.{effect}.wav"
                assert output.read_bytes() == made[effect], (name, rel, effect)
                assert records[rel]["outputs"][effect]["sha256"] == catalog.sha256_of(output)


@pytest.mark.parametrize("names", [
    [b"caf\xe9 (not utf-8).wav", b"plain.wav"],           # a name that is not UTF-8
    ["Song (Live).wav".encode(), b"plain.wav"],          # parentheses the summary scrape choked on
    ["Ünïcode/Track (2).wav".encode(), b"plain.wav"],
], ids=["not-utf-8", "parentheses", "unicode-folder"])
def test_names_are_bytes_and_records_come_from_the_tools_manifest(tmp_path, tool, cluster, names):
    make_inputs(tmp_path / "in", names)
    command = catalog_command(tmp_path / "in", tmp_path / "out", "--scheduler", cluster, "--tool", tool,
                              "--effects", "center,sides")
    first = subprocess.run(command, capture_output=True)
    assert first.returncode == 0, first.stderr
    records = records_of(tmp_path / "out")
    assert sorted(os.fsencode(r) for r in records) == sorted(names)
    for name in names:
        record = records[os.fsdecode(name)]
        assert record["status"] == "done" and record["frames"] == int(44100 * 0.4) and record["rate"] == 44100
        # Nothing of the name leaks into the other fields (it did through the human summary).
        others = {k: v for k, v in record.items() if k not in ("input", "outputs")}
        assert "Live" not in json.dumps(others) and "not utf-8" not in json.dumps(others), others
        made = by_hand(tool, tmp_path / "in", name, ["center", "sides"], [])
        base = os.path.splitext(name)[0]
        for effect in ("center", "sides"):
            output = os.path.join(os.fsencode(tmp_path / "out"), base + b"." + effect.encode() + b".wav")
            assert open(output, "rb").read() == made[effect]
            assert record["outputs"][effect]["sha256"] == catalog.sha256_of(output)
            assert os.fsencode(record["outputs"][effect]["path"]) == base + b"." + effect.encode() + b".wav"
    again = subprocess.run(command, capture_output=True)
    assert b"0 done, 2 skipped, 0 failed" in again.stdout, again.stdout + again.stderr


def test_the_documented_local_command(tmp_path, tool):
    make_inputs(tmp_path / "in", ["a.wav"])
    run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--effects", "mix",
                                         "--center-level", "-inf", "-b", "--tool", tool), capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "out" / "a.mix.wav").read_bytes() == \
        by_hand(tool, tmp_path / "in", "a.wav", ["mix"], ["--center-level", "-inf", "-b"])["mix"]
    assert records_of(tmp_path / "out")["a.wav"]["options"] == ["--bass-to-sides", "--center-level", "-inf"]
    # The encoder settings as the tool takes them.
    run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "flac", "--local", "1", "--effects", "center",
                                         "--type", "flac", "--compression", "0", "--bits", "24", "--tool", tool),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "flac" / "a.center.flac").read_bytes() == \
        by_hand(tool, tmp_path / "in", "a.wav", ["center"], ["--compression", "0", "--bits", "24"], ".flac")["center"]


def test_the_upmix_through_the_catalog(tmp_path, tool):
    # Its layout and options reach the tool, the record names its output by
    # the catalog's effect, and a rerun skips it.
    names = ["a.wav", "sub/b.wav"]
    make_inputs(tmp_path / "in", names)
    command = catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--effects", "upmix-7.1",
                              "--surround-level", "-inf", "--crossover", "80", "--type", "flac", "--tool", tool)
    run = subprocess.run(command, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    records = records_of(tmp_path / "out")
    for rel in names:
        written = tmp_path / "out" / (rel[:-4] + ".upmix-7.1.flac")
        with tempfile.TemporaryDirectory() as scratch:
            expected = pathlib.Path(scratch, "u.flac")
            subprocess.run([tool, "-q", "--surround-level", "-inf", "--crossover", "80", "--upmix", str(expected),
                            "--layout", "7.1", "--", str(tmp_path / "in" / rel)], check=True)
            assert written.read_bytes() == expected.read_bytes(), rel
        assert records[rel]["outputs"]["upmix-7.1"]["sha256"] == catalog.sha256_of(str(written))
        assert records[rel]["options"] == ["--surround-level", "-inf", "--crossover", "80"]
    again = subprocess.run(command, capture_output=True, text=True)
    assert again.returncode == 0 and "0 done, 2 skipped, 0 failed" in again.stdout + again.stderr, again.stderr


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def one_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    assert len(lines) == 1 and "Traceback" not in text, text
    return lines[0]


def test_no_scheduler_at_the_address_is_one_line_and_exit_2(tmp_path, tool):
    make_inputs(tmp_path / "in", ["a.wav"])
    address = f"tcp://127.0.0.1:{free_port()}"
    run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "out", "--scheduler", address, "--tool", tool),
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 2
    assert f"no Dask scheduler at {address}" in one_line(run.stderr)
    assert not (tmp_path / "out" / "manifest.jsonl").exists()
    # A manifest that cannot be opened: one line too, before any work.
    (tmp_path / "folder.jsonl").mkdir()
    run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--tool", tool,
                                         "--manifest", tmp_path / "folder.jsonl"), capture_output=True, text=True)
    assert run.returncode == 2 and "cannot open the manifest" in one_line(run.stderr), run.stderr


def test_workers_that_cannot_import_the_package_are_named_before_any_work(tmp_path, tool):
    make_inputs(tmp_path / "in", ["a.wav"])
    bare = dict(os.environ)
    bare.pop("PYTHONPATH", None)
    # Debian's interpreter, as `dask worker` runs it: it does not see the package's venv.
    if subprocess.run(["/usr/bin/python3", "-c", "import midsplit"], env=bare, capture_output=True).returncode == 0:
        pytest.skip("/usr/bin/python3 imports midsplit itself here")
    with processes() as started:
        address = start_scheduler(started, tmp_path)
        start_worker(started, address, python="/usr/bin/python3", env=bare)
        wait_for_workers(address, 1)
        run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "out", "--scheduler", address, "--tool",
                                             tool), capture_output=True, text=True, timeout=120)
    assert run.returncode == 2, run.stderr
    line = one_line(run.stderr)
    assert "midsplit is not importable on tcp://127.0.0.1:" in line and "dask_worker" in line
    assert not records_of(tmp_path / "out")


def run_until(command, ready, timeout=120, **kw):
    """Starts command, calls ready() until it says yes, and returns the process."""
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    deadline = time.monotonic() + timeout
    while not ready():
        assert run.poll() is None, run.communicate()
        assert time.monotonic() < deadline
        time.sleep(0.02)
    return run


def first_record_in(out):
    path = pathlib.Path(out) / "manifest.jsonl"
    return lambda: path.exists() and path.stat().st_size > 0


def test_a_lost_scheduler_stops_the_run_with_its_own_status(tmp_path, slow_tool):
    names = [f"t{i:02}.wav" for i in range(16)]
    make_inputs(tmp_path / "in", names)
    with processes() as started:
        address = start_scheduler(started, tmp_path)
        start_worker(started, address)
        wait_for_workers(address, 1)
        run = run_until(catalog_command(tmp_path / "in", tmp_path / "out", "--scheduler", address, "--tool",
                                        slow_tool, "-q"), first_record_in(tmp_path / "out"))
        started[0].kill()  # the scheduler
        _, err = run.communicate(timeout=120)
    assert run.returncode == 3, err
    assert f"lost the Dask scheduler at {address}" in one_line(err)
    records = records_of(tmp_path / "out")
    assert records and all(r["status"] == "done" for r in records.values()), records  # nothing "failed" for it


@pytest.mark.parametrize("how", ["SIGINT", "SIGTERM"])
def test_interrupted_run_ends_cleanly(tmp_path, slow_tool, how):
    make_inputs(tmp_path / "in", [f"t{i:02}.wav" for i in range(12)])
    run = run_until(catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--tool", slow_tool, "-q"),
                    first_record_in(tmp_path / "out"), start_new_session=True)
    os.killpg(run.pid, getattr(signal, how))  # as a terminal or a job runner sends it: to the workers and tools too
    _, err = run.communicate(timeout=120)
    assert run.returncode == 130, err
    assert "interrupted" in one_line(err)
    for line in (tmp_path / "out" / "manifest.jsonl").read_text().splitlines():
        assert json.loads(line)["status"] == "done"


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        with contextlib.suppress(OSError, ValueError, IndexError):
            if entry.isdigit() and int(open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def test_a_local_worker_killed_stops_its_tool(tmp_path, tool):
    # The local workers ignore SIGTERM (a job runner's stop is the run's to
    # handle); the tools they start must not, or the death signal that stops
    # a lost worker's tool would not reach it. The first file's tool waits 30 s.
    make_inputs(tmp_path / "in", ["a.wav", "b.wav"])
    stuck = tmp_path / "stuck-midsplit"
    mark = tmp_path / "waited"
    stuck.write_text(f"#!/bin/sh\n[ \"$1\" = --version ] || [ -e {mark} ] || {{ touch {mark}; sleep 30; }}\n"
                     f"exec {tool} \"$@\"\n")
    stuck.chmod(0o755)
    out = tmp_path / "out"
    run = run_until(catalog_command(tmp_path / "in", out, "--local", "1", "--tool", stuck, "-q"), mark.exists)
    (worker,) = [p for p in children(run.pid) if b"spawn_main" in open(f"/proc/{p}/cmdline", "rb").read()]
    (waiting,) = children(worker)
    os.kill(worker, signal.SIGKILL)
    deadline = time.monotonic() + 10
    while os.path.exists(f"/proc/{waiting}") and open(f"/proc/{waiting}/stat").read().split()[2] != "Z":
        assert time.monotonic() < deadline, "the tool of a killed worker still runs"
        time.sleep(0.02)
    _, err = run.communicate(timeout=120)
    assert run.returncode == 0, err
    assert sorted(records_of(out)) == ["a.wav", "b.wav"]


def test_a_manifest_removed_mid_run_stops_the_run(tmp_path, slow_tool):
    make_inputs(tmp_path / "in", [f"t{i:02}.wav" for i in range(12)])
    manifest = tmp_path / "out" / "manifest.jsonl"
    run = run_until(catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--tool", slow_tool, "-q"),
                    first_record_in(tmp_path / "out"))
    manifest.unlink()
    _, err = run.communicate(timeout=120)
    assert run.returncode == 3, err
    assert f"the manifest {manifest} was removed" in one_line(err)


def test_special_files_and_unreadable_folders_are_failed_records(tmp_path, tool):
    make_inputs(tmp_path / "in", ["ok.wav", "private/hidden.wav"])
    os.mkfifo(tmp_path / "in" / "pipe.wav")
    run = subprocess.run(catalog_command(tmp_path / "in", tmp_path / "out", "--local", "1", "--tool", tool),
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 1, run.stderr
    records = records_of(tmp_path / "out")
    assert records["pipe.wav"]["status"] == "failed" and "FIFO" in records["pipe.wav"]["error"]
    assert records["ok.wav"]["status"] == records["private/hidden.wav"]["status"] == "done"
    # An unreadable folder, walked by a user who cannot read it (root reads everything).
    tree = pathlib.Path(tempfile.mkdtemp())
    try:
        make_inputs(tree, ["ok.wav", "private/hidden.wav"])
        os.chmod(tree, 0o755)
        os.chmod(tree / "private", 0)
        walker = [sys.executable, "-c", "import json, sys; from midsplit import catalog; "
                  "print(json.dumps(list(catalog.walk(sys.argv[1]))))", str(tree)]
        env = child_env()
        if os.geteuid() == 0:
            walker = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + walker
            # That user may not reach the package where it is installed (a checkout in a private
            # folder): it imports a copy beside the tree.
            import midsplit
            shutil.copytree(pathlib.Path(midsplit.__file__).parent, tree.parent / (tree.name + "-package") / "midsplit")
            os.chmod(tree.parent / (tree.name + "-package"), 0o755)
            env["PYTHONPATH"] = str(tree.parent / (tree.name + "-package"))
        found = subprocess.run(walker, capture_output=True, text=True, env=env)
        assert found.returncode == 0, found.stderr
        assert json.loads(found.stdout) == [[["ok.wav"], []],
                                            [[], [["private/", "cannot read the folder: Permission denied"]]]]
    finally:
        os.chmod(tree / "private", 0o755)
        shutil.rmtree(tree)
        shutil.rmtree(tree.parent / (tree.name + "-package"), ignore_errors=True)


def test_an_out_dir_inside_in_dir_is_never_walked(tmp_path, tool):
    # More files than the first window, so the walk reaches the folder after outputs are in it.
    names = [f"a{i:02}.wav" for i in range(24)] + ["z/b.wav"]
    make_inputs(tmp_path / "in", names, seconds=0.05)
    out = tmp_path / "in" / "z" / "out"
    run = subprocess.run(catalog_command(tmp_path / "in", out, "--local", "1", "--tool", tool, "--batch-files", "1"),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert sorted(records_of(out)) == names


def test_skips_rest_on_stat_and_verify_reads_the_outputs(tmp_path, tool, cluster):
    names = ["a.wav", "b.wav", "c.wav", "d.wav"]
    make_inputs(tmp_path / "in", names)
    out = tmp_path / "out"
    command = catalog_command(tmp_path / "in", out, "--scheduler", cluster, "--tool", tool, "--effects", "center")
    assert subprocess.run(command, capture_output=True).returncode == 0
    # a: an output's byte flipped, its size and time put back (only --verify reads it);
    # b: the input rewritten with its size and time put back (its change time moves);
    # c: an output gone. d stays.
    flipped = out / "a.center.wav"
    st = flipped.stat()
    data = bytearray(flipped.read_bytes())
    data[-1] ^= 1
    flipped.write_bytes(bytes(data))
    os.utime(flipped, ns=(st.st_atime_ns, st.st_mtime_ns))
    rewritten = tmp_path / "in" / "b.wav"
    st = rewritten.stat()
    data = bytearray(rewritten.read_bytes())
    data[-1] ^= 1
    time.sleep(0.01)
    rewritten.write_bytes(bytes(data))
    os.utime(rewritten, ns=(st.st_atime_ns, st.st_mtime_ns))
    (out / "c.center.wav").unlink()
    again = subprocess.run(command, capture_output=True, text=True)
    assert "2 done, 2 skipped, 0 failed" in again.stdout, again.stdout + again.stderr
    records = records_of(out)
    assert {rel for rel in names if records[rel]["status"] == "done"} == {"b.wav", "c.wav"}
    verified = subprocess.run(command + ["--verify"], capture_output=True, text=True)
    assert "1 done, 3 skipped, 0 failed" in verified.stdout, verified.stdout + verified.stderr
    assert records_of(out)["a.wav"]["status"] == "done"
    assert (out / "a.center.wav").read_bytes() == by_hand(tool, tmp_path / "in", "a.wav", ["center"], [])["center"]

    # Compaction keeps the last line of each input, and the next run still skips on it.
    lines = (out / "manifest.jsonl").read_text().splitlines()
    assert len(lines) == 12
    with open(out / "manifest.jsonl", "a") as f:
        f.write('{"input": "a.w')  # a line a crash cut short
    compacted = subprocess.run([sys.executable, "-m", "midsplit.catalog", "compact", str(out / "manifest.jsonl")],
                               capture_output=True, text=True)
    assert compacted.returncode == 0 and "13 lines, 4 kept" in compacted.stdout, compacted.stdout + compacted.stderr
    kept = [json.loads(line) for line in (out / "manifest.jsonl").read_text().splitlines()]
    assert sorted(r["input"] for r in kept) == names and kept == [json.loads(line) for line in lines[-4:]]
    assert "0 done, 4 skipped" in subprocess.run(command, capture_output=True, text=True).stdout


def test_the_window_grows_as_workers_join(tmp_path, slow_tool):
    make_inputs(tmp_path / "in", [f"t{i:03}.wav" for i in range(90)], seconds=0.05)
    with processes() as started:
        address = start_scheduler(started, tmp_path)
        start_worker(started, address)
        wait_for_workers(address, 1)
        with distributed.Client(address) as client:
            # A file a task: the window alone decides how many are in flight.
            run = run_until(catalog_command(tmp_path / "in", tmp_path / "out", "--scheduler", address, "--tool",
                                            slow_tool, "-q", "--batch-files", "1"), first_record_in(tmp_path / "out"))
            start_worker(started, address, nthreads=24)
            most = 0
            while run.poll() is None:
                most = max(most, sum(len(keys) for keys in client.processing().values()))
                time.sleep(0.02)
            _, err = run.communicate(timeout=120)
    assert run.returncode == 0, err
    # In flight past the 16 tasks a lone thread's window allowed.
    assert most > 16, most
