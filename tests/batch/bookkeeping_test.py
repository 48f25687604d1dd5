"""The runner's bookkeeping columns of results.csv (time to best, wall seconds, stop
reason, label set, refusal) and killed or interrupted runs, which keep their rows but
count as no result, on the collector's fixture of run records; the progress lines the
runs' traces are read from."""
import csv
import io
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "batch"))

from collect_test import ORDER, load, optima  # noqa: E402
from mlstbatch import collect, job, solvers  # noqa: E402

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
