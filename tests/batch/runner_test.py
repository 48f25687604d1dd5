"""mlst-batch's runner under faults, run for real: a runner killed with SIGKILL takes its
jobs along; a batch does not start while runs of an earlier one are still going in its
folder; files keep the mode a plain write gives; unreadable index lines are kept; a
file-size limit (a full disk) leaves every file whole; a result file that changes while
it is checked is not taken for what was checked; a closed standard output; a --config
that its solver refuses.

The solver is a stand-in that blocks until the test creates a file, so that a run is
live exactly as long as the test wants it; every wait is a poll with a bound, never a
fixed sleep. Paths of the built programs come from the environment: MLST_BATCH (the
runner), MLST_CHECK (the checker) and MLST_BIN (the build folder, for the real solvers).
"""
import csv
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BATCH = os.environ.get("MLST_BATCH", "")
CHECK = os.environ.get("MLST_CHECK", "")
BUILD = os.environ.get("MLST_BIN", "")  # the build folder, for the real solvers
BOUND = 20.0  # seconds any awaited state may take before the test fails

# A path instance: labels 0 and 1 connect it.
INSTANCE = "p 3 2 2\ne 0 1 0\ne 1 2 1\n"

# Stands for a long search: says it started, then waits for STATE/release; it prints a
# progress line and writes a result file only then.
STAND_IN = """#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = --outpath ] && out=$2; shift; done
touch "%(state)s/started.$$"
while [ ! -e "%(state)s/release" ]; do sleep 0.02; done
echo '0: 2 time: 0.01'
printf '0,1\\n0.01' > "$out"
"""


def poll(condition, what):
    """Waits until condition() holds, for at most BOUND seconds."""
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("still not %s after %g s" % (what, BOUND))


def processes_naming(text):
    """(pid, command line) of every process whose command line holds `text`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as stream:
                words = stream.read().split(b"\0")
        except OSError:
            continue
        line = b" ".join(words).decode("utf-8", "replace")
        if text in line:
            found.append((int(name), line[:200]))
    return found


@unittest.skipUnless(os.path.isdir("/proc") and BATCH and CHECK, "needs /proc, MLST_BATCH and MLST_CHECK")
class RunnerUnderFaults(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="mlst-batch-runner-"))
        self.state = os.path.join(self.dir, "state")
        os.makedirs(self.state)
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        os.symlink(CHECK, os.path.join(self.bin, "mlst-check"))
        search = os.path.join(self.bin, "mlst-search")
        with open(search, "w", encoding="utf-8") as stream:
            stream.write(STAND_IN % {"state": self.state})
        os.chmod(search, 0o755)
        self.instance = os.path.join(self.dir, "inst.txt")
        with open(self.instance, "w", encoding="utf-8") as stream:
            stream.write(INSTANCE)
        self.out = os.path.join(self.dir, "out")
        self.started = []

    def tearDown(self):
        self.release()
        for process in self.started:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        # Whatever of this test outlived its runner (a fault the test caught), by its id.
        for pid, _line in processes_naming(self.dir):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def command(self, *extra, seeds="1"):
        return [BATCH, "--instances", self.instance, "--solvers", "mlst-search", "--seeds", seeds, "--time", "60",
                "--jobs", "2", "--out", self.out, "--bin", self.bin] + list(extra)

    def start(self, words, env=None, log=None):
        """A process in a session of its own, its output into `log`."""
        with open(log or os.devnull, "wb") as stream:
            process = subprocess.Popen(words, stdin=subprocess.DEVNULL, stdout=stream, stderr=subprocess.STDOUT,
                                       start_new_session=True, env=dict(os.environ, **(env or {})))
        self.started.append(process)
        return process

    def run_batch(self, *extra, seeds="1", preexec=None):
        return subprocess.run(self.command(*extra, seeds=seeds), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, check=False, preexec_fn=preexec)

    def folder_files(self):
        """{path under the output folder: bytes} of its files outside runs/ but the lock
        (which names the last runner)."""
        files = {}
        for root, dirs, names in os.walk(self.out):
            dirs[:] = [name for name in dirs if name != "runs"]
            for name in names:
                path = os.path.join(root, name)
                if path == os.path.join(self.out, ".lock"):
                    continue
                with open(path, "rb") as stream:
                    files[os.path.relpath(path, self.out)] = stream.read()
        return files

    def rows(self):
        with open(os.path.join(self.out, "results.csv"), encoding="utf-8") as stream:
            return list(csv.DictReader(stream))

    def started_runs(self):
        return [name for name in os.listdir(self.state) if name.startswith("started.")]

    def release(self):
        open(os.path.join(self.state, "release"), "w").close()

    def test_a_runner_killed_with_sigkill_takes_its_jobs_along(self):
        runner = self.start(self.command(seeds="1-2"))
        poll(lambda: len(self.started_runs()) == 2, "both runs started")
        self.assertTrue(processes_naming(self.out + "/.joblog.current"), "GNU parallel runs the jobs")
        os.kill(runner.pid, signal.SIGKILL)
        runner.wait()
        # Neither GNU parallel nor a job wrapper nor a solver names the folder any more.
        poll(lambda: not processes_naming(self.out), "every process of the batch gone: %s"
             % processes_naming(self.out))
        # The stopped runs are not complete: the same command runs them again.
        self.release()
        again = self.run_batch(seeds="1-2")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertEqual(again.stdout.decode().split("\n")[0],
                         "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 0 complete already, 2 to run")

    def test_live_runs_of_an_earlier_batch_hold_off_the_next(self):
        script = os.path.join(self.dir, "array.sh")
        written = self.run_batch("--slurm", script)
        self.assertEqual(written.returncode, 0, written.stdout)
        # What Slurm would do for the array's one task: its run stays live until released.
        task = self.start(["/bin/bash", script], env={"SLURM_ARRAY_TASK_ID": "1"})
        poll(self.started_runs, "the task's run started")

        refused = self.run_batch()
        self.assertEqual(refused.returncode, 1, refused.stdout)
        self.assertEqual(refused.stdout.decode(), "mlst-batch: runs of an earlier batch are still going in '%s'; "
                                                  "wait for them to end, or give --wait\n" % self.out)
        self.assertEqual(refused.stderr, b"")

        log = os.path.join(self.dir, "waiting.log")
        waiting = self.start(self.command("--wait"), log=log)
        line = "mlst-batch: waiting for the runs of an earlier batch that are still going in '%s'\n" % self.out

        def waited():
            with open(log, encoding="utf-8") as stream:
                return stream.read() == line
        poll(waited, "the second batch waiting")
        self.assertEqual(len(self.started_runs()), 1, "the waiting batch started no run")
        self.release()
        self.assertEqual(task.wait(timeout=BOUND), 0)
        self.assertEqual(waiting.wait(timeout=BOUND), 0)
        with open(log, encoding="utf-8") as stream:
            lines = stream.read().split("\n")
        # It went on once the run had ended, and took it up instead of running it again.
        self.assertEqual(lines[1], "mlst-batch: 1 run (1 instance x 1 solver x 1 seed): 0 complete already, "
                                   "1 finished earlier without a row, 0 to run")
        self.assertEqual(len(self.started_runs()), 1)


    def test_a_closed_standard_output_never_stops_the_batch(self):
        # mlst-batch ... | head -1: the reader goes away after the first line.
        runner = subprocess.Popen(self.command(seeds="1-2"), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)
        self.started.append(runner)
        first = runner.stdout.readline().decode()
        self.assertTrue(first.startswith("mlst-batch: 2 runs "), first)
        runner.stdout.close()
        poll(lambda: len(self.started_runs()) == 2, "both runs started")
        self.release()  # the runs end, and the runner has lines to show
        self.assertEqual(runner.wait(timeout=BOUND), 0)
        self.assertEqual(runner.stderr.read(), b"")
        self.assertEqual([row["outcome"] for row in self.rows()], ["ok", "ok"])
        self.assertFalse(os.path.exists(os.path.join(self.out, ".joblog.current")))
        with open(os.path.join(self.out, "joblog"), encoding="utf-8") as stream:
            self.assertEqual(len(stream.read().splitlines()), 3, "a header and both jobs")

    @unittest.skipUnless(BUILD, "needs MLST_BIN")
    def test_a_config_its_solver_refuses_is_refused_before_anything_runs(self):
        # (and the grid line of one it takes)
        cases = [  # configuration, the solver's line
            ("x=Dornik --rho 2", "Dornik refuses --config 'x=Dornik --rho 2': The rarity parameter rho should be "
                                 "in the (0,1) range."),
            ("x=mlst-exact --threads 0", "mlst-exact refuses --config 'x=mlst-exact --threads 0': The number of "
                                         "threads should be positive integer."),
            ("x=mlst-search --iterations 0", "mlst-search refuses --config 'x=mlst-search --iterations 0': The "
                                             "iteration budget should be positive integer."),
            # Past what the option parser takes: the solver prints its usage.
            ("x=mlst-search --target 99999999999999999999",
             "mlst-search refuses --config 'x=mlst-search --target 99999999999999999999': it printed its usage "
             "(status 1)"),
        ]
        for config, line in cases:
            done = subprocess.run([BATCH, "--instances", self.instance, "--config", config, "--time", "60", "--out",
                                   self.out, "--bin", BUILD], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=60, check=False)
            self.assertEqual((done.returncode, done.stdout.decode(), done.stderr), (2, "mlst-batch: %s\n" % line, b""))
            self.assertFalse(os.path.exists(self.out), "a refused command creates nothing")
        # Options the solver takes pass the trial (written as a Slurm array: nothing runs).
        # The grid line does not multiply Ruvo's runs by time limits, which it takes none of.
        done = subprocess.run([BATCH, "--instances", self.instance, "--solvers", "Ruvo", "--config",
                               "x=Dornik --rho 0.5 --N 50", "--seeds", "1-3", "--time", "60,120", "--out", self.out,
                               "--bin", BUILD, "--slurm", os.path.join(self.dir, "a.sh")],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout.decode().split("\n")[0],
                         "mlst-batch: 9 runs (1 instance x 2 solvers x 3 seeds x 2 time limits for all but Ruvo): "
                         "0 complete already, 9 to run")

    def test_files_keep_the_mode_a_plain_write_gives(self):
        self.release()
        ran = self.run_batch(preexec=lambda: os.umask(0o027))
        self.assertEqual(ran.returncode, 0, ran.stdout)
        for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                     "records.jsonl", "run-info.jsonl", "joblog"):
            self.assertEqual(os.stat(os.path.join(self.out, name)).st_mode & 0o777, 0o640, name)
        # A file that is there already keeps its own mode when it is replaced.
        os.chmod(os.path.join(self.out, "results.csv"), 0o604)
        again = self.run_batch(seeds="1-2", preexec=lambda: os.umask(0o077))
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertEqual(len(self.rows()), 2)
        self.assertEqual(os.stat(os.path.join(self.out, "results.csv")).st_mode & 0o777, 0o604)
        self.assertEqual(os.stat(os.path.join(self.out, "summary.txt")).st_mode & 0o777, 0o640)

    def test_unreadable_index_lines_are_moved_aside_with_a_warning(self):
        self.release()
        self.assertEqual(self.run_batch(seeds="1-2").returncode, 0)
        index = os.path.join(self.out, "records.jsonl")
        with open(index, "rb") as stream:
            good = stream.read()
        broken = b'{"id": "cut short\n[1, 2]\n\xff not text\n'
        with open(index, "ab") as stream:
            stream.write(broken)
        again = self.run_batch(seeds="1-2")
        self.assertEqual(again.returncode, 0, again.stdout)
        lines = again.stdout.decode().split("\n")
        self.assertEqual(lines[0], "mlst-batch: warning: 3 lines of %s/records.jsonl could not be read as a record; "
                                   "moved to %s/records.unreadable.jsonl" % (self.out, self.out))
        self.assertEqual(lines[1], "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 2 complete already "
                                   "(--redo runs them again), 0 to run")
        with open(os.path.join(self.out, "records.unreadable.jsonl"), "rb") as stream:
            self.assertEqual(stream.read(), broken)
        with open(index, "rb") as stream:
            self.assertEqual(stream.read(), good)
        # Once moved, they are not moved again.
        third = self.run_batch(seeds="1-2")
        self.assertNotIn("warning", third.stdout.decode())
        with open(os.path.join(self.out, "records.unreadable.jsonl"), "rb") as stream:
            self.assertEqual(stream.read(), broken)

    def test_a_file_size_limit_leaves_every_file_whole(self):
        self.release()
        self.assertEqual(self.run_batch(seeds="1-2").returncode, 0)
        before = self.folder_files()
        # Forty more runs through a Slurm task, then taken up under a limit that their
        # records, the CSV and the summaries cannot fit in (a full disk fails the same way).
        script = os.path.join(self.dir, "array.sh")
        self.assertEqual(self.run_batch("--slurm", script, "--slurm-max-array", "1", seeds="1-42").returncode, 0)
        task = subprocess.run(["/bin/bash", script], env=dict(os.environ, SLURM_ARRAY_TASK_ID="1"),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
        self.assertEqual(task.returncode, 0, task.stdout)
        before["run-info.jsonl"] = self.folder_files()["run-info.jsonl"]  # the --slurm command's line

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        limited = self.run_batch(seeds="1-42", preexec=small_files)
        self.assertEqual(limited.returncode, 1, limited.stdout)
        self.assertEqual(limited.stdout.decode().split("\n")[-2],
                         "mlst-batch: cannot write '%s/records.jsonl': File too large; no file was left half "
                         "written, and the same command goes on from the records kept" % self.out)
        self.assertEqual(self.folder_files(), before, "every file as it was, no temporary file left")
        self.assertEqual(len([name for name in os.listdir(os.path.join(self.out, "runs")) if name.endswith(".json")]),
                         42, "the runs' own records stay")
        # Without the limit the same command takes them up.
        again = self.run_batch(seeds="1-42")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertIn(": 2 complete already (--redo runs them again), 40 finished earlier without a row, 0 to run",
                      again.stdout.decode().split("\n")[0])
        self.assertEqual(len(self.rows()), 42)

    def test_a_result_file_changed_while_it_is_checked_is_not_taken_as_checked(self):
        self.release()
        # A checker that rewrites the result file (one label: not a spanning set) first.
        os.unlink(os.path.join(self.bin, "mlst-check"))
        with open(os.path.join(self.bin, "mlst-check"), "w", encoding="utf-8") as stream:
            stream.write('#!/bin/sh\nprev=\nfor word in "$@"; do [ "$prev" = --result ] && printf \'0\\n0.5\' > "$word"; '
                         'prev=$word; done\nexec %s "$@"\n' % CHECK)
        os.chmod(os.path.join(self.bin, "mlst-check"), 0o755)
        ran = self.run_batch()
        self.assertEqual(ran.returncode, 0, ran.stdout)
        row = self.rows()[0]
        self.assertEqual((row["labels_used"], row["feasible"]), ("", ""), row)
        with open(os.path.join(self.out, "records.jsonl"), encoding="utf-8") as stream:
            record = json.loads(stream.readline())
        self.assertEqual(record["check"], "mlst-batch: the result file changed while it was checked")
        self.assertEqual(record["result"]["labels"], "0,1", "what the run wrote")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)  # a case by name, or all of them
