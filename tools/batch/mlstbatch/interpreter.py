"""Which Python interpreter runs mlst-batch. The collection needs SciPy, pandas,
statsmodels and matplotlib; the first python3 on PATH may lack them (a pyenv, conda or virtual
environment interpreter) although Debian's has them. The rule, the same for every
command but the per-run wrapper (--run, --job) and the usage text:

1. MLST_BATCH_PYTHON, when set, names the interpreter: it is used, or the command is
   refused when it lacks a module.
2. Else the interpreter the script was started with, when it has every module.
3. Else the first that has every module of: each python3 on PATH, in PATH's order, then
   Debian's /usr/bin/python3. The script starts again under it, with the same arguments.
4. Else one line names the missing modules and their Debian packages, and the command
   ends with status 1 before anything is done.

An interpreter has a module when Python finds it on its module path (importlib's
find_spec), which is quick: nothing is imported to choose. Only the standard library is
used here; run as a program, this file prints the interpreter the rule chooses (nothing
when there is none), which the build uses for the tests."""
import importlib.util
import os
import shutil
import subprocess
import sys

# The modules the collection imports, each with the Debian package that has it.
NEEDED = (("scipy", "python3-scipy"), ("pandas", "python3-pandas"), ("statsmodels", "python3-statsmodels"),
          ("matplotlib", "python3-matplotlib"))
DEBIAN = "/usr/bin/python3"
NAMED = "MLST_BATCH_PYTHON"
# Set for the interpreter the script starts again under, which then never looks further.
STARTED_AGAIN = "MLST_BATCH_STARTED_AGAIN"

_PROBE = ("import importlib.util, sys\n"
          "print(' '.join(m for m in sys.argv[1:] if importlib.util.find_spec(m) is None))")


def missing_here(needed=NEEDED):
    return [module for module, _package in needed if importlib.util.find_spec(module) is None]


def missing_in(python, needed=NEEDED):
    """The modules `python` lacks, or None when it does not run."""
    try:
        done = subprocess.run([python, "-c", _PROBE] + [module for module, _package in needed],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if done.returncode != 0:
        return None
    return done.stdout.decode("utf-8", "replace").split()


def candidates(path=None):
    """Each python3 on PATH in its order, then Debian's, each once."""
    found, seen = [], set()
    folders = (os.environ.get("PATH", "") if path is None else path).split(os.pathsep)
    for program in [os.path.join(folder or ".", "python3") for folder in folders] + [DEBIAN]:
        if os.path.isfile(program) and os.access(program, os.X_OK):
            real = os.path.realpath(program)
            if real not in seen:
                seen.add(real)
                found.append(program)
    return found


def choose(needed=NEEDED, path=None):
    """The interpreter of rule 3, or None."""
    for program in candidates(path):
        if missing_in(program, needed) == []:
            return program
    return None


def refusal(missing, needed=NEEDED, where=None):
    packages = dict(needed)
    names = ", ".join(missing)
    debian = ", ".join(packages[module] for module in missing)
    several = len(missing) > 1
    if where is not None:
        place = "%s (%s) lacks" % (NAMED, where)
    else:
        place = "no python3 on PATH nor %s has" % DEBIAN
    return ("mlst-batch: %s the Python module%s %s (Debian package%s %s, which ./bootstrap.sh installs); "
            "install %s, or name an interpreter that has %s in %s" % (
                place, "s" if several else "", names, "s" if several else "", debian,
                "them" if several else "it", "them" if several else "it", NAMED))


def ensure(script, argv, needed=NEEDED):
    """Returns when this interpreter is the one to run `script`; starts the script again
    under the one to run it, or ends the process with the refusal line."""
    again = os.environ.pop(STARTED_AGAIN, None) is not None
    named = os.environ.get(NAMED)
    if named and os.sep not in named:
        named = shutil.which(named) or named  # a name, as a shell would find it
    missing = missing_here(needed)
    if again or (not named and not missing):
        if missing:
            _refuse(missing, needed, named)
        return
    program = named if named else choose(needed)
    if program is None:
        _refuse(missing, needed, None)
    if named:
        lacking = missing_in(named, needed)
        if lacking is None:
            sys.stdout.write("mlst-batch: %s names '%s', which does not run as a Python interpreter\n" % (NAMED, named))
            sys.stdout.flush()
            sys.exit(1)
        if lacking:
            _refuse(lacking, needed, named)
    os.environ[STARTED_AGAIN] = "1"
    sys.stdout.flush()
    try:
        os.execv(program, [program, script] + list(argv))
    except OSError as error:
        sys.stdout.write("mlst-batch: cannot start %s: %s\n" % (program, error.strerror))
        sys.stdout.flush()
        sys.exit(1)


def _refuse(missing, needed, where):
    sys.stdout.write(refusal(missing, needed, where) + "\n")
    sys.stdout.flush()
    sys.exit(1)


if __name__ == "__main__":
    chosen = sys.executable if not missing_here() else choose()
    if chosen:
        print(chosen)
