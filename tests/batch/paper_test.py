"""One end-to-end batch of the built programs that makes every paper output, started as a
user starts it with a python3 first on PATH that lacks SciPy, pandas, statsmodels and
matplotlib (as a pyenv interpreter may): a run beats an optimum of the --optima table (a
contradiction: status 3, the rows marked, no gaps), classes from the files and an
--attributes table, chosen per-instance figures, the stored series order, the comparisons
of every series and their critical-difference diagram, results.csv read by the README's
pandas call, the LaTeX tables and figures compiled by pdflatex with booktabs and the
report rendered by headless Chromium at 1400 pixels."""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BATCH = os.environ["MLST_BATCH"]
GENERATE = os.environ["MLST_GENERATE"]
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "batch", "README.md")


def run(command, **keywords):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120, check=False, **keywords)


def chromium_command(user_dir):
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + user_dir, "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to start its sandbox as root
    return command


class PaperOutputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="mlst-paper-")
        inst = os.path.join(cls.dir, "inst")
        os.makedirs(inst)
        for seed in (1, 2):
            for density in ("0.2", "0.5"):
                name = "r%s_%d.txt" % (density[2], seed)
                done = run([GENERATE, "--vertices", "25", "--labels", "12", "--density", density, "--seed", str(seed),
                            "--connected", "--out", os.path.join(inst, name)])
                assert done.returncode == 0, done.stdout
        done = run([GENERATE, "--planted", "--vertices", "30", "--labels", "15", "--per-label", "6", "--seed", "1",
                    "--out", os.path.join(inst, "p30.txt")])
        assert done.returncode == 0, done.stdout
        # An optimum no run can respect: every run on r2_1 beats it.
        with open(os.path.join(cls.dir, "optima.txt"), "w") as stream:
            stream.write("r2_1 11\n")
        with open(os.path.join(cls.dir, "families.csv"), "w") as stream:
            stream.write("instance,family\nr2_1,sparse\nr2_2,sparse\nr5_1,dense\nr5_2,dense\np30,planted\n")
        cls.out = os.path.join(cls.dir, "out")
        # Debian's interpreter without its site packages stands first on PATH.
        cls.fake = os.path.join(cls.dir, "bin", "python3")
        os.makedirs(os.path.dirname(cls.fake))
        with open(cls.fake, "w") as stream:
            stream.write("#!/bin/sh\nexec /usr/bin/python3 -S \"$@\"\n")
        os.chmod(cls.fake, 0o755)
        cls.env = dict(os.environ, PATH=os.path.dirname(cls.fake) + os.pathsep + os.environ.get("PATH", ""))
        cls.env.pop("MLST_BATCH_PYTHON", None)
        cls.first = run([BATCH, "--instances", inst, "--solvers", "Ruvo,mlst-search,mlst-exact",
                         "--seeds", "1-2", "--time", "0.2", "--jobs", "4", "--out", cls.out, "--optima",
                         os.path.join(cls.dir, "optima.txt"), "--attributes", os.path.join(cls.dir, "families.csv"),
                         "--instance-plots", "p30,r5_*"], env=cls.env)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.out, name), encoding="utf-8") as stream:
            return stream.read()

    def test_a_beaten_optimum_is_a_contradiction(self):
        self.assertEqual(self.first.stderr, "")
        self.assertEqual(self.first.returncode, 3, self.first.stdout)
        lines = self.first.stdout.splitlines()
        # Every run beats the table's 11; and the table differs from mlst-exact's optimum
        # when it proves one within its time.
        self.assertIn(lines[-1], ("mlst-batch: 1 contradiction (see summary.txt)",
                                  "mlst-batch: 2 contradictions (see summary.txt)"))
        self.assertRegex(self.read("summary.txt"), r"\n  r2_1: \S+ \(seed \d(, 0.2 s)?\) found \d+ labels, fewer "
                                                    r"than the optimum 11 claimed by the optima table\n")
        rows = list(csv.DictReader(io.StringIO(self.read("results.csv"))))
        self.assertEqual(len(rows), 5 * 5)
        for row in rows:
            beaten = row["instance"] == "r2_1"
            self.assertEqual(row["contradiction"] != "", beaten, row["instance"])
            if beaten:
                self.assertEqual((row["gap"], row["reference"]), ("", ""))
            elif row["feasible"] == "yes":
                self.assertNotEqual(row["gap"], "", row["instance"])
                self.assertIn(row["reference_kind"], ("optimum", "best known"))

    def test_classes_from_the_files_and_from_the_attributes_table(self):
        classes = list(csv.DictReader(io.StringIO(self.read("classes.csv"))))
        keys = sorted({(c["n"], c["l"], c["d"], c["b"]) for c in classes})
        self.assertEqual(keys, [("25", "12", "0.2", ""), ("25", "12", "0.5", ""), ("30", "15", "", "6")])
        # Classes chosen after the runs: nothing runs again. A copy of the folder, so that
        # the other tests see the first collection; only mlst-search named this time.
        copy = os.path.join(self.dir, "regrouped")
        shutil.copytree(self.out, copy)
        again = run([BATCH, "--instances", os.path.join(self.dir, "inst"), "--solvers",
                     "mlst-search", "--seeds", "1-2", "--time", "0.2", "--out", copy, "--group-by", "family",
                     "--series", "mlst-search,Ruvo", "--statistic", "median"], env=self.env)
        self.assertIn("10 complete already", again.stdout)
        self.assertEqual(again.returncode, 3)
        with open(os.path.join(copy, "tables", "classes.md"), encoding="utf-8") as stream:
            markdown = stream.read().splitlines()
        self.assertEqual(markdown[0], "| family | instances | optima | series | solved | labels | sd seeds | gap % | "
                                      "hit | to best (s) |")
        lines = [line.split(" | ") for line in markdown[2:8]]
        self.assertEqual([(line[0], line[3]) for line in lines],
                         [("| dense", "mlst-search"), ("| ", "Ruvo"), ("| planted", "mlst-search"), ("| ", "Ruvo"),
                          ("| sparse", "mlst-search"), ("| ", "Ruvo")])
        # Two instances of two seeds each, one of one.
        self.assertEqual([line[4] for line in lines], ["4/4", "4/4", "2/2", "2/2", "4/4", "4/4"])
        self.assertNotIn("mlst-exact", "\n".join(markdown[:8]))
        self.assertIn("labels: the median of the instances' mean labels [first quartile, third quartile]",
                      "\n".join(markdown))
        # The folder's series keep their first order whatever a later command names.
        with open(os.path.join(copy, "series.json"), encoding="utf-8") as stream:
            self.assertEqual(json.load(stream)["order"], ["Ruvo", "mlst-search", "mlst-exact"])

    def test_every_output_and_the_chosen_instance_plots(self):
        for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                     "tables/classes.tex", "tables/comparisons.md", "tables/comparisons.tex", "tables/comparisons.csv",
                     "tables/critical-difference.csv", "report.html", "series.json"):
            self.assertTrue(os.path.getsize(os.path.join(self.out, name)) > 0, name)
        # The critical-difference diagram over all classes; the classes are too small to test.
        stems = ["labels", "profile", "critical-difference"] + ["plots/%s-%s" % (kind, name)
                                                                for kind in ("convergence", "ttt")
                                                                for name in ("p30", "r5_1", "r5_2")]
        for stem in stems:
            for kind in ("pdf", "svg", "png", "csv"):
                self.assertTrue(os.path.getsize(os.path.join(self.out, stem + "." + kind)) > 0, stem + kind)
        self.assertEqual(len(os.listdir(os.path.join(self.out, "plots"))), 4 * 6)
        # Names as written: matplotlib keeps the _ of r5_1 (gnuplot's enhanced text once
        # made it a subscript).
        self.assertIn(">Mean best labels against time on r5_1<", self.read("plots/convergence-r5_1.svg"))

    def test_the_figures_go_into_latex(self):
        folder = tempfile.mkdtemp(dir=self.dir)
        figures = "".join("\\begin{figure}\\includegraphics[width=\\linewidth]{%s}\\end{figure}\n"
                          % os.path.join(self.out, name)
                          for name in ("labels.pdf", "profile.pdf", "plots/ttt-p30.pdf", "plots/convergence-p30.pdf",
                                       "critical-difference.pdf"))
        with open(os.path.join(folder, "figures.tex"), "w") as stream:
            stream.write("\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n%s\\end{document}\n"
                         % figures)
        done = run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "figures.tex"], cwd=folder)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        self.assertIn("Output written on figures.pdf", done.stdout)

    def test_the_batch_ran_under_an_interpreter_with_the_modules(self):
        with open(os.path.join(self.out, "run-info.jsonl"), encoding="utf-8") as stream:
            info = json.loads(stream.readline())
        self.assertNotEqual(info["python"], self.fake)
        for name in ("scipy", "pandas", "statsmodels", "matplotlib"):
            self.assertTrue(info["libraries"][name], name)

    def test_every_series_is_compared(self):
        text = self.read("tables/comparisons.md")
        self.assertIn("## all classes: 5 instances compared, 3 series\n", text)
        self.assertRegex(text, r"Friedman's test over 5 instances and 3 series: chi-square = [0-9.e+-]+, df = 2, "
                               r"p = [0-9.e+-]+\.")
        pairs = list(csv.DictReader(io.StringIO(self.read("tables/comparisons.csv"))))
        overall = [pair for pair in pairs if pair["scope"] == "all classes"]
        self.assertEqual(sorted((pair["series_a"], pair["series_b"]) for pair in overall),
                         [("Ruvo", "mlst-exact"), ("Ruvo", "mlst-search"), ("mlst-search", "mlst-exact")])
        for pair in pairs:
            self.assertEqual(int(pair["a_fewer"]) + int(pair["ties"]) + int(pair["b_fewer"]), int(pair["instances"]))
            self.assertIn(pair["test"], ("exact", "normal approx.", "all tied"))
        ranks = list(csv.DictReader(io.StringIO(self.read("tables/critical-difference.csv"))))
        self.assertEqual(sorted(line["series"] for line in ranks), ["Ruvo", "mlst-exact", "mlst-search"])
        # Mean ranks of three series over five instances add up to 1 + 2 + 3.
        self.assertAlmostEqual(sum(float(line["mean_rank"]) for line in ranks), 6)
        # Classes of one and two instances are too small to test, and say so.
        self.assertEqual(text.count("Not tested: "), 3)

    def test_the_readme_reads_results_csv_with_pandas(self):
        with open(README, encoding="utf-8") as stream:
            readme = stream.read()
        code = readme.split("<!-- read_csv -->\n", 1)[1].split("```python\n", 1)[1].split("```", 1)[0]
        names = {}
        exec(code.replace("exp1/results.csv", os.path.join(self.out, "results.csv")), names)  # noqa: S102
        results = names["results"]
        self.assertEqual(len(results), 25)
        types = {column: str(kind) for column, kind in results.dtypes.items()}
        self.assertEqual((types["labels_used"], types["relative_gap"], types["feasible"], types["finished"],
                          types["instance"], types["cpu_seconds"], types["load_average"]),
                         ("Int64", "float64", "boolean", "datetime64[ns, UTC]", "object", "float64", "float64"))
        timed = results[results["outcome"] == "ok"]
        self.assertTrue((timed["cpu_seconds"] >= 0).all() and timed["cpu_seconds"].notna().all())
        self.assertTrue(results["load_average"].notna().all())

    def test_the_latex_tables_compile_at_the_type_size(self):
        folder = os.path.join(self.dir, "latex")
        os.makedirs(folder)
        with open(os.path.join(folder, "paper.tex"), "w") as stream:
            stream.write("\\documentclass{article}\n\\usepackage{booktabs}\n\\begin{document}\n\\input{%s}\n"
                         "\\input{%s}\n\\end{document}\n" % (os.path.join(self.out, "tables", "classes.tex"),
                                                               os.path.join(self.out, "tables", "comparisons.tex")))
        done = run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "paper.tex"], cwd=folder)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        self.assertGreater(os.path.getsize(os.path.join(folder, "paper.pdf")), 1000)
        self.assertNotIn("Overfull \\hbox", done.stdout)
        for name in ("classes.tex", "comparisons.tex"):
            self.assertNotIn("resizebox", self.read("tables/" + name))
        # A page of it as a picture, which a person can look at.
        shot = run(["pdftoppm", "-png", "-r", "110", "-f", "1", "-l", "1", "paper.pdf", "page"], cwd=folder)
        self.assertEqual(shot.returncode, 0, shot.stderr)

    def test_the_report_renders_in_a_browser(self):
        user_dir = tempfile.mkdtemp(dir=self.dir)
        page = "file://" + os.path.join(self.out, "report.html")
        picture = os.path.join(self.dir, "report.png")
        shot = run(chromium_command(user_dir) + ["--window-size=1400,2400", "--screenshot=" + picture, page])
        self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
        with open(picture, "rb") as stream:
            self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n")
        dom = run(chromium_command(tempfile.mkdtemp(dir=self.dir)) + ["--window-size=1400,2400", "--dump-dom", page])
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        for error in ("Uncaught", "CONSOLE"):
            self.assertNotIn(error, dom.stderr)
        # The page's script ran and counted what it shows: the run and class tables, the
        # mean ranks and pairs over all classes (the classes are too small to test), the
        # instances; and the labels, profile, six per-instance plots and the
        # critical-difference diagram; and no table reaches past the window's 1400 pixels.
        loaded = re.search(r'data-loaded="tables (\d+) plots (\d+) right (\d+)"', dom.stdout[:3000])
        self.assertIsNotNone(loaded, "the page did not load as it should")
        self.assertEqual(loaded.groups()[:2], ("5", "9"))
        self.assertLessEqual(int(loaded.group(3)), 1400)
        self.assertRegex(dom.stdout, r"<strong>[12] contradictions?</strong>", "the contradictions are not on the page")


if __name__ == "__main__":
    unittest.main()
