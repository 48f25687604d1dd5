"""Plot data (performance profile, time to target, convergence) and the gnuplot script
that draws them, each as a PNG and as an SVG for the report."""
import fnmatch
import math
import os
import re
import shutil
import subprocess

from .collect import colours
from .files import natural_key, write_atomically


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


def profile_curve(steps, right):
    """The step function of one series from tau = 1 to the right edge, as corner points:
    its share at 1 (0 when it is best nowhere), each rise, and its last share at `right`."""
    points = [(1.0, 0.0)]
    for tau, share in steps:
        points.append((tau, points[-1][1]))
        points.append((tau, share))
    points.append((right, points[-1][1]))
    return points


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
    found) with the empirical probabilities (i - 1/2) / runs, over the runs that ended on
    their own. Returns (target, {series: [(seconds, p), ...]})."""
    members = [row for row in rows_of_instance if row.outcome != "killed"]
    target = next((row.reference for row in members if row.reference is not None), None)
    curves = {}
    if target is None:
        return None, curves
    by_series = {}
    for row in members:
        by_series.setdefault(row.series, []).append(row)
    for name, runs in by_series.items():
        times = sorted(t for t in (_first_time_at(row, target) for row in runs) if t is not None)
        curves[name] = [(t, (i + 0.5) / len(runs)) for i, t in enumerate(times)]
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
        if row.outcome == "killed":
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


# ---------------------------------------------------------------------------------------
# gnuplot.

def _quote(text):
    return "'" + text.replace("'", "''") + "'"


def _title(text, tail):
    """A title with the runs' limits and seeds on a second line (a double-quoted string,
    the only kind that holds a line break)."""
    text = text + ("\n" + tail if tail else "")
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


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


PLOT_FILES = ("labels.png", "profile.png", "labels.svg", "profile.svg")


def _terminals(gnuplot, width, height, stem):
    """The PNG and the SVG of one plot; enhanced text is switched off after each terminal
    is set, since setting a terminal switches it on again (names keep their _ and @)."""
    png = ("set terminal pngcairo size %d,%d" if _has_cairo(gnuplot) else "set terminal png size %d,%d") % (
        width, height)
    return [(png, "%s.png" % stem), ("set terminal svg size %d,%d dynamic" % (width, height), "%s.svg" % stem)]


def _block(gnuplot, width, height, stem, settings, plot):
    lines = []
    for terminal, output in _terminals(gnuplot, width, height, stem):
        lines += [terminal, "set termoption noenhanced", "set output %s" % _quote(output)] + settings + [plot]
    return lines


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


def write_plots(out, rows, groups, instance_plots, gnuplot, order):
    """Writes the plot data and plot.gp, then runs gnuplot once; returns the lines to print
    and the figures [(title, svg path)]. Plots of an earlier collection are removed first,
    so a skipped plot leaves none."""
    plots_dir = os.path.join(out, "plots")
    for name in PLOT_FILES:
        _remove(os.path.join(out, name))
    shutil.rmtree(plots_dir, ignore_errors=True)
    shown = set(order)
    current = [row for row in rows if row.current and row.series in shown]
    if not any(group.feasible for *_rest, group in groups):
        return ["plot skipped: no feasible run to plot"], []
    os.makedirs(plots_dir, exist_ok=True)
    series = [name for name in order if any(row.series == name for row in current)]
    colour = colours(order)
    instances = sorted({row.instance for row in current}, key=natural_key)
    position = {name: i for i, name in enumerate(instances)}
    title_tail = plot_title(current)
    tail = title_tail
    script = ["set grid"]
    outputs, figures = [], []

    # labels: the relative gap to each instance's reference when every instance has one.
    reference = {}
    for row in current:
        if row.reference is not None:
            reference[row.instance] = row.reference
    use_gap = all(name in reference for name in instances)
    count = len(instances)
    width = min(8000, max(900, 200 + 18 * count))
    step = max(1, math.ceil(count / 300))
    lines = {name: [] for name in series}
    for instance, name, _limit, group in groups:
        if group.feasible == 0 or name not in lines:
            continue
        if use_gap:
            base = reference[instance]
            scale = (100.0 / base) if base > 0 else 0.0
            values = [(v - base) * scale for v in (group.mean, group.best, group.worst)]
        else:
            values = [group.mean, group.best, group.worst]
        lines[name].append("%d\t%.6g\t%.6g\t%.6g" % (position[instance], *values))
    clauses = []
    for i, name in enumerate(series):
        if not lines[name]:
            continue
        data = "plots/labels-%s.dat" % file_name(name)
        write_atomically(os.path.join(out, data), "".join(line + "\n" for line in lines[name]))
        shift = (i - (len(series) - 1) / 2) * min(0.12, 0.8 / max(1, len(series)))
        clauses.append("%s using ($1+%g):2:3:4 with yerrorbars pointtype %d pointsize 1.2 lc rgb '%s' title %s" % (
            _quote(data), shift, 5 + 2 * (i % 4), colour[name], _quote(name)))
    title = ("Relative gap to the optimum or best known value" if use_gap else "Labels found") + " per instance"
    bars = "mean of the feasible runs; bars: best to worst"
    script += _block(gnuplot, width, 640, "labels", [
        "set title %s" % _title(title, "; ".join(part for part in (bars, tail) if part)),
        "set ylabel %s" % _quote("gap (%)" if use_gap else "labels"),
        "set key outside right top", "set xrange [-0.5:%g]" % (count - 0.5), "set yrange [0:*]",
        "set offsets 0, 0, 0.5, 0",
        "set xtics rotate by -90 left font ',8' (%s)" % ", ".join(
            "%s %d" % (_quote(name), i) for i, name in enumerate(instances) if i % step == 0)],
        "plot " + ", ".join(clauses))
    outputs += ["labels.png", "labels.svg"]
    figures.append((title, "labels.svg"))

    # profile: every curve from tau = 1 (inside the left border) to the right edge, each
    # series with its own dash pattern and marks, so that equal curves stay visible.
    profile, counted = performance_profile(groups)
    if counted:
        top = max([tau for steps in profile.values() for tau, _ in steps] + [1.0])
        right = top * 1.05 if top > 1 else 1.1
        left = 1 - 0.03 * (right - 1)
        clauses = []
        for i, name in enumerate(series):
            points = profile_curve(profile.get(name, []), right)
            data = "plots/profile-%s.dat" % file_name(name)
            write_atomically(os.path.join(out, data), "".join("%.6g\t%.6g\n" % point for point in points))
            clauses.append("%s using 1:2 with linespoints dashtype %d lw 2 pointtype %d pointsize 1.1 "
                           "pointinterval 2 lc rgb '%s' title %s" % (_quote(data), 1 + i % 5, 4 + 2 * (i % 6),
                                                                    colour[name], _quote(name)))
        title = "Performance profile over %d instances (mean labels)" % counted
        script += _block(gnuplot, 900, 600, "profile", [
            "unset xtics", "set xtics", "set autoscale x", "set title %s" % _title(title, tail),
            "set xlabel 'tau (labels / best labels on the instance)'", "set ylabel 'share of instances'",
            "set xrange [%g:%g]" % (left, right), "set yrange [-0.02:1.05]",
            "set key inside right bottom noopaque nobox",
            "set offsets 0, 0, 0, 0", "unset logscale x"], "plot " + ", ".join(clauses))
        outputs += ["profile.png", "profile.svg"]
        figures.append((title, "profile.svg"))

    # Per instance: time to target and convergence, on a log time axis since runs find
    # their labels anywhere from microseconds to the time limit.
    for instance in chosen_instances(instances, instance_plots):
        members = [row for row in current if row.instance == instance]
        target, curves = time_to_target(members)
        stem = file_name(instance)
        if target is not None and any(curves.values()):
            kind = members[0].reference_kind
            clauses = _timed_series(out, "ttt-" + stem, curves, series, colour, "linespoints lw 2 pointtype 7")
            title = "Time to target %d labels (%s) on %s" % (target, kind, instance)
            never = [name for name in series if name in curves and not curves[name]]
            if never:
                title += "; never reached by " + ", ".join(never)
            script += _block(gnuplot, 900, 600, "plots/ttt-" + stem, [
                "set title %s" % _title(title, tail), "set xlabel 'seconds'",
                "set ylabel 'probability of reaching the target'", "set logscale x", "set autoscale x",
                "set yrange [0:1.05]", "set key inside right bottom noopaque nobox"], "plot " + ", ".join(clauses))
            outputs += ["plots/ttt-%s.png" % stem, "plots/ttt-%s.svg" % stem]
            figures.append((title, "plots/ttt-%s.svg" % stem))
        curves = convergence(members)
        if any(curves.values()):
            clauses = _timed_series(out, "convergence-" + stem, curves, series, colour, "steps lw 2")
            title = "Mean best labels against time on %s (all runs of each series)" % instance
            script += _block(gnuplot, 900, 600, "plots/convergence-" + stem, [
                "set title %s" % _title(title, tail), "set xlabel 'seconds'", "set ylabel 'labels'",
                "set logscale x", "set autoscale x", "set yrange [*:*]", "set offsets 0, 0, 0.3, 0.3",
                "set key inside right top opaque box"], "plot " + ", ".join(clauses))
            outputs += ["plots/convergence-%s.png" % stem, "plots/convergence-%s.svg" % stem]
            figures.append((title, "plots/convergence-%s.svg" % stem))

    write_atomically(os.path.join(out, "plot.gp"), "".join(line + "\n" for line in script))
    if gnuplot is None:
        for name in outputs:
            _remove(os.path.join(out, name))
        return ["plot skipped: gnuplot not found"], []
    try:
        with open(os.path.join(out, "plot.log"), "wb") as log:
            done = subprocess.run([gnuplot, "plot.gp"], cwd=out, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=600, check=False)
        ok = done.returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        ok = False
    if not ok:
        for name in outputs:
            _remove(os.path.join(out, name))
        return ["plot failed: see %s" % os.path.join(out, "plot.log")], []
    pngs = [name for name in outputs if name.endswith(".png")]
    main = [name for name in pngs if not name.startswith("plots/")]
    extra = len(pngs) - len(main)
    return (["plot: %s" % ", ".join(os.path.join(out, name) for name in main) +
             (" and %d per-instance plot%s in %s" % (extra, "" if extra == 1 else "s", os.path.join(out, "plots"))
              if extra else "")], figures)


def _timed_series(out, stem, curves, series, colour, style):
    """Writes plots/<stem>-<series>.dat per series that has points; returns the plot
    clauses. A series of one point is drawn as a large mark (a step needs two points).
    Times go on a log axis, so they are kept at a microsecond or more."""
    clauses = []
    for i, name in enumerate(series):
        if not curves.get(name):
            continue
        data = "plots/%s-%s.dat" % (stem, file_name(name))
        write_atomically(os.path.join(out, data), "".join("%.6g\t%.6g\n" % (max(t, 1e-6), value)
                                                            for t, value in curves[name]))
        if len(curves[name]) == 1:
            clauses.append("%s using 1:2 with points pointtype %d pointsize 2 lc rgb '%s' title %s" % (
                _quote(data), 5 + 2 * (i % 4), colour[name], _quote(name + " (one point)")))
        else:
            clauses.append("%s using 1:2 with %s dashtype %d lc rgb '%s' title %s" % (
                _quote(data), style, 1 + i % 5, colour[name], _quote(name)))
    return clauses


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


_CAIRO = {}


def _has_cairo(gnuplot):
    """Whether this gnuplot has the pngcairo terminal (anti-aliased, any colour)."""
    if gnuplot is None:
        return False
    if gnuplot not in _CAIRO:
        try:
            done = subprocess.run([gnuplot, "-e", "set terminal"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30, check=False)
            _CAIRO[gnuplot] = b"pngcairo" in done.stdout
        except (OSError, subprocess.TimeoutExpired):
            _CAIRO[gnuplot] = False
    return _CAIRO[gnuplot]
