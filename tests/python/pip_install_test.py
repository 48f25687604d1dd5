"""pip install --no-build-isolation of the source tree's Python package, without any
network, into a scratch --target folder; then the installed package solves an instance.
The compiled module comes from the build tree under test (MLST_CMAKE_BUILD_DIR), so
that the test does not build the solvers a second time; the rest is the path a user's
pip takes. The installed package's stubs are then checked by stubs_test.py. Run by
CTest with the source tree and the build tree as arguments; it fails when this
interpreter has no pip, wheel or setuptools (Debian: python3-pip, python3-wheel,
python3-setuptools), which the build's choice of interpreter looks for.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

source, build = sys.argv[1], sys.argv[2]
missing = [needed for needed in ("pip", "wheel", "setuptools") if importlib.util.find_spec(needed) is None]
if missing:
    sys.exit(f"{sys.executable} has no {', '.join(missing)}: pip cannot install the package")

with tempfile.TemporaryDirectory() as folder:
    tree = os.path.join(folder, "src")
    os.makedirs(os.path.join(tree, "python", "mlst"))
    for name in ("setup.py", "setup.cfg", "pyproject.toml", "CMakeLists.txt", os.path.join("python", "mlst", "__init__.py"),
                 os.path.join("python", "mlst", "py.typed")):
        shutil.copyfile(os.path.join(source, name), os.path.join(tree, name))
    site = os.path.join(folder, "site")
    environment = dict(os.environ, MLST_CMAKE_BUILD_DIR=build, PIP_NO_INPUT="1")
    install = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--no-deps", "--no-cache-dir", "--target", site, tree],
                             capture_output=True, text=True, env=environment, timeout=120)
    if install.returncode != 0:
        sys.exit("pip install failed:\n" + install.stdout + install.stderr)
    check = ("import mlst\n"
             "assert mlst.__file__.startswith(%r), mlst.__file__\n"
             "instance = mlst.Instance.from_file(%r)\n"
             "result = mlst.exact(instance)\n"
             "assert (result.size, result.proven, mlst.components(instance, result.labels)) == (4, True, 1)\n"
             % (site, os.path.join(source, "examples", "planted-40-8.txt")))
    run = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True, cwd=folder,
                         env=dict(os.environ, PYTHONPATH=site, PYTHONDONTWRITEBYTECODE="1"), timeout=60)
    if run.returncode != 0:
        sys.exit("the installed package failed:\n" + run.stdout + run.stderr)
    stubs = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "stubs_test.py"),
                            site, source], capture_output=True, text=True, timeout=300)
    if stubs.returncode != 0:
        sys.exit("the installed package's stubs:\n" + stubs.stdout + stubs.stderr)
print("installed, solved, and its stubs checked")
