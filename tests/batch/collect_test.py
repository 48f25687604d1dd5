"""The collector on a fixture of run records: rows, results.csv, the summary and class
cells, optima, best known values, contradictions and gaps, classes from attributes, the
marks of the printed tables, the paired test, and the plot data of performance profiles,
time to target and convergence. Expected values are worked out by hand from the fixture."""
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

from mlstbatch import collect, palette, plots, stats, tables  # noqa: E402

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

    def test_class_cells(self):
        cells = {(line["n"], line["l"], line["d"], line["solver"]): line
                 for line in csv_dicts(collect.classes_csv(self.classes))}
        columns = ("instances", "runs", "feasible_share", "mean_labels", "mean_seconds", "hit_rate",
                   "mean_relative_gap")
        self.assertEqual(tuple(cells[("10", "5", "0.2", "Ruvo")][c] for c in columns),
                         ("2", "4", "0.75", "4", "0.002", "0.333333", "0.194444"))
        self.assertEqual((cells[("10", "5", "0.2", "Ruvo")]["killed"], cells[("10", "5", "0.2", "Ruvo")]["std_labels"]),
                         ("1", "1"))
        self.assertEqual(tuple(cells[("10", "5", "0.2", "ce@1s")][c] for c in columns),
                         ("2", "4", "0.5", "3.5", "0.8125", "0.5", "0"))
        self.assertEqual(tuple(cells[("20", "8", "", "Ruvo")][c] for c in columns),
                         ("1", "2", "0.5", "6", "0.004", "0", "0.2"))
        self.assertEqual(list(cells)[0][:3], ("10", "5", "0.2"))

    def test_markdown_and_latex_tables(self):
        order = ("Ruvo", "ce@1s", "ce@2s", "ex")
        markdown = tables.classes_markdown(self.classes, collect.DEFAULT_GROUP_BY, order).splitlines()
        self.assertIn("| Ruvo labels | Ruvo to best (s) | Ruvo hit rate |", markdown[0])
        # Ruvo 4.00 ± 1.00 over 3 feasible runs; ce@1s 3.50 is the line's best.
        self.assertEqual(markdown[2].split(" | ")[:11],
                         ["| 10", "5", "0.2", "2", "2", "4", "1", "4.00 ± 1.00", "0.002", "0.33", "**3.50 ± 0.71**"])
        # x3: Ruvo ran twice, ce@1s, ce@2s and ex once: Ruvo's cell is marked and explained.
        self.assertEqual(markdown[3].split(" | ")[3:8], ["1", "1", "1", "0", "6.00 ± 0.00 (1)"])
        self.assertIn("1. n = 20, l = 8, d = -, Ruvo: 1 of 1 instances, 2 runs (1 in most seeded series of the "
                      "line)", markdown)
        median = tables.classes_markdown(self.classes, collect.DEFAULT_GROUP_BY, order, "median").splitlines()
        self.assertEqual(median[2].split(" | ")[7], "4.0 [3.5, 4.5]")
        # Without the table's optimum for r2, one of the two instances has only its best known value.
        by_best = collect.class_groups(collect.make_rows(load(), {}, ORDER))
        line = tables.classes_markdown(by_best, collect.DEFAULT_GROUP_BY, order).splitlines()[2]
        self.assertEqual(line.split(" | ")[3:5], ["2", "1"])
        renamed = collect.class_groups(collect.make_rows(load({"r02"}, {"r02": {"config": "fast_ce"}}), {}, ()))
        latex = tables.classes_latex(renamed, collect.DEFAULT_GROUP_BY, ["fast_ce"])
        self.assertIn(r"\multicolumn{3}{c}{fast\_ce}", latex)
        for rule in (r"\toprule", r"\midrule", r"\bottomrule", r"\begin{table}", r"\caption{", r"\label{"):
            self.assertEqual(latex.count(rule), 1, rule)
        body = latex.split("\\midrule\n")[1].split("\\bottomrule")[0]
        self.assertEqual(body, "10 & 5 & 0.2 & 1 & 1 & 1 & 0 & \\textbf{3.00 $\\pm$ 0.00} & 0.001 & 1.00 \\\\\n")

    def test_latex_splits_many_series_into_tables(self):
        records = load({"r02"})
        many = [dict(records[0], id="m%d" % i, config="s%d" % i) for i in range(7)]
        groups = collect.class_groups(collect.make_rows(many, {}, ()))
        latex = tables.classes_latex(groups, collect.DEFAULT_GROUP_BY, ["s%d" % i for i in range(7)])
        self.assertEqual(latex.count(r"\begin{table}"), 3)
        self.assertEqual(latex.count(r"\end{table}"), 3)
        self.assertIn("(series 7--7 of 7)", latex)
        self.assertEqual([latex.count(r"\label{tab:mlst-classes-%d}" % i) for i in (1, 2, 3)], [1, 1, 1])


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
            profile, counted = plots.performance_profile(collect.summary_groups(collect.make_rows(records, optima())))
            self.assertEqual(counted, count)
            self.assertEqual(set(profile), set(expected))
            for name, steps in expected.items():
                self.assertEqual(len(profile[name]), len(steps), name)
                for (tau, share), (want_tau, want_share) in zip(profile[name], steps):
                    self.assertAlmostEqual(tau, want_tau)
                    self.assertAlmostEqual(share, want_share)

    def test_time_to_target_and_convergence(self):
        rows = [row for row in collect.make_rows(load(), optima(), ORDER) if row.current and row.instance == "p1"]
        target, curves = plots.time_to_target(rows)
        self.assertEqual(target, 3)
        # Ruvo: seed 1 found 3 at its end, seed 2 never; ce: seed 1 reached 3 at 0.5 s by its
        # trace, seed 2 failed. Each curve ends at the share of its runs that reached it.
        self.assertEqual(curves, {"Ruvo": [(0.001, 0.5)], "ce@1s": [(0.5, 0.5)]})
        # Ruvo's runs end at 0.001 s (3 labels) and 0.003 s (4): the mean over both starts
        # once both have reported, so it never rises; one point. ce@1s: its one feasible run.
        self.assertEqual(plots.convergence(rows), {"Ruvo": [(0.003, 3.5)],
                                                   "ce@1s": [(0.1, 5.0), (0.5, 3.0), (1.0, 3.0)]})
        # Without an optimum the target is the fewest labels any run found.
        x3 = [row for row in collect.make_rows(load({"r10", "r12"}), {}, ORDER) if row.instance == "x3"]
        self.assertEqual(plots.time_to_target(x3), (5, {"Ruvo": [], "ce": [(1.0, 1.0)]}))

    def test_convergence_never_rises_when_a_late_run_reports(self):
        base = load({"r04"})[0]
        late = [dict(base, id="a", seed=1, trace=[[0.1, 29]], result={"labels": "x", "seconds": "1"},
                     check="feasible: 29 labels, 1 component"),
                dict(base, id="b", seed=2, trace=[[0.5, 33], [0.8, 31]], result={"labels": "x", "seconds": "1"},
                     check="feasible: 31 labels, 1 component")]
        curve = plots.convergence(collect.make_rows(late, {}, ()))["ce"]
        self.assertEqual(curve, [(0.5, 31.0), (0.8, 30.0), (1.0, 30.0)])
        self.assertEqual(curve, sorted(curve, key=lambda point: (point[0], -point[1])))

    def test_profile_curves_start_at_one_and_reach_the_right_edge(self):
        self.assertEqual(plots.profile_curve([(1.0, 1.0)], 1.1), [(1.0, 0.0), (1.0, 0.0), (1.0, 1.0), (1.1, 1.0)])
        self.assertEqual(plots.profile_curve([(1.2, 0.5)], 1.5), [(1.0, 0.0), (1.2, 0.0), (1.2, 0.5), (1.5, 0.5)])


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

    def test_the_line_that_sets_the_status(self):
        self.assertEqual(collect.contradiction_line(2), "mlst-batch: 2 contradictions (see summary.txt)")
        self.assertTrue(collect.has_contradictions(["x", collect.contradiction_line(1)]))
        self.assertFalse(collect.has_contradictions(["results: 2 contradictions (see summary.txt)"]))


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


class PairedTest(unittest.TestCase):
    def test_signed_rank_on_hand_worked_numbers(self):
        try:
            import scipy  # noqa: F401
        except ImportError:
            self.assertEqual(stats.compare([], (), ()).missing,
                             "comparisons skipped: SciPy is not installed (Debian package python3-scipy)")
            return
        # Differences -1, -2, -3, -4, -5 and one tie: all signs alike, exact p = 2 / 2^5.
        first = {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 7}
        second = {"a": 2, "b": 4, "c": 6, "d": 8, "e": 10, "f": 7, "g": 1}
        self.assertEqual(stats.paired(first, second), (6, 5, 0, 1, 0.0625))
        # Differences -1, +2, -3: W+ = 2; of the 8 sign patterns, 3 give W+ <= 2: p = 2 * 3/8.
        self.assertEqual(stats.paired({"a": 1, "b": 5, "c": 3}, {"a": 2, "b": 3, "c": 6}), (3, 2, 1, 0, 0.75))
        self.assertEqual(stats.paired({"a": 3}, {"a": 3}), (1, 0, 0, 1, None))

    def test_per_class_and_overall(self):
        try:
            import scipy  # noqa: F401
        except ImportError:
            self.skipTest("SciPy is not installed")
        rows = collect.make_rows(load(), optima(), ORDER)
        classes = collect.class_groups(rows)
        lines = stats.compare(classes, collect.DEFAULT_GROUP_BY, ["Ruvo", "ce@1s"]).lines
        # p1: Ruvo 3.5 vs ce 3; r2: 5 vs 4; x3: 6 vs 5. Ruvo is worse on all three.
        self.assertEqual([line[:7] for line in lines],
                         [("n = 10, l = 5, d = 0.2", "Ruvo", "ce@1s", 2, 0, 2, 0),
                          ("n = 20, l = 8, d = -", "Ruvo", "ce@1s", 1, 0, 1, 0),
                          ("all classes", "Ruvo", "ce@1s", 3, 0, 3, 0)])
        self.assertAlmostEqual(lines[-1][7], 0.25)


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
            _rows, messages = collect.collect(out, load(), optima(), ORDER, 24, shown_out="exp")
            self.assertEqual(messages[0], "results: exp/results.csv (14 rows)")
            self.assertIn("figures: exp/labels.pdf, exp/profile.pdf and 6 per-instance figures in exp/plots "
                          "(each as .pdf, .svg and .png, its data in .csv)", messages)
            self.assertEqual(messages[-1], "report: exp/report.html")
            for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                         "tables/classes.tex", "tables/comparisons.md", "labels.csv", "plots/ttt-p1.csv",
                         "report.html", "series.json"):
                self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
            for name in ("labels.png", "profile.png"):
                with open(os.path.join(out, name), "rb") as stream:
                    self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n", name)
            self.assertFalse(os.path.exists(os.path.join(out, "plot.gp")))
            with open(os.path.join(out, "summary.txt"), encoding="utf-8") as stream:
                self.assertEqual(messages[1:1 + len(stream.read().splitlines())][0].split()[0], "instance")
        finally:
            shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main()
