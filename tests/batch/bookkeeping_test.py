"""The runner's bookkeeping columns of results.csv (time to best, wall seconds, stop
reason, label set, refusal) and killed or interrupted runs, which keep their rows but
count as no result, on the collector's fixture of run records; the progress lines the
runs' traces are read from."""
import csv
import io
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "batch"))

from collect_test import ORDER, load, optima  # noqa: E402
from mlstbatch import collect, grid, job, parallel, solvers  # noqa: E402
from mlstbatch.record import write_record  # noqa: E402

RHO = "The rarity parameter rho should be in the (0,1) range."
# r07 was interrupted after its run had reported a feasible set of 3 labels.
# 4 labels, the optimum of r2 in the fixture's table: fewer would contradict it.
INTERRUPTED = {"result": {"labels": "0,1,2,3", "seconds": "1.7"}, "check": "feasible: 4 labels, 1 component",
               "reason": "stopped by signal 15", "trace": [[0.4, 4]]}


def table(change=None):
    rows = collect.make_rows(load(change=change), optima(), ORDER)
    lines = list(csv.DictReader(io.StringIO(collect.results_csv(rows))))
    return rows, {row.record["id"]: line for row, line in zip(rows, lines)}


class Columns(unittest.TestCase):
    def test_the_columns_of_each_kind_of_run(self):
        _rows, lines = table({"r05": {"first_line": RHO, "last_line": "usage"}, "r07": {"reason": "safety kill after 3 s"},
                              "r13": {"stop_reason": "time limit"}, "r14": {"reason": "cannot start /bin/x: gone"}})
        cases = [  # id, time_to_best, wall_seconds, stop_reason, label_set, refusal
            ("r04", "0.5", "", "finished", "0,1,4", ""),  # the trace reached 3 labels at 0.5 s
            ("r02", "0.001", "", "finished", "0,1,2", ""),  # no trace: the result's seconds
            ("r05", "", "0.25", "failed", "", RHO),
            ("r07", "", "3.5", "safety kill", "", ""),
            ("r13", "", "", "time limit", "", ""),  # did not converge: no label set
            ("r14", "", "", "not started", "", "cannot start /bin/x: gone"),
        ]
        for run, best, wall, reason, labels, refusal in cases:
            line = lines[run]
            self.assertEqual((line["time_to_best"], line["wall_seconds"], line["stop_reason"], line["label_set"],
                              line["refusal"]), (best, wall, reason, labels, refusal), run)


    def test_processor_seconds_and_load_average(self):
        _rows, lines = table({"r02": {"cpu_seconds": 0.25, "load_average": 3.5}})
        self.assertEqual((lines["r02"]["cpu_seconds"], lines["r02"]["load_average"]), ("0.25", "3.5"))
        self.assertEqual((lines["r03"]["cpu_seconds"], lines["r03"]["load_average"]), ("", ""))


class Progress(unittest.TestCase):
    """The progress line, on a clock the test sets and a job log it writes."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.dir, "runs"))
        instance = grid.Instance("i", "/i.txt", sha256="x")
        config = grid.Config("c", solvers.BY_NAME["mlst-search"], ())
        self.runs = grid.make_runs([instance], [config], [1, 2, 3, 4], [30.0], None)
        self.log = os.path.join(self.dir, "joblog")
        self.now = [100.0]
        self.shown = []
        self.real_show = parallel.show
        parallel.show = self.shown.append

    def tearDown(self):
        parallel.show = self.real_show
        shutil.rmtree(self.dir)

    def finish(self, number, outcome):
        run = self.runs[number - 1]
        write_record(os.path.join(self.dir, "runs", run.key + ".json"), {"id": run.id, "outcome": outcome})
        with open(self.log, "a") as stream:
            if os.path.getsize(self.log) == 0:
                stream.write("Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n")
            stream.write("%d\t:\t0\t1\t0\t0\t0\t0\tx\n" % number)

    def progress(self, terminal):
        open(self.log, "w").close()
        return parallel.Progress(self.runs, os.path.join(self.dir, "runs"), self.log, 2, terminal,
                                 clock=lambda: self.now[0])

    def test_a_log_gets_a_line_a_minute_and_a_last_one(self):
        progress = self.progress(False)
        progress.show()  # before any run: the time limits over the jobs, 4 x 30 s / 2
        self.finish(1, "ok")
        self.now[0] += 20
        progress.show()  # within the minute: nothing
        self.finish(2, "failed")
        self.now[0] += 50
        progress.show()  # 2 of 4 in 70 s: 70 s to go
        self.finish(3, "killed")
        self.finish(4, "verdict")
        self.now[0] += 5
        progress.show(final=True)
        self.assertEqual(self.shown, ["0/4 runs done, 0 failures, about 1 min 0 s left\n",
                                      "2/4 runs done, 1 failure, about 1 min 10 s left\n",
                                      "4/4 runs done, 2 failures, in 1 min 15 s\n"])

    def test_a_terminal_gets_the_line_rewritten_in_place(self):
        progress = self.progress(True)
        progress.show()
        self.finish(2, "unstartable")
        self.now[0] += 4
        progress.show()
        progress.show()  # nothing new: nothing written
        for number in (1, 3, 4):
            self.finish(number, "ok")
        progress.show(final=True)
        first, second = "0/4 runs done, 0 failures, about 1 min 0 s left", "1/4 runs done, 1 failure, about 12 s left"
        # Each line over the last one, blanks over what is left of a longer one.
        self.assertEqual(self.shown, ["\r" + first, "\r" + second.ljust(len(first)),
                                      "\r" + "4/4 runs done, 1 failure, in 4 s".ljust(len(second)) + "\n"])


class InstanceComments(unittest.TestCase):
    def test_the_optima_an_instance_file_claims(self):
        cases = [  # comment lines, optimum, every optimum when they differ
            ("c optimum 9\n", 9, None),
            ("c optimum 9\nc density 0.2\nc optimum 9\n", 9, None),
            ("c optimum 9\nc optimum 11\n", 9, [9, 11]),
            ("c density 0.2\n", None, None),
        ]
        folder = tempfile.mkdtemp()
        try:
            for comments, optimum, optima in cases:
                path = os.path.join(folder, "i.txt")
                with open(path, "w") as stream:
                    stream.write("p 2 1 1\n" + comments + "e 0 1 0\n")
                instance = grid.Instance("i", path)
                grid.read_instance(instance)
                self.assertEqual((instance.optimum, instance.optima), (optimum, optima), comments)
                run = grid.make_runs([instance], [grid.Config("Ruvo", solvers.BY_NAME["Ruvo"], ())], [1], [None],
                                     None)[0]
                self.assertEqual(run.plan_fields().get("comment_optima"), optima)
        finally:
            shutil.rmtree(folder)


class InterruptedRuns(unittest.TestCase):
    def test_an_interrupted_run_is_shown_as_such_and_counts_as_no_result(self):
        rows, lines = table({"r07": INTERRUPTED})
        line = lines["r07"]
        # Its row says what it had and that it was interrupted ...
        self.assertEqual((line["outcome"], line["stop_reason"], line["labels_used"], line["feasible"]),
                         ("killed", "interrupted", "4", "yes"))
        # ... but the summary takes it for no result: not feasible, not timed, no hit.
        cells = {(g_instance, series): group for g_instance, series, _limit, group in collect.summary_groups(rows)}
        group = cells[("r2", "Ruvo")]
        self.assertEqual((group.runs, group.killed, group.feasible, group.best, group.mean, group.mean_seconds,
                          group.hit_rate), (2, 1, 1, 5, 5, 0.002, 0.0))

    def test_once_it_runs_again_and_completes_it_counts(self):
        rows, _lines = table({"r07": dict(INTERRUPTED, outcome="ok", exit_status=0, finished="2026-01-01T00:00:20Z")})
        group = {(i, s): g for i, s, _l, g in collect.summary_groups(rows)}[("r2", "Ruvo")]
        self.assertEqual((group.feasible, group.best, group.killed), (2, 4, 0))


class StopReasons(unittest.TestCase):
    def test_why_a_run_that_ended_on_its_own_stopped(self):
        timed = {"args": ["--graph", "g.txt", "--outpath", "r", "--t", "2"]}
        cases = [  # record, job, stop reason
            ({"outcome": "ok", "proven_optimum": 4, "result": {"seconds": "0.3"}}, timed, "optimum"),
            ({"outcome": "ok", "lower_bound": 3, "result": {"seconds": "2.01"}}, timed, "time limit"),
            ({"outcome": "ok", "result": {"seconds": "2.0004"}}, timed, "time limit"),
            ({"outcome": "ok", "result": {"seconds": "0.7"}}, timed, "finished"),  # a target, an iteration budget
            ({"outcome": "ok", "result": {"seconds": "0.001"}}, {"args": ["--graph", "g.txt"]}, "finished"),
            ({"outcome": "ok"}, timed, "finished"),  # no result file
            ({"outcome": "verdict"}, timed, "verdict"),
            ({"outcome": "failed"}, timed, "failed"),
        ]
        for record, run, reason in cases:
            self.assertEqual(job._stop_reason(record, run), reason, record)


class ProgressLines(unittest.TestCase):
    def test_the_lines_each_solver_prints(self):
        cases = [  # solver, line, (seconds, labels) or None
            ("mlst-search", "12: 5 time: 0.25", (0.25, 5)),
            ("mlst-search", "12: 5 time: 0.25 (restart)", (0.25, 5)),
            ("mlst-exact", "bound: 3 best: 10 time: 0.5", (0.5, 10)),
            # A source tag after the best value, or at the end of the line.
            ("mlst-exact", "bound: 3 best: 10 (search) time: 0.5", (0.5, 10)),
            ("mlst-exact", "bound: 3 best: 10 time: 0.5 (cbc)", (0.5, 10)),
            ("mlst-exact", "bound: 3 best: 10 (two words) time: 0.5", None),
            ("mlst-exact", "best 10, lower bound 3", None),
            ("Dornik", "12: 3 2 time: 0.25", (0.25, 2)),
            ("Dornik", "12: 3 2.5 time: 0.25", None),  # a score with a penalty is no label count
            ("PALVO", "4: 1 5 - 3", (7.0, 5)),  # stamped when it arrives
            ("PALVO", "4: 2 5 - 3", None),  # two components: not a spanning set
        ]
        for name, line, point in cases:
            self.assertEqual(job._trace_point(solvers.BY_NAME[name], line, 7.0), point, (name, line))


if __name__ == "__main__":
    unittest.main(verbosity=2)
