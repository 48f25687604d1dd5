"""The printed tables: summary.txt, and the class tables in Markdown and LaTeX, laid out
as papers do: one line per class, the counts of instances and runs, per series the label
statistic, the time to best and the hit rate, the best value of each line marked, and
cells over other instance sets or run counts marked and explained under the table."""
from collections import Counter

# More series than this make a LaTeX table wider than a page: the rest go into the next.
SERIES_PER_TABLE = 3


def format_table(header, cells, left):
    widths = [max(len(text) for text in column) for column in zip(header, *cells)]
    lines = []
    for line in [header] + cells:
        parts = [text.ljust(width) if c < left else text.rjust(width)
                 for c, (text, width) in enumerate(zip(line, widths))]
        lines.append("  ".join(parts).rstrip())
    return "".join(line + "\n" for line in lines)


def dash(value, fmt="%.4g"):
    return "-" if value is None else fmt % value


def summary_text(groups, contradictions=()):
    header = ["instance", "solver", "runs", "feasible", "best", "mean", "worst", "mean time", "to best", "failed",
              "killed", "not started", "optimum", "bound", "best known", "hit rate", "mean gap", "gap to"]
    cells = []
    for instance, series, _limit, group in groups:
        cells.append([
            instance, series, str(group.runs), "%d/%d" % (group.feasible, group.runs), dash(group.best, "%d"),
            dash(group.mean), dash(group.worst, "%d"), dash(group.mean_seconds, "%.3g s"),
            dash(group.mean_time_to_best, "%.3g s"), str(group.failed), str(group.killed), str(group.unstartable),
            dash(group.optimum, "%d"), dash(group.lower_bound, "%d"), dash(group.best_known, "%d"),
            dash(group.hit_rate, "%.3g"),
            "-" if group.mean_relative_gap is None else "%.3g%%" % (100 * group.mean_relative_gap),
            "contradiction" if group.contradicted else (group.reference_kind or "-")])
    text = format_table(header, cells, 2)
    if contradictions:
        text += "\n%d contradiction%s (gaps left empty):\n" % (len(contradictions),
                                                               "" if len(contradictions) == 1 else "s")
        text += "".join("  %s\n" % line for line in contradictions)
    return text


class ClassTable:
    """The class groups laid out: lines of classes, columns of series, the marks."""

    def __init__(self, groups, group_by, order, statistic):
        self.group_by = list(group_by)
        self.statistic = statistic
        self.classes, self.cell = [], {}
        present = set()
        for cls, name, _limit, _instances, group in groups:
            if cls not in self.classes:
                self.classes.append(cls)
            self.cell[(cls, name)] = group
            present.add(name)
        self.series = [name for name in order if name in present] + sorted(present - set(order))
        self.instances, self.optima, self.runs, self.killed, self.best, self.unequal = {}, {}, {}, {}, {}, {}
        self.notes = []
        for cls in self.classes:
            cells = [(name, self.cell[(cls, name)]) for name in self.series if (cls, name) in self.cell]
            union = set()
            for _name, group in cells:
                union |= {row.instance for row in group.rows}
            # A solver without a seed runs once per instance and limit: its count is not
            # compared with those of the seeded ones.
            seeded = [group for _name, group in cells if any(row.seed is not None for row in group.rows)]
            usual = Counter(group.runs for group in (seeded or [group for _name, group in cells])).most_common(1)[0][0]
            self.instances[cls], self.runs[cls] = len(union), usual
            self.optima[cls] = len({row.instance for _name, group in cells for row in group.rows
                                    if row.reference_kind == "optimum"})
            self.killed[cls] = sum(group.killed for _name, group in cells)
            values = [self.value(group) for _name, group in cells if self.value(group) is not None]
            self.best[cls] = min(values) if values else None
            for name, group in cells:
                compared = group in seeded or not seeded
                if group.instances != len(union) or (compared and group.runs != usual):
                    self.unequal[(cls, name)] = len(self.notes) + 1
                    self.notes.append("%s, %s: %d of %d instances, %d runs (%d in most seeded series of the line)" % (
                        self.class_name(cls), name, group.instances, len(union), group.runs, usual))

    # The counts of a line: its instances, those with a known optimum (the others are
    # measured against their best known value), the runs per series and the killed runs.
    COUNTS = ("instances", "optima", "runs", "killed")

    def counts(self, cls):
        return [str(self.instances[cls]), str(self.optima[cls]), str(self.runs[cls]), str(self.killed[cls])]

    def value(self, group):
        return group.mean if self.statistic == "mean" else group.median

    def class_name(self, cls):
        return ", ".join("%s = %s" % (key, value or "-") for key, value in zip(self.group_by, cls))

    def labels_text(self, group, plus_minus, dash_text):
        if self.value(group) is None:
            return dash_text
        if self.statistic == "mean":
            return "%.2f %s %.2f" % (group.mean, plus_minus, group.std)
        return "%.1f [%.1f, %.1f]" % (group.median, group.q1, group.q3)

    def cells(self, cls, name, plus_minus, dash_text):
        """(labels, time to best, hit rate, is best, note number) of one cell."""
        group = self.cell.get((cls, name))
        if group is None:
            return None
        best = self.best[cls] is not None and self.value(group) is not None and \
            abs(self.value(group) - self.best[cls]) < 1e-9
        return (self.labels_text(group, plus_minus, dash_text),
                dash_text if group.mean_time_to_best is None else "%.2g" % group.mean_time_to_best,
                dash_text if group.hit_rate is None else "%.2f" % group.hit_rate, best,
                self.unequal.get((cls, name)))

    def line(self, cls, names, key_text, plus_minus, dash_text):
        """The cells of one class over the series `names`, and {index: (is best, note
        number)} for each of its label cells, which each output marks in its own way."""
        values = [key_text(value) for value in cls] + self.counts(cls)
        marks = {}
        for name in names:
            cell = self.cells(cls, name, plus_minus, dash_text)
            if cell is None:
                values += ["", "", ""]
                continue
            labels, seconds, hits, best, note = cell
            marks[len(values)] = (best, note)
            values += [labels, seconds, hits]
        return values, marks

    def legend(self):
        spread = ("mean labels ± standard deviation" if self.statistic == "mean"
                  else "median labels [first quartile, third quartile]")
        return ("%s over the feasible runs that ended on their own, the mean seconds to each run's best set, and "
                "the share of runs at the reference (the optimum, or the best value any run found where no optimum "
                "is proven); the best value of each line in bold" % spread)


def classes_markdown(groups, group_by, order, statistic="mean"):
    table = ClassTable(groups, group_by, order, statistic)
    header = list(table.group_by) + list(table.COUNTS)
    for name in table.series:
        header += ["%s labels" % name, "%s to best (s)" % name, "%s hit rate" % name]
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join(["---"] * len(table.group_by) + ["---:"] * (4 + 3 * len(table.series))) + "|"]
    for cls in table.classes:
        values, marks = table.line(cls, table.series, lambda value: value or "-", "±", "-")
        for index, (best, note) in marks.items():
            if best:
                values[index] = "**%s**" % values[index]
            if note:
                values[index] += " (%d)" % note
        lines.append("| " + " | ".join(value.replace("|", "\\|") for value in values) + " |")
    text = "".join(line + "\n" for line in lines)
    text += "\nPer class (%s): %s.\n" % (", ".join(table.group_by), table.legend())
    if table.notes:
        text += "\nCells over another set of instances or another number of runs than the rest of their line:\n\n"
        text += "".join("%d. %s\n" % (i, note) for i, note in enumerate(table.notes, 1))
    return text


def latex_escape(text):
    replacements = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
                    "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}",
                    "<": r"\textless{}", ">": r"\textgreater{}", "|": r"\textbar{}"}
    return "".join(replacements.get(c, c) for c in text)


def classes_latex(groups, group_by, order, statistic="mean"):
    """One `table` per SERIES_PER_TABLE series, each with its caption, label and notes."""
    table = ClassTable(groups, group_by, order, statistic)
    keys = len(table.group_by)
    chunks = [table.series[i:i + SERIES_PER_TABLE] for i in range(0, len(table.series), SERIES_PER_TABLE)] or [[]]
    lines = [r"% Needs \usepackage{booktabs} and \usepackage{graphicx}. Generated by mlst-batch; one table per " +
             "%d series, shrunk to the line width where it is wider." % SERIES_PER_TABLE]
    for number, chunk in enumerate(chunks, 1):
        lines += [r"\begin{table}[htbp]", r"\centering", r"\small", r"\setlength{\tabcolsep}{4pt}",
                  r"\resizebox{\ifdim\width>\linewidth\linewidth\else\width\fi}{!}{%",
                  r"\begin{tabular}{" + "l" * keys + "rrrr" + "rrr" * len(chunk) + "}", r"\toprule"]
        head = [r"\multicolumn{%d}{c}{class}" % (keys + 4)]
        rules = [r"\cmidrule(lr){1-%d}" % (keys + 4)]
        for i, name in enumerate(chunk):
            first = keys + 5 + 3 * i
            head.append(r"\multicolumn{3}{c}{%s}" % latex_escape(name))
            rules.append(r"\cmidrule(lr){%d-%d}" % (first, first + 2))
        lines.append(" & ".join(head) + r" \\")
        lines.append(" ".join(rules))
        names = [("$%s$" % key) if len(key) == 1 else latex_escape(key) for key in table.group_by]
        lines.append(" & ".join(names + ["inst.", "opt.", "runs", "killed"] + ["labels", "to best", "hit"] * len(chunk))
                     + r" \\")
        lines.append(r"\midrule")
        used = []
        for cls in table.classes:
            values, marks = table.line(cls, chunk, lambda value: latex_escape(value) if value else "--",
                                       r"$\pm$", "--")
            for index, (best, note) in marks.items():
                if best:
                    values[index] = r"\textbf{%s}" % values[index]
                if note:
                    values[index] += r"$^{%d}$" % note
                    used.append(note)
            lines.append(" & ".join(values) + r" \\")
        lines += [r"\bottomrule", r"\end{tabular}}"]
        if used:
            lines.append(r"\par\smallskip\footnotesize")
            lines.append(r" \\ ".join("$^{%d}$ %s" % (note, latex_escape(table.notes[note - 1]))
                                      for note in sorted(set(used))))
        part = " (series %d--%d of %d)" % (1 + SERIES_PER_TABLE * (number - 1),
                                           SERIES_PER_TABLE * (number - 1) + len(chunk),
                                           len(table.series)) if len(chunks) > 1 else ""
        lines.append(r"\caption{Per class (%s)%s: instances, those with a known optimum, runs per series and "
                     r"killed runs; %s.}" % (
            latex_escape(", ".join(table.group_by)), part, latex_escape(table.legend()).replace("±", r"$\pm$")))
        lines.append(r"\label{tab:mlst-classes-%d}" % number)
        lines.append(r"\end{table}")
    return "".join(line + "\n" for line in lines)
