"""Builds the native module and the file tool with the project's CMake
build (the repository around this folder), for `pip install
--no-build-isolation ./python`. Nothing is downloaded: CMake, a C++
compiler, pybind11-dev, libsndfile and numpy come from the system.

The file tool goes into the package as midsplit/bin/midsplit, from the same
build as the module, for midsplit.catalog."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(midsplit VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DMIDSPLIT_PYTHON=ON", "-DMIDSPLIT_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
            check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(len(os.sched_getaffinity(0))))
        subprocess.run(["cmake", "--build", str(build), "--target", "_midsplit", "midsplit", "-j", jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python" / "midsplit").glob("_midsplit*.so"))
        shutil.copy2(built, target)
        (target.parent / "bin").mkdir(exist_ok=True)
        shutil.copy2(build / "bin" / "midsplit", target.parent / "bin" / "midsplit")


setup(
    version=version(),
    packages=["midsplit"],
    package_data={"midsplit": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("midsplit._midsplit", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
