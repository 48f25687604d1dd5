"""The printed tables: summary.txt, and the class tables in Markdown and LaTeX (the report
lays out the same lines in HTML): a block per class with its instances and known optima,
then a line per series with how many of its runs found a set (k/n), the label statistic
over the instances' means, the spread over seeds, the percent gap, the hit rate and the
time to best; the best labels of each class marked, and every cell that rests on fewer
instances than its class has marked and explained under the table."""

# A LaTeX table holds at most this many lines (class headings and series lines); more go
# into the next table, split between classes, so that each fits a page at the type size.
LINES_PER_TABLE = 40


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
    """The class cells laid out: a block per class, a line per series."""

    def __init__(self, groups, group_by, order, statistic):
        self.group_by = list(group_by)
        self.statistic = statistic
        self.classes, self.cell = [], {}
        present = set()
        for cls, name, _limit, _instances, cell in groups:
            if cls not in self.classes:
                self.classes.append(cls)
            self.cell[(cls, name)] = cell
            present.add(name)
        self.series = [name for name in order if name in present] + sorted(present - set(order))
        self.instances, self.optima, self.best, self.marks = {}, {}, {}, {}
        self.notes = []
        for cls in self.classes:
            cells = [(name, self.cell[(cls, name)]) for name in self.series if (cls, name) in self.cell]
            everything = set()
            for _name, cell in cells:
                everything |= set(cell.instance_means)
            self.instances[cls] = len(everything)
            self.optima[cls] = max(cell.optima for _name, cell in cells)
            # Means over other sets of instances do not compare: the best is among the
            # series with a set on every instance of the class.
            values = [self.value(cell) for _name, cell in cells
                      if self.value(cell) is not None and cell.solved_instances == len(everything)]
            self.best[cls] = min(values) if values else None
            for name, cell in cells:
                text = self.shortfall(cell, len(everything))
                if text:
                    self.notes.append("%s, %s: %s" % (self.class_name(cls), name, text))
                    self.marks[(cls, name)] = len(self.notes)

    @staticmethod
    def shortfall(cell, instances):
        """What a cell's labels are over when that is less than the whole class."""
        parts = []
        if cell.instances < instances:
            parts.append("ran on %d of the %d instances" % (cell.instances, instances))
        unsolved = sorted(name for name, value in cell.instance_means.items() if value is None)
        if unsolved:
            shown = ", ".join(unsolved[:6]) + (" and %d more" % (len(unsolved) - 6) if len(unsolved) > 6 else "")
            parts.append("labels over %d of %d instances: no set on %s (worst there in the comparisons)" % (
                cell.solved_instances, cell.instances, shown))
        return "; ".join(parts)

    def value(self, cell):
        return cell.mean if self.statistic == "mean" else cell.median

    def class_name(self, cls):
        return ", ".join("%s = %s" % (key, value or "-") for key, value in zip(self.group_by, cls))

    def labels_text(self, cell, plus_minus):
        if self.value(cell) is None:
            return "-"
        if self.statistic == "mean":
            return "%.2f" % cell.mean + ("" if cell.std is None else " %s %.2f" % (plus_minus, cell.std))
        return "%.1f [%.1f, %.1f]" % (cell.median, cell.q1, cell.q3)

    HEADER = ("series", "solved", "labels", "sd seeds", "gap %", "hit", "to best (s)")

    def line(self, cls, name, plus_minus):
        """The texts of one series line (HEADER), whether its labels are the class's best,
        and its note number (None without one); None when the series has no cell."""
        cell = self.cell.get((cls, name))
        if cell is None:
            return None
        best = (self.best[cls] is not None and self.value(cell) is not None and
                cell.solved_instances == self.instances[cls] and abs(self.value(cell) - self.best[cls]) < 1e-9)
        texts = [name, "%d/%d" % (cell.feasible, cell.runs), self.labels_text(cell, plus_minus),
                 "-" if cell.seed_std is None else "%.2f" % cell.seed_std,
                 "-" if cell.mean_gap_percent is None else "%.1f" % cell.mean_gap_percent,
                 "-" if cell.hit_rate is None else "%.2f" % cell.hit_rate,
                 "-" if cell.mean_time_to_best is None else "%.2g" % cell.mean_time_to_best]
        return texts, best, self.marks.get((cls, name))

    def blocks(self, plus_minus):
        """Per class: (class, [(texts, is best, note number), ...]) over the series it has."""
        for cls in self.classes:
            lines = [self.line(cls, name, plus_minus) for name in self.series]
            yield cls, [line for line in lines if line is not None]

    def legend(self):
        labels = ("labels: the mean of the instances' mean labels ± their standard deviation between instances"
                  if self.statistic == "mean" else
                  "labels: the median of the instances' mean labels [first quartile, third quartile]")
        return ("Per instance first, over its feasible runs that ended on their own: the mean labels and their "
                "standard deviation over seeds; then over the instances of the class. solved: runs that found a set "
                "of all runs (k/n); %s; sd seeds: the mean over the instances of the standard deviation over seeds "
                "(- with one run per instance); gap %%: the mean over the instances of the percent gap to the "
                "reference (the optimum, or the best value any run found where no optimum is known); hit: the mean "
                "over the instances of the share of runs at the reference; to best: the mean seconds to each run's "
                "best set. The best labels of each class, among the series with a set on every instance, in bold"
                % labels)


def classes_markdown(groups, group_by, order, statistic="mean"):
    table = ClassTable(groups, group_by, order, statistic)
    header = list(table.group_by) + ["instances", "optima"] + list(table.HEADER)
    keys = len(table.group_by) + 2
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(["---"] * keys + ["---", "---:"] +
                                                             ["---:"] * (len(table.HEADER) - 2)) + "|"]
    for cls, series_lines in table.blocks("±"):
        first = [value or "-" for value in cls] + [str(table.instances[cls]), str(table.optima[cls])]
        for i, (texts, best, note) in enumerate(series_lines):
            texts = list(texts)
            if best:
                texts[2] = "**%s**" % texts[2]
            if note:
                texts[2] += " (%d)" % note
            values = (first if i == 0 else [""] * keys) + texts
            lines.append("| " + " | ".join(value.replace("|", "\\|") for value in values) + " |")
    text = "".join(line + "\n" for line in lines)
    text += "\nClasses by %s; optima: the instances with a known optimum. %s.\n" % (", ".join(table.group_by),
                                                                                 table.legend())
    if table.notes:
        text += "\nCells over fewer instances than their class has:\n\n"
        text += "".join("%d. %s\n" % (i, note) for i, note in enumerate(table.notes, 1))
    return text


def latex_escape(text):
    replacements = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
                    "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}",
                    "<": r"\textless{}", ">": r"\textgreater{}", "|": r"\textbar{}"}
    return "".join(replacements.get(c, c) for c in text)


def latex_cell(text):
    """A table cell: '-' (no value) as an en dash, a negative number with a minus sign."""
    if text == "-":
        return "--"
    if len(text) > 1 and text[0] == "-" and (text[1].isdigit() or text[1] == "."):
        return "$-$" + latex_escape(text[1:])
    return latex_escape(text)


def classes_latex(groups, group_by, order, statistic="mean"):
    """A block per class (its heading line, then a line per series), in tables of at most
    LINES_PER_TABLE lines split between classes, each with its caption, label and notes."""
    table = ClassTable(groups, group_by, order, statistic)
    blocks = list(table.blocks(r"$\pm$"))
    chunks, current, size = [], [], 0
    for block in blocks:
        if current and size + 1 + len(block[1]) > LINES_PER_TABLE:
            chunks.append(current)
            current, size = [], 0
        current.append(block)
        size += 1 + len(block[1])
    chunks.append(current)
    columns = len(table.HEADER)
    lines = [r"% Needs \usepackage{booktabs}. Generated by mlst-batch: a block per class, a line per series, in " +
             "tables of at most %d lines." % LINES_PER_TABLE]
    names = [("$%s$" % key) if len(key) == 1 else latex_escape(key) for key in table.group_by]
    for number, chunk in enumerate(chunks, 1):
        lines += [r"\begin{table}[htbp]", r"\centering", r"\setlength{\tabcolsep}{4pt}",
                  r"\begin{tabular}{l" + "r" * (columns - 1) + "}", r"\toprule",
                  # Two lines of heading keep the columns as narrow as their numbers.
                  " & ".join(["", "", "", "sd", "gap", "", "to best"]) + r" \\",
                  " & ".join(["series", "solved", "labels", "seeds", r"(\%)", "hit", "(s)"]) + r" \\"]
        used = []
        for cls, series_lines in chunk:
            heading = ", ".join("%s = %s" % (name, latex_escape(value) if value else "--")
                                for name, value in zip(names, cls))
            lines.append(r"\midrule")
            lines.append(r"\multicolumn{%d}{l}{%s (%d instance%s, %d with a known optimum)} \\" % (
                columns, heading, table.instances[cls], "" if table.instances[cls] == 1 else "s", table.optima[cls]))
            for texts, best, note in series_lines:
                cells = [latex_cell(text) for text in texts]
                cells[2] = texts[2] if "$" in texts[2] else cells[2]
                cells[0] = r"\quad " + cells[0]
                if best:
                    cells[2] = r"\textbf{%s}" % cells[2]
                if note:
                    cells[2] += r"$^{%d}$" % note
                    used.append(note)
                lines.append(" & ".join(cells) + r" \\")
        lines += [r"\bottomrule", r"\end{tabular}"]
        if used:
            lines.append(r"\par\smallskip\footnotesize")
            lines.append(r" \\ ".join("$^{%d}$ %s" % (note, latex_escape(table.notes[note - 1]))
                                      for note in sorted(set(used))))
        part = " (part %d of %d)" % (number, len(chunks)) if len(chunks) > 1 else ""
        lines.append(r"\caption{Per class (%s)%s. %s.}" % (
            latex_escape(", ".join(table.group_by)), part, latex_escape(table.legend()).replace("±", r"$\pm$").replace("(- ", "(-- ")))
        lines.append(r"\label{tab:mlst-classes-%d}" % number)
        lines.append(r"\end{table}")
    return "".join(line + "\n" for line in lines)
