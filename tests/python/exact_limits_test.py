"""mlst.exact on a planted instance of 200,000 vertices, ended by its time limit, by a stop
from another thread or by SIGINT in each phase of its run: it returns soon with a
connecting set and the counting bound, which is the planted optimum here, and no proof.
The bounds on when a run returns are generous robustness checks, not measures of speed.

Run by CTest with the built package on PYTHONPATH and, in the environment,
MLST_SOURCE_DIR (the source tree) and MLST_GENERATE (the built generator).
"""

import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import mlst
from mlst_test import components_apart, read_edges

OPTIMUM = 2000
# Far more than a run should take beyond its limit or stop.
SLACK = 30.0


class LargePlanted(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "planted.txt")
        subprocess.run([os.environ["MLST_GENERATE"], "--planted", "--vertices", "200000", "--labels", "20000",
                        "--per-label", "100", "--seed", "1", "--out", cls.path], capture_output=True, check=True)
        with open(cls.path) as handle:
            assert handle.readline() == "c optimum %d\n" % OPTIMUM
        cls.instance = mlst.Instance.from_file(cls.path)
        cls.edges = read_edges(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def assert_stopped_soon_without_a_false_claim(self, result, started, end, stopped):
        self.assertLess(time.monotonic() - started, end + SLACK)
        self.assertEqual(result.stopped, stopped)
        self.assertFalse(result.proven)
        self.assertEqual(result.bound, OPTIMUM)
        self.assertGreaterEqual(result.size, OPTIMUM)
        self.assertEqual(components_apart(*self.edges, result.labels), 1)

    def test_a_time_limit_ends_the_run(self):
        for seconds in (0.01, 1.0):
            with self.subTest(t=seconds):
                started = time.monotonic()
                result = mlst.exact(self.instance, t=seconds)
                self.assert_stopped_soon_without_a_false_claim(result, started, seconds, False)

    def test_a_stop_from_another_thread_ends_the_run_in_each_phase(self):
        # In the domination, the greedy start, the starting cuts and the finder.
        for delay in (0.05, 0.7, 1.2, 4.0):
            with self.subTest(delay=delay):
                stop = mlst.Stop()
                timer = threading.Timer(delay, stop.request)
                timer.start()
                started = time.monotonic()
                result = mlst.exact(self.instance, stop=stop)
                timer.join()
                self.assert_stopped_soon_without_a_false_claim(result, started, delay, True)

    def test_sigint_raises_keyboardinterrupt_with_the_best_set_and_bound(self):
        for delay in (0.1, 1.0):
            with self.subTest(delay=delay):
                timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
                timer.start()
                started = time.monotonic()
                with self.assertRaises(KeyboardInterrupt) as caught:
                    mlst.exact(self.instance)
                timer.join()
                self.assert_stopped_soon_without_a_false_claim(caught.exception.result, started, delay, True)


if __name__ == "__main__":
    unittest.main()
