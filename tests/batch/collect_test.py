"""The collector on a fixture of run records: rows, results.csv, the summary and class
cells, optima, best known values, contradictions and gaps, classes from attributes, the
marks of the printed tables, the paired test, and the plot data of performance profiles,
time to target and convergence. Expected values are worked out by hand from the fixture."""
import csv
import io
import json
import math
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "batch"))

from mlstbatch import cache, collect, files, palette, plots, stats, tables  # noqa: E402
from mlstbatch.curves import convergence, performance_profile, profile_curve, time_to_target  # noqa: E402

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

    def test_natural_order_of_names(self):
        cases = [  # names in their natural order
            ["r100-2", "r100-10", "r200-1"],
            # Densities compare by their values, not as the digit runs 05, 2 and 5.
            ["r100-0.05-1", "r100-0.05-2", "r100-0.2-1", "r100-0.5-1", "r100-1-1"],
            ["p100-5-2", "p100-12-1", "p100-12-10"],
            # Equal values by their text, so that the order is the same every time.
            ["x-0.5", "x-0.50", "x-1"],
            ["a", "a1", "b"],
        ]
        for names in cases:
            self.assertEqual(sorted(reversed(names), key=files.natural_key), names)
            self.assertEqual(sorted(names[1:] + names[:1], key=files.natural_key), names)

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
            ("r01", "", "", "", "0", "0"),  # the earlier content of p1: its own best known value
            ("r06", "4", "table", "4", "1", "0.25"),
            ("r09", "4", "table", "4", "", ""),  # infeasible: no gap
            ("r10", "5", "mlst-exact", "5", "1", "0.2"),
        ]
        for run, optimum, source, bound, gap, relative in cases:
            line = self.by_id[run]
            self.assertEqual((line["optimum"], line["optimum_source"], line["lower_bound"], line["gap"],
                              line["relative_gap"]), (optimum, source, bound, gap, relative), run)

    def test_without_an_optimum_the_gap_is_to_the_best_known_value(self):
        # x3 without its mlst-exact run: a lower bound from the table, the best set any
        # run of the content found (Ruvo's 6; ce's 5 at 1 s is another run of the folder).
        cases = [  # records, id, lower bound, best known, reference kind, gap
            ({"r10"}, "r10", "4", "6", "best known", "0"),
            ({"r10", "r12"}, "r10", "4", "5", "best known", "1"),
            ({"r10", "r11"}, "r10", "5", "5", "optimum", "1"),
        ]
        for ids, run, bound, best, kind, gap in cases:
            rows = collect.make_rows(load(ids), optima(), ORDER)
            line = {row.record["id"]: l for row, l in zip(rows, csv_dicts(collect.results_csv(rows)))}[run]
            self.assertEqual((line["lower_bound"], line["best_known"], line["reference_kind"], line["gap"]),
                             (bound, best, kind, gap), ids)

    def test_time_to_best_from_the_trace(self):
        self.assertEqual(self.by_id["r04"]["time_to_best"], "0.5")  # trace 5 at 0.1 s, 3 at 0.5 s; ends at 1 s
        self.assertEqual(self.by_id["r02"]["time_to_best"], "0.001")  # no trace: the run's own seconds
        self.assertEqual(self.by_id["r05"]["time_to_best"], "")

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
        # Killed runs count as killed, never as finished: r2's Ruvo hit rate is over seed 1 alone.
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
        lines = tables.summary_text(self.groups).splitlines()
        self.assertEqual(lines[0].split()[:3], ["instance", "solver", "runs"])
        self.assertEqual(len(lines), 1 + len(self.cells))
        self.assertEqual(lines[1].split(), ["p1", "Ruvo", "2", "2/2", "3", "3.5", "4", "0.002", "s", "0.002", "s",
                                            "0", "0", "0", "3", "3", "3", "0.5", "16.7%", "optimum"])
        self.assertEqual(lines[7].split()[:8], ["x3", "ce@2s", "1", "0/1", "-", "-", "-", "2"])

    def test_class_cells_are_made_per_instance_first(self):
        cells = {(line["n"], line["l"], line["d"], line["solver"]): line
                 for line in csv_dicts(collect.classes_csv(self.classes))}
        columns = ("instances", "solved_instances", "runs", "solved", "feasible_share", "mean_labels", "std_labels",
                   "seed_std_labels", "mean_seconds", "hit_rate", "mean_relative_gap", "mean_gap_percent")
        expected = {
            # p1: 3 and 4 labels (optimum 3), mean 3.5, sd 0.707 over seeds, hit 1/2, gap 1/6; r2: 5 labels and
            # a killed run (optimum 4), hit 0/1, gap 1/4. Over the two instances: 4.25 +- 1.06, hit 0.25.
            ("10", "5", "0.2", "Ruvo"): ("2", "2", "4", "3", "0.75", "4.25", "1.06066", "0.707107", "0.002", "0.25",
                                         "0.208333", "20.8333"),
            # p1: 3 labels and a failed run; r2: 4 labels and an infeasible set: one set per instance.
            ("10", "5", "0.2", "ce@1s"): ("2", "2", "4", "2", "0.5", "3.5", "0.707107", "", "0.8125", "0.5", "0",
                                          "0"),
            ("20", "8", "", "Ruvo"): ("1", "1", "2", "1", "0.5", "6", "", "", "0.004", "0", "0.2", "20"),
            # Its one run did not converge: no set on its one instance.
            ("20", "8", "", "ce@2s"): ("1", "0", "1", "0", "0", "", "", "", "2", "0", "", ""),
        }
        for key, values in expected.items():
            self.assertEqual(tuple(cells[key][c] for c in columns), values, key)
        self.assertEqual((cells[("10", "5", "0.2", "Ruvo")]["killed"], cells[("10", "5", "0.2", "Ruvo")]["optima"]),
                         ("1", "2"))
        self.assertEqual(list(cells)[0][:3], ("10", "5", "0.2"))

    def test_markdown_table_a_block_per_class_and_a_line_per_series(self):
        order = ("Ruvo", "ce@1s", "ce@2s", "ex")
        markdown = tables.classes_markdown(self.classes, collect.DEFAULT_GROUP_BY, order).splitlines()
        self.assertEqual(markdown[0], "| n | l | d | instances | optima | series | solved | labels | sd seeds | gap % "
                                      "| hit | to best (s) |")
        self.assertEqual(markdown[2:8], [
            "| 10 | 5 | 0.2 | 2 | 2 | Ruvo | 3/4 | 4.25 ± 1.06 | 0.71 | 20.8 | 0.25 | 0.002 |",
            "|  |  |  |  |  | ce@1s | 2/4 | **3.50 ± 0.71** | - | 0.0 | 0.50 | 0.75 |",
            "| 20 | 8 | - | 1 | 1 | Ruvo | 1/2 | 6.00 | - | 20.0 | 0.00 | 0.004 |",
            "|  |  |  |  |  | ce@1s | 1/1 | **5.00** | - | 0.0 | 1.00 | 1 |",
            # No set on the class's one instance: marked, explained, never the best.
            "|  |  |  |  |  | ce@2s | 0/1 | - (1) | - | - | 0.00 | - |",
            "|  |  |  |  |  | ex | 1/1 | **5.00** | - | 0.0 | 1.00 | 0.5 |"])
        self.assertIn("1. n = 20, l = 8, d = -, ce@2s: labels over 0 of 1 instances: no set on x3 (worst there in "
                      "the comparisons)", markdown)
        median = tables.classes_markdown(self.classes, collect.DEFAULT_GROUP_BY, order, "median").splitlines()
        self.assertEqual(median[2].split(" | ")[7], "4.2 [3.9, 4.6]")
        # Without the table's optimum for r2, one of the two instances has only its best known value.
        by_best = collect.class_groups(collect.make_rows(load(), {}, ORDER))
        line = tables.classes_markdown(by_best, collect.DEFAULT_GROUP_BY, order).splitlines()[2]
        self.assertEqual(line.split(" | ")[3:5], ["2", "1"])

    def test_a_series_without_a_set_on_an_instance_of_its_class_is_marked(self):
        # ce@1s finds no set on r2 either: its labels are over p1 alone, and not the best.
        rows = collect.make_rows(load(change={"r08": {"check": "infeasible: 4 labels, 2 components"}}), optima(),
                                 ORDER)
        classes = collect.class_groups(rows)
        markdown = tables.classes_markdown(classes, collect.DEFAULT_GROUP_BY, ("Ruvo", "ce@1s")).splitlines()
        self.assertEqual(markdown[2:4], ["| 10 | 5 | 0.2 | 2 | 2 | Ruvo | 3/4 | **4.25 ± 1.06** | 0.71 | 20.8 | 0.25 "
                                         "| 0.002 |",
                                         "|  |  |  |  |  | ce@1s | 1/4 | 3.00 (1) | - | 0.0 | 0.25 | 0.5 |"])
        self.assertIn("1. n = 10, l = 5, d = 0.2, ce@1s: labels over 1 of 2 instances: no set on r2 (worst there in "
                      "the comparisons)", markdown)
        latex = tables.classes_latex(classes, collect.DEFAULT_GROUP_BY, ("Ruvo", "ce@1s"))
        self.assertIn(r"\quad ce@1s & 1/4 & 3.00$^{1}$ & -- & 0.0 & 0.25 & 0.5 \\", latex)
        self.assertIn(r"$^{1}$ n = 10, l = 5, d = 0.2, ce@1s: labels over 1 of 2 instances", latex)

    def test_latex_table_stays_at_the_type_size(self):
        renamed = collect.class_groups(collect.make_rows(load({"r02"}, {"r02": {"config": "fast_ce"}}), {}, ()))
        latex = tables.classes_latex(renamed, collect.DEFAULT_GROUP_BY, ["fast_ce"])
        self.assertNotIn("resizebox", latex)
        for rule in (r"\toprule", r"\midrule", r"\bottomrule", r"\begin{table}", r"\caption{", r"\label{"):
            self.assertEqual(latex.count(rule), 1, rule)
        body = latex.split("\\midrule\n")[1].split("\\bottomrule")[0]
        self.assertEqual(body, "\\multicolumn{7}{l}{$n$ = 10, $l$ = 5, $d$ = 0.2 (1 instance, 1 with a known "
                               "optimum)} \\\\\n\\quad fast\\_ce & 1/1 & \\textbf{3.00} & -- & 0.0 & 1.00 & "
                               "0.001 \\\\\n")

    def test_latex_splits_many_lines_between_classes(self):
        # 12 instances of their own class each, 5 series: 6 lines a class, 6 classes a table.
        records = load({"r02"})
        many = [dict(records[0], id="m%d-%d" % (i, j), instance="i%d" % i, config="s%d" % j, V=10 + i)
                for i in range(12) for j in range(5)]
        groups = collect.class_groups(collect.make_rows(many, {}, ()))
        latex = tables.classes_latex(groups, collect.DEFAULT_GROUP_BY, ["s%d" % j for j in range(5)])
        self.assertEqual(latex.count(r"\begin{table}"), 2)
        self.assertEqual(latex.count(r"\multicolumn{7}{l}"), 12)
        self.assertIn("(part 2 of 2)", latex)
        self.assertEqual([latex.count(r"\label{tab:mlst-classes-%d}" % i) for i in (1, 2)], [1, 1])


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
            profile, counted = performance_profile(collect.summary_groups(collect.make_rows(records, optima())))
            self.assertEqual(counted, count)
            self.assertEqual(set(profile), set(expected))
            for name, steps in expected.items():
                self.assertEqual(len(profile[name]), len(steps), name)
                for (tau, share), (want_tau, want_share) in zip(profile[name], steps):
                    self.assertAlmostEqual(tau, want_tau)
                    self.assertAlmostEqual(share, want_share)

    def test_time_to_target_and_convergence(self):
        rows = [row for row in collect.make_rows(load(), optima(), ORDER) if row.current and row.instance == "p1"]
        target, curves = time_to_target(rows)
        self.assertEqual(target, 3)
        # Ruvo: seed 1 found 3 at its end, seed 2 never; ce: seed 1 reached 3 at 0.5 s by its
        # trace, seed 2 failed. Each curve ends at the share of its runs that reached it.
        self.assertEqual(curves, {"Ruvo": [(0.001, 0.5)], "ce@1s": [(0.5, 0.5)]})
        # Ruvo's runs end at 0.001 s (3 labels) and 0.003 s (4): the mean over both starts
        # once both have reported, so it never rises; one point. ce@1s: its one feasible run.
        self.assertEqual(convergence(rows), {"Ruvo": [(0.003, 3.5)],
                                                   "ce@1s": [(0.1, 5.0), (0.5, 3.0), (1.0, 3.0)]})
        # Without an optimum the target is the fewest labels any run found.
        x3 = [row for row in collect.make_rows(load({"r10", "r12"}), {}, ORDER) if row.instance == "x3"]
        self.assertEqual(time_to_target(x3), (5, {"Ruvo": [], "ce": [(1.0, 1.0)]}))

    def test_convergence_never_rises_when_a_late_run_reports(self):
        base = load({"r04"})[0]
        late = [dict(base, id="a", seed=1, trace=[[0.1, 29]], result={"labels": "x", "seconds": "1"},
                     check="feasible: 29 labels, 1 component"),
                dict(base, id="b", seed=2, trace=[[0.5, 33], [0.8, 31]], result={"labels": "x", "seconds": "1"},
                     check="feasible: 31 labels, 1 component")]
        curve = convergence(collect.make_rows(late, {}, ()))["ce"]
        self.assertEqual(curve, [(0.5, 31.0), (0.8, 30.0), (1.0, 30.0)])
        self.assertEqual(curve, sorted(curve, key=lambda point: (point[0], -point[1])))

    def test_profile_curves_start_at_one_and_reach_the_right_edge(self):
        self.assertEqual(profile_curve([(1.0, 1.0)], 1.1), [(1.0, 0.0), (1.0, 0.0), (1.0, 1.0), (1.1, 1.0)])
        self.assertEqual(profile_curve([(1.2, 0.5)], 1.5), [(1.0, 0.0), (1.2, 0.0), (1.2, 0.5), (1.5, 0.5)])


class Contradictions(unittest.TestCase):
    def test_claims_that_a_run_or_another_claim_contradicts(self):
        cases = [  # optima table, changed records, contradicted instances, the first line's start
            ({"r2": {"optimum": 6}}, {}, {"r2"}, "r2: ce (seed 1, 1 s) found 4 labels, fewer than the optimum 6"),
            ({"r2": {"lower_bound": 5}}, {}, {"r2"}, "r2: ce (seed 1, 1 s) found 4 labels, fewer than the lower"),
            ({"x3": {"optimum": 6}}, {}, {"x3"}, "x3: claimed optima differ: 5 by ex run (1 s); 6 by the optima"),
            ({}, {"r11": {"lower_bound": 6}}, {"x3"}, "x3: the lower bound 6 of ex run (1 s) is above the optimum 5"),
            ({"x3": {"lower_bound": 6}}, {}, {"x3"}, "x3: ex (1 s) found 5 labels, fewer than the lower bound 6 of "
                                                     "the optima table"),
            ({"x3": {"optimum": 5, "lower_bound": 4}, "r2": {"optimum": 4}}, {}, set(), None),
            # The table speaks of the latest content of p1: an earlier file under that name may
            # have a smaller optimum.
            ({"p1": {"optimum": 3}}, {"r01": {"check": "feasible: 2 labels, 1 component"}}, set(), None),
        ]
        for table, change, contradicted, first in cases:
            rows = collect.make_rows(load(change=change), table, ORDER)
            marked = {row.instance for row in rows if row.contradiction}
            self.assertEqual(marked, contradicted, table)
            if first is None:
                self.assertEqual(list(rows.contradictions), [], table)
                continue
            self.assertTrue(any(line.startswith(first) for line in rows.contradictions), rows.contradictions)
            for row in rows:
                if row.instance in contradicted:
                    self.assertEqual((row.gap, row.relative_gap, row.hit), (None, None, False), row.record["id"])
            text = collect.results_csv(rows)
            line = next(l for l in csv_dicts(text) if l["instance"] in contradicted)
            self.assertEqual((line["gap"], line["reference"]), ("", ""))
            self.assertNotEqual(line["contradiction"], "")
            summary = tables.summary_text(collect.summary_groups(rows), rows.contradictions)
            self.assertIn("contradiction", summary)

    def test_the_count_that_sets_the_status(self):
        out = tempfile.mkdtemp()
        try:
            # r2: a set of 4 below the 6 claimed; x3: the table's 6 and the exact run's 5, which a set beats.
            collection = collect.collect(out, load(), {"r2": {"optimum": 6}, "x3": {"optimum": 6}}, ORDER, 0)
            self.assertEqual(collection.contradictions, 3)
            self.assertEqual(collection.messages[-2:], ["report: %s" % os.path.join(out, "report.html"),
                                                        "mlst-batch: 3 contradictions (see summary.txt)"])
            self.assertEqual(collect.collect(out, load(), optima(), ORDER, 0).contradictions, 0)
        finally:
            shutil.rmtree(out)

    def test_an_instance_file_that_claims_two_optima(self):
        rows = collect.make_rows(load(change={"r10": {"comment_optimum": 5, "comment_optima": [5, 7]}}), optima(),
                                 ORDER)
        self.assertEqual([line for line in rows.contradictions if line.startswith("x3")],
                         ["x3: claimed optima differ: 5 by ex run (1 s), the instance file; 7 by the instance file",
                          "x3: ex (1 s) found 5 labels, fewer than the optimum 7 claimed by the instance file"])
        self.assertEqual({row.instance for row in rows if row.contradiction}, {"x3"})


class Attributes(unittest.TestCase):
    def test_classes_from_a_table_leave_the_runs_as_they_are(self):
        table = collect.parse_attributes("instance,d,family\np1,0.5,hard\nr2,,hard\nx3,0.1,easy\n", "a.csv")
        self.assertEqual(table, {"p1": {"d": "0.5", "family": "hard"}, "r2": {"family": "hard"},
                                 "x3": {"d": "0.1", "family": "easy"}})
        plain = collect.make_rows(load(), optima(), ORDER)
        rows = collect.make_rows(load(), optima(), ORDER, table)
        self.assertEqual(collect.results_csv(rows), collect.results_csv(plain))
        keys = {cls for cls, *_rest in collect.class_groups(rows)}
        self.assertEqual(keys, {("10", "5", "0.5"), ("10", "5", "0.2"), ("20", "8", "0.1")})
        families = collect.class_groups(rows, ("family",))
        counts = {(cls, name): (instances, group.runs) for cls, name, _l, instances, group in families}
        self.assertEqual(counts[(("hard",), "Ruvo")], (2, 4))
        self.assertEqual(counts[(("easy",), "ex")], (1, 1))

    def test_the_instance_files_attributes_and_short_names(self):
        rows = collect.make_rows(load({"r02"}, {"r02": {"attributes": {"per-label": "8", "source": "x"}}}), {}, ())
        self.assertEqual([collect.attribute(rows[0], name) for name in ("n", "l", "d", "b", "source", "none")],
                         ["10", "5", "0.2", "8", "x", ""])
        self.assertEqual(collect.default_group_by(rows), ("n", "l", "d", "b"))

    def test_refused_tables(self):
        for text, message in [("", "a.csv: the table is empty; its first line names the columns, instance first"),
                              ("name,d\n", "a.csv:1: the first line names the columns: instance, then one or more"
                                           " attributes"),
                              ("instance,d,d\n", "a.csv:1: every column needs a name of its own"),
                              ("instance,d\np1,1,2\n", "a.csv:2: 3 cells under 2 columns"),
                              ("instance,d\n,1\n", "a.csv:2: no instance name")]:
            with self.assertRaises(ValueError) as raised:
                collect.parse_attributes(text, "a.csv")
            self.assertEqual(str(raised.exception), message)


def hand_worked():
    """Six instances, three series; None: no set found there. Per instance the ranks
    (fewest labels 1, no set last, ties share): A 1.5 1 1.5 1 1 2.5, B 3 3 3 3 2 1,
    C 1.5 2 1.5 2 3 2.5: mean ranks A 8.5/6, B 15/6, C 12.5/6."""
    return {"A": dict(zip("abcdef", [1, 2, 3, 4, 5, None])), "B": dict(zip("abcdef", [2, 4, 6, 8, 10, 7])),
            "C": dict(zip("abcdef", [1, 3, 3, 5, None, None]))}


class Statistics(unittest.TestCase):
    def test_friedman_and_the_post_hoc_tests_on_a_hand_worked_case(self):
        from scipy.stats import chi2, friedmanchisquare, norm, wilcoxon
        scope = stats.compare_scope("all classes", None, ["A", "B", "C"], hand_worked(), True)
        self.assertEqual([name for name, _rank in scope.mean_ranks], ["A", "C", "B"])
        for (_name, rank), want in zip(scope.mean_ranks, (8.5 / 6, 12.5 / 6, 15 / 6)):
            self.assertAlmostEqual(rank, want)
        # By hand: (12 / (n k (k + 1)) sum R^2 - 3 n (k + 1)) / (1 - sum (t^3 - t) / (n (k^3 - k))) with
        # n = 6, k = 3, R = 8.5, 15, 12.5 and three pairs of tied ranks: 3.5833 / 0.875.
        statistic, df, p = scope.friedman
        self.assertAlmostEqual(statistic, (453.5 / 6 - 72) / (1 - 18 / 144))
        self.assertEqual(df, 2)
        self.assertAlmostEqual(p, chi2.sf(statistic, 2))
        # SciPy on the same table, no set being worse than the worst set.
        table = [[1, 2, 3, 4, 5, 11], [2, 4, 6, 8, 10, 7], [1, 3, 3, 5, 11, 11]]
        self.assertAlmostEqual(p, friedmanchisquare(*table).pvalue)
        pairs = {(pair.a, pair.b): pair for pair in scope.pairs}
        # A - B: -1 -2 -3 -4 -5, and +6 on f where A found no set (beyond every difference of two sets).
        # W+ = 6, W- = 15; 14 of the 64 sign patterns give W+ <= 6: exact p = 28/64.
        ab = pairs[("A", "B")]
        self.assertEqual((ab.instances, ab.wins, ab.ties, ab.losses, ab.median_difference, ab.method),
                         (6, 5, 0, 1, -3, "exact"))
        self.assertAlmostEqual(ab.p, 28 / 64)
        self.assertAlmostEqual(ab.p, wilcoxon([-1, -2, -3, -4, -5, 6], method="exact").pvalue)
        self.assertAlmostEqual(ab.effect, (15 - 6) / 21)
        # A - C: 0 -1 0 -1, -2 on e (C no set), 0 on f (neither): three ties left out; |d| 1, 1, 2 tie, so the
        # normal approximation: T = 0, mean 3, variance (84 - 3) / 24 with the tie correction.
        ac = pairs[("A", "C")]
        self.assertEqual((ac.wins, ac.ties, ac.losses, ac.median_difference, ac.effect, ac.method),
                         (3, 3, 0, -0.5, 1.0, "normal approx."))
        self.assertAlmostEqual(ac.p, 2 * norm.cdf(-3 / math.sqrt(81 / 24)))
        # B - C: 1 1 3 3, then -4 -4 where C found no set: W+ = 10, W- = 11.
        bc = pairs[("B", "C")]
        self.assertEqual((bc.wins, bc.ties, bc.losses, bc.median_difference), (2, 0, 4, 2))
        self.assertAlmostEqual(bc.effect, 1 / 21)
        self.assertAlmostEqual(bc.p, 2 * norm.cdf(-0.5 / math.sqrt((546 - 9) / 24)))
        # Holm: the smallest p times 3, the next times 2 (kept from falling), the largest as it is.
        self.assertAlmostEqual(ac.p_holm, 3 * ac.p)
        self.assertAlmostEqual(ab.p_holm, max(3 * ac.p, 2 * ab.p))
        self.assertAlmostEqual(bc.p_holm, max(ab.p_holm, bc.p))
        self.assertEqual(scope.groups, [["A", "C", "B"]])
        # Six instances cannot give three series a corrected p below 0.05: said so, tested all the same.
        self.assertEqual(scope.note, "6 instances: with 3 series no Holm-corrected p-value can fall below 0.05 under "
                                     "7 instances")

    def test_groups_of_series_the_tests_do_not_separate(self):
        # Twelve instances: A beats B and C everywhere by growing margins, B and C alternate.
        cells = {"A": {i: 1 for i in range(12)}, "B": {i: 3 + i for i in range(12)},
                 "C": {i: (4 + i if i % 2 else 2 + i) for i in range(12)}}
        scope = stats.compare_scope("x", None, ["B", "A", "C"], cells, False)
        self.assertTrue(scope.tested)
        self.assertEqual(scope.mean_ranks[0][0], "A")
        self.assertEqual(sorted(scope.groups[0]), ["B", "C"])
        self.assertEqual(len(scope.groups), 1)
        separated = {(pair.a, pair.b) for pair in scope.pairs if pair.p_holm < stats.ALPHA}
        self.assertEqual(separated, {("B", "A"), ("A", "C")})

    def test_the_fewest_instances_a_test_needs(self):
        # 2 / 2^N times the pairs must fall below 0.05: 1 pair needs 6, 3 pairs 7, 36 pairs 11.
        self.assertEqual([stats.fewest_instances(k) for k in (2, 3, 9)], [6, 7, 11])

    def test_every_series_per_class_and_over_all_classes(self):
        # ce@1s finds no set on r2: worst there, not left out.
        rows = collect.make_rows(load(change={"r08": {"check": "infeasible: 4 labels, 2 components"}}), optima(),
                                 ORDER)
        comparison = stats.compare(collect.class_groups(rows), collect.DEFAULT_GROUP_BY, ["Ruvo", "ce@1s"])
        overall = comparison.overall
        # p1: Ruvo 3.5, ce 3; r2: Ruvo 5, ce none; x3: Ruvo 6, ce 5.
        self.assertEqual(overall.instances, ["p1", "r2", "x3"])
        pair = overall.pairs[0]
        self.assertEqual((pair.a, pair.b, pair.wins, pair.ties, pair.losses, pair.median_difference),
                         ("Ruvo", "ce@1s", 1, 0, 2, 0.75))
        self.assertEqual(overall.without_set, {"Ruvo": [], "ce@1s": ["r2"]})
        self.assertIn("Friedman's test needs three or more series", overall.friedman_note)
        # Classes of two and one instances: not tested, and said so.
        self.assertEqual([(scope.name, scope.tested) for scope in comparison.scopes[1:]],
                         [("n = 10, l = 5, d = 0.2", False), ("n = 20, l = 8, d = -", False)])
        text = stats.markdown(comparison)
        self.assertIn("Not tested: 2 instances: with 2 series no Holm-corrected p-value can fall below 0.05 under 6 "
                      "instances.", text)
        # Every series of the folder: ex and ce@2s ran on x3 alone, so the other instances are left out.
        every = stats.compare(collect.class_groups(rows), collect.DEFAULT_GROUP_BY, ["Ruvo", "ce@1s", "ce@2s", "ex"])
        self.assertEqual(every.overall.instances, ["x3"])
        self.assertEqual([instance for instance, _missing in every.overall.left_out], ["p1", "r2"])
        self.assertEqual(len(every.overall.pairs), 6)

    def test_nine_series_are_all_compared(self):
        records = load({"r02", "r06", "r10"})
        many = []
        for i in range(9):
            for record in records:
                labels = {"p1": 3 + i % 3, "r2": 4 + i // 3, "x3": 6 + (i * 7) % 4}[record["instance"]]
                many.append(dict(record, id="%s-%d" % (record["id"], i), config="s%d" % i,
                                 check="feasible: %d labels, 1 component" % labels))
        order = ["s%d" % i for i in range(9)]
        out = tempfile.mkdtemp()
        try:
            collection = collect.collect(out, many, optima(), order, 0)
            scope = collection.comparison.overall
            self.assertEqual(sorted(name for name, _rank in scope.mean_ranks), order)
            self.assertEqual(len(scope.pairs), 36)
            self.assertIsNotNone(scope.friedman)
            with open(os.path.join(out, "tables", "critical-difference.csv"), encoding="utf-8") as stream:
                lines = csv_dicts(stream.read())
            self.assertEqual(sorted(line["series"] for line in lines if line["scope"] == "all classes"), order)
            with open(os.path.join(out, "tables", "comparisons.csv"), encoding="utf-8") as stream:
                self.assertEqual(len(csv_dicts(stream.read())), 36)
            with open(os.path.join(out, "report.html"), encoding="utf-8") as stream:
                page = stream.read()
            ranks = page.split("<h2>Comparisons</h2>")[1].split("</table>")[0]
            self.assertEqual(ranks.count("<tr><td class=\"name\">s"), 9)
        finally:
            shutil.rmtree(out)

    def test_the_diagram_of_every_tested_scope(self):
        drawn = []

        class Plots:
            @staticmethod
            def write_critical_difference(out, stem, mean_ranks, groups, n_instances, note, order=None):
                drawn.append((stem, mean_ranks, groups, n_instances, note, order))
                # The files, as the real one returns them: not figures for the report.
                return [os.path.join(out, stem + "." + kind) for kind in ("pdf", "svg", "png", "csv")]

        comparison = stats.Comparison()
        # All classes, a class tested, and one of six instances, too few for three series.
        comparison.scopes += [stats.compare_scope("all classes", None, ["A", "B", "C"], hand_worked(), True),
                              stats.compare_scope("n = 7, d = 0.5", ("7", "0.5"), ["A", "B", "C"], hand_worked(),
                                                  True),
                              stats.compare_scope("n = 9, d = -", ("9", ""), ["A", "B", "C"], hand_worked(), False)]
        out = tempfile.mkdtemp()
        try:
            lines, figures = collect.draw_critical_differences(Plots, out, comparison, ["C", "B", "A"])
            self.assertTrue(os.path.isdir(os.path.join(out, "plots")))
            # Drawn for real: the files of the two tested scopes, none of the third.
            self.assertEqual(collect.draw_critical_differences(plots, out, comparison, ["C", "B", "A"]),
                             (lines, figures))
            self.assertEqual(sorted(os.listdir(out)), ["critical-difference.%s" % kind
                                                       for kind in ("csv", "pdf", "png", "svg")] + ["plots"])
            self.assertEqual(sorted(os.listdir(os.path.join(out, "plots"))),
                             ["critical-difference-7_0.5.%s" % kind for kind in ("csv", "pdf", "png", "svg")])
        finally:
            shutil.rmtree(out)
        self.assertEqual(figures, [("Critical-difference diagram: all classes", "critical-difference.svg"),
                                   ("Critical-difference diagram: n = 7, d = 0.5",
                                    "plots/critical-difference-7_0.5.svg")])
        self.assertEqual(lines, ["critical-difference diagrams: %s/critical-difference.pdf and 1 per class in "
                                 "%s/plots (each as .pdf, .svg and .png, its data in .csv)" % (out, out)])
        self.assertEqual([entry[0] for entry in drawn], ["critical-difference", "plots/critical-difference-7_0.5"])
        stem, mean_ranks, groups, n_instances, note, order = drawn[0]
        self.assertEqual(([name for name, _r in mean_ranks], groups, n_instances, order),
                         (["A", "C", "B"], [["A", "C", "B"]], 6, ["C", "B", "A"]))
        self.assertTrue(note.startswith("Over all classes. Rank 1: the fewest labels on an instance"), note)
        self.assertTrue(drawn[1][4].startswith("Over the class n = 7, d = 0.5. Rank 1: "), drawn[1][4])
        self.assertIn("two-sided Wilcoxon signed-rank tests of every pair with Holm's correction", note)
        self.assertIn("Friedman's test over 6 instances and 3 series: chi-square = ", note)
        # The series that found no set somewhere are named with the instances.
        self.assertTrue(note.endswith(" No set found, so ranked last there: A on f; C on e, f."), note)
        # The figure says itself what a bar means; the note does not say it again.
        self.assertNotIn("bar joins", note)
        self.assertEqual(collect.draw_critical_differences(Plots, out, stats.Comparison(), ["A"]), ([], []))
        # Past four instances, the first three and a count.
        lacking = stats.Comparison()
        lacking.scopes.append(stats.compare_scope("all classes", None, ["A", "B"], {
            "A": dict(zip("abcdef", range(1, 7))), "B": dict(zip("abcdef", [1] + [None] * 5))}, True))
        out = tempfile.mkdtemp()
        try:
            collect.draw_critical_differences(Plots, out, lacking, ["A", "B"])
        finally:
            shutil.rmtree(out)
        self.assertTrue(drawn[-1][4].endswith(" No set found, so ranked last there: B on b, c, d and 2 more."),
                        drawn[-1][4])

    def test_a_diagram_that_cannot_be_drawn_is_one_line(self):
        cases = [  # what drawing raises, the line
            (ImportError("No module named 'matplotlib'"), "critical-difference diagrams skipped: matplotlib is not "
                                                          "installed for %s (Debian package python3-matplotlib)"
             % sys.executable),
            (RuntimeError("a font cache\nits details"), "critical-difference diagrams failed: matplotlib: a font cache"),
            (ValueError(""), "critical-difference diagrams failed: matplotlib: ValueError"),
        ]
        comparison = stats.Comparison()
        comparison.scopes.append(stats.compare_scope("all classes", None, ["A", "B", "C"], hand_worked(), True))
        for error, line in cases:
            class Plots:
                @staticmethod
                def write_critical_difference(*_arguments):
                    raise error

            out = tempfile.mkdtemp()
            try:
                self.assertEqual(collect.draw_critical_differences(Plots, out, comparison, ["A"]), ([line], []))
            finally:
                shutil.rmtree(out)


class Series(unittest.TestCase):
    def test_order_and_colours_stay_those_of_the_first_collection(self):
        out = tempfile.mkdtemp()
        try:
            rows = collect.make_rows(load(), optima(), ORDER)
            first = collect.settle_series(out, rows, ORDER)
            self.assertEqual(first, ["Ruvo", "ce@1s", "ce@2s", "ex"])
            later = collect.settle_series(out, collect.make_rows(load(), optima(), ("ex",)), ("ex",))
            self.assertEqual(later, first)
            self.assertEqual(palette.colours(later)["ex"], palette.colours(first)["ex"])
        finally:
            shutil.rmtree(out)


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
            for name in ("labels.png", "profile.png", "plot.gp"):
                with open(os.path.join(out, name), "w") as stream:
                    stream.write("from an earlier collection")
            messages = collect.collect(out, load(), optima(), ORDER, 24, shown_out="exp").messages
            self.assertEqual(messages[0], "results: exp/results.csv (14 rows)")
            self.assertIn("figures: exp/labels.pdf, exp/profile.pdf and 6 per-instance figures in exp/plots "
                          "(each as .pdf, .svg and .png, its data in .csv)", messages)
            self.assertEqual(messages[-1], "report: exp/report.html")
            for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                         "tables/classes.tex", "tables/comparisons.md", "tables/comparisons.tex",
                         "tables/comparisons.csv", "tables/critical-difference.csv", "labels.csv", "plots/ttt-p1.csv",
                         "critical-difference.pdf", "critical-difference.svg", "critical-difference.png",
                         "critical-difference.csv", "report.html", "series.json"):
                self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
            for name in ("labels.png", "profile.png"):
                with open(os.path.join(out, name), "rb") as stream:
                    self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n", name)
            self.assertFalse(os.path.exists(os.path.join(out, "plot.gp")))
            with open(os.path.join(out, "summary.txt"), encoding="utf-8") as stream:
                self.assertEqual(messages[1:1 + len(stream.read().splitlines())][0].split()[0], "instance")
            # The diagram over all classes (the classes are too small to test): printed, and in the report.
            self.assertIn("critical-difference diagram: exp/critical-difference.pdf (each as .pdf, .svg and .png, its "
                          "data in .csv)", messages)
            with open(os.path.join(out, "report.html"), encoding="utf-8") as stream:
                page = stream.read()
            self.assertIn("<figcaption>Critical-difference diagram: all classes (critical-difference.pdf", page)
            # The figures over all instances, the diagram, then those per instance.
            places = [page.index("(%s.pdf, .svg and .png" % stem) for stem in
                      ("labels", "profile", "critical-difference", "plots/ttt-p1", "plots/convergence-p1")]
            self.assertEqual(places, sorted(places))
        finally:
            shutil.rmtree(out)

    def test_a_diagram_not_drawn_again_leaves_none_behind(self):
        out = tempfile.mkdtemp()
        try:
            collect.collect(out, load(), optima(), ORDER, 0)
            os.makedirs(os.path.join(out, "plots"), exist_ok=True)
            with open(os.path.join(out, "plots", "critical-difference-9_-.svg"), "w") as stream:
                stream.write("from an earlier collection")
            self.assertTrue(os.path.exists(os.path.join(out, "critical-difference.png")))
            # One series: nothing to compare, so no diagram.
            messages = collect.collect(out, load(), optima(), ORDER, 0, series=["Ruvo"]).messages
            self.assertFalse([line for line in messages if line.startswith("critical-difference")], messages)
            left = [name for name in os.listdir(out) + os.listdir(os.path.join(out, "plots"))
                    if name.startswith("critical-difference")]
            self.assertEqual(left, [])
        finally:
            shutil.rmtree(out)

    def test_the_cache_knows_every_figure_file(self):
        out = tempfile.mkdtemp()
        try:
            collection = collect.collect(out, load(), optima(), ORDER, 24)
            key = cache.collection_key(out, os.path.join(out, "records.jsonl"), ["settings"])
            saved = {"messages": collection.messages, "contradictions": collection.contradictions}
            cache.remember_collection(out, key, saved)
            with open(os.path.join(out, cache.COLLECTED), encoding="utf-8") as stream:
                listed = json.load(stream)["plots"]
            for name in ("labels.pdf", "labels.csv", "profile.svg", "plots/ttt-p1.pdf", "plots/ttt-p1.csv",
                         "plots/convergence-p1.png", "critical-difference.pdf", "critical-difference.svg",
                         "critical-difference.png", "critical-difference.csv"):
                self.assertIn(name, listed)
            self.assertEqual(cache.collected_before(out, key)["messages"], collection.messages)
            # A figure removed since: the folder is collected again.
            for name in ("critical-difference.csv", "plots/ttt-p1.pdf"):
                os.rename(os.path.join(out, name), os.path.join(out, name + ".away"))
                self.assertIsNone(cache.collected_before(out, key), name)
                os.rename(os.path.join(out, name + ".away"), os.path.join(out, name))
        finally:
            shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main()
