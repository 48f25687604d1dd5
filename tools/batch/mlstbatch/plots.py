"""The figures of a collection: the labels found per instance, the performance profile,
time to target and convergence per chosen instance, and the critical-difference diagram
of a rank test. Each is a PDF (for LaTeX), an SVG (for the report) and a PNG preview,
with the numbers it shows in a CSV of the same name beside it.

The data functions work from rows alone; matplotlib is loaded only to draw, always with
its Agg backend, so that no display is ever needed."""
import concurrent.futures
import csv
import fnmatch
import functools
import importlib.metadata
import io
import logging
import math
import multiprocessing
import os
import re
import shutil
import signal
import sys
import textwrap
import warnings

from . import job, palette
from .files import WriteError, natural_key, write_atomically


def performance_profile(groups):
    """Dolan and Moré: per series the steps (tau, share of instances whose mean label count
    is within tau times the best series' mean on that instance). An instance counts once
    every series has runs on it; a series without a feasible run there never reaches it."""
    cost, series, instances = {}, [], []
    for instance, name, _limit, group in groups:
        if name not in series:
            series.append(name)
        if instance not in instances:
            instances.append(instance)
        cost[(instance, name)] = group.mean
    usable = [p for p in instances if all((p, s) in cost for s in series)]
    ratios = {s: [] for s in series}
    for p in usable:
        finite = [cost[(p, s)] for s in series if cost[(p, s)] is not None]
        if not finite:
            continue
        best = min(finite)
        for s in series:
            value = cost[(p, s)]
            if value is None:
                ratios[s].append(math.inf)
            else:
                ratios[s].append(value / best if best > 0 else (1.0 if value == 0 else math.inf))
    counted = len(next(iter(ratios.values()))) if ratios else 0
    profile = {}
    for s in series:
        values = sorted(ratios[s])
        steps = []
        for i, tau in enumerate(values):
            if math.isinf(tau):
                break
            share = (i + 1) / counted
            if steps and steps[-1][0] == tau:
                steps[-1] = (tau, share)
            else:
                steps.append((tau, share))
        profile[s] = steps
    return profile, counted


def step_corners(steps, left, right):
    """A step function from `left` (at 0) to `right` as the corner points of its line:
    each rise (x, previous share), (x, share), and its last share at `right`."""
    points = [(left, 0.0)]
    for x, share in steps:
        points.append((x, points[-1][1]))
        points.append((x, share))
    points.append((right, points[-1][1]))
    return points


def profile_curve(steps, right):
    """One series' profile from tau = 1 (0 when it is best nowhere) to the right edge."""
    return step_corners(steps, 1.0, right)


def _first_time_at(row, target):
    """Seconds at which a run first had a label set of at most `target` labels, by its trace
    and, for a run without progress lines, by its checked result."""
    if not (row.is_feasible and row.labels <= target):
        return None
    for seconds, best in row.record.get("trace") or []:
        if best <= target:
            return float(seconds)
    return row.elapsed


def time_to_target(rows_of_instance):
    """Aiex, Resende and Ribeiro: per series the sorted times to reach the target (the
    instance's reference: the optimum when known, else the best value any run of the folder
    found), over the runs that ended on their own, each with the share of those runs that
    had reached it by then (i / runs): a curve ends at the share of its runs that reached
    the target, 1 only when all did. Returns (target, {series: [(seconds, share), ...]})."""
    members = [row for row in rows_of_instance if row.complete]
    target = next((row.reference for row in members if row.reference is not None), None)
    curves = {}
    if target is None:
        return None, curves
    by_series = {}
    for row in members:
        by_series.setdefault(row.series, []).append(row)
    for name, runs in by_series.items():
        times = sorted(t for t in (_first_time_at(row, target) for row in runs) if t is not None)
        curves[name] = [(t, (i + 1) / len(runs)) for i, t in enumerate(times)]
    return target, curves


def _best_so_far(row):
    """A run's reports as (seconds, best so far), only where it improved, its checked
    result last (at its end, so that the curve shows how long the run went on)."""
    points = []
    for seconds, value in sorted((float(t), b) for t, b in (row.record.get("trace") or [])):
        if not points or value < points[-1][1]:
            points.append((seconds, value))
    if row.is_feasible and row.elapsed is not None:
        end = max(row.elapsed, points[-1][0]) if points else row.elapsed
        value = min(row.labels, points[-1][1]) if points else row.labels
        if not points or value < points[-1][1] or end > points[-1][0]:
            points.append((end, value))
    return points


def convergence(rows_of_instance):
    """Per series the mean best label count over all its runs of the instance that ended
    on their own and reported, against time: the curve starts once every one of them has
    reported (before that the mean would be over fewer runs and could rise later), so it
    never rises. Returns {series: [(seconds, mean), ...]}."""
    by_series = {}
    for row in rows_of_instance:
        if not row.complete:
            continue
        points = _best_so_far(row)
        if points:
            by_series.setdefault(row.series, []).append(points)
    curves = {}
    for name, runs in by_series.items():
        start = max(points[0][0] for points in runs)
        times = sorted({t for points in runs for t, _ in points if t >= start})
        curve = []
        for t in times:
            values = []
            for points in runs:
                last = None
                for seconds, best in points:
                    if seconds > t:
                        break
                    last = best
                values.append(last)
            value = sum(values) / len(values)
            if not curve or value < curve[-1][1] or t == times[-1]:
                curve.append((t, value))
        curves[name] = curve
    return curves


def coinciding(curves, series, tolerance=0.02):
    """{series: (the first earlier series with the same curve, exactly or not)}: curves
    drawn on top of one another, which the legend names so that no series seems missing.
    Curves are the same when they have the same shares or values at times (or ratios) that
    differ by at most `tolerance` of their size."""
    same = {}
    for i, name in enumerate(series):
        curve = curves.get(name)
        if not curve:
            continue
        for other in series[:i]:
            if other in same or not curves.get(other) or len(curves[other]) != len(curve):
                continue
            pairs = list(zip(curve, curves[other]))
            if all(abs(y - w) < 1e-9 and abs(x - v) <= tolerance * max(abs(x), abs(v)) for (x, y), (v, w) in pairs):
                same[name] = (other, all(x == v for (x, _y), (v, _w) in pairs))
                break
    return same


def _value_at(curve, t):
    value = None
    for seconds, mean in curve:
        if seconds > t:
            break
        value = mean
    return value


def sharing(curves, series, share=0.5):
    """Groups of series whose step curves (seconds, value) run at the same value over at
    least `share` of the shorter one's span on a log time axis: lines that hide one another
    though the curves differ elsewhere, which a note names."""
    spans = {}
    for name in series:
        curve = curves.get(name) or []
        if len(curve) > 1 and curve[-1][0] > curve[0][0] > 0:
            spans[name] = math.log(curve[-1][0] / curve[0][0])
    parent = {name: name for name in spans}

    def root(name):
        while parent[name] != name:
            name = parent[name]
        return name

    named = list(spans)
    for i, a in enumerate(named):
        for b in named[i + 1:]:
            low = max(curves[a][0][0], curves[b][0][0])
            high = min(curves[a][-1][0], curves[b][-1][0])
            if high <= low:
                continue
            cuts = sorted({low, high} | {t for name in (a, b) for t, _ in curves[name] if low < t < high})
            together = sum(math.log(right / left) for left, right in zip(cuts, cuts[1:])
                           if abs(_value_at(curves[a], left) - _value_at(curves[b], left)) < 1e-9)
            if together >= share * min(spans[a], spans[b]):
                parent[root(b)] = root(a)
    groups = {}
    for name in named:
        groups.setdefault(root(name), []).append(name)
    return [members for members in groups.values() if len(members) > 1]


def file_name(text):
    return re.sub(r"[^A-Za-z0-9._+-]", "_", text)


def _ranges(numbers):
    numbers = sorted(set(numbers))
    parts, i = [], 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        parts.append(str(numbers[i]) if i == j else "%d-%d" % (numbers[i], numbers[j]))
        i = j + 1
    return ",".join(parts)


def plot_title(rows):
    """The time limits and seeds of the plotted runs; seeds per series when they differ."""
    current = [row for row in rows if row.current]
    limits = sorted({row.time_limit for row in current if row.time_limit is not None})
    seeds = {}
    for row in current:
        if row.seed is not None:
            seeds.setdefault(row.series, set()).add(row.seed)
    parts = []
    if limits:
        parts.append("time limit%s %s s" % ("s" if len(limits) > 1 else "", ", ".join("%g" % t for t in limits)))
    kinds = {tuple(sorted(value)) for value in seeds.values()}
    if len(kinds) == 1:
        parts.append("seeds %s" % _ranges(next(iter(kinds))))
    elif kinds:
        parts.append("seeds " + ", ".join("%s %s" % (name, _ranges(value)) for name, value in seeds.items()))
    return "; ".join(parts)


def chosen_instances(instances, choice):
    """The instances of the per-instance plots: the first N, or those named (patterns
    allowed) in the order given."""
    if isinstance(choice, int):
        return instances[:choice]
    chosen = []
    for pattern in choice:
        for name in instances:
            if fnmatch.fnmatchcase(name, pattern) and name not in chosen:
                chosen.append(name)
    return chosen


def _listed(items, most=8):
    """Up to `most` items of a note, and how many more there are."""
    if len(items) <= most:
        return ", ".join(items)
    return "%s and %d more (summary.csv has them all)" % (", ".join(items[:most]), len(items) - most)


def _runs(count):
    return "%d run%s" % (count, "" if count == 1 else "s")


# ---------------------------------------------------------------------------------------
# Drawing: matplotlib, files.

KINDS = ("pdf", "svg", "png")
PLOT_FILES = tuple("%s.%s" % (stem, kind) for stem in ("labels", "profile") for kind in KINDS + ("csv",))
# The critical-difference diagram over all classes (the collector draws it, after these).
CRITICAL_DIFFERENCE_FILES = tuple("critical-difference.%s" % kind for kind in KINDS + ("csv",))
# Files of the gnuplot-drawn figures of older versions, removed with the rest.
OLD_FILES = ("plot.gp", "plot.log")
PREVIEW_DPI = 150
WIDTH = 6.4  # inches: a page's text width at the figure's type size
# Without dates or tool names the same data give the same files, byte for byte.
METADATA = {"pdf": {"Creator": None, "Producer": None, "CreationDate": None},
            "svg": {"Creator": None, "Date": None}, "png": {"Software": None}}
# Type 42 fonts in the PDF, which journals take; real text in the SVG, which the report's
# reader can search and which is a fraction of the size of text drawn as outlines.
RC = {"font.size": 9, "axes.titlesize": 10, "axes.labelsize": 9, "legend.fontsize": 8, "xtick.labelsize": 8,
      "ytick.labelsize": 8, "axes.grid": True, "grid.alpha": 0.35, "grid.linewidth": 0.5, "axes.axisbelow": True,
      "pdf.fonttype": 42, "svg.fonttype": "none", "svg.hashsalt": "mlst-batch", "lines.linewidth": 1.5,
      "lines.markersize": 4.5, "legend.handlelength": 3.2, "axes.spines.top": False, "axes.spines.right": False}
TITLE_POINTS, NOTE_POINTS = 10, 7.5


def library():
    """The plotting library as a collection depends on it: a folder collected without it,
    or with another version, is collected again."""
    try:
        return "matplotlib " + importlib.metadata.version("matplotlib")
    except importlib.metadata.PackageNotFoundError:
        return "no matplotlib"


def _matplotlib():
    """matplotlib on its Agg backend, whatever MPLBACKEND or a matplotlibrc asks for, and
    quiet: its log lines (the font cache, a temporary cache folder) would go to standard
    error."""
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    import matplotlib
    matplotlib.use("Agg", force=True)
    matplotlib.rcParams.update(RC)
    import matplotlib.backends.backend_agg  # noqa: F401  (loaded, with the fonts, before the drawing processes fork)
    import matplotlib.figure  # noqa: F401
    return matplotlib


def _plain(text):
    """Text as written: a pair of $ would start matplotlib's mathematics."""
    return str(text).replace("$", r"\$")


def _wrapped(text, width_inches, points):
    """Lines of at most the characters that `width_inches` holds at `points`."""
    chars = max(30, int(width_inches * 72 / (points * 0.55)))
    return "\n".join(line for paragraph in text.split("\n")
                     for line in (textwrap.wrap(paragraph, chars, break_long_words=False, break_on_hyphens=False)
                                  or [""]))


class Drawing:
    """One figure: a matplotlib Figure on an Agg canvas (no pyplot, no global state), its
    title, its legend and note stacked under the axes so that neither covers data, and
    its four files."""

    def __init__(self, width, height):
        _matplotlib()
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        self.figure = Figure(figsize=(width, height))
        FigureCanvasAgg(self.figure)

    def span(self, axes):
        """The width of `axes` in inches, the measure of the lines of text around it."""
        return max(4.0, axes.get_position().width * self.figure.get_figwidth())

    def title(self, axes, text, tail=""):
        axes.set_title(_plain(_wrapped(text + ("\n" + tail if tail else ""), self.span(axes), TITLE_POINTS)),
                       fontsize=TITLE_POINTS)

    def below(self, axes, handles=(), labels=(), note=""):
        """The legend, then the note, under `axes` and its tick labels; the saved picture
        grows to hold them."""
        renderer = self.figure.canvas.get_renderer()
        to_figure = self.figure.transFigure.inverted()
        gap = 6 / 72 / self.figure.get_figheight()
        place = axes.get_position()
        y = axes.get_tightbbox(renderer).transformed(to_figure).y0 - gap
        if handles:
            longest = max(len(label) for label in labels)
            fit = max(1, int(self.span(axes) * 72 / (RC["legend.fontsize"] * 0.55) // (longest + 8)))
            columns = min(len(labels), fit)
            legend = self.figure.legend(list(handles), [_plain(label) for label in labels], loc="upper center",
                                        bbox_to_anchor=(place.x0 + place.width / 2, y), ncol=columns,
                                        frameon=False, borderaxespad=0)
            y = legend.get_window_extent(renderer).transformed(to_figure).y0 - gap
        if note:
            self.figure.text(place.x0, y, _plain(_wrapped(note, self.span(axes), NOTE_POINTS)), ha="left", va="top",
                             fontsize=NOTE_POINTS, color="#333333")

    def save(self, out, stem, header, lines):
        """stem.pdf, .svg, .png and .csv in `out`, each written whole; returns their paths."""
        paths = []
        # The picture is cut to what it holds, measured once for the three files
        # (bbox_inches="tight" would lay the figure out again for each).
        box = self.figure.get_tightbbox(self.figure.canvas.get_renderer()).padded(0.06)
        for kind in KINDS:
            buffer = io.BytesIO()
            self.figure.savefig(buffer, format=kind, dpi=PREVIEW_DPI if kind == "png" else 72, bbox_inches=box,
                                metadata=METADATA[kind])
            paths.append(os.path.join(out, "%s.%s" % (stem, kind)))
            write_atomically(paths[-1], buffer.getvalue(), durable=False)
        paths.append(os.path.join(out, stem + ".csv"))
        write_atomically(paths[-1], _csv(header, lines), durable=False)
        return paths


def _csv(header, lines):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(["" if cell is None else ("%.6g" % cell if isinstance(cell, float) else cell)
                      for cell in line] for line in lines)
    return buffer.getvalue()


def _handle(colour, marker="", dash="-", line=True, hollow=False):
    from matplotlib.lines import Line2D
    return Line2D([], [], color=colour, marker=marker or None, linestyle=dash if line else "none",
                  markerfacecolor="white" if hollow else colour)


def _same_text(name, same):
    if name not in same:
        return ""
    other, exact = same[name]
    return " (%s curve as %s)" % ("same" if exact else "nearly the same", other)


def _and(names):
    return names[0] if len(names) == 1 else "%s and %s" % (", ".join(names[:-1]), names[-1])


# ---------------------------------------------------------------------------------------
# The figures of a collection.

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
        _matplotlib()
    except ImportError:
        return ["figures skipped: matplotlib is not installed for %s (Debian package python3-matplotlib)"
                % sys.executable], []
    os.makedirs(plots_dir, exist_ok=True)
    series = [name for name in order if any(row.series == name for row in current)]
    style = palette.styles(order)
    # Natural order (r-0.05 before r-0.5 before r-2), as in results.csv.
    instances = sorted({row.instance for row in current}, key=natural_key)
    tail = plot_title(current)
    tasks = [(_labels_figure, (out, current, groups, series, style, instances, tail)),
             (_profile_figure, (out, groups, series, style, tail))]
    for instance in chosen_instances(instances, instance_plots):
        members = [row for row in current if row.instance == instance]
        stem = file_name(instance)
        tasks.append((_ttt_figure, (out, "plots/ttt-" + stem, instance, members, series, style, tail)))
        tasks.append((_convergence_figure, (out, "plots/convergence-" + stem, instance, members, series, style,
                                            tail)))
    failure = None
    try:
        figures = [figure for figure in _draw_all(tasks) if figure]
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


class DrawingFailed(Exception):
    """matplotlib could not draw a figure: one line for the user, no figure left half made."""


# The figures to draw, for the processes that draw them: forked, they find them here
# rather than receiving the rows through a pipe.
_TASKS = []
MOST_PROCESSES = 6


def _quiet(function):
    """`function` without matplotlib's warnings, which would go to standard error (a glyph
    the font lacks is drawn as a box)."""
    @functools.wraps(function)
    def quiet(*arguments, **keywords):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return function(*arguments, **keywords)
    return quiet


@_quiet
def _draw(index):
    function, arguments = _TASKS[index]
    try:
        return "drawn", function(*arguments)
    except OSError as error:
        return "not written", (error.filename, error.errno, error.strerror)
    except Exception as error:  # noqa: BLE001  (whatever matplotlib raises: said in one line)
        return "failed", "matplotlib: %s" % (str(error).splitlines() or [type(error).__name__])[0]


def _worker_start(arm):
    """A drawing process leaves interruptions to the runner and ends when it ends."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    if arm is not None:
        arm()


def _draw_all(tasks):
    """The figures of `tasks` [(function, arguments)], in their order, drawn by a few
    processes at once (each figure takes matplotlib a good part of a second)."""
    global _TASKS
    _TASKS = tasks
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    processes = min(len(tasks), cores, MOST_PROCESSES)
    try:
        if processes <= 1:
            results = [_draw(index) for index in range(len(tasks))]
        else:
            pool = concurrent.futures.ProcessPoolExecutor(processes, mp_context=multiprocessing.get_context("fork"),
                                                          initializer=_worker_start,
                                                          initargs=(job.end_with_parent(signal.SIGKILL),))
            try:
                results = list(pool.map(_draw, range(len(tasks))))
            except concurrent.futures.process.BrokenProcessPool:
                raise DrawingFailed("a drawing process ended before its figure was done") from None
            finally:
                pool.shutdown(wait=True, cancel_futures=True)
    finally:
        _TASKS = []
    figures = []
    for outcome, value in results:
        if outcome == "not written":
            raise WriteError(value[0], OSError(value[1], value[2]))
        if outcome == "failed":
            raise DrawingFailed(value)
        figures.append(value)
    return figures


def _labels_figure(out, current, groups, series, style, instances, tail):
    """Per instance and series a mark at the mean of the runs that found a set, a bar from
    the best to the worst; hollow where only some runs found one, a cross in a band above
    where none did."""
    position = {name: i for i, name in enumerate(instances)}
    reference = {row.instance: row.reference for row in current if row.reference is not None}
    use_gap = all(name in reference for name in instances)
    count = len(instances)
    shown = set(series)
    cells, none, partial = [], [], []
    for instance, name, _limit, group in groups:
        if name not in shown or instance not in position:
            continue
        values = None
        if group.feasible:
            values = (group.mean, group.best, group.worst)
            if use_gap:
                base = reference[instance]
                scale = (100.0 / base) if base > 0 else 0.0
                values = tuple((v - base) * scale for v in values)
            if group.feasible < group.runs:
                partial.append("%s on %s (%d of %d)" % (name, instance, group.feasible, group.runs))
        else:
            none.append("%s on %s (%s)" % (name, instance, _runs(group.runs)))
        cells.append((instance, name, group, values))

    width = min(60.0, max(WIDTH, 1.3 + count * max(0.3, 0.07 * len(series))))
    drawing = Drawing(width, 3.8 if none else 3.4)
    figure = drawing.figure
    if none:
        band, axes = figure.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [1, 9], "hspace": 0.05})
    else:
        band, axes = None, figure.subplots()
    spread = min(0.7, 0.12 * len(series))
    shift = {name: (i - (len(series) - 1) / 2) * (spread / max(1, len(series) - 1)) if len(series) > 1 else 0.0
             for i, name in enumerate(series)}
    for name in series:
        colour, marker, _dash = style[name]
        for hollow in (False, True):
            mine = [(position[i] + shift[name], v) for i, n, g, v in cells
                    if n == name and v is not None and (g.feasible < g.runs) == hollow]
            if mine:
                axes.errorbar([x for x, _ in mine], [v[0] for _, v in mine],
                              yerr=[[v[0] - v[1] for _, v in mine], [v[2] - v[0] for _, v in mine]],
                              fmt=marker, color=colour, markerfacecolor="white" if hollow else colour,
                              markersize=5, elinewidth=1, capsize=2, linestyle="none")
        if band is not None:
            missing = [position[i] + shift[name] for i, n, _g, v in cells if n == name and v is None]
            if missing:
                band.plot(missing, [0.5] * len(missing), "x", color=colour, markersize=6, markeredgewidth=1.6)
    if band is not None:
        band.set_ylim(0, 1)
        band.set_yticks([0.5], ["no set"])
        band.tick_params(axis="y", length=0)
        band.grid(False)
        band.spines["left"].set_visible(False)
        band.spines["bottom"].set_linestyle((0, (2, 2)))
        band.tick_params(axis="x", bottom=False)
    step = max(1, math.ceil(count / 300))
    ticks = [i for i in range(count) if i % step == 0]
    rotate = count > 8 or max((len(name) for name in instances), default=0) * count > 70
    axes.set_xticks(ticks, [_plain(instances[i]) for i in ticks], rotation=60 if rotate else 0,
                    ha="right" if rotate else "center", rotation_mode="anchor")
    axes.set_xlim(-0.5, count - 0.5)
    axes.grid(axis="x", visible=False)
    top = max([v[2] for *_rest, v in cells if v is not None] + [1.0 if use_gap else 0.0])
    if use_gap:
        # A little room under 0, so that the marks of the series at the reference show whole.
        upper = max(1.0, top * 1.08)
        axes.set_ylim(-0.03 * upper, upper)
    axes.set_ylabel("gap to the reference (%)" if use_gap else "labels")
    title = ("Gap to the optimum or best known value" if use_gap else "Labels found") + " per instance"
    drawing.title(band if band is not None else axes, title, tail)
    handles = [_handle(style[name][0], style[name][1], line=False) for name in series]
    labels = list(series)
    if partial:
        handles.append(_handle("#444444", "o", line=False, hollow=True))
        labels.append("hollow: only some runs found a set")
    if none:
        handles.append(_handle("#444444", "x", line=False))
        labels.append("x (top band): no run found a set")
    note = ["Mark: mean of the runs that found a set; bar: their best to their worst."]
    if use_gap:
        note.append("Gap in percent to each instance's optimum, else to its best known value (the fewest labels "
                    "any run of the folder found).")
    if none:
        note.append("No set found: %s." % _listed(none))
    if partial:
        note.append("Only some runs found a set (the mark is over those): %s." % _listed(partial))
    drawing.below(axes, handles, labels, " ".join(note))
    lines = [[instance, name, group.runs, group.feasible, group.best, group.mean, group.worst,
              reference.get(instance), group.reference_kind, "gap %" if use_gap else "labels"] +
             (list(v) if v is not None else [None, None, None]) for instance, name, group, v in cells]
    drawing.save(out, "labels", ("instance", "series", "runs", "feasible", "best", "mean", "worst", "reference",
                                 "reference_kind", "drawn", "drawn_mean", "drawn_best", "drawn_worst"), lines)
    return title, "labels.svg"


def _profile_figure(out, groups, series, style, tail):
    profile, counted = performance_profile(groups)
    if not counted:
        return None
    ran = {}
    for instance, name, _limit, group in groups:
        ran.setdefault(instance, {})[name] = group
    incomplete = [p for p, cells in ran.items() if len(cells) < len(series)]
    unsolved = [p for p, cells in ran.items() if len(cells) == len(series) and not any(
        g.mean is not None for g in cells.values())]
    never = ["%s on %s" % (name, p) for p, cells in ran.items() if p not in incomplete and p not in unsolved
             for name in series if cells[name].mean is None]
    top = max([tau for steps in profile.values() for tau, _ in steps] + [1.0])
    right = top * 1.05 if top > 1 else 1.1
    curves = {name: profile_curve(profile.get(name, []), right) for name in series}
    same = coinciding(curves, series)
    drawing = Drawing(WIDTH, 3.6)
    axes = drawing.figure.subplots()
    handles = []
    for name in series:
        colour, marker, dash = style[name]
        points = curves[name]
        line, = axes.plot([x for x, _ in points], [y for _, y in points], color=colour, linestyle=dash,
                          marker=marker, markevery=list(range(2, len(points) - 1, 2)), clip_on=False)
        handles.append(line)
    axes.set_xlim(1 - 0.02 * (right - 1), right)
    axes.set_ylim(0, 1.02)
    axes.set_xlabel("τ (mean labels over the best series' mean labels on the instance)")
    axes.set_ylabel("share of instances ρ(τ)")
    title = "Performance profile over %d instance%s (mean labels)" % (counted, "" if counted == 1 else "s")
    drawing.title(axes, title, tail)
    note = ["ρ(τ): the share of the instances on which the series' mean label count is at most τ times the best "
            "series' mean there."]
    if incomplete or unsolved:
        note.append("Left out: %s." % "; ".join(part for part in (
            incomplete and "%d instance%s not every series ran on (%s)" % (
                len(incomplete), "" if len(incomplete) == 1 else "s", _listed(incomplete, 4)),
            unsolved and "%d on which no series found a set (%s)" % (len(unsolved), _listed(unsolved, 4))) if part))
    if never:
        note.append("No set found, so never within any τ: %s." % _listed(never))
    drawing.below(axes, handles, [name + _same_text(name, same) for name in series], " ".join(note))
    # The steps of each series, from its share at tau = 1.
    lines = []
    for name in series:
        steps = profile.get(name, [])
        if not steps or steps[0][0] > 1:
            lines.append([name, 1.0, 0.0])
        lines += [[name, tau, share] for tau, share in steps]
    drawing.save(out, "profile", ("series", "tau", "share"), lines)
    return title, "profile.svg"


def _outcomes(members, series):
    """Per series the runs of the instance that ended on their own, and those of them
    that found a set."""
    counts = {}
    for row in members:
        if row.series in series:
            done, found = counts.get(row.series, (0, 0))
            counts[row.series] = (done + row.complete, found + (row.complete and row.is_feasible))
    return counts


def _time_axis(axes, members):
    """Seconds on a log axis from a little before the first time to past the last."""
    from matplotlib.ticker import NullFormatter
    times = [max(row.elapsed, 1e-6) for row in members if row.complete and row.elapsed is not None]
    times += [max(float(t), 1e-6) for row in members if row.complete for t, _ in (row.record.get("trace") or [])]
    limits = [row.time_limit for row in members if row.time_limit is not None]
    low = min(times, default=1e-3) / 2
    high = max(times + limits + [low * 10]) * 1.5
    axes.set_xscale("log")
    axes.xaxis.set_minor_formatter(NullFormatter())  # unlabelled anyway, and costly to lay out
    axes.set_xlim(low, high)
    axes.set_xlabel("seconds (log scale)")
    return low, high


def _ttt_figure(out, stem, instance, members, series, style, tail):
    """Per series the share of its runs that had reached the target by each time, a step
    up of 1/runs at each run's time; a series whose runs never did is named."""
    target, curves = time_to_target(members)
    if target is None:
        return None
    counts = _outcomes(members, series)
    drawing = Drawing(WIDTH, 3.6)
    axes = drawing.figure.subplots()
    low, high = _time_axis(axes, members)
    corners = {name: step_corners([(max(t, 1e-6), p) for t, p in curves.get(name, [])], low, high)
               for name in series if curves.get(name)}
    same = coinciding(corners, series)
    handles, labels = [], []
    for name in series:
        if name not in counts:
            continue
        colour, marker, dash = style[name]
        done, found = counts[name]
        reached = len(curves.get(name, []))
        if reached:
            points = corners[name]
            line, = axes.plot([x for x, _ in points], [y for _, y in points], color=colour, linestyle=dash,
                              marker=marker, markevery=list(range(2, len(points) - 1, 2)))
            handles.append(line)
            labels.append("%s: %d of %s reached it%s" % (name, reached, _runs(done), _same_text(name, same)))
        else:
            handles.append(_handle(colour, marker, line=False, hollow=True))
            labels.append("%s: %s" % (name, "no run ended on its own" if not done else
                                      "no run found a set (%s)" % _runs(done) if not found else
                                      "its one run did not reach it" if done == 1 else
                                      "none of its %d runs reached it" % done))
        if 0 < found < done:
            labels[-1] += " (%d found no set)" % (done - found)
    axes.set_ylim(0, 1.03)
    axes.set_ylabel("share of runs that reached the target")
    kind = members[0].reference_kind if members else ""
    title = "Time to target on %s: %d labels (%s)" % (instance, target, "optimum" if kind == "optimum" else
                                                       "best known value")
    drawing.title(axes, title, tail)
    drawing.below(axes, handles, labels,
                  "A run reaches the target when its progress first shows a set of at most %d labels (at its "
                  "checked result, for a solver that prints no progress). Each curve steps up by 1/runs at each "
                  "such time and ends at the share of the series' runs that reached the target: 1 only when all "
                  "did." % target)
    lines = []
    for name in series:
        for row in members:
            if row.series == name and row.complete:
                reached = _first_time_at(row, target)
                lines.append([name, row.seed, row.time_limit, target, "yes" if reached is not None else "no", reached])
    drawing.save(out, stem, ("series", "seed", "time_limit", "target", "reached", "seconds"), lines)
    return title, stem + ".svg"


def _convergence_figure(out, stem, instance, members, series, style, tail):
    """Per series the mean best label count so far over its runs against time."""
    curves = convergence(members)
    if not any(curves.values()):
        return None
    counts = _outcomes(members, series)
    reported = {}
    for row in members:
        if row.complete and _best_so_far(row):
            reported[row.series] = reported.get(row.series, 0) + 1
    drawing = Drawing(WIDTH, 3.6)
    axes = drawing.figure.subplots()
    _time_axis(axes, members)
    same = coinciding(curves, series)
    shared = sharing(curves, series)
    handles, labels = [], []
    for name in series:
        if name not in counts:
            continue
        colour, marker, dash = style[name]
        done, _found = counts[name]
        curve = curves.get(name)
        if not curve:
            handles.append(_handle(colour, marker, line=False, hollow=True))
            labels.append("%s: no run reported a set (%s)" % (name, _runs(done) if done else "none ended on its own"))
            continue
        runs = reported[name]
        over = "mean of %s" % _runs(runs) if runs == done else "mean of the %d of %s that reported a set" % (
            runs, _runs(done))
        if len(curve) == 1:
            line, = axes.plot([max(curve[0][0], 1e-6)], [curve[0][1]], marker, color=colour, markersize=8,
                              linestyle="none")
            over += "; one point: no run improved once all had reported"
        else:
            line, = axes.plot([max(t, 1e-6) for t, _ in curve], [v for _, v in curve], color=colour, linestyle=dash,
                              drawstyle="steps-post", marker=marker, markevery=max(1, len(curve) // 10))
        handles.append(line)
        labels.append("%s (%s)%s" % (name, over, _same_text(name, same)))
    axes.set_ylabel("mean best labels so far")
    axes.margins(y=0.12)
    title = "Mean best labels against time on %s" % instance
    drawing.title(axes, title, tail)
    note = ("A run's best label count so far, by its progress lines and its checked result at its end; each "
            "curve is the mean over the series' runs that reported, from the time every one of them has to the "
            "end of its last run.")
    if shared:
        note += " Drawn over one another for half their length or more: %s." % "; ".join(
            _and(group) for group in shared)
    drawing.below(axes, handles, labels, note)
    lines = [[name, t, value, reported[name]] for name in series for t, value in curves.get(name, [])]
    drawing.save(out, stem, ("series", "seconds", "mean_best_labels", "runs"), lines)
    return title, stem + ".svg"


# ---------------------------------------------------------------------------------------
# The critical-difference diagram.

@_quiet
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
    count = len(names)
    ordered = sorted(names, key=lambda name: (rank[name], names.index(name)))
    left = ordered[:(count + 1) // 2]
    right = ordered[(count + 1) // 2:]
    # Bars in rows under the axis, a row shared by bars that do not overlap.
    spans = sorted({(min(rank[n] for n in group), max(rank[n] for n in group)) for group in groups
                    if len(set(group)) > 1})
    rows = []
    placed = []
    for low, high in spans:
        row = next((i for i, end in enumerate(rows) if end < low - 0.08), None)
        if row is None:
            rows.append(high)
            row = len(rows) - 1
        else:
            rows[row] = high
        placed.append((low, high, row))
    # Vertical layout in units of one label line, downwards from the axis at 0.
    bar_top, bar_step = 0.55, 0.38
    first_label = bar_top + bar_step * len(rows) + 0.45
    lines_needed = max(len(left), len(right))
    bottom = first_label + lines_needed - 1
    unit = 0.24  # inches per label line
    width = WIDTH
    drawing = Drawing(width, (bottom + 1.4) * unit + 0.2)
    axes = drawing.figure.add_axes([0.22, 0.0, 0.56, 1.0])
    axes.set_xlim(1, count)
    axes.set_ylim(bottom + 0.6, -0.9)
    axes.axis("off")
    ink = "#222222"
    axes.plot([1, count], [0, 0], color=ink, linewidth=1, clip_on=False)
    for tick in range(1, count + 1):
        axes.plot([tick, tick], [0, -0.22], color=ink, linewidth=1, clip_on=False)
        axes.text(tick, -0.3, str(tick), ha="center", va="bottom", fontsize=8, color=ink)
    for tick in range(1, count):
        axes.plot([tick + 0.5, tick + 0.5], [0, -0.12], color=ink, linewidth=0.8, clip_on=False)
    reach, pad = 0.04 * (count - 1) + 0.1, 0.01 * (count - 1) + 0.03
    style = palette.styles(list(order or ()) + [name for name in names if name not in (order or ())])
    for side, members in (("left", left), ("right", list(reversed(right)))):
        for i, name in enumerate(members):
            y = first_label + i
            edge = 1 - reach if side == "left" else count + reach
            colour = style[name][0]
            axes.plot([rank[name], rank[name], edge], [0, y, y], color=colour, linewidth=1, clip_on=False)
            axes.plot([rank[name]], [0], "o", color=colour, markersize=3.5, clip_on=False)
            text = "%.2f  %s" % (rank[name], name) if side == "left" else "%s  %.2f" % (name, rank[name])
            axes.text(edge + (-pad if side == "left" else pad), y, _plain(text), va="center", fontsize=8.5,
                      ha="right" if side == "left" else "left")
    for low, high, row in placed:
        y = bar_top + bar_step * row
        axes.plot([low - 0.03, high + 0.03], [y, y], color="black", linewidth=4, solid_capstyle="round",
                  clip_on=False)
    title = "Mean ranks over %d instance%s (rank 1 is best)" % (n_instances, "" if n_instances == 1 else "s")
    axes.set_title(_plain(title), fontsize=TITLE_POINTS, pad=4)
    text = "A thick bar joins series that the post-hoc test does not tell apart."
    if note:
        text += " " + note
    drawing.figure.text(0.02, 0.0, _plain(_wrapped(text, width, NOTE_POINTS)), ha="left", va="top",
                        fontsize=NOTE_POINTS, color="#333333")
    membership = {name: [str(i + 1) for i, group in enumerate(groups) if name in group] for name in names}
    lines = [[name, rank[name], " ".join(membership[name]), n_instances] for name in ordered]
    return drawing.save(out, stem, ("series", "mean_rank", "groups", "instances"), lines)


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
