"""One end-to-end batch of the built programs that makes every paper output: a run beats
an optimum of the --optima table (a contradiction: status 3, the rows marked, no gaps),
classes from the files and an --attributes table, chosen per-instance plots, the stored
series order, the LaTeX tables compiled by pdflatex and the report rendered by headless
Chromium."""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BATCH = os.environ["MLST_BATCH"]
GENERATE = os.environ["MLST_GENERATE"]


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
        cls.first = run([sys.executable, BATCH, "--instances", inst, "--solvers", "Ruvo,mlst-search,mlst-exact",
                         "--seeds", "1-2", "--time", "0.2", "--jobs", "4", "--out", cls.out, "--optima",
                         os.path.join(cls.dir, "optima.txt"), "--attributes", os.path.join(cls.dir, "families.csv"),
                         "--instance-plots", "p30,r5_*"])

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
        again = run([sys.executable, BATCH, "--instances", os.path.join(self.dir, "inst"), "--solvers",
                     "mlst-search", "--seeds", "1-2", "--time", "0.2", "--out", copy, "--group-by", "family",
                     "--series", "mlst-search,Ruvo", "--statistic", "median"])
        self.assertIn("10 complete already", again.stdout)
        self.assertEqual(again.returncode, 3)
        with open(os.path.join(copy, "tables", "classes.md"), encoding="utf-8") as stream:
            markdown = stream.read().splitlines()
        self.assertTrue(markdown[0].startswith("| family | instances | optima | runs | killed | mlst-search labels |"),
                        markdown[0])
        self.assertNotIn("mlst-exact", markdown[0])
        self.assertEqual(sorted(line.split(" | ")[0] for line in markdown[2:5]), ["| dense", "| planted", "| sparse"])
        self.assertIn("median labels [first quartile, third quartile]", "\n".join(markdown))
        # The folder's series keep their first order whatever a later command names.
        with open(os.path.join(copy, "series.json"), encoding="utf-8") as stream:
            self.assertEqual(json.load(stream)["order"], ["Ruvo", "mlst-search", "mlst-exact"])

    def test_every_output_and_the_chosen_instance_plots(self):
        for name in ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                     "tables/classes.tex", "tables/comparisons.md", "report.html", "series.json"):
            self.assertTrue(os.path.getsize(os.path.join(self.out, name)) > 0, name)
        stems = ["labels", "profile"] + ["plots/%s-%s" % (kind, name) for kind in ("convergence", "ttt")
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
                          for name in ("labels.pdf", "profile.pdf", "plots/ttt-p30.pdf", "plots/convergence-p30.pdf"))
        with open(os.path.join(folder, "figures.tex"), "w") as stream:
            stream.write("\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n%s\\end{document}\n"
                         % figures)
        done = run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "figures.tex"], cwd=folder)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        self.assertIn("Output written on figures.pdf", done.stdout)

    def test_the_latex_tables_compile(self):
        folder = tempfile.mkdtemp(dir=self.dir)
        with open(os.path.join(folder, "paper.tex"), "w") as stream:
            # booktabs where TeX has it; its rules drawn plainly where it has not.
            stream.write("\\documentclass{article}\n\\usepackage{graphicx}\n"
                         "\\IfFileExists{booktabs.sty}{\\usepackage{booktabs}}{"
                         "\\newcommand\\toprule{\\hline}\\newcommand\\midrule{\\hline}"
                         "\\newcommand\\bottomrule{\\hline}\\def\\cmidrule(##1)##2{}}\n"
                         "\\begin{document}\n\\input{%s}\n\\end{document}\n"
                         % os.path.join(self.out, "tables", "classes.tex"))
        done = run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "paper.tex"], cwd=folder)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        self.assertGreater(os.path.getsize(os.path.join(folder, "paper.pdf")), 1000)
        self.assertNotIn("Overfull \\hbox", done.stdout)

    def test_the_report_renders_in_a_browser(self):
        user_dir = tempfile.mkdtemp(dir=self.dir)
        page = "file://" + os.path.join(self.out, "report.html")
        picture = os.path.join(self.dir, "report.png")
        shot = run(chromium_command(user_dir) + ["--window-size=1280,2400", "--screenshot=" + picture, page])
        self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
        with open(picture, "rb") as stream:
            self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n")
        dom = run(chromium_command(tempfile.mkdtemp(dir=self.dir)) + ["--dump-dom", page])
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        for error in ("Uncaught", "CONSOLE"):
            self.assertNotIn(error, dom.stderr)
        # The page's script ran and counted what it shows: the run and class tables, the
        # comparisons over all classes and per class, the instances; and the labels,
        # profile and six per-instance plots.
        self.assertIn('data-loaded="tables 5 plots 8"', dom.stdout[:3000], "the page did not load as it should")
        self.assertRegex(dom.stdout, r"<strong>[12] contradictions?</strong>", "the contradictions are not on the page")


if __name__ == "__main__":
    unittest.main()
