"""The collection: collect() makes every collected file of the output folder from its run
records: results.csv, the summaries, the class tables, the comparisons, the plots and the
report; the series keep the order (and so the colours, palette.py) of the folder's first
collections.

Everything here works from run records (dicts, one per run, as kept in records.jsonl),
so that it can be tested on a fixture of records without running anything.
"""
import json
import os
import re
import sys

# The collector's parts, also for callers that take them from one place.
from .aggregate import CLASS_TAIL, SUMMARY_COLUMNS, Cell, class_groups, classes_csv, summary_csv, summary_groups
from .classes import ATTRIBUTE_ALIASES, DEFAULT_GROUP_BY, attribute, class_value, default_group_by, parse_attributes
from .files import write_atomically
from .references import latest_contents, parse_optima
from .rows import BEST_KNOWN, OPTIMUM, RESULT_COLUMNS, Row, csv_text, make_rows, number_text, results_csv, time_text

__all__ = ["CLASS_TAIL", "SUMMARY_COLUMNS", "Cell", "class_groups", "classes_csv", "summary_csv", "summary_groups",
           "ATTRIBUTE_ALIASES", "DEFAULT_GROUP_BY", "attribute", "class_value", "default_group_by",
           "parse_attributes", "latest_contents", "parse_optima", "BEST_KNOWN", "OPTIMUM", "RESULT_COLUMNS", "Row",
           "csv_text", "make_rows", "number_text", "results_csv", "time_text", "collect", "settle_series",
           "series_order", "contradiction_line", "Collection", "TABLE_FILES", "draw_critical_differences"]


def series_order(rows):
    order = []
    for row in rows:
        if row.current and row.series not in order:
            order.append(row.series)
    return order


# ---------------------------------------------------------------------------------------
# Series: their order (and so their colours) stays that of the folder's first collections.

SERIES_FILE = "series.json"


def settle_series(out, rows, config_order=()):
    """The folder's series in their stored order, new ones after them (those of the
    command first, in its order); the file keeps it for later collections."""
    path = os.path.join(out, SERIES_FILE)
    try:
        with open(path, encoding="utf-8") as stream:
            stored = json.load(stream).get("order", [])
        stored = [name for name in stored if isinstance(name, str)]
    except (OSError, ValueError, AttributeError):
        stored = []
    present = series_order(rows)
    rank = {name: i for i, name in enumerate(config_order)}
    config_of = {}
    for row in rows:
        config_of.setdefault(row.series, row.config)
    new = sorted((name for name in present if name not in stored),
                 key=lambda name: (rank.get(config_of[name], len(rank)), present.index(name)))
    order = stored + new
    if new or not os.path.exists(path):
        write_atomically(path, json.dumps({"order": order}, indent=1) + "\n")
    return order


# ---------------------------------------------------------------------------------------

class Collection:
    """What a collection made: the rows, the lines to print, the count of contradictions
    (which sets the runner's status) and the comparisons."""

    def __init__(self, rows, messages, comparison):
        self.rows, self.messages, self.comparison = rows, messages, comparison
        self.contradictions = len(rows.contradictions)


def collect(out, records, optima=None, config_order=(), instance_plots=24, shown_out=None, attributes=None,
            group_by=None, series=None, statistic="mean"):
    """Writes every collected file into `out`; returns the Collection, paths shown under
    `shown_out`, the folder as the user named it. `series` chooses the series of the
    summaries, tables, plots and report, in that order; `instance_plots` is a count (the
    first instances) or a list of names and patterns."""
    from . import plots, report, stats, tables
    shown = shown_out or out
    rows = make_rows(records, optima, config_order, attributes)
    if group_by is None:
        group_by = default_group_by(rows)
    write_atomically(os.path.join(out, "results.csv"), results_csv(rows))
    messages = ["results: %s (%d rows)" % (os.path.join(shown, "results.csv"), len(rows))]
    order = settle_series(out, rows, config_order)
    if series:
        unknown = [name for name in series if name not in order]
        if unknown:
            messages.append("series not in the folder, left out: %s" % ", ".join(unknown))
        order = [name for name in series if name in order]
    groups = summary_groups(rows, order)
    classes = class_groups(rows, group_by, order)
    text = tables.summary_text(groups, rows.contradictions)
    write_atomically(os.path.join(out, "summary.txt"), text)
    write_atomically(os.path.join(out, "summary.csv"), summary_csv(groups))
    write_atomically(os.path.join(out, "classes.csv"), classes_csv(classes, group_by))
    os.makedirs(os.path.join(out, "tables"), exist_ok=True)
    comparison = stats.compare(classes, group_by, order)
    written = {"classes.md": tables.classes_markdown(classes, group_by, order, statistic),
               "classes.tex": tables.classes_latex(classes, group_by, order, statistic),
               "comparisons.md": stats.markdown(comparison), "comparisons.tex": stats.latex(comparison),
               "comparisons.csv": stats.comparisons_csv(comparison),
               "critical-difference.csv": stats.critical_difference_csv(comparison)}
    for name, content in written.items():
        write_atomically(os.path.join(out, "tables", name), content)
    messages += text.rstrip("\n").split("\n")
    messages.append("summary: %s, %s, %s" % tuple(os.path.join(shown, name)
                                                  for name in ("summary.txt", "summary.csv", "classes.csv")))
    messages.append("tables: %s" % ", ".join(os.path.join(shown, "tables", name) for name in TABLE_FILES))
    plot_lines, figures = plots.write_plots(out, rows, groups, instance_plots, order)
    diagram_lines, diagrams = draw_critical_differences(plots, out, comparison, order)
    # In the report: the figures over all instances, the diagrams, then those per instance.
    figures = ([figure for figure in figures if "/" not in figure[1]] + diagrams +
               [figure for figure in figures if "/" in figure[1]])
    plot_lines += diagram_lines
    messages += [line.replace(out, shown) for line in plot_lines]
    write_atomically(os.path.join(out, "report.html"),
                     report.html_page(out, rows, groups, classes, group_by, order, statistic, comparison, figures))
    messages.append("report: %s" % os.path.join(shown, "report.html"))
    if rows.contradictions:
        messages.append(contradiction_line(len(rows.contradictions)))
    return Collection(rows, messages, comparison)


TABLE_FILES = ("classes.md", "classes.tex", "comparisons.md", "comparisons.tex", "comparisons.csv",
               "critical-difference.csv")


def draw_critical_differences(plots, out, comparison, order):
    """The critical-difference diagram of every tested scope: all classes at the top of
    the folder, each tested class in plots/. Returns the lines to print and the figures
    for the report [(title, svg path)]."""
    from .stats import ALPHA, friedman_text
    figures, drawn = [], []
    for scope in comparison.scopes:
        if not scope.tested or len(scope.mean_ranks) < 2:
            continue
        stem = "critical-difference" if scope.cls is None else "plots/critical-difference-" + re.sub(
            r"[^A-Za-z0-9._+-]", "_", "_".join(value or "-" for value in scope.cls))
        # The figure says what a bar means; the note names the scope, the ranks, the tests
        # and the series ranked last somewhere for want of a set.
        note = ("Over %s. Rank 1: the fewest labels on an instance; a series without a set there ranks last. "
                "Post-hoc test: two-sided Wilcoxon signed-rank tests of every pair with Holm's correction; no two "
                "series under one bar differ at p < %g. %s." % (
                    scope.name if scope.cls is None else "the class " + scope.name, ALPHA, friedman_text(scope)))
        unsolved = []
        for name, instances in scope.without_set.items():
            if instances:
                unsolved.append("%s on %s" % (name, ", ".join(instances) if len(instances) <= 4 else
                                              "%s and %d more" % (", ".join(instances[:3]), len(instances) - 3)))
        if unsolved:
            note += " No set found, so ranked last there: %s." % "; ".join(unsolved)
        os.makedirs(os.path.dirname(os.path.join(out, stem)), exist_ok=True)
        try:
            plots.write_critical_difference(out, stem, scope.mean_ranks, scope.groups, len(scope.instances), note,
                                            order)
        except ImportError:
            return ["critical-difference diagrams skipped: matplotlib is not installed for %s (Debian package "
                    "python3-matplotlib)" % sys.executable], []
        except OSError:
            raise
        except Exception as error:  # noqa: BLE001  (whatever matplotlib raises: said in one line)
            return ["critical-difference diagrams failed: matplotlib: %s" % (
                str(error).splitlines() or [type(error).__name__])[0]], figures
        figures.append(("Critical-difference diagram: %s" % scope.name, stem + ".svg"))
        drawn.append(stem)
    if not drawn:
        return [], []
    overall = [os.path.join(out, stem + ".pdf") for stem in drawn if "/" not in stem]
    per_class = len(drawn) - len(overall)
    line = "critical-difference diagram%s: %s" % ("s" if len(drawn) > 1 else "", ", ".join(overall) or
                                                  "none over all classes")
    if per_class:
        line += "%s %d per class in %s" % (" and" if overall else ";", per_class, os.path.join(out, "plots"))
    return [line + " (each as .pdf, .svg and .png, its data in .csv)"], figures


def contradiction_line(count):
    return "mlst-batch: %d contradiction%s (see summary.txt)" % (count, "" if count == 1 else "s")
