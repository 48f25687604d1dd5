"""The figures of a collection, one function each: the labels found per instance, the
performance profile, time to target and convergence on an instance, and the layout of the
critical-difference diagram. Each draws its data (curves.py) on a Drawing and saves it
with the numbers it shows."""
import math

from . import palette
from .curves import (best_so_far, coinciding, convergence, first_time_at, performance_profile, profile_curve,
                     sharing, step_corners, time_to_target)
from .drawing import NOTE_POINTS, TITLE_POINTS, WIDTH, Drawing, handle, plain, wrapped


def _listed(items, most=8):
    """Up to `most` items of a note, and how many more there are."""
    if len(items) <= most:
        return ", ".join(items)
    return "%s and %d more (summary.csv has them all)" % (", ".join(items[:most]), len(items) - most)


def _runs(count):
    return "%d run%s" % (count, "" if count == 1 else "s")


def _same_text(name, same):
    if name not in same:
        return ""
    other, exact = same[name]
    return " (%s curve as %s)" % ("same" if exact else "nearly the same", other)


def _and(names):
    return names[0] if len(names) == 1 else "%s and %s" % (", ".join(names[:-1]), names[-1])


def labels_figure(out, current, groups, series, style, instances, tail):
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
    axes.set_xticks(ticks, [plain(instances[i]) for i in ticks], rotation=60 if rotate else 0,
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
    handles = [handle(style[name][0], style[name][1], line=False) for name in series]
    labels = list(series)
    if partial:
        handles.append(handle("#444444", "o", line=False, hollow=True))
        labels.append("hollow: only some runs found a set")
    if none:
        handles.append(handle("#444444", "x", line=False))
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


def profile_figure(out, groups, series, style, tail):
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


def ttt_figure(out, stem, instance, members, series, style, tail):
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
            handles.append(handle(colour, marker, line=False, hollow=True))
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
                reached = first_time_at(row, target)
                lines.append([name, row.seed, row.time_limit, target, "yes" if reached is not None else "no", reached])
    drawing.save(out, stem, ("series", "seed", "time_limit", "target", "reached", "seconds"), lines)
    return title, stem + ".svg"


def convergence_figure(out, stem, instance, members, series, style, tail):
    """Per series the mean best label count so far over its runs against time."""
    curves = convergence(members)
    if not any(curves.values()):
        return None
    counts = _outcomes(members, series)
    reported = {}
    for row in members:
        if row.complete and best_so_far(row):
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
            handles.append(handle(colour, marker, line=False, hollow=True))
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


def critical_difference(out, stem, rank, groups, n_instances, note, order):
    """The critical-difference diagram of `rank` {series: mean rank}, checked by the caller,
    in the order given; see plots.write_critical_difference."""
    names = list(rank)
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
            axes.text(edge + (-pad if side == "left" else pad), y, plain(text), va="center", fontsize=8.5,
                      ha="right" if side == "left" else "left")
    for low, high, row in placed:
        y = bar_top + bar_step * row
        axes.plot([low - 0.03, high + 0.03], [y, y], color="black", linewidth=4, solid_capstyle="round",
                  clip_on=False)
    title = "Mean ranks over %d instance%s (rank 1 is best)" % (n_instances, "" if n_instances == 1 else "s")
    axes.set_title(plain(title), fontsize=TITLE_POINTS, pad=4)
    text = "A thick bar joins series that the post-hoc test does not tell apart."
    if note:
        text += " " + note
    drawing.figure.text(0.02, 0.0, plain(wrapped(text, width, NOTE_POINTS)), ha="left", va="top",
                        fontsize=NOTE_POINTS, color="#333333")
    membership = {name: [str(i + 1) for i, group in enumerate(groups) if name in group] for name in names}
    lines = [[name, rank[name], " ".join(membership[name]), n_instances] for name in ordered]
    return drawing.save(out, stem, ("series", "mean_rank", "groups", "instances"), lines)
