"""The collection: rows, results.csv, the summaries, the class tables and the plots.

Everything here works from run records (dicts, one per run, as kept in records.jsonl),
so that it can be tested on a fixture of records without running anything.
"""
import csv
import io
import math
import os
import re
import shutil
import subprocess

from .files import natural_key, write_atomically

RESULT_COLUMNS = (
    "instance", "instance_sha256", "V", "E", "L", "density", "solver", "config", "options", "program_sha256",
    "seed", "time_limit", "outcome", "exit_status", "labels_used", "converged", "feasible", "elapsed_seconds",
    "optimum", "optimum_source", "lower_bound", "gap", "relative_gap", "host", "finished", "current",
    "time_to_best", "wall_seconds", "stop_reason", "label_set", "refusal")

SUMMARY_COLUMNS = (
    "instance", "solver", "time_limit", "runs", "failed", "killed", "unstartable", "feasible_share", "best",
    "mean", "worst", "mean_seconds", "optimum", "hit_rate", "mean_relative_gap")

CLASS_COLUMNS = ("n", "l", "d", "solver", "time_limit", "instances", "runs", "feasible_share", "mean_labels",
                 "mean_seconds", "hit_rate", "mean_relative_gap")

COLOURS = ("#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#7f7f7f",
           "#bcbd22")

_CHECK = re.compile(r"^(feasible|infeasible): (\d+) labels?, \d+ components?$")


def number_text(value):
    """A float as the CSV writes it: up to six significant digits, no trailing zeros."""
    if value is None:
        return ""
    if isinstance(value, int):
        return str(value)
    return "%.6g" % value


def time_text(value):
    return "" if value is None else "%g" % value


class Row:
    """The derived view of one record."""

    def __init__(self, record):
        self.record = record
        self.instance = record["instance"]
        self.config = record["config"]
        self.time_limit = record.get("time_limit")
        self.seed = record.get("seed")
        self.outcome = record.get("outcome", "")
        self.labels = None
        self.converged = ""
        self.feasible = ""
        check = record.get("check")
        result = record.get("result")
        if result is not None:
            if result.get("labels") == "-1":
                self.converged, self.feasible = "no", "no"
            elif check:
                match = _CHECK.match(check)
                if match:
                    self.labels = int(match.group(2))
                    self.converged = "yes"
                    self.feasible = "yes" if match.group(1) == "feasible" else "no"
        self.elapsed = None
        if result is not None:
            try:
                self.elapsed = float(result.get("seconds", ""))
            except ValueError:
                self.elapsed = None
        if self.elapsed is None and record.get("wall_seconds") is not None and self.outcome != "unstartable":
            self.elapsed = float(record["wall_seconds"])
        self.optimum = None
        self.optimum_source = ""
        self.lower_bound = None
        self.current = False
        self.series = self.config
        # Only a run that ended on its own is a result: a killed or interrupted one keeps
        # its row (and the killed count) but counts nowhere else until it completes.
        self.complete = self.outcome in ("ok", "verdict", "failed")
        self.is_feasible = self.feasible == "yes" and self.labels is not None and self.complete
        self.label_set = result.get("labels", "") if result is not None and self.converged == "yes" else ""
        self.wall_seconds = record.get("wall_seconds")
        self.stop_reason = record.get("stop_reason") or _stop_reason_of_older(record)
        self.refusal = ""
        if self.outcome == "failed":
            self.refusal = record.get("first_line") or record.get("last_line") or ""
        elif self.outcome == "unstartable":
            self.refusal = record.get("reason", "")
        self.time_to_best = self._time_to_best()
        self.settle()

    def _time_to_best(self):
        """When the run first had its final label count: its first trace point at that
        count, else (no progress lines) the seconds of its result."""
        if self.labels is None:
            return None
        for seconds, best in self.record.get("trace") or []:
            if best <= self.labels:
                return float(seconds)
        return self.elapsed

    def settle(self):
        """Fixes the values that depend on the optimum, once it is known."""
        self.gap = None
        self.relative_gap = None
        if self.optimum is not None and self.is_feasible:
            self.gap = self.labels - self.optimum
            if self.optimum > 0:
                self.relative_gap = self.gap / self.optimum
            elif self.gap == 0:
                self.relative_gap = 0.0
        self.hit = self.is_feasible and self.optimum is not None and self.labels == self.optimum


def _stop_reason_of_older(record):
    """The stop reason of a record from a runner that did not write one."""
    outcome = record.get("outcome", "")
    if outcome == "killed":
        reason = record.get("reason", "")
        return ("safety kill" if reason.startswith("safety kill") else
                "interrupted" if reason.startswith("stopped by signal") else "signal")
    return {"ok": "finished", "unstartable": "not started"}.get(outcome, outcome)


def parse_optima(text, source):
    """A table of optima: each line NAME K (an optimum) or NAME >=B (a lower bound); the
    name is everything before the last field. '#' starts a comment line."""
    table = {}
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        parts = stripped.rsplit(None, 1)
        if len(parts) != 2:
            raise ValueError("%s:%d: write NAME OPTIMUM or NAME >=BOUND" % (source, number))
        name, value = parts
        bound = value.startswith(">=")
        digits = value[2:] if bound else value
        if not digits.isdigit() or len(digits) > 9:
            raise ValueError("%s:%d: '%s' is not a label count" % (source, number, value))
        entry = table.setdefault(name, {})
        entry["lower_bound" if bound else "optimum"] = int(digits)
    return table


def _resolve_optima(rows, optima):
    """Optimum per row: the instance's own comment, else the table, else a proven
    optimum of an mlst-exact run on the same content; lower bounds likewise."""
    proven, bounds = {}, {}
    for row in rows:
        record = row.record
        if record.get("outcome") != "ok":
            continue
        sha = record.get("instance_sha256")
        if record.get("proven_optimum") is not None:
            proven.setdefault(sha, int(record["proven_optimum"]))
        if record.get("lower_bound") is not None:
            bounds[sha] = max(bounds.get(sha, 0), int(record["lower_bound"]))
    for row in rows:
        record = row.record
        sha = record.get("instance_sha256")
        entry = optima.get(row.instance, {})
        if record.get("comment_optimum") is not None:
            row.optimum, row.optimum_source = int(record["comment_optimum"]), "instance"
        elif entry.get("optimum") is not None:
            row.optimum, row.optimum_source = entry["optimum"], "table"
        elif sha in proven:
            row.optimum, row.optimum_source = proven[sha], "mlst-exact"
        candidates = [b for b in (entry.get("lower_bound"), bounds.get(sha)) if b is not None]
        if row.optimum is not None:
            row.lower_bound = row.optimum
        elif candidates:
            row.lower_bound = max(candidates)


def _mark_current(rows):
    """A row is current when its instance content and its configuration (program, options)
    are those of the latest run recorded under the same names; older ones stay in the CSV
    but leave the summaries, tables and plots."""
    latest_instance, latest_config = {}, {}
    for row in rows:
        finished = row.record.get("finished", "")
        identity = row.record.get("instance_sha256")
        if row.instance not in latest_instance or finished > latest_instance[row.instance][0]:
            latest_instance[row.instance] = (finished, identity)
        config = (row.record.get("solver"), row.record.get("program_sha256"), row.record.get("options", ""))
        if row.config not in latest_config or finished > latest_config[row.config][0]:
            latest_config[row.config] = (finished, config)
    latest_run = {}
    for row in rows:
        config = (row.record.get("solver"), row.record.get("program_sha256"), row.record.get("options", ""))
        row.current = (latest_instance[row.instance][1] == row.record.get("instance_sha256")
                       and latest_config[row.config][1] == config)
        if row.current:
            # The same run recorded twice (records from an older runner) counts once.
            run = (row.instance, row.config, row.seed, row.time_limit)
            earlier = latest_run.get(run)
            if earlier is None or row.record.get("finished", "") > earlier.record.get("finished", ""):
                if earlier is not None:
                    earlier.current = False
                latest_run[run] = row
            else:
                row.current = False


def _name_series(rows):
    """A configuration run with several time limits gives one series per limit."""
    limits = {}
    for row in rows:
        if row.current:
            limits.setdefault(row.config, set()).add(row.time_limit)
    for row in rows:
        row.series = row.config
        if len(limits.get(row.config, ())) > 1 and row.time_limit is not None:
            row.series = "%s@%gs" % (row.config, row.time_limit)


def make_rows(records, optima=None, config_order=()):
    """Rows of every record, in the order instance (natural), configuration, time limit,
    seed; `config_order` puts the named configurations first, in that order."""
    rows = [Row(record) for record in records]
    _resolve_optima(rows, optima or {})
    for row in rows:
        row.settle()
    _mark_current(rows)
    _name_series(rows)
    rank = {name: i for i, name in enumerate(config_order)}
    rows.sort(key=lambda row: (natural_key(row.instance), rank.get(row.config, len(rank)), row.config,
                               -1 if row.time_limit is None else row.time_limit,
                               -1 if row.seed is None else row.seed, row.record.get("finished", "")))
    return rows


def _csv_text(header, lines):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(lines)
    return buffer.getvalue()


def results_csv(rows):
    lines = []
    for row in rows:
        r = row.record
        lines.append([
            row.instance, r.get("instance_sha256", ""), number_text(r.get("V")), number_text(r.get("E")),
            number_text(r.get("L")), time_text(r.get("density")), r.get("solver", ""), row.config,
            r.get("options", ""), r.get("program_sha256", ""), number_text(row.seed), time_text(row.time_limit),
            row.outcome, number_text(r.get("exit_status")), number_text(row.labels), row.converged, row.feasible,
            number_text(row.elapsed), number_text(row.optimum), row.optimum_source, number_text(row.lower_bound),
            number_text(row.gap), number_text(row.relative_gap), r.get("host", ""), r.get("finished", ""),
            "yes" if row.current else "no", number_text(row.time_to_best), number_text(row.wall_seconds),
            row.stop_reason, row.label_set, row.refusal])
    return _csv_text(RESULT_COLUMNS, lines)


def _mean(values):
    return sum(values) / len(values) if values else None


class Group:
    """Aggregates of a set of rows: one cell of the summary or of a class table."""

    def __init__(self, rows):
        self.rows = rows
        self.runs = len(rows)
        self.failed = sum(1 for row in rows if row.outcome == "failed")
        self.killed = sum(1 for row in rows if row.outcome == "killed")
        self.unstartable = sum(1 for row in rows if row.outcome == "unstartable")
        good = [row for row in rows if row.is_feasible]
        self.feasible = len(good)
        labels = [row.labels for row in good]
        self.best = min(labels) if labels else None
        self.worst = max(labels) if labels else None
        self.mean = _mean(labels)
        self.mean_seconds = _mean([row.elapsed for row in rows if row.elapsed is not None and row.complete])
        optima = {row.optimum for row in rows if row.optimum is not None}
        self.optimum = optima.pop() if len(optima) == 1 else None
        known = [row for row in rows if row.optimum is not None]
        self.hit_rate = (sum(1 for row in known if row.hit) / len(known)) if known else None
        self.mean_relative_gap = _mean([row.relative_gap for row in good if row.relative_gap is not None])


def _series_order(rows):
    order = []
    for row in rows:
        if row.current and row.series not in order:
            order.append(row.series)
    return order


def summary_groups(rows):
    """(instance, series, time limit, Group) over the current rows, in row order."""
    groups, keys = {}, []
    for row in rows:
        if not row.current:
            continue
        key = (row.instance, row.series)
        if key not in groups:
            groups[key] = []
            keys.append(key)
        groups[key].append(row)
    return [(instance, series, groups[(instance, series)][0].time_limit, Group(groups[(instance, series)]))
            for instance, series in keys]


def _format_table(header, cells, left):
    widths = [max(len(text) for text in column) for column in zip(header, *cells)]
    lines = []
    for line in [header] + cells:
        parts = [text.ljust(width) if c < left else text.rjust(width)
                 for c, (text, width) in enumerate(zip(line, widths))]
        lines.append("  ".join(parts).rstrip())
    return "".join(line + "\n" for line in lines)


def _share(count, total):
    return "%d/%d" % (count, total)


def _dash(value, fmt="%.4g"):
    return "-" if value is None else fmt % value


def summary_text(groups):
    header = ["instance", "solver", "runs", "feasible", "best", "mean", "worst", "mean time", "failed", "killed",
              "not started", "optimum", "hit rate", "mean gap"]
    cells = []
    for instance, series, _limit, group in groups:
        cells.append([
            instance, series, str(group.runs), _share(group.feasible, group.runs), _dash(group.best, "%d"),
            _dash(group.mean), _dash(group.worst, "%d"), _dash(group.mean_seconds, "%.3g s"), str(group.failed),
            str(group.killed), str(group.unstartable), _dash(group.optimum, "%d"), _dash(group.hit_rate, "%.3g"),
            "-" if group.mean_relative_gap is None else "%.3g%%" % (100 * group.mean_relative_gap)])
    return _format_table(header, cells, 2)


def summary_csv(groups):
    lines = []
    for instance, series, limit, group in groups:
        lines.append([instance, series, time_text(limit), group.runs, group.failed, group.killed, group.unstartable,
                      "%.6g" % (group.feasible / group.runs), number_text(group.best), number_text(group.mean),
                      number_text(group.worst), number_text(group.mean_seconds), number_text(group.optimum),
                      number_text(group.hit_rate), number_text(group.mean_relative_gap)])
    return _csv_text(SUMMARY_COLUMNS, lines)


def class_groups(rows):
    """((n, l, d), series, time limit, instances, Group) per instance class and series."""
    groups, keys = {}, []
    for row in rows:
        if not row.current:
            continue
        r = row.record
        if r.get("V") is None:
            continue
        key = ((r.get("V"), r.get("L"), r.get("density")), row.series)
        if key not in groups:
            groups[key] = []
            keys.append(key)
        groups[key].append(row)
    keys.sort(key=lambda key: (key[0][0], key[0][1], -1 if key[0][2] is None else key[0][2]))
    return [(cls, series, groups[(cls, series)][0].time_limit, len({row.instance for row in groups[(cls, series)]}),
             Group(groups[(cls, series)])) for cls, series in keys]


def classes_csv(groups):
    lines = []
    for (n, l, d), series, limit, instances, group in groups:
        lines.append([n, l, time_text(d), series, time_text(limit), instances, group.runs,
                      "%.6g" % (group.feasible / group.runs), number_text(group.mean),
                      number_text(group.mean_seconds), number_text(group.hit_rate),
                      number_text(group.mean_relative_gap)])
    return _csv_text(CLASS_COLUMNS, lines)


def _class_matrix(groups):
    classes, series = [], []
    cell = {}
    for cls, name, _limit, _instances, group in groups:
        if cls not in classes:
            classes.append(cls)
        if name not in series:
            series.append(name)
        cell[(cls, name)] = group
    return classes, series, cell


def _class_cells(group):
    if group is None:
        return ["", "", ""]
    return [_dash(group.mean, "%.2f"), _dash(group.mean_seconds, "%.3g"), _dash(group.hit_rate, "%.2f")]


def classes_markdown(groups):
    classes, series, cell = _class_matrix(groups)
    header = ["n", "l", "d"]
    for name in series:
        header += ["%s labels" % name, "%s time (s)" % name, "%s hit rate" % name]
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(["---"] * 3 + ["---:"] * (3 * len(series))) + "|"]
    for cls in classes:
        n, l, d = cls
        values = [str(n), str(l), "" if d is None else "%g" % d]
        for name in series:
            values += _class_cells(cell.get((cls, name)))
        lines.append("| " + " | ".join(value.replace("|", "\\|") for value in values) + " |")
    return "".join(line + "\n" for line in lines)


def latex_escape(text):
    replacements = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
                    "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}"}
    return "".join(replacements.get(c, c) for c in text)


def classes_latex(groups):
    classes, series, cell = _class_matrix(groups)
    lines = [r"% Needs \usepackage{booktabs}. Per class (n, l, d) and solver: mean labels of the feasible runs,",
             r"% mean seconds, share of runs at the optimum.",
             r"\begin{tabular}{rrr" + "rrr" * len(series) + "}", r"\toprule"]
    head = [r"\multicolumn{3}{c}{class}"]
    rules = [r"\cmidrule(lr){1-3}"]
    for i, name in enumerate(series):
        head.append(r"\multicolumn{3}{c}{%s}" % latex_escape(name))
        rules.append(r"\cmidrule(lr){%d-%d}" % (4 + 3 * i, 6 + 3 * i))
    lines.append(" & ".join(head) + r" \\")
    lines.append(" ".join(rules))
    lines.append(" & ".join(["$n$", "$l$", "$d$"] + ["labels", "time", "hit"] * len(series)) + r" \\")
    lines.append(r"\midrule")
    for cls in classes:
        n, l, d = cls
        values = [str(n), str(l), "" if d is None else "%g" % d]
        for name in series:
            values += [value.replace("-", "--") if value == "-" else value
                       for value in _class_cells(cell.get((cls, name)))]
        lines.append(" & ".join(values) + r" \\")
    lines += [r"\bottomrule", r"\end{tabular}"]
    return "".join(line + "\n" for line in lines)


# ---------------------------------------------------------------------------------------
# Plot data.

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


def _first_time_at(row, target):
    """Seconds at which a run first had a label set of at most `target` labels, by its trace
    and, for a run without progress lines, by its checked result."""
    for seconds, best in row.record.get("trace") or []:
        if best <= target and row.is_feasible and row.labels <= target:
            return float(seconds)
    if row.is_feasible and row.labels <= target and row.elapsed is not None:
        return row.elapsed
    return None


def time_to_target(rows_of_instance):
    """Aiex, Resende and Ribeiro: per series the sorted times to reach the target (the
    optimum when known, else the fewest labels any run found) with the empirical
    probabilities (i - 1/2) / runs. Returns (target, {series: [(seconds, p), ...]})."""
    optimum = next((row.optimum for row in rows_of_instance if row.optimum is not None), None)
    found = [row.labels for row in rows_of_instance if row.is_feasible]
    target = optimum if optimum is not None else (min(found) if found else None)
    curves = {}
    if target is None:
        return None, curves
    by_series = {}
    for row in rows_of_instance:
        by_series.setdefault(row.series, []).append(row)
    for name, members in by_series.items():
        times = sorted(t for t in (_first_time_at(row, target) for row in members) if t is not None)
        curves[name] = [(t, (i + 0.5) / len(members)) for i, t in enumerate(times)]
    return target, curves


def convergence(rows_of_instance):
    """Per series the mean best label count over its runs against time, at every time a
    run improved; a run counts from its first point on."""
    by_series = {}
    for row in rows_of_instance:
        trace = [(float(t), b) for t, b in (row.record.get("trace") or [])]
        if row.is_feasible and row.elapsed is not None and (not trace or row.labels < trace[-1][1]
                                                            or row.elapsed > trace[-1][0]):
            trace.append((max(row.elapsed, trace[-1][0]) if trace else row.elapsed, row.labels))
        if trace:
            by_series.setdefault(row.series, []).append(trace)
    curves = {}
    for name, traces in by_series.items():
        times = sorted({t for trace in traces for t, _ in trace})
        points = []
        for t in times:
            values = []
            for trace in traces:
                last = None
                for seconds, best in trace:
                    if seconds <= t:
                        last = best
                    else:
                        break
                if last is not None:
                    values.append(last)
            points.append((t, sum(values) / len(values)))
        curves[name] = points
    return curves


# ---------------------------------------------------------------------------------------
# Plots with gnuplot.

def _quote(text):
    return "'" + text.replace("'", "''") + "'"


def _file_name(text):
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
    current = [row for row in rows if row.current]
    limits = sorted({row.time_limit for row in current if row.time_limit is not None})
    seeds = [row.seed for row in current if row.seed is not None]
    parts = []
    if limits:
        parts.append("time limit%s %s s" % ("s" if len(limits) > 1 else "", ", ".join("%g" % t for t in limits)))
    if seeds:
        parts.append("seeds %s" % _ranges(seeds))
    return "; ".join(parts)


PLOT_FILES = ("labels.png", "profile.png")


def write_plots(out, rows, groups, instance_plots, gnuplot):
    """Writes the plot data and plot.gp, then runs gnuplot once; returns the lines to
    print. PNGs of an earlier collection are removed first, so a skipped plot leaves none."""
    plots_dir = os.path.join(out, "plots")
    for name in PLOT_FILES:
        try:
            os.unlink(os.path.join(out, name))
        except FileNotFoundError:
            pass
    shutil.rmtree(plots_dir, ignore_errors=True)
    current = [row for row in rows if row.current]
    if not any(group.feasible for *_rest, group in groups):
        return ["plot skipped: no feasible run to plot"]
    os.makedirs(plots_dir, exist_ok=True)
    series = _series_order(rows)
    colour = {name: COLOURS[i % len(COLOURS)] for i, name in enumerate(series)}
    instances = sorted({row.instance for row in current}, key=natural_key)
    position = {name: i for i, name in enumerate(instances)}
    title_tail = plot_title(rows)
    script = ["set termoption noenhanced", "set grid"]

    # labels.png: relative gap when every instance's optimum is known, labels otherwise.
    optimum_of = {}
    for row in current:
        if row.optimum is not None:
            optimum_of[row.instance] = row.optimum
    use_gap = all(name in optimum_of for name in instances)
    count = len(instances)
    width = min(8000, max(900, 200 + 18 * count))
    step = max(1, math.ceil(count / 300))
    lines = {name: [] for name in series}
    for instance, name, _limit, group in groups:
        if group.feasible == 0:
            continue
        if use_gap:
            base = optimum_of[instance]
            scale = (100.0 / base) if base > 0 else 0.0
            values = [(v - base) * scale for v in (group.mean, group.best, group.worst)]
        else:
            values = [group.mean, group.best, group.worst]
        lines[name].append("%d\t%.6g\t%.6g\t%.6g" % (position[instance], *values))
    script += ["set terminal pngcairo size %d,640" % width if _has_cairo(gnuplot) else
               "set terminal png size %d,640" % width,
               "set output 'labels.png'",
               "set title %s" % _quote(("Relative gap to the optimum" if use_gap else "Labels found") +
                                       " per instance (mean of feasible runs; bars: best to worst)" +
                                       ("; " + title_tail if title_tail else "")),
               "set ylabel %s" % _quote("gap (%)" if use_gap else "labels"),
               "set key outside right top", "set xrange [-0.5:%g]" % (count - 0.5),
               "set yrange [0:*]", "set offsets 0, 0, 0.5, 0",
               "set xtics rotate by -90 left font ',8' (%s)" % ", ".join(
                   "%s %d" % (_quote(name), i) for i, name in enumerate(instances) if i % step == 0)]
    plots = []
    for i, name in enumerate(series):
        if not lines[name]:
            continue
        data = "plots/labels-%s.dat" % _file_name(name)
        write_atomically(os.path.join(out, data), "".join(line + "\n" for line in lines[name]))
        shift = (i - (len(series) - 1) / 2) * min(0.12, 0.8 / max(1, len(series)))
        plots.append("%s using ($1+%g):2:3:4 with yerrorbars pointtype %d pointsize 1.2 lc rgb '%s' title %s" % (
            _quote(data), shift, 5 + 2 * (i % 4), colour[name], _quote(name)))
    script.append("plot " + ", ".join(plots))
    outputs = ["labels.png"]

    # profile.png
    profile, counted = performance_profile(groups)
    if counted:
        plots = []
        for name in series:
            steps = profile.get(name, [])
            data = "plots/profile-%s.dat" % _file_name(name)
            body = "1\t0\n" + "".join("%.6g\t%.6g\n" % step for step in steps)
            write_atomically(os.path.join(out, data), body)
            plots.append("%s using 1:2 with steps lw 2 lc rgb '%s' title %s" % (_quote(data), colour[name],
                                                                                  _quote(name)))
        top = max([tau for steps in profile.values() for tau, _ in steps] + [1.0])
        script += ["set terminal png size 900,600" if not _has_cairo(gnuplot) else
                   "set terminal pngcairo size 900,600",
                   "set output 'profile.png'", "unset xtics", "set xtics", "set autoscale x",
                   "set title %s" % _quote("Performance profile over %d instances (mean labels)%s" % (
                       counted, "; " + title_tail if title_tail else "")),
                   "set xlabel 'tau (labels / best labels on the instance)'",
                   "set ylabel 'share of instances'", "set xrange [1:%g]" % (top * 1.05 if top > 1 else 1.1),
                   "set yrange [0:1.05]", "set key inside right bottom", "set offsets 0, 0, 0, 0",
                   "plot " + ", ".join(plots)]
        outputs.append("profile.png")

    # Per instance: time to target and convergence, on a log time axis since runs find
    # their labels anywhere from microseconds to the time limit.
    for instance in instances[:instance_plots]:
        members = [row for row in current if row.instance == instance]
        target, curves = time_to_target(members)
        stem = _file_name(instance)
        if target is not None and any(curves.values()):
            plots = _timed_series(out, "ttt-" + stem, curves, series, colour, "linespoints pointtype 7")
            script += ["set output 'plots/ttt-%s.png'" % stem,
                       "set title %s" % _quote("Time to target %d labels on %s%s" % (
                           target, instance, "; " + title_tail if title_tail else "")),
                       "set xlabel 'seconds'", "set ylabel 'probability of reaching the target'",
                       "set logscale x", "set autoscale x", "set yrange [0:1.05]", "set key inside right bottom",
                       "plot " + ", ".join(plots)]
            outputs.append("plots/ttt-%s.png" % stem)
        curves = convergence(members)
        if any(curves.values()):
            plots = _timed_series(out, "convergence-" + stem, curves, series, colour, "steps lw 2")
            script += ["set output 'plots/convergence-%s.png'" % stem,
                       "set title %s" % _quote("Best labels against time on %s (mean over runs)%s" % (
                           instance, "; " + title_tail if title_tail else "")),
                       "set xlabel 'seconds'", "set ylabel 'labels'", "set logscale x", "set autoscale x",
                       "set yrange [*:*]", "set key inside right top", "plot " + ", ".join(plots)]
            outputs.append("plots/convergence-%s.png" % stem)

    write_atomically(os.path.join(out, "plot.gp"), "".join(line + "\n" for line in script))
    if gnuplot is None:
        for name in outputs:
            _remove(os.path.join(out, name))
        return ["plot skipped: gnuplot not found"]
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
        return ["plot failed: see %s" % os.path.join(out, "plot.log")]
    shown = [name for name in outputs if not name.startswith("plots/")]
    extra = len(outputs) - len(shown)
    return ["plot: %s" % ", ".join(os.path.join(out, name) for name in shown) +
            (" and %d per-instance plot%s in %s" % (extra, "" if extra == 1 else "s", os.path.join(out, "plots"))
             if extra else "")]


def _timed_series(out, stem, curves, series, colour, style):
    """Writes plots/<stem>-<series>.dat per series that has points; returns the plot
    clauses. Times go on a log axis, so they are kept at a microsecond or more."""
    plots = []
    for name in series:
        if not curves.get(name):
            continue
        data = "plots/%s-%s.dat" % (stem, _file_name(name))
        write_atomically(os.path.join(out, data), "".join("%.6g\t%.6g\n" % (max(t, 1e-6), value)
                                                            for t, value in curves[name]))
        plots.append("%s using 1:2 with %s lc rgb '%s' title %s" % (_quote(data), style, colour[name],
                                                                     _quote(name)))
    return plots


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


# ---------------------------------------------------------------------------------------

def collect(out, records, optima=None, config_order=(), instance_plots=24, gnuplot=None, shown_out=None):
    """Writes every collected file into `out`; returns the lines to print (paths shown
    under `shown_out`, the folder as the user named it)."""
    shown = shown_out or out
    rows = make_rows(records, optima, config_order)
    write_atomically(os.path.join(out, "results.csv"), results_csv(rows))
    messages = ["results: %s (%d rows)" % (os.path.join(shown, "results.csv"), len(rows))]
    groups = summary_groups(rows)
    text = summary_text(groups)
    write_atomically(os.path.join(out, "summary.txt"), text)
    write_atomically(os.path.join(out, "summary.csv"), summary_csv(groups))
    classes = class_groups(rows)
    write_atomically(os.path.join(out, "classes.csv"), classes_csv(classes))
    os.makedirs(os.path.join(out, "tables"), exist_ok=True)
    write_atomically(os.path.join(out, "tables", "classes.md"), classes_markdown(classes))
    write_atomically(os.path.join(out, "tables", "classes.tex"), classes_latex(classes))
    messages += text.rstrip("\n").split("\n")
    messages.append("summary: %s, %s, %s" % tuple(os.path.join(shown, name)
                                                  for name in ("summary.txt", "summary.csv", "classes.csv")))
    messages.append("tables: %s, %s" % tuple(os.path.join(shown, "tables", name)
                                             for name in ("classes.md", "classes.tex")))
    plot_lines = write_plots(out, rows, groups, instance_plots, gnuplot)
    messages += [line.replace(out, shown) for line in plot_lines]
    return rows, messages
