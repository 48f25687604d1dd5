"""The Python package mlst, built by the project's CMake:

    pip install --no-build-isolation .

needs what ./bootstrap.sh installs (a C++ compiler, CMake, Boost, CBC, pybind11 and
Python's headers) and no network. MLST_JOBS sets the build's parallel jobs. With
MLST_CMAKE_BUILD_DIR naming a configured build tree, its module is built there and
taken, instead of configuring a build tree of its own.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
# The project's version, in one place: the project() line of its CMakeLists.txt.
VERSION = re.search(r"^project\(\S+ VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text(), re.M).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("MLST_CMAKE_BUILD_DIR")
        if given:
            build = pathlib.Path(given).resolve()
        else:
            build = pathlib.Path(self.build_temp).resolve() / "cmake"
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DMLST_TESTS=OFF", "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        jobs = os.environ.get("MLST_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "mlst_python_package", "-j", jobs], check=True)
        package = build / "python" / "mlst"
        built = sorted(package.glob("_mlst*.so"))
        if not built:
            raise RuntimeError(f"the build tree {build} holds no compiled module python/mlst/_mlst*.so")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        # What the build writes beside the module: the version and the type stubs.
        for name in ("_version.py", "__init__.pyi"):
            shutil.copyfile(package / name, target.parent / name)


setup(
    name="mlst",
    version=VERSION,
    description="Minimum label spanning tree solvers: greedy, local search and branch and cut",
    packages=["mlst"],
    package_dir={"": "python"},
    package_data={"mlst": ["py.typed"]},
    ext_modules=[Extension("mlst._mlst", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
