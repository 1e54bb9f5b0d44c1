"""Builds the native module and the file tool with the project's CMake
build, for `pip install --no-build-isolation ./python`. Nothing is
downloaded: CMake, a C++ compiler, pybind11-dev, libsndfile and numpy come
from the system.

The C++ sources are the repository around this folder, or, in an sdist,
its copy in native/ (the sdist carries them, so it builds wherever it is
unpacked). The build runs in a temporary folder when this one is read-only,
on half the processors unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise.

The file tool goes into the package as midsplit/bin/midsplit, from the same
build as the module, for midsplit.catalog.

MIDSPLIT_PREBUILT=<a CMake build folder of this tree with MIDSPLIT_PYTHON on,
for the same interpreter> takes the module and the tool from there instead
of building them again (scripts/python_test.sh, after the native build)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info
from setuptools.command.sdist import sdist

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE / "native" if (HERE / "native" / "CMakeLists.txt").exists() else HERE.parent
# What an sdist leaves out of the repository: tests, pages, pictures, the demo clip, CI.
SKIPPED = ("tests/", "python/tests/", "web/", "docs/", "bench/", ".ci/", "build/", "demo/demo")
WRITABLE = os.access(HERE, os.W_OK)


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(midsplit VERSION ([0-9.]+)", text).group(1)


def native_sources():
    """The repository's files the native build reads, relative to ROOT."""
    try:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], capture_output=True, check=True)
        names = [n for n in listed.stdout.decode().split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = [str(p.relative_to(ROOT)) for p in ROOT.rglob("*") if p.is_file()]
    return [n for n in names if not n.startswith(SKIPPED) and "__pycache__" not in n and (ROOT / n).is_file()]


class SelfContainedSdist(sdist):
    def make_distribution(self):
        if WRITABLE:
            return super().make_distribution()
        # The release tree in a temporary folder instead of beside setup.py.
        name = self.distribution.get_fullname()
        self.archive_files = []
        with tempfile.TemporaryDirectory() as tree:
            self.make_release_tree(os.path.join(tree, name), self.filelist.files)
            for fmt in self.formats:
                made = self.make_archive(os.path.join(os.path.abspath(self.dist_dir), name), fmt, root_dir=tree,
                                         base_dir=name, owner=self.owner, group=self.group)
                self.archive_files.append(made)
                self.distribution.dist_files.append(("sdist", "", made))

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for name in native_sources():
            target = pathlib.Path(base_dir, "native", name)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, target)


class OutOfTreeBuild(build):
    def initialize_options(self):
        super().initialize_options()
        if not WRITABLE:
            self.build_base = tempfile.mkdtemp(prefix="midsplit-build-")


class OutOfTreeEggInfo(egg_info):
    def initialize_options(self):
        super().initialize_options()
        if not WRITABLE:
            self.egg_base = tempfile.mkdtemp(prefix="midsplit-egg-")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        prebuilt = os.environ.get("MIDSPLIT_PREBUILT")
        build = pathlib.Path(prebuilt).resolve() if prebuilt else pathlib.Path(self.build_temp).resolve() / "cmake"
        if not prebuilt:
            self.run_cmake(build)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python" / "midsplit").glob("_midsplit*.so"), None)
        if built is None or not (build / "bin" / "midsplit").exists():
            sys.exit(f"no module and file tool in {build} (build it with MIDSPLIT_PYTHON=ON first)")
        shutil.copy2(built, target)
        (target.parent / "bin").mkdir(exist_ok=True)
        shutil.copy2(build / "bin" / "midsplit", target.parent / "bin" / "midsplit")

    def run_cmake(self, build):
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DMIDSPLIT_PYTHON=ON", "-DMIDSPLIT_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
            check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(max(1, len(os.sched_getaffinity(0)) // 2))
        subprocess.run(["cmake", "--build", str(build), "--target", "_midsplit", "midsplit", "-j", jobs], check=True)


setup(
    version=version(),
    packages=["midsplit"],
    package_data={"midsplit": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("midsplit._midsplit", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "sdist": SelfContainedSdist, "build": OutOfTreeBuild,
              "egg_info": OutOfTreeEggInfo},
    zip_safe=False,
)
