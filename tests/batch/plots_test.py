"""The figures: curves drawn over one another, every figure of a collection of the
collector's fixture as PDF, SVG, PNG and CSV with the series that found no set named in
it, legends and notes clear of the data, titles inside the picture, the report's inline
SVGs, the line without matplotlib, and the critical-difference diagram of nine series.
It needs matplotlib (Debian's python3-matplotlib) and fails without it."""
import csv
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import matplotlib  # noqa: F401  (missing, the test fails here rather than skipping)

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools", "batch")
sys.path.insert(0, TOOLS)

from collect_test import ORDER, load, optima  # noqa: E402
from mlstbatch import collect, drawing, plots  # noqa: E402
from mlstbatch.curves import coinciding, sharing, time_to_target  # noqa: E402

STEMS = ["labels", "profile"] + ["plots/%s-%s" % (kind, name) for name in ("p1", "r2", "x3")
                                 for kind in ("ttt", "convergence")]


def svg_text(path):
    """The words of an SVG's text elements, in order, as one line."""
    root = ElementTree.parse(path).getroot()
    words = [" ".join(element.itertext()) for element in root.iter() if element.tag.endswith("}text")]
    return re.sub(r"\s+", " ", " ".join(words))


def csv_rows(path):
    with open(path, encoding="utf-8") as stream:
        return list(csv.reader(stream))


def png_inches(path):
    with open(path, "rb") as stream:
        head = stream.read(24)
    width, height = struct.unpack(">II", head[16:24])
    return width / drawing.PREVIEW_DPI, height / drawing.PREVIEW_DPI


class Spy:
    """Keeps each figure that plots saves, to measure its layout; the drawing then stays
    in this process."""

    def __enter__(self):
        self.saved, self.original, self.processes = [], drawing.Drawing.save, drawing.MOST_PROCESSES
        spy = self

        def save(drawing, out, stem, header, lines):
            spy.saved.append((stem, drawing.figure))
            return spy.original(drawing, out, stem, header, lines)

        drawing.Drawing.save, drawing.MOST_PROCESSES = save, 1
        return self

    def __exit__(self, *_error):
        drawing.Drawing.save, drawing.MOST_PROCESSES = self.original, self.processes


class Curves(unittest.TestCase):
    def test_curves_drawn_over_one_another(self):
        a = [(0.1, 5.0), (0.5, 3.0), (1.0, 3.0)]
        cases = [  # curves, coinciding, sharing
            ({"a": a, "b": list(a)}, {"b": ("a", True)}, [["a", "b"]]),
            # 1 % apart in time: the same line to the eye.
            ({"a": a, "b": [(0.101, 5.0), (0.505, 3.0), (1.0, 3.0)]}, {"b": ("a", False)}, [["a", "b"]]),
            ({"a": a, "b": [(0.2, 5.0), (0.5, 3.0), (1.0, 3.0)]}, {}, [["a", "b"]]),
            # Flat at 3 over most of both: a shared line though the curves differ.
            ({"a": [(0.001, 9.0), (0.002, 3.0), (1.0, 3.0)], "b": [(0.003, 3.0), (0.9, 3.0)]}, {}, [["a", "b"]]),
            # The same value over a short stretch only, or never: apart.
            ({"a": [(0.001, 9.0), (0.9, 3.0), (1.0, 3.0)], "b": [(0.001, 3.0), (1.0, 3.0)]}, {}, []),
            ({"a": a, "b": [(0.1, 4.0), (1.0, 4.0)], "c": [(0.1, 4.0), (1.0, 4.0)]}, {"c": ("b", True)},
             [["b", "c"]]),
            # A single point is a large mark, never hidden by a line.
            ({"a": [(1.0, 3.0)], "b": [(0.5, 3.0), (1.0, 3.0)]}, {}, []),
        ]
        for curves, same, shared in cases:
            names = sorted(curves)
            self.assertEqual(coinciding(curves, names), same, curves)
            self.assertEqual(sharing(curves, names), shared, curves)

    def test_time_to_target_reaches_one_when_every_run_does(self):
        base = load({"r04"})[0]
        runs = [dict(base, id="t%d" % seed, seed=seed, trace=[[0.1 * seed, 3]]) for seed in (1, 2, 3)]
        target, curves = time_to_target(collect.make_rows(runs, {}, ()))
        self.assertEqual(target, 3)
        self.assertEqual([share for _t, share in curves["ce"]], [1 / 3, 2 / 3, 1.0])


class Figures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="mlst-figures-")
        os.makedirs(os.path.join(cls.out, "plots"))
        for name in ("labels.png", "plot.gp", "plots/labels-Ruvo.dat"):
            with open(os.path.join(cls.out, name), "w") as stream:
                stream.write("from an earlier collection")
        rows = collect.make_rows(load(), optima(), ORDER)
        order = collect.settle_series(cls.out, rows, ORDER)
        with Spy() as spy:
            cls.lines, cls.figures = plots.write_plots(cls.out, rows, collect.summary_groups(rows, order), 24, order)
        cls.saved = spy.saved

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.out, name)

    def test_every_figure_in_four_files_and_nothing_stale(self):
        self.assertEqual(self.lines, ["figures: %s, %s and 6 per-instance figures in %s (each as .pdf, .svg and "
                                      ".png, its data in .csv)" % (self.path("labels.pdf"), self.path("profile.pdf"),
                                                                   self.path("plots"))])
        self.assertEqual([path for _title, path in self.figures], [stem + ".svg" for stem in STEMS])
        for stem in STEMS:
            with open(self.path(stem + ".pdf"), "rb") as stream:
                pdf = stream.read()
            self.assertTrue(pdf.startswith(b"%PDF-"), stem)
            self.assertNotIn(b"/Type3", pdf, stem + ": journals want TrueType (Type 42) fonts")
            with open(self.path(stem + ".png"), "rb") as stream:
                self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n", stem)
            self.assertTrue(ElementTree.parse(self.path(stem + ".svg")).getroot().tag.endswith("}svg"), stem)
            self.assertGreater(len(csv_rows(self.path(stem + ".csv"))), 1, stem)
        self.assertEqual(sorted(os.listdir(self.path("plots"))),
                         sorted("%s.%s" % (stem[len("plots/"):], kind) for stem in STEMS[2:]
                                for kind in ("pdf", "svg", "png", "csv")))
        self.assertFalse(os.path.exists(self.path("plot.gp")))

    def test_the_same_data_give_the_same_files(self):
        again = tempfile.mkdtemp(prefix="mlst-figures-again-")
        try:
            rows = collect.make_rows(load(), optima(), ORDER)
            order = collect.settle_series(again, rows, ORDER)
            plots.write_plots(again, rows, collect.summary_groups(rows, order), 24, order)
            for stem in STEMS:
                for kind in ("pdf", "svg", "png", "csv"):
                    with open(self.path(stem + "." + kind), "rb") as first, \
                            open(os.path.join(again, stem + "." + kind), "rb") as second:
                        self.assertEqual(first.read(), second.read(), stem + "." + kind)
        finally:
            shutil.rmtree(again)

    def test_the_data_beside_each_figure(self):
        cases = [  # file, the lines worked out from the fixture by hand
            ("labels.csv", [
                ["instance", "series", "runs", "feasible", "best", "mean", "worst", "reference", "reference_kind",
                 "drawn", "drawn_mean", "drawn_best", "drawn_worst"],
                # p1: optimum 3; Ruvo 3 and 4; ce@1s's second run failed.
                ["p1", "Ruvo", "2", "2", "3", "3.5", "4", "3", "optimum", "gap %", "16.6667", "0", "33.3333"],
                ["p1", "ce@1s", "2", "1", "3", "3", "3", "3", "optimum", "gap %", "0", "0", "0"],
                # r2: optimum 4 from the table; Ruvo's second run was killed, ce's infeasible.
                ["r2", "Ruvo", "2", "1", "5", "5", "5", "4", "optimum", "gap %", "25", "25", "25"],
                ["r2", "ce@1s", "2", "1", "4", "4", "4", "4", "optimum", "gap %", "0", "0", "0"],
                # x3: optimum 5 proven by ex; Ruvo's second run never started; ce@2s found no set.
                ["x3", "Ruvo", "2", "1", "6", "6", "6", "5", "optimum", "gap %", "20", "20", "20"],
                ["x3", "ce@1s", "1", "1", "5", "5", "5", "5", "optimum", "gap %", "0", "0", "0"],
                ["x3", "ce@2s", "1", "0", "", "", "", "5", "optimum", "gap %", "", "", ""],
                ["x3", "ex", "1", "1", "5", "5", "5", "5", "optimum", "gap %", "0", "0", "0"]]),
            # Only x3 has runs of every series: ce@2s never reaches it.
            ("profile.csv", [["series", "tau", "share"], ["Ruvo", "1", "0"], ["Ruvo", "1.2", "1"],
                             ["ce@1s", "1", "1"], ["ce@2s", "1", "0"], ["ex", "1", "1"]]),
            ("plots/ttt-p1.csv", [["series", "seed", "time_limit", "target", "reached", "seconds"],
                                  ["Ruvo", "1", "", "3", "yes", "0.001"], ["Ruvo", "2", "", "3", "no", ""],
                                  ["ce@1s", "1", "1", "3", "yes", "0.5"], ["ce@1s", "2", "1", "3", "no", ""]]),
            ("plots/convergence-p1.csv", [["series", "seconds", "mean_best_labels", "runs"],
                                          ["Ruvo", "0.003", "3.5", "2"], ["ce@1s", "0.1", "5", "1"],
                                          ["ce@1s", "0.5", "3", "1"], ["ce@1s", "1", "3", "1"]]),
        ]
        for name, lines in cases:
            self.assertEqual(csv_rows(self.path(name)), lines, name)

    def test_runs_without_a_set_are_named_in_every_figure(self):
        cases = [  # figure, what it says of the runs that found no set
            ("labels.svg", ["ce@2s", "x (top band): no run found a set", "hollow: only some runs found a set",
                            "No set found: ce@2s on x3 (1 run).",
                            "Only some runs found a set (the mark is over those): ce@1s on p1 (1 of 2), Ruvo on r2 "
                            "(1 of 2), ce@1s on r2 (1 of 2), Ruvo on x3 (1 of 2)."]),
            ("profile.svg", ["Performance profile over 1 instance (mean labels)",
                             "Left out: 2 instances not every series ran on (p1, r2).",
                             "No set found, so never within any τ: ce@2s on x3."]),
            ("plots/ttt-x3.svg", ["Time to target on x3: 5 labels (optimum)", "Ruvo: its one run did not reach it",
                                  "ce@1s: 1 of 1 run reached it", "ce@2s: no run found a set (1 run)",
                                  "ex: 1 of 1 run reached it"]),
            ("plots/ttt-p1.svg", ["Ruvo: 1 of 2 runs reached it", "ce@1s: 1 of 2 runs reached it (1 found no set)"]),
            ("plots/convergence-x3.svg", ["Ruvo (mean of 1 run; one point: no run improved once all had reported)",
                                          "ce@2s: no run reported a set (1 run)"]),
            ("plots/convergence-p1.svg", ["ce@1s (mean of the 1 of 2 runs that reported a set)"]),
        ]
        for name, phrases in cases:
            text = svg_text(self.path(name))
            for phrase in phrases:
                self.assertIn(phrase, text, name)
        # Each title names the limits and seeds of its runs.
        self.assertIn("time limits 1, 2 s; seeds Ruvo 1-2, ce@1s 1-2, ce@2s 1", svg_text(self.path("labels.svg")))

    def test_every_mark_of_the_labels_figure_shows_whole(self):
        # A series at the reference has a gap of 0: its mark sits on the axis' lower end,
        # which must not cut it in half.
        figure = dict(self.saved)["labels"]
        axes = figure.axes[-1]
        box = axes.get_window_extent(figure.canvas.get_renderer())
        for line in axes.lines:
            if line.get_marker() in (None, "", " ", "None"):
                continue
            half = line.get_markersize() / 2 * figure.dpi / 72
            for x, y in axes.transData.transform(line.get_xydata()):
                self.assertTrue(box.x0 <= x - half and x + half <= box.x1, (line.get_label(), x))
                self.assertTrue(box.y0 <= y - half and y + half <= box.y1, (line.get_label(), y))
        self.assertIn(0.0, [float(v) for line in axes.lines for v in line.get_ydata()], "no mark at a gap of 0")

    def test_legends_and_notes_clear_of_the_data_and_titles_inside_the_picture(self):
        self.assertEqual([stem for stem, _figure in self.saved], STEMS)
        for stem, figure in self.saved:
            renderer = figure.canvas.get_renderer()
            areas = [axes.get_window_extent(renderer) for axes in figure.axes]
            notes = [text.get_window_extent(renderer) for text in figure.texts if text.get_text()]
            legends = [legend.get_window_extent(renderer) for legend in figure.legends]
            self.assertEqual((len(legends), len(notes)), (1, 1), stem)
            for box in legends + notes:
                for area in areas:
                    self.assertFalse(box.overlaps(area), stem)
            self.assertFalse(legends[0].overlaps(notes[0]), stem)
            width, _height = png_inches(self.path(stem + ".png"))
            for axes in figure.axes:
                title = axes.title.get_window_extent(renderer)
                if axes.title.get_text():
                    self.assertLessEqual(title.width / figure.dpi, width, stem + ": a title wider than the picture")

    def test_the_report_holds_each_figure_with_ids_of_its_own(self):
        out = tempfile.mkdtemp(prefix="mlst-report-")
        try:
            collect.collect(out, load(), optima(), ORDER, 24)
            with open(os.path.join(out, "report.html"), encoding="utf-8") as stream:
                page = stream.read()
            # The figures of write_plots and the critical-difference diagram over all classes.
            self.assertEqual(page.count("<svg"), len(STEMS) + 1)
            ids = re.findall(r'\sid="([^"]+)"', page)
            self.assertGreater(len(ids), len(STEMS) + 1)
            self.assertEqual(sorted(set(ids)), sorted(ids), "two elements of the page share an id")
            for reference in re.findall(r'(?:url\(#|href="#)([^")]+)', page):
                self.assertIn(reference, ids)
            self.assertIn("(labels.pdf, .svg and .png; its data in labels.csv)", page)
        finally:
            shutil.rmtree(out)

    def collect_in_a_process(self, out, first_line, rename=None):
        """write_plots on the fixture in a process of its own: what it prints, and its
        standard error."""
        code = ("%s\nimport sys; sys.path[:0] = [%r, %r]\n"
                "from collect_test import ORDER, load, optima\nfrom mlstbatch import collect, plots\n"
                "records = load()\nfor record in records:\n"
                "    record['instance'] = %r.get(record['instance'], record['instance'])\n"
                "rows = collect.make_rows(records, optima(), ORDER)\norder = collect.series_order(rows)\n"
                "lines, figures = plots.write_plots(%r, rows, collect.summary_groups(rows, order), 24, order)\n"
                "print(lines, [path for _title, path in figures])\n" % (first_line, TOOLS, HERE, rename or {}, out))
        done = subprocess.run([sys.executable, "-c", code], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=120, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout, done.stderr

    def test_without_matplotlib_one_line_and_no_figure(self):
        out = tempfile.mkdtemp(prefix="mlst-no-matplotlib-")
        try:
            with open(os.path.join(out, "labels.pdf"), "w") as stream:
                stream.write("from an earlier collection")
            printed, errors = self.collect_in_a_process(out, "import sys; sys.modules['matplotlib'] = None")
            self.assertEqual((printed, errors), ("['figures skipped: matplotlib is not installed for %s (Debian "
                                                 "package python3-matplotlib)'] []\n" % sys.executable, ""))
            self.assertEqual(os.listdir(out), [])
        finally:
            shutil.rmtree(out)

    def test_names_as_written_and_nothing_on_standard_error(self):
        # A pair of $ would start matplotlib's mathematics; a glyph the font lacks is
        # a warning on standard error unless the runner keeps it quiet.
        out = tempfile.mkdtemp(prefix="mlst-names-")
        name = "cost $5 and $6_x \u6f22"
        try:
            printed, errors = self.collect_in_a_process(out, "", {"p1": name})
            self.assertEqual(errors, "")
            self.assertIn("'plots/ttt-cost__5_and__6_x__.svg'", printed)
            self.assertIn("Time to target on %s: 3 labels (optimum)" % name,
                          svg_text(os.path.join(out, "plots", "ttt-cost__5_and__6_x__.svg")))
            self.assertIn("Only some runs found a set (the mark is over those): ce@1s on %s (1 of 2)" % name,
                          svg_text(os.path.join(out, "labels.svg")))
        finally:
            shutil.rmtree(out)


class CriticalDifference(unittest.TestCase):
    RANKS = [("Ruvo", 8.61), ("Dornik@0.3s", 5.2), ("Dornik@1s", 5.05), ("PALVO@0.3s", 6.4), ("PALVO@1s", 5.9),
             ("mlst-search@0.3s", 2.9), ("mlst-search@1s", 2.7), ("mlst-exact@0.3s", 4.1), ("mlst-exact@1s", 4.14)]
    GROUPS = [["mlst-search@1s", "mlst-search@0.3s", "mlst-exact@0.3s", "mlst-exact@1s"],
              ["mlst-exact@0.3s", "mlst-exact@1s", "Dornik@1s", "Dornik@0.3s", "PALVO@1s"],
              ["Dornik@1s", "Dornik@0.3s", "PALVO@1s", "PALVO@0.3s"], ["PALVO@0.3s", "Ruvo"], ["Ruvo"]]
    NOTE = "Friedman test: chi2 = 71.3, p = 2.6e-12; Holm-corrected pairwise Wilcoxon signed-rank tests."

    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="mlst-cd-")

    def tearDown(self):
        shutil.rmtree(self.out)

    def test_nine_series(self):
        with Spy() as spy:
            paths = plots.write_critical_difference(self.out, "cd", self.RANKS, self.GROUPS, 14, self.NOTE)
        self.assertEqual(paths, [os.path.join(self.out, "cd." + kind) for kind in ("pdf", "svg", "png", "csv")])
        # Best first; the groups numbered from 1 in the order given.
        self.assertEqual(csv_rows(paths[3]), [
            ["series", "mean_rank", "groups", "instances"], ["mlst-search@1s", "2.7", "1", "14"],
            ["mlst-search@0.3s", "2.9", "1", "14"], ["mlst-exact@0.3s", "4.1", "1 2", "14"],
            ["mlst-exact@1s", "4.14", "1 2", "14"], ["Dornik@1s", "5.05", "2 3", "14"],
            ["Dornik@0.3s", "5.2", "2 3", "14"], ["PALVO@1s", "5.9", "2 3", "14"], ["PALVO@0.3s", "6.4", "3 4", "14"],
            ["Ruvo", "8.61", "4 5", "14"]])
        text = svg_text(paths[1])
        for phrase in ["Mean ranks over 14 instances (rank 1 is best)", "2.70 mlst-search@1s", "Ruvo 8.61",
                       "5.05 Dornik@1s", "Dornik@0.3s 5.20", "A thick bar joins series that the post-hoc test does "
                       "not tell apart. " + self.NOTE]:
            self.assertIn(phrase, text)
        (_stem, figure), = spy.saved
        axes = figure.axes[0]
        # A thick bar per group of two or more, from its best to its worst mean rank.
        bars = sorted((round(min(line.get_xdata()), 2), round(max(line.get_xdata()), 2))
                      for line in axes.lines if line.get_linewidth() >= 4)
        self.assertEqual(bars, [(2.67, 4.17), (4.07, 5.93), (5.02, 6.43), (6.37, 8.64)])
        # The names, their lines and the note never cover one another.
        renderer = figure.canvas.get_renderer()
        boxes = [text.get_window_extent(renderer) for text in axes.texts if "  " in text.get_text()]
        self.assertEqual(len(boxes), 9)
        boxes += [text.get_window_extent(renderer) for text in figure.texts]
        for i, box in enumerate(boxes):
            for other in boxes[i + 1:]:
                self.assertFalse(box.overlaps(other))

    def test_refused_inputs(self):
        cases = [  # mean ranks, groups, message
            ([("a", 1.0)], [], "a critical-difference diagram needs two or more series"),
            ([("a", 1.0), ("a", 2.0)], [], "a series appears twice among the mean ranks"),
            ([("a", 1.0), ("b", 2.5)], [], "the mean rank of b is 2.5, not one from 1 to 2"),
            ([("a", 1.0), ("b", 2.0)], [["a", "c"]], "a group names c, which has no mean rank"),
        ]
        for ranks, groups, message in cases:
            with self.assertRaises(ValueError) as raised:
                plots.write_critical_difference(self.out, "cd", ranks, groups, 3, "")
            self.assertEqual(str(raised.exception), message)
        self.assertEqual(os.listdir(self.out), [])


if __name__ == "__main__":
    unittest.main()
