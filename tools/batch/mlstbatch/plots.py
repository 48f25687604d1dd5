"""The figures of a collection, as the collector asks for them: the labels found per
instance, the performance profile, time to target and convergence per chosen instance
(write_plots), and the critical-difference diagram of a rank test
(write_critical_difference); the names of their files, which the cache keeps. Each is a
PDF (for LaTeX), an SVG (for the report) and a PNG preview, with the numbers it shows in
a CSV of the same name beside it.

The data are in curves.py, the drawing machinery in drawing.py and each figure in
figures.py; matplotlib is loaded only to draw."""
import os
import shutil
import sys

from . import palette
from .curves import chosen_instances, file_name, plot_title
from .drawing import KINDS, DrawingFailed, draw_all, load_matplotlib, quiet
from .figures import convergence_figure, critical_difference, labels_figure, profile_figure, ttt_figure
from .files import natural_key

PLOT_FILES = tuple("%s.%s" % (stem, kind) for stem in ("labels", "profile") for kind in KINDS + ("csv",))
# The critical-difference diagram over all classes (the collector draws it, after these).
CRITICAL_DIFFERENCE_FILES = tuple("critical-difference.%s" % kind for kind in KINDS + ("csv",))
# Files of the gnuplot-drawn figures of older versions, removed with the rest.
OLD_FILES = ("plot.gp", "plot.log")


def write_plots(out, rows, groups, instance_plots, order):
    """Draws the labels per instance, the performance profile and, per chosen instance,
    time to target and convergence; returns the lines to print and the figures [(title,
    svg path)]. The figures of an earlier collection are removed first, the
    critical-difference diagrams among them, so a figure that is not drawn again leaves
    none behind."""
    plots_dir = os.path.join(out, "plots")
    for name in PLOT_FILES + CRITICAL_DIFFERENCE_FILES + OLD_FILES:
        _remove(os.path.join(out, name))
    shutil.rmtree(plots_dir, ignore_errors=True)
    shown = set(order)
    current = [row for row in rows if row.current and row.series in shown]
    if not any(group.feasible for *_rest, group in groups):
        return ["figures skipped: no feasible run to draw"], []
    try:
        load_matplotlib()
    except ImportError:
        return ["figures skipped: matplotlib is not installed for %s (Debian package python3-matplotlib)"
                % sys.executable], []
    os.makedirs(plots_dir, exist_ok=True)
    series = [name for name in order if any(row.series == name for row in current)]
    style = palette.styles(order)
    # Natural order (r-0.05 before r-0.5 before r-2), as in results.csv.
    instances = sorted({row.instance for row in current}, key=natural_key)
    tail = plot_title(current)
    tasks = [(labels_figure, (out, current, groups, series, style, instances, tail)),
             (profile_figure, (out, groups, series, style, tail))]
    for instance in chosen_instances(instances, instance_plots):
        members = [row for row in current if row.instance == instance]
        stem = file_name(instance)
        tasks.append((ttt_figure, (out, "plots/ttt-" + stem, instance, members, series, style, tail)))
        tasks.append((convergence_figure, (out, "plots/convergence-" + stem, instance, members, series, style, tail)))
    failure = None
    try:
        figures = [figure for figure in draw_all(tasks) if figure]
    except DrawingFailed as error:
        failure = str(error)
    if failure is not None:
        for name in PLOT_FILES:
            _remove(os.path.join(out, name))
        shutil.rmtree(plots_dir, ignore_errors=True)
        return ["figures failed: %s" % failure], []
    main = [os.path.join(out, path[:-len(".svg")] + ".pdf") for _title, path in figures if "/" not in path]
    chosen = len(figures) - len(main)
    line = "figures: %s" % ", ".join(main)
    if chosen:
        line += " and %d per-instance figure%s in %s" % (chosen, "" if chosen == 1 else "s", plots_dir)
    return [line + " (each as .pdf, .svg and .png, its data in .csv)"], figures


@quiet
def write_critical_difference(out, stem, mean_ranks, groups, n_instances, note, order=None):
    """The critical-difference diagram of a rank test (Demšar 2006) over `n_instances`
    blocks: each series at its mean rank on an axis from 1 (best, at the left) to the
    number of series, the groups of series that the post-hoc test does not separate each
    joined by a thick bar (a group of one has none), and `note`, the method, under it.
    `mean_ranks` is [(series, mean rank)], `groups` [[series, ...]]. Writes stem.pdf,
    stem.svg, stem.png and stem.csv (series, mean rank, the numbers of the groups it is in,
    counted from 1 in the order given) in `out`; returns their paths. `order`, the folder's
    series order, gives each series the colour it has in the other figures (by default the
    order of `mean_ranks`)."""
    names = [name for name, _rank in mean_ranks]
    if len(names) < 2:
        raise ValueError("a critical-difference diagram needs two or more series")
    if len(set(names)) != len(names):
        raise ValueError("a series appears twice among the mean ranks")
    rank = {}
    for name, value in mean_ranks:
        if not (isinstance(value, (int, float)) and 1 <= value <= len(names)):
            raise ValueError("the mean rank of %s is %r, not one from 1 to %d" % (name, value, len(names)))
        rank[name] = float(value)
    for group in groups:
        unknown = [name for name in group if name not in rank]
        if unknown:
            raise ValueError("a group names %s, which has no mean rank" % ", ".join(unknown))
    return critical_difference(out, stem, rank, groups, n_instances, note, order)


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
