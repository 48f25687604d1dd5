"""Which interpreter runs mlst-batch: with a python3 first on PATH that lacks SciPy, pandas,
statsmodels and matplotlib (a stand-in for a pyenv or virtual environment interpreter: Debian's
without its site packages), the runner goes on under one that has them; named one that
lacks them, it refuses with one line and status 1 before anything is done. The modules
must be there for Debian's interpreter: without them these tests fail."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BATCH_DIR = os.path.join(HERE, "..", "..", "tools", "batch")
sys.path.insert(0, BATCH_DIR)

from mlstbatch import interpreter  # noqa: E402

SCRIPT = os.path.join(BATCH_DIR, "mlst-batch")
EVERY = ["scipy", "pandas", "statsmodels", "matplotlib"]
# A checker and a solver that answer at once: one label connects the two vertices.
STAND_INS = {
    "mlst-check": "#!/bin/sh\ncase \"$*\" in\n  *--describe*) echo 'V=2 E=1 L=1' ;;\n"
                  "  *) echo 'feasible: 1 label, 1 component' ;;\nesac\n",
    "Ruvo": "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outpath ] && out=$2; shift; done\n"
            "printf '0\\n0.001' > \"$out\"\n",
}


class Interpreter(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mlst-interpreter-")
        self.fake_dir = os.path.join(self.dir, "bin")
        os.makedirs(self.fake_dir)
        self.fake = os.path.join(self.fake_dir, "python3")
        with open(self.fake, "w") as stream:
            # -S: no site packages, so none of Debian's python3-* modules.
            stream.write("#!/bin/sh\nexec %s -S \"$@\"\n" % interpreter.DEBIAN)
        os.chmod(self.fake, 0o755)
        self.path = self.fake_dir + os.pathsep + os.environ.get("PATH", "")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_script(self, *args, **env):
        environment = dict(os.environ, PATH=self.path, **env)
        for name in (interpreter.NAMED, interpreter.STARTED_AGAIN):
            if name not in env:
                environment.pop(name, None)
        # Started as a user starts it: its #! line takes the first python3 on PATH.
        return subprocess.run([SCRIPT] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=environment, cwd=self.dir, timeout=120)

    def test_which_interpreters_have_the_modules(self):
        self.assertEqual(interpreter.missing_in(self.fake), EVERY)
        self.assertEqual(interpreter.missing_in(interpreter.DEBIAN), [], "Debian's python3 lacks a module; "
                         "install python3-scipy python3-pandas python3-statsmodels python3-matplotlib "
                         "(./bootstrap.sh does)")
        self.assertIsNone(interpreter.missing_in(os.path.join(self.dir, "none")))
        found = interpreter.candidates(self.path)
        self.assertEqual(found[0], self.fake)
        self.assertIn(os.path.realpath(interpreter.DEBIAN), [os.path.realpath(p) for p in found])
        chosen = interpreter.choose(path=self.path)
        self.assertNotEqual(chosen, self.fake)
        self.assertEqual(interpreter.missing_in(chosen), [])

    def test_the_runner_goes_on_under_an_interpreter_that_has_them(self):
        # A whole batch with stand-ins for Ruvo and mlst-check: the collection imports
        # SciPy, pandas, statsmodels and matplotlib, which the first python3 on PATH lacks.
        programs = os.path.join(self.dir, "programs")
        os.makedirs(programs)
        for name, text in STAND_INS.items():
            with open(os.path.join(programs, name), "w") as stream:
                stream.write(text)
            os.chmod(os.path.join(programs, name), 0o755)
        instances = os.path.join(self.dir, "inst")
        os.makedirs(instances)
        for name in ("a", "b"):
            with open(os.path.join(instances, name + ".txt"), "w") as stream:
                stream.write("p 2 1 1\ne 0 1 0\n")
        done = self.run_script("--instances", instances, "--solvers", "Ruvo", "--seeds", "1-2", "--bin", programs,
                               "--out", "out")
        self.assertEqual((done.stderr, done.returncode), ("", 0), done.stdout)
        self.assertIn("tables: out/tables/classes.md", done.stdout)
        with open(os.path.join(self.dir, "out", "tables", "comparisons.md"), encoding="utf-8") as stream:
            self.assertIn("## all classes: 2 instances compared, 1 series", stream.read())
        with open(os.path.join(self.dir, "out", "run-info.jsonl"), encoding="utf-8") as stream:
            info = json.loads(stream.readline())
        self.assertNotEqual(info["python"], self.fake)
        self.assertEqual(interpreter.missing_in(info["python"]), [])
        for name in EVERY:
            self.assertTrue(info["libraries"][name], name)
        # The usage text needs no module.
        done = self.run_script("--help", MLST_BATCH_PYTHON=self.fake)
        self.assertEqual((done.returncode, done.stdout.split("\n", 1)[0]),
                         (0, "Usage: mlst-batch --instances FILE_OR_FOLDER... --out FOLDER [options]"))

    def test_an_interpreter_named_without_them_is_refused_in_one_line(self):
        cases = [  # the interpreter named, the line
            (None, "mlst-batch: MLST_BATCH_PYTHON (%s) lacks the Python modules scipy, pandas, statsmodels, "
                   "matplotlib (Debian packages python3-scipy, python3-pandas, python3-statsmodels, "
                   "python3-matplotlib, which ./bootstrap.sh installs); install them, or name an interpreter that "
                   "has them in MLST_BATCH_PYTHON"),
            (os.path.join(self.dir, "none"), "mlst-batch: MLST_BATCH_PYTHON names '%s', which does not run as a "
                                             "Python interpreter"),
        ]
        for named, line in cases:
            named = named or self.fake
            done = self.run_script("--instances", "missing", "--out", "out", MLST_BATCH_PYTHON=named)
            self.assertEqual((done.stdout, done.stderr, done.returncode), (line % named + "\n", "", 1))
            self.assertFalse(os.path.exists(os.path.join(self.dir, "out")))

    def test_the_line_when_no_interpreter_has_them(self):
        self.assertEqual(interpreter.refusal(["scipy"]),
                         "mlst-batch: no python3 on PATH nor /usr/bin/python3 has the Python module scipy (Debian "
                         "package python3-scipy, which ./bootstrap.sh installs); install it, or name an interpreter "
                         "that has it in MLST_BATCH_PYTHON")


if __name__ == "__main__":
    unittest.main()
