"""pip install --no-build-isolation of the source tree's Python package, without any
network, into a scratch --target folder; then the installed package solves an instance.
The compiled module comes from the build tree under test (MLST_CMAKE_BUILD_DIR), so
that the test does not build the solvers a second time; the rest is the path a user's
pip takes. Run by CTest with the source tree and the build tree as arguments; status 77
(skipped) when this interpreter has no pip or no wheel package (Debian: python3-pip,
python3-wheel).
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

source, build = sys.argv[1], sys.argv[2]
for needed in ("pip", "wheel", "setuptools"):
    if importlib.util.find_spec(needed) is None:
        print(f"skipped: {sys.executable} has no {needed}")
        sys.exit(77)

with tempfile.TemporaryDirectory() as folder:
    tree = os.path.join(folder, "src")
    os.makedirs(os.path.join(tree, "python", "mlst"))
    for name in ("setup.py", "setup.cfg", "pyproject.toml", os.path.join("python", "mlst", "__init__.py")):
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
print("installed and solved")
