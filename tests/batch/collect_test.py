"""The collector on a fixture of run records: rows, results.csv, the summary and class
cells, optima and gaps, the plot data of performance profiles, time to target and
convergence. Expected values are worked out by hand from the fixture."""
import csv
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "batch"))

from mlstbatch import collect  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "data", "batch")
ORDER = ("Ruvo", "ce", "ex")


def load(ids=None, change=None):
    records = []
    with open(os.path.join(FIXTURE, "records.jsonl"), encoding="utf-8") as stream:
        for line in stream:
            record = json.loads(line)
            if ids is None or record["id"] in ids:
                record.update((change or {}).get(record["id"], {}))
                records.append(record)
    return records


def optima():
    with open(os.path.join(FIXTURE, "optima.txt"), encoding="utf-8") as stream:
        return collect.parse_optima(stream.read(), "optima.txt")


def csv_dicts(text):
    return list(csv.DictReader(io.StringIO(text)))


class Rows(unittest.TestCase):
    def setUp(self):
        self.rows = collect.make_rows(load(), optima(), ORDER)
        self.table = csv_dicts(collect.results_csv(self.rows))
        self.by_id = {row.record["id"]: line for row, line in zip(self.rows, self.table)}

    def test_every_record_is_a_row_in_natural_order(self):
        self.assertEqual(list(self.table[0].keys()), list(collect.RESULT_COLUMNS))
        self.assertEqual(len(self.table), 14)
        self.assertEqual([line["instance"] for line in self.table], ["p1"] * 5 + ["r2"] * 4 + ["x3"] * 5)
        x3 = [(line["config"], line["time_limit"], line["seed"]) for line in self.table if line["instance"] == "x3"]
        self.assertEqual(x3, [("Ruvo", "", "1"), ("Ruvo", "", "2"), ("ce", "1", "1"), ("ce", "2", "1"), ("ex", "1", "")])

    def test_outcome_columns(self):
        cases = [  # id, labels_used, converged, feasible, elapsed_seconds, outcome, exit_status
            ("r02", "3", "yes", "yes", "0.001", "ok", "0"),
            ("r05", "", "", "", "0.25", "failed", "1"),
            ("r07", "", "", "", "3.5", "killed", ""),
            ("r09", "3", "yes", "no", "1", "ok", "0"),
            ("r13", "", "no", "no", "2", "ok", "0"),
            ("r14", "", "", "", "", "unstartable", ""),
        ]
        for run, labels, converged, feasible, elapsed, outcome, status in cases:
            line = self.by_id[run]
            self.assertEqual((line["labels_used"], line["converged"], line["feasible"], line["elapsed_seconds"],
                              line["outcome"], line["exit_status"]),
                             (labels, converged, feasible, elapsed, outcome, status), run)

    def test_optima_from_the_instance_the_table_and_exact_runs(self):
        cases = [  # id, optimum, source, lower bound, gap, relative gap
            ("r02", "3", "instance", "3", "0", "0"),
            ("r03", "3", "instance", "3", "1", "0.333333"),
            ("r01", "", "", "", "", ""),  # the earlier content of p1 had no optimum line
            ("r06", "4", "table", "4", "1", "0.25"),
            ("r09", "4", "table", "4", "", ""),  # infeasible: no gap
            ("r10", "5", "mlst-exact", "5", "1", "0.2"),
        ]
        for run, optimum, source, bound, gap, relative in cases:
            line = self.by_id[run]
            self.assertEqual((line["optimum"], line["optimum_source"], line["lower_bound"], line["gap"],
                              line["relative_gap"]), (optimum, source, bound, gap, relative), run)

    def test_a_lower_bound_alone_gives_no_gap(self):
        rows = collect.make_rows(load({"r10"}), optima(), ORDER)
        line = csv_dicts(collect.results_csv(rows))[0]
        self.assertEqual((line["optimum"], line["lower_bound"], line["gap"]), ("", "4", ""))

    def test_rows_of_an_earlier_content_or_program_are_kept_but_not_current(self):
        self.assertEqual(self.by_id["r01"]["current"], "no")
        self.assertEqual({line["current"] for run, line in self.by_id.items() if run != "r01"}, {"yes"})
        rebuilt = collect.make_rows(load(change={"r10": {"program_sha256": "rebuilt"},
                                                 "r14": {"program_sha256": "rebuilt"}}), optima(), ORDER)
        current = {row.record["id"] for row in rebuilt if row.current}
        # r14 is the latest Ruvo run: the Ruvo rows of the earlier build leave the summaries.
        self.assertEqual({"r02", "r03", "r06", "r07"} & current, set())
        self.assertEqual({"r10", "r14", "r04", "r11"} - current, set())

    def test_series_per_time_limit_only_when_a_configuration_has_several(self):
        names = {row.record["id"]: row.series for row in self.rows}
        self.assertEqual((names["r04"], names["r12"], names["r13"], names["r11"], names["r02"]),
                         ("ce@1s", "ce@1s", "ce@2s", "ex", "Ruvo"))
        single = collect.make_rows(load({"r04", "r05"}), {}, ORDER)
        self.assertEqual({row.series for row in single}, {"ce"})

    def test_names_that_need_quoting(self):
        rows = collect.make_rows(load({"r02"}, {"r02": {"instance": 'odd, "name"'}}), {}, ORDER)
        text = collect.results_csv(rows)
        self.assertIn('\n"odd, ""name""",', text)
        self.assertEqual(csv_dicts(text)[0]["instance"], 'odd, "name"')


class Summary(unittest.TestCase):
    def setUp(self):
        rows = collect.make_rows(load(), optima(), ORDER)
        self.groups = collect.summary_groups(rows)
        self.cells = {(line["instance"], line["solver"]): line for line in csv_dicts(collect.summary_csv(self.groups))}
        self.classes = collect.class_groups(rows)

    def test_order_and_header(self):
        self.assertEqual(list(self.cells), [("p1", "Ruvo"), ("p1", "ce@1s"), ("r2", "Ruvo"), ("r2", "ce@1s"),
                                            ("x3", "Ruvo"), ("x3", "ce@1s"), ("x3", "ce@2s"), ("x3", "ex")])
        self.assertEqual(collect.summary_csv(self.groups).split("\n", 1)[0], ",".join(collect.SUMMARY_COLUMNS))

    def test_cells(self):
        columns = ("runs", "failed", "killed", "unstartable", "feasible_share", "best", "mean", "worst",
                   "mean_seconds", "optimum", "hit_rate", "mean_relative_gap")
        expected = {
            ("p1", "Ruvo"): ("2", "0", "0", "0", "1", "3", "3.5", "4", "0.002", "3", "0.5", "0.166667"),
            ("p1", "ce@1s"): ("2", "1", "0", "0", "0.5", "3", "3", "3", "0.625", "3", "0.5", "0"),
            # The killed run's 3.5 s are not a run time: only complete runs are timed.
            ("r2", "Ruvo"): ("2", "0", "1", "0", "0.5", "5", "5", "5", "0.002", "4", "0", "0.25"),
            ("r2", "ce@1s"): ("2", "0", "0", "0", "0.5", "4", "4", "4", "1", "4", "0.5", "0"),
            ("x3", "Ruvo"): ("2", "0", "0", "1", "0.5", "6", "6", "6", "0.004", "5", "0", "0.2"),
            ("x3", "ce@2s"): ("1", "0", "0", "0", "0", "", "", "", "2", "5", "0", ""),
            ("x3", "ex"): ("1", "0", "0", "0", "1", "5", "5", "5", "0.5", "5", "1", "0"),
        }
        for key, values in expected.items():
            self.assertEqual(tuple(self.cells[key][c] for c in columns), values, key)

    def test_printed_table_shows_the_same_cells(self):
        lines = collect.summary_text(self.groups).splitlines()
        self.assertEqual(lines[0].split()[:3], ["instance", "solver", "runs"])
        self.assertEqual(len(lines), 1 + len(self.cells))
        self.assertEqual(lines[1].split(), ["p1", "Ruvo", "2", "2/2", "3", "3.5", "4", "0.002", "s", "0", "0", "0",
                                            "3", "0.5", "16.7%"])
        self.assertEqual(lines[7].split()[:8], ["x3", "ce@2s", "1", "0/1", "-", "-", "-", "2"])

    def test_class_cells(self):
        cells = {(line["n"], line["l"], line["d"], line["solver"]): line
                 for line in csv_dicts(collect.classes_csv(self.classes))}
        columns = ("instances", "runs", "feasible_share", "mean_labels", "mean_seconds", "hit_rate",
                   "mean_relative_gap")
        self.assertEqual(tuple(cells[("10", "5", "0.2", "Ruvo")][c] for c in columns),
                         ("2", "4", "0.75", "4", "0.002", "0.25", "0.194444"))
        self.assertEqual(tuple(cells[("10", "5", "0.2", "ce@1s")][c] for c in columns),
                         ("2", "4", "0.5", "3.5", "0.8125", "0.5", "0"))
        self.assertEqual(tuple(cells[("20", "8", "", "Ruvo")][c] for c in columns),
                         ("1", "2", "0.5", "6", "0.004", "0", "0.2"))
        self.assertEqual(list(cells)[0][:3], ("10", "5", "0.2"))

    def test_markdown_and_latex_tables(self):
        markdown = collect.classes_markdown(self.classes).splitlines()
        self.assertEqual(len(markdown), 2 + 2)  # header, rule, one line per class
        self.assertIn("| Ruvo labels | Ruvo time (s) | Ruvo hit rate |", markdown[0])
        self.assertEqual(markdown[2].split(" | ")[:6], ["| 10", "5", "0.2", "4.00", "0.002", "0.25"])
        renamed = collect.class_groups(collect.make_rows(load({"r02"}, {"r02": {"config": "fast_ce"}}), {}, ()))
        latex = collect.classes_latex(renamed)
        self.assertIn(r"\multicolumn{3}{c}{fast\_ce}", latex)
        for rule in (r"\toprule", r"\midrule", r"\bottomrule"):
            self.assertEqual(latex.count(rule), 1, rule)
        body = latex.split("\\midrule\n")[1].split("\\bottomrule")[0]
        self.assertEqual(body, "10 & 5 & 0.2 & 3.00 & 0.001 & 1.00 \\\\\n")


class PlotData(unittest.TestCase):
    def test_performance_profile(self):
        two = ("r02", "r03", "r04", "r05", "r06", "r07", "r08", "r09")
        cases = [
            # p1: Ruvo 3.5, ce 3; r2: Ruvo 5, ce 4.
            (load(set(two)), {"Ruvo": [(3.5 / 3, 0.5), (1.25, 1.0)], "ce": [(1.0, 1.0)]}, 2),
            # x3 as well, where ce never converged: it never reaches that instance.
            (load(set(two) | {"r10", "r13"}, {"r13": {"time_limit": 1.0}}),
             {"Ruvo": [(1.0, 1 / 3), (3.5 / 3, 2 / 3), (1.25, 1.0)], "ce": [(1.0, 2 / 3)]}, 3),
        ]
        for records, expected, count in cases:
            profile, counted = collect.performance_profile(collect.summary_groups(collect.make_rows(records, optima())))
            self.assertEqual(counted, count)
            self.assertEqual(set(profile), set(expected))
            for name, steps in expected.items():
                self.assertEqual(len(profile[name]), len(steps), name)
                for (tau, share), (want_tau, want_share) in zip(profile[name], steps):
                    self.assertAlmostEqual(tau, want_tau)
                    self.assertAlmostEqual(share, want_share)

    def test_time_to_target_and_convergence(self):
        rows = [row for row in collect.make_rows(load(), optima(), ORDER) if row.current and row.instance == "p1"]
        target, curves = collect.time_to_target(rows)
        self.assertEqual(target, 3)
        # Ruvo: seed 1 found 3 at its end, seed 2 never; ce: seed 1 reached 3 at 0.5 s by its trace.
        self.assertEqual(curves, {"Ruvo": [(0.001, 0.25)], "ce@1s": [(0.5, 0.25)]})
        self.assertEqual(collect.convergence(rows), {"Ruvo": [(0.001, 3.0), (0.003, 3.5)],
                                                     "ce@1s": [(0.1, 5.0), (0.5, 3.0), (1.0, 3.0)]})
        # Without an optimum the target is the fewest labels any run found.
        x3 = [row for row in collect.make_rows(load({"r10", "r12"}), {}, ORDER) if row.instance == "x3"]
        self.assertEqual(collect.time_to_target(x3), (5, {"Ruvo": [], "ce": [(1.0, 0.5)]}))


class Optima(unittest.TestCase):
    def test_table_lines(self):
        self.assertEqual(collect.parse_optima("a 3\nname with spaces >=7\n\n# note\na >=2\n", "t"),
                         {"a": {"optimum": 3, "lower_bound": 2}, "name with spaces": {"lower_bound": 7}})
        for text, message in [("a\n", "t:1: write NAME OPTIMUM or NAME >=BOUND"),
                              ("a 3\nb x\n", "t:2: 'x' is not a label count"),
                              ("a -1\n", "t:1: '-1' is not a label count")]:
            with self.assertRaises(ValueError) as raised:
                collect.parse_optima(text, "t")
            self.assertEqual(str(raised.exception), message)


class Files(unittest.TestCase):
    def test_collect_writes_every_file_and_leaves_no_stale_plot(self):
        out = tempfile.mkdtemp()
        try:
            for name in ("labels.png", "profile.png"):
                with open(os.path.join(out, name), "w") as stream:
                    stream.write("from an earlier collection")
            _rows, messages = collect.collect(out, load(), optima(), ORDER, 24, None, "exp")
            self.assertEqual(messages[0], "results: exp/results.csv (14 rows)")
            self.assertEqual(messages[-1], "plot skipped: gnuplot not found")
            for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                         "tables/classes.tex", "plot.gp", "plots/labels-Ruvo.dat", "plots/ttt-p1-Ruvo.dat"):
                self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
            for name in ("labels.png", "profile.png"):
                self.assertFalse(os.path.exists(os.path.join(out, name)), name)
            with open(os.path.join(out, "summary.txt"), encoding="utf-8") as stream:
                self.assertEqual(messages[1:1 + len(stream.read().splitlines())][0].split()[0], "instance")
        finally:
            shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main()
