"""The data of the collection's figures, from rows alone: the performance profile, time to
target, convergence, the curves that coincide or share a stretch, the runs a title names
and the instances chosen for the figures per instance. No matplotlib here: these are
tested, and used, without it."""
import fnmatch
import math
import re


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


def first_time_at(row, target):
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
        times = sorted(t for t in (first_time_at(row, target) for row in runs) if t is not None)
        curves[name] = [(t, (i + 1) / len(runs)) for i, t in enumerate(times)]
    return target, curves


def best_so_far(row):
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
        points = best_so_far(row)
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
