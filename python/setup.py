"""Builds the jwfilter package with the project's CMake build.

The extension, libjwfilter.so, jwconvert (with libjwconvert-packages.so) and jwfilter-worker come
from one CMake build of the whole project (the directory above this one) and are copied into the
package next to the pure-Python modules.
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent


class CMakeBuild(build_ext):
    """Configures and builds the project once, then copies the package's binaries."""

    def build_extension(self, ext):
        if not (PROJECT / "CMakeLists.txt").is_file():
            raise RuntimeError(f"{PROJECT}: the jwfilter project is not there; "
                               "build from a checkout of the whole project")
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(PROJECT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release", "-DJW_BUILD_TESTS=OFF", "-DJW_BUILD_BENCH=OFF",
            "-DJW_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "jwfilter_python",
                        "-j", jobs], check=True)
        staged = build_dir / "python" / "jwfilter"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        modules = sorted(staged.glob("_jwfilter*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"{staged}: expected one _jwfilter module, found {modules}")
        shutil.copy2(modules[0], self.get_ext_fullpath(ext.name))
        for name in ("libjwfilter.so", "jwconvert", "libjwconvert-packages.so",
                     "jwfilter-worker"):
            shutil.copy2(staged / name, target / name)


setup(
    ext_modules=[Extension("jwfilter._jwfilter", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
