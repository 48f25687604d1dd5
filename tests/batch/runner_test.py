"""mlst-batch's runner under faults, run for real: a runner killed with SIGKILL takes its
jobs along, and a batch does not start while runs of an earlier one are still going in
its folder.

The solver is a stand-in that blocks until the test creates a file, so that a run is
live exactly as long as the test wants it; every wait is a poll with a bound, never a
fixed sleep. Paths of the built programs come from the environment: MLST_BATCH (the
runner) and MLST_CHECK (the checker).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BATCH = os.environ.get("MLST_BATCH", "")
CHECK = os.environ.get("MLST_CHECK", "")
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

    def run_batch(self, *extra, seeds="1"):
        return subprocess.run(self.command(*extra, seeds=seeds), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, check=False)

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
