"""The catalog across hosts: a Dask scheduler, workers and the client each in
a network namespace of their own on a bridge (a worker killed, one added
late), and a Slurm array on a single-node Slurm started here, through the
tool's --skip-existing and --manifest as docs/catalogs.md shows; both
compared with a file-by-file run by sha256. A few tiny files each."""

import contextlib
import hashlib
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

import netns
import wavfile
from conftest import as_dtype, song
from test_catalog_runs import by_hand, catalog_command, child_env, processes, records_of

distributed = pytest.importorskip("distributed")

NAMES = [f"album/{i:02} track.wav" for i in range(8)] + ["singles/Ünïcode (Live).wav", "singles/mono ok.wav"]


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    """Ten short files: 16-bit, 32-bit and float WAV, two rates, and one made FLAC (24-bit) by sox when it is there."""
    root = tmp_path_factory.mktemp("hosts") / "in"
    for i, rel in enumerate(NAMES):
        rate = 48000 if i % 3 == 2 else 44100
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        x = as_dtype(song(int(rate * 0.4), rate, seed=i), [np.int16, np.int32, np.float32][i % 3])
        wavfile.write(root / rel, x, rate)
    if shutil.which("sox"):
        flac = root / "album" / "07 track.flac"
        subprocess.run(["sox", str(root / "album" / "07 track.wav"), "-b", "24", str(flac)], check=True)
        (root / "album" / "07 track.wav").unlink()
    os.chmod(root.parent, 0o755)
    return root


def inputs_of(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())


def test_dask_across_network_namespaces(tmp_path, tool, mixed):
    if not netns.available():
        pytest.skip("no network namespaces here (needs root and iproute2)")
    slow = tmp_path / "slow-midsplit"
    slow.write_text(f"#!/bin/sh\nsleep 0.3\nexec {tool} \"$@\"\n")
    slow.chmod(0o755)
    out = tmp_path / "out"
    env = child_env()
    with netns.hosts(["scheduler", "client", "w1", "w2", "w3"]) as hosts, processes() as started:
        ns, address = hosts["scheduler"]
        info = tmp_path / "scheduler.json"
        started.append(subprocess.Popen(netns.run_in(ns) + [sys.executable, "-m", "distributed.cli.dask_scheduler",
                                                            "--host", address, "--port", "8786",
                                                            "--dashboard-address", ":0", "--scheduler-file", str(info)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env))
        deadline = time.monotonic() + 60
        while not info.exists():
            assert time.monotonic() < deadline and started[0].poll() is None, "the scheduler did not start"
            time.sleep(0.05)
        scheduler = f"tcp://{address}:8786"

        def worker(name):
            wns, waddress = hosts[name]
            started.append(subprocess.Popen(netns.run_in(wns) + [
                sys.executable, "-m", "distributed.cli.dask_worker", scheduler, "--host", waddress, "--nthreads", "1",
                "--no-nanny", "--no-dashboard", "--name", name], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, env=env))
            return started[-1]

        first, second = worker("w1"), worker("w2")
        cns, _ = hosts["client"]
        wait = subprocess.run(netns.run_in(cns) + [sys.executable, "-c", "import sys, distributed; "
                              "c = distributed.Client(sys.argv[1], timeout=30); c.wait_for_workers(2, timeout=60)",
                              scheduler], env=env, capture_output=True, text=True)
        assert wait.returncode == 0, wait.stderr
        run = subprocess.Popen(netns.run_in(cns) + catalog_command(mixed, out, "--scheduler", scheduler, "--tool",
                                                                   str(slow), "-q", "--effects", "center,sides"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        manifest = out / "manifest.jsonl"
        deadline = time.monotonic() + 120
        while not (manifest.exists() and manifest.stat().st_size > 0):
            assert run.poll() is None and time.monotonic() < deadline, run.communicate()
            time.sleep(0.02)
        first.send_signal(signal.SIGKILL)  # a worker lost mid-run
        worker("w3")  # and one that joins late
        stdout, stderr = run.communicate(timeout=240)
    assert run.returncode == 0, stdout + stderr
    assert f"{scheduler}: 2 workers" in stdout
    records = records_of(out)
    names = inputs_of(mixed)
    assert sorted(records) == names and all(r["status"] == "done" for r in records.values()), records
    for rel in names:
        base, ext = os.path.splitext(rel)
        made = by_hand(tool, mixed, rel, ["center", "sides"], [], ext)
        for effect in ("center", "sides"):
            output = out / f"{base}.{effect}{ext}"
            assert sha256(output) == hashlib.sha256(made[effect]).hexdigest() == \
                records[rel]["outputs"][effect]["sha256"], (rel, effect)


def free_ports(n):
    sockets = [socket.socket() for _ in range(n)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


SLURM_CONF = """ClusterName=midsplit-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={ctld_port}
SlurmdPort={d_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge_socket}
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SlurmdParameters=config_overrides
NodeName=localhost NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
"""


@contextlib.contextmanager
def single_node_slurm(folder):
    """munged, slurmctld and slurmd of this test on loopback; yields the environment that reaches them."""
    for name in ("munged", "slurmctld", "slurmd", "sbatch"):
        if not shutil.which(name):
            pytest.skip(f"no {name} here (Debian's munge and slurm-wlm)")
    if os.geteuid() != 0:
        pytest.skip("a private Slurm needs root here")
    folder.mkdir(parents=True, exist_ok=True)
    for sub in ("state", "spool", "munge"):
        (folder / sub).mkdir(exist_ok=True)
    os.chmod(folder / "munge", 0o700)
    key = folder / "munge" / "munge.key"
    key.write_bytes(os.urandom(128))
    os.chmod(key, 0o400)
    sock = folder / "munge" / "munge.socket"
    ctld_port, d_port = free_ports(2)
    conf = folder / "slurm.conf"
    # Slots for a whole small array at once, whatever the machine has (config_overrides).
    conf.write_text(SLURM_CONF.format(ctld_port=ctld_port, d_port=d_port, munge_socket=sock, folder=folder))
    env = dict(os.environ, SLURM_CONF=str(conf), MUNGE_SOCKET=str(sock))
    with processes() as started:
        started.append(subprocess.Popen(["munged", "--foreground", "--force", f"--socket={sock}",
                                         f"--key-file={key}", f"--pid-file={folder}/munge/munged.pid",
                                         f"--log-file={folder}/munge/munged.log", f"--seed-file={folder}/munge/seed"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 30
        while not sock.exists():
            assert time.monotonic() < deadline and started[-1].poll() is None, "munged did not start"
            time.sleep(0.05)
        started.append(subprocess.Popen(["slurmctld", "-D", "-i", "-f", str(conf)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen(["slurmd", "-D", "-N", "localhost", "-f", str(conf)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 60
        while True:
            told = subprocess.run(["sinfo", "-h", "-N", "-o", "%T"], env=env, capture_output=True, text=True)
            if told.returncode == 0 and told.stdout.strip() in ("idle", "mixed"):
                break
            for p in started:
                assert p.poll() is None, (folder / "slurmctld.log").read_text()[-3000:] + \
                    (folder / "slurmd.log").read_text()[-3000:] if (folder / "slurmd.log").exists() else ""
            assert time.monotonic() < deadline, told.stdout + told.stderr
            time.sleep(0.2)
        yield env


def array_states(job, tasks, env, timeout=240):
    """The end states of an array job's tasks (sbatch --wait polls only every 10 s)."""
    deadline = time.monotonic() + timeout
    while True:
        shown = subprocess.run(["scontrol", "-o", "show", "job", job], env=env, capture_output=True, text=True)
        states = [word.split("=", 1)[1] for line in shown.stdout.splitlines() for word in line.split()
                  if word.startswith("JobState=")]
        if len(states) == tasks and all(s in ("COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL")
                                        for s in states):
            return states
        assert time.monotonic() < deadline, shown.stdout
        time.sleep(0.1)


def test_slurm_array_through_skip_existing_and_manifest(tmp_path, tool, mixed):
    out = tmp_path / "out"
    out.mkdir()
    listing = tmp_path / "catalog.list"
    names = inputs_of(mixed)
    listing.write_text("".join(f"{mixed / rel}\n" for rel in names))
    # The job of docs/catalogs.md: one input per task, outputs beside each other by {name}.
    script = tmp_path / "split.sh"
    script.write_text(f"""#!/bin/bash
mapfile -t files < {listing}
{tool} "${{files[$SLURM_ARRAY_TASK_ID]}}" -c '{out}/{{name}}.center.{{ext}}' \\
    -s '{out}/{{name}}.sides.{{ext}}' --skip-existing -q --manifest {out}/manifest.jsonl
""")
    with single_node_slurm(tmp_path / "slurm") as env:
        for round in range(2):
            job = subprocess.run(["sbatch", "--parsable", f"--array=0-{len(names) - 1}", "--output",
                                  f"{tmp_path}/%A_%a.log", "--chdir", str(tmp_path), str(script)], env=env,
                                 capture_output=True, text=True, check=True).stdout.strip()
            states = array_states(job, len(names), env)
            assert states == ["COMPLETED"] * len(names), (states, "".join(p.read_text() for p in
                                                                          tmp_path.glob("*.log")))
    lines = [json.loads(line) for line in (out / "manifest.jsonl").read_text().splitlines()]
    assert len(lines) == 2 * len(names)
    first, second = lines[: len(names)], lines[len(names):]
    assert sorted(r["input"] for r in first) == sorted(str(mixed / rel) for rel in names)
    assert {r["status"] for r in first} == {"done"} and {r["status"] for r in second} == {"skipped"}
    for record in first:
        rel = os.path.relpath(record["input"], mixed)
        made = by_hand(tool, mixed, rel, ["center", "sides"], [], os.path.splitext(rel)[1])
        for effect in ("center", "sides"):
            output = record["outputs"][effect]["path"]
            assert sha256(output) == hashlib.sha256(made[effect]).hexdigest() == \
                record["outputs"][effect]["sha256"], (rel, effect)
