"""The installed package mlst as a type checker sees it: its version, py.typed and type
stubs are installed beside it, and `python3 -m mypy` checks the library page's example
(examples/api/networkx_example.py) and the README's snippet without an error and finds the
faults of a script that misuses the solvers, which it can only do through the stubs. The stubs' keywords are
the option tables' (mlst._mlst.options).

    stubs_test.py SITE SOURCE

SITE is the folder the package was installed into (by pip or by cmake --install),
SOURCE the source tree. Exit status 0 passed, 1 failed: also when this interpreter has
no mypy (Debian package mypy).
"""

import importlib.util
import json
import os
import re
import subprocess
import sys
import tempfile

site, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []

if importlib.util.find_spec("mypy") is None:
    sys.exit(f"{sys.executable} has no mypy (Debian package mypy): the stubs cannot be checked")

for name in ("__init__.py", "__init__.pyi", "py.typed", "_version.py"):
    if not os.path.isfile(os.path.join(site, "mlst", name)):
        failures.append(f"{name} is not installed in {site}/mlst")
if failures:
    sys.exit("\n".join(failures))

with open(os.path.join(source, "CMakeLists.txt")) as handle:
    version = re.search(r"^project\(\S+ VERSION ([0-9.]+)", handle.read(), re.M).group(1)
# What the package says of itself, imported from SITE only.
probe = ("import inspect, json, mlst\n"
         "print(json.dumps({'file': mlst.__file__, 'version': mlst.__version__,\n"
         "  'tables': {p: [o['name'] for o in mlst._mlst.options(p)] for p in ('Ruvo', 'mlst-search', 'mlst-exact')}}))\n")
run = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, cwd=tempfile.gettempdir(),
                     env=dict(os.environ, PYTHONPATH=site, PYTHONDONTWRITEBYTECODE="1"), timeout=60)
if run.returncode != 0:
    sys.exit("the installed package does not import:\n" + run.stdout + run.stderr)
seen = json.loads(run.stdout)
if not seen["file"].startswith(os.path.realpath(site)) and not seen["file"].startswith(site):
    failures.append(f"mlst was imported from {seen['file']}, not from {site}")
if seen["version"] != version:
    failures.append(f"mlst.__version__ is {seen['version']!r}, the project's version {version!r}")

# The stubs' keywords of each solver: the option table's, then the library's own.
with open(os.path.join(site, "mlst", "__init__.pyi")) as handle:
    stub = handle.read()
for solver, program, own in (("greedy", "Ruvo", []), ("search", "mlst-search", ["init", "callback", "stop"]),
                             ("exact", "mlst-exact", ["init", "callback", "stop"])):
    found = re.search(r"^def " + solver + r"\((.*?)\) -> ", stub, re.M | re.S)
    if found is None:
        failures.append(f"the stubs declare no function {solver}")
        continue
    keywords = re.findall(r"(\w+):", found.group(1))
    expected = ["instance"] + [name.replace("-", "_") for name in seen["tables"][program]] + own
    if keywords != expected:
        failures.append(f"the stubs' {solver} takes {keywords}, its table gives {expected}")

# Each line of the misuse carries the error mypy must report there.
misuse = '''import mlst

instance = mlst.Instance.from_file("inst.txt")
mlst.search(instance, t=1, tabu_tenure=3)  # call-arg
mlst.search(instance, t="soon")  # arg-type
labels: str = mlst.exact(instance, threads=2).size  # assignment
mlst.components(instance, 3)  # arg-type
mlst.greedy(instance, seed=1).bound  # attr-defined
'''
with tempfile.TemporaryDirectory() as folder:
    misuse_path = os.path.join(folder, "misuse.py")
    with open(misuse_path, "w") as handle:
        handle.write(misuse)
    config = os.path.join(folder, "mypy.ini")
    with open(config, "w") as handle:
        # NetworkX ships no type information; the example's use of it is not what is checked.
        handle.write("[mypy]\n[mypy-networkx.*]\nignore_missing_imports = True\n")
    example = os.path.join(source, "examples", "api", "networkx_example.py")
    with open(os.path.join(source, "README.md")) as handle:
        snippet = re.search(r"```python\n(.*?)```", handle.read(), re.S)
    if snippet is None:
        sys.exit("README.md shows no Python snippet")
    snippet_path = os.path.join(folder, "readme_snippet.py")
    with open(snippet_path, "w") as handle:
        handle.write(snippet.group(1))
    check = subprocess.run([sys.executable, "-m", "mypy", "--config-file", config, "--cache-dir",
                            os.path.join(folder, "cache"), "--no-error-summary", "--show-error-codes", example,
                            snippet_path, misuse_path],
                           capture_output=True, text=True, cwd=folder, timeout=300,
                           env=dict(os.environ, PYTHONPATH=site, PYTHONDONTWRITEBYTECODE="1"))
    reported = []
    for line in check.stdout.splitlines():
        error = re.match(r"^(.*?):(\d+): error: .*\[([\w-]+)\]$", line)
        if error:
            reported.append((os.path.basename(error.group(1)), int(error.group(2)), error.group(3)))
    expected = [("misuse.py", number, line.rsplit("# ", 1)[1])
                for number, line in enumerate(misuse.splitlines(), 1) if "# " in line]
    if reported != expected:
        failures.append("mypy reported\n" + check.stdout + check.stderr + "where it should report exactly " +
                        ", ".join(f"{name}:{number} [{code}]" for name, number, code in expected))

if failures:
    sys.exit("\n".join(failures))
print("stubs installed and checked by mypy")
