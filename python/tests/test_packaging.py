"""The sdist carries the C++ sources and configures wherever it is unpacked,
made from a read-only checkout (a private mount namespace binds python/
read-only). The install itself from a read-only python/ is what
scripts/python_test.sh does."""

import os
import pathlib
import shutil
import subprocess
import sys
import tarfile

import pytest

PYTHON_DIR = pathlib.Path(__file__).resolve().parents[1]


def can_bind_read_only():
    return shutil.which("unshare") and subprocess.run(
        ["unshare", "-m", "--propagation", "private", "sh", "-c", f"mount --bind -o ro {PYTHON_DIR} {PYTHON_DIR}"],
        capture_output=True).returncode == 0


@pytest.mark.skipif(not (PYTHON_DIR / "setup.py").exists(), reason="needs the checkout's python/")
def test_sdist_from_a_read_only_checkout_is_self_contained(tmp_path):
    if not can_bind_read_only():
        pytest.skip("no private mount namespace here (needs root and unshare)")
    dist = tmp_path / "dist"
    script = (f"mount --bind -o ro {PYTHON_DIR} {PYTHON_DIR} && cd {PYTHON_DIR} && "
              f"{sys.executable} setup.py -q sdist -d {dist}")
    made = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script], capture_output=True,
                          text=True)
    assert made.returncode == 0, made.stderr
    (sdist,) = dist.glob("midsplit-*.tar.gz")
    with tarfile.open(sdist) as t:
        t.extractall(tmp_path / "unpacked")
    (top,) = (tmp_path / "unpacked").iterdir()
    for name in ("setup.py", "pyproject.toml", "midsplit/catalog.py", "native/CMakeLists.txt",
                 "native/python/src/module.cpp", "native/engine", "native/tools/midsplit/main.cpp"):
        assert (top / name).exists(), name
    assert not (top / "native" / "tests").exists()
    # Far from the repository: the sources it carries configure and generate (every file CMake names is there).
    configured = subprocess.run(["cmake", "-S", str(top / "native"), "-B", str(tmp_path / "b"), "-DMIDSPLIT_PYTHON=ON",
                                 "-DMIDSPLIT_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                                capture_output=True, text=True)
    assert configured.returncode == 0, configured.stdout[-2000:] + configured.stderr[-3000:]
    version = subprocess.run([sys.executable, "setup.py", "--version"], cwd=top, capture_output=True, text=True)
    assert version.stdout.strip().splitlines()[-1] == sdist.name[len("midsplit-"):-len(".tar.gz")]
    assert not list(PYTHON_DIR.glob("build")) or os.access(PYTHON_DIR, os.W_OK)
