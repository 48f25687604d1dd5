"""The collection: rows, references (optima, bounds, best known values, contradictions),
results.csv, the summaries and the class cells; collect() writes every collected file.

Everything here works from run records (dicts, one per run, as kept in records.jsonl),
so that it can be tested on a fixture of records without running anything.
"""
import csv
import io
import json
import math
import os
import re

from .files import natural_key, write_atomically

RESULT_COLUMNS = (
    "instance", "instance_sha256", "V", "E", "L", "density", "solver", "config", "options", "program_sha256",
    "seed", "time_limit", "outcome", "exit_status", "labels_used", "converged", "feasible", "elapsed_seconds",
    "time_to_best", "optimum", "optimum_source", "lower_bound", "best_known", "reference", "reference_kind", "gap",
    "relative_gap", "contradiction", "host", "finished", "current", "wall_seconds", "stop_reason", "label_set",
    "refusal")

SUMMARY_COLUMNS = (
    "instance", "solver", "time_limit", "runs", "failed", "killed", "unstartable", "feasible_share", "best",
    "mean", "worst", "std", "median", "mean_seconds", "mean_time_to_best", "optimum", "lower_bound", "best_known",
    "reference_kind", "hit_rate", "mean_relative_gap")

# The attributes a class is named by unless --group-by says otherwise.
DEFAULT_GROUP_BY = ("n", "l", "d")
# Short names of attributes that every instance has or that the generator writes.
ATTRIBUTE_ALIASES = {"n": "V", "l": "L", "e": "E", "d": "density", "b": "per-label"}

_CHECK = re.compile(r"^(feasible|infeasible): (\d+) labels?, \d+ components?$")

OPTIMUM, BEST_KNOWN = "optimum", "best known"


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
        self.sha = record.get("instance_sha256")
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
        # A checked connecting set, whatever stopped the run: it counts for the best known
        # value and against claimed optima. Only a run that ended on its own is a result: a
        # killed or interrupted one keeps its row (and the killed count) but counts nowhere
        # else until it completes.
        self.found = self.feasible == "yes" and self.labels is not None
        self.complete = self.outcome in ("ok", "verdict", "failed")
        self.is_feasible = self.found and self.complete
        self.label_set = result.get("labels", "") if result is not None and self.converged == "yes" else ""
        self.wall_seconds = record.get("wall_seconds")
        self.stop_reason = record.get("stop_reason") or _stop_reason_of_older(record)
        self.refusal = ""
        if self.outcome == "failed":
            self.refusal = record.get("first_line") or record.get("last_line") or ""
        elif self.outcome == "unstartable":
            self.refusal = record.get("reason", "")
        self.time_to_best = None
        if self.labels is not None:
            self.time_to_best = self.elapsed
            for seconds, best in record.get("trace") or []:
                if best <= self.labels:
                    self.time_to_best = float(seconds)
                    break
        self.optimum = None
        self.optimum_source = ""
        self.lower_bound = None
        self.best_known = None
        self.contradiction = ""
        self.current = False
        self.series = self.config
        self.attributes = {}
        self.settle()

    @property
    def reference(self):
        """What gaps and hits are measured against: the optimum when it is known, else the
        best value any run of the folder found on this content; none under a contradiction."""
        if self.contradiction:
            return None
        return self.optimum if self.optimum is not None else self.best_known

    @property
    def reference_kind(self):
        if self.reference is None:
            return ""
        return OPTIMUM if self.optimum is not None else BEST_KNOWN

    def settle(self):
        """Fixes the values that depend on the reference, once it is known."""
        self.gap = None
        self.relative_gap = None
        reference = self.reference
        if reference is not None and self.is_feasible:
            self.gap = self.labels - reference
            if reference > 0:
                self.relative_gap = self.gap / reference
            elif self.gap == 0:
                self.relative_gap = 0.0
        self.hit = self.is_feasible and reference is not None and self.labels == reference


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


def parse_attributes(text, source):
    """A CSV table of instance attributes: a header whose first column is `instance`, then
    one line per instance name. Values are kept as text; empty cells are left out."""
    reader = csv.reader(io.StringIO(text))
    try:
        header = [cell.strip() for cell in next(reader)]
    except StopIteration:
        raise ValueError("%s: the table is empty; its first line names the columns, instance first" % source) \
            from None
    if not header or header[0] != "instance" or len(header) < 2:
        raise ValueError("%s:1: the first line names the columns: instance, then one or more attributes" % source)
    if len(set(header)) != len(header) or "" in header:
        raise ValueError("%s:1: every column needs a name of its own" % source)
    table = {}
    for number, cells in enumerate(reader, 2):
        if not cells or not "".join(cells).strip():
            continue
        if len(cells) > len(header):
            raise ValueError("%s:%d: %d cells under %d columns" % (source, number, len(cells), len(header)))
        name = cells[0].strip()
        if not name:
            raise ValueError("%s:%d: no instance name" % (source, number))
        entry = table.setdefault(name, {})
        for key, value in zip(header[1:], cells[1:]):
            if value.strip():
                entry[key] = value.strip()
    return table


def latest_contents(rows):
    """The content of each instance name in its latest run: the file the optima table and
    the attributes table speak of (an earlier content under the same name is another
    instance)."""
    latest = {}
    for row in rows:
        finished = row.record.get("finished", "")
        if row.instance not in latest or finished > latest[row.instance][0]:
            latest[row.instance] = (finished, row.sha)
    return {name: sha for name, (_finished, sha) in latest.items()}


def _claims(rows, optima, latest):
    """Per instance content: the claimed optima {value: [sources]}, the lower bounds
    [(value, source)], and the smallest connecting set found, with its row."""
    claims = {}
    for row in rows:
        record = row.record
        entry = claims.setdefault(row.sha, {"optima": {}, "bounds": [], "found": None, "names": set()})
        entry["names"].add(row.instance)
        if record.get("comment_optimum") is not None:
            entry["optima"].setdefault(int(record["comment_optimum"]), set()).add("instance")
        if record.get("outcome") == "ok":
            if record.get("proven_optimum") is not None:
                entry["optima"].setdefault(int(record["proven_optimum"]), set()).add(
                    "%s run %s" % (row.config, _run_name(row)))
            if record.get("lower_bound") is not None:
                entry["bounds"].append((int(record["lower_bound"]), "%s run %s" % (row.config, _run_name(row))))
        if row.found and (entry["found"] is None or row.labels < entry["found"].labels):
            entry["found"] = row
    for sha, entry in claims.items():
        for name in sorted(entry["names"]):
            table = optima.get(name, {}) if latest.get(name) == sha else {}
            if table.get("optimum") is not None:
                entry["optima"].setdefault(table["optimum"], set()).add("the optima table")
            if table.get("lower_bound") is not None:
                entry["bounds"].append((table["lower_bound"], "the optima table"))
    return claims


def _run_name(row):
    parts = []
    if row.seed is not None:
        parts.append("seed %d" % row.seed)
    if row.time_limit is not None:
        parts.append("%g s" % row.time_limit)
    return "(%s)" % ", ".join(parts) if parts else ""


def _contradictions(entry, name):
    """The lines that say how the claims on one content contradict each other."""
    lines = []
    found = entry["found"]
    optima = entry["optima"]
    if len(optima) > 1:
        lines.append("%s: claimed optima differ: %s" % (name, "; ".join(
            "%d by %s" % (value, ", ".join(sorted(sources))) for value, sources in sorted(optima.items()))))
    for value, sources in sorted(optima.items()):
        if found is not None and found.labels < value:
            lines.append("%s: %s %s found %d labels, fewer than the optimum %d claimed by %s" % (
                name, found.config, _run_name(found), found.labels, value, ", ".join(sorted(sources))))
    for value, source in sorted(set(entry["bounds"])):
        if found is not None and found.labels < value:
            lines.append("%s: %s %s found %d labels, fewer than the lower bound %d of %s" % (
                name, found.config, _run_name(found), found.labels, value, source))
        for optimum, sources in sorted(optima.items()):
            if value > optimum:
                lines.append("%s: the lower bound %d of %s is above the optimum %d claimed by %s" % (
                    name, value, source, optimum, ", ".join(sorted(sources))))
    return lines


def _resolve_references(rows, optima):
    """Optimum per row: the instance's own comment, else the table, else a proven optimum
    of an mlst-exact run on the same content; lower bounds likewise; the best known value
    over every run of the folder on the same content. Returns the contradiction lines."""
    latest = latest_contents(rows)
    claims = _claims(rows, optima, latest)
    lines = []
    contradicted = {}
    for sha, entry in claims.items():
        found = _contradictions(entry, "/".join(sorted(entry["names"], key=natural_key)))
        if found:
            contradicted[sha] = found[0]
            lines += found
    for row in rows:
        record = row.record
        entry = claims[row.sha]
        table = optima.get(row.instance, {}) if latest[row.instance] == row.sha else {}
        if record.get("comment_optimum") is not None:
            row.optimum, row.optimum_source = int(record["comment_optimum"]), "instance"
        elif table.get("optimum") is not None:
            row.optimum, row.optimum_source = table["optimum"], "table"
        else:
            proven = [value for value, sources in entry["optima"].items()
                      if any(source not in ("instance", "the optima table") for source in sources)]
            if proven:
                row.optimum, row.optimum_source = min(proven), "mlst-exact"
        bounds = [value for value, source in entry["bounds"] if source != "the optima table"]
        if table.get("lower_bound") is not None:
            bounds.append(table["lower_bound"])
        if row.optimum is not None:
            row.lower_bound = row.optimum
        elif bounds:
            row.lower_bound = max(bounds)
        row.best_known = entry["found"].labels if entry["found"] is not None else None
        row.contradiction = contradicted.get(row.sha, "")
    return lines


def _mark_current(rows):
    """A row is current when its instance content and its configuration (program, options)
    are those of the latest run recorded under the same names; older ones stay in the CSV
    but leave the summaries, tables and plots."""
    latest_instance, latest_config = latest_contents(rows), {}
    for row in rows:
        finished = row.record.get("finished", "")
        config = (row.record.get("solver"), row.record.get("program_sha256"), row.record.get("options", ""))
        if row.config not in latest_config or finished > latest_config[row.config][0]:
            latest_config[row.config] = (finished, config)
    latest_run = {}
    for row in rows:
        config = (row.record.get("solver"), row.record.get("program_sha256"), row.record.get("options", ""))
        row.current = latest_instance[row.instance] == row.sha and latest_config[row.config][1] == config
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


def _set_attributes(rows, attributes):
    """An instance's attributes: its counts, its comment lines (`c density 0.2`), then the
    --attributes table, which wins. None of them is part of a run's identity."""
    for row in rows:
        record = row.record
        values = {}
        for key in ("V", "E", "L"):
            if record.get(key) is not None:
                values[key] = str(record[key])
        for key, value in (record.get("attributes") or {}).items():
            values[key] = str(value)
        if record.get("density") is not None:
            values["density"] = "%g" % record["density"]
        values.update(attributes.get(row.instance, {}))
        row.attributes = values


def attribute(row, name):
    """The value of an attribute by its name or short name; '' when the instance has none."""
    value = row.attributes.get(name)
    if value is None:
        value = row.attributes.get(ATTRIBUTE_ALIASES.get(name, name), "")
    return value


def make_rows(records, optima=None, config_order=(), attributes=None):
    """Rows of every record, in the order instance (natural), configuration, time limit,
    seed; `config_order` puts the named configurations first, in that order. Returns the
    rows; the contradictions found are in `rows.contradictions`."""
    rows = _RowList(Row(record) for record in records)
    rows.contradictions = _resolve_references(rows, optima or {})
    for row in rows:
        row.settle()
    _mark_current(rows)
    _name_series(rows)
    _set_attributes(rows, attributes or {})
    rank = {name: i for i, name in enumerate(config_order)}
    rows.sort(key=lambda row: (natural_key(row.instance), rank.get(row.config, len(rank)), row.config,
                               -1 if row.time_limit is None else row.time_limit,
                               -1 if row.seed is None else row.seed, row.record.get("finished", "")))
    return rows


class _RowList(list):
    contradictions = ()


def csv_text(header, lines):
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
            number_text(row.elapsed), number_text(row.time_to_best), number_text(row.optimum), row.optimum_source,
            number_text(row.lower_bound), number_text(row.best_known), number_text(row.reference),
            row.reference_kind, number_text(row.gap), number_text(row.relative_gap), row.contradiction,
            r.get("host", ""), r.get("finished", ""), "yes" if row.current else "no", number_text(row.wall_seconds),
            row.stop_reason, row.label_set, row.refusal])
    return csv_text(RESULT_COLUMNS, lines)


def mean(values):
    return sum(values) / len(values) if values else None


def std(values):
    """The sample standard deviation; 0 for a single value."""
    if not values:
        return None
    if len(values) == 1:
        return 0.0
    centre = mean(values)
    return math.sqrt(sum((v - centre) ** 2 for v in values) / (len(values) - 1))


def quantile(values, share):
    """Linear interpolation between the order statistics (numpy's default)."""
    if not values:
        return None
    ordered = sorted(values)
    at = share * (len(ordered) - 1)
    low = int(math.floor(at))
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (at - low)


class Group:
    """Aggregates of a set of rows: one cell of the summary or of a class table."""

    def __init__(self, rows):
        self.rows = rows
        self.runs = len(rows)
        self.instances = len({row.instance for row in rows})
        self.failed = sum(1 for row in rows if row.outcome == "failed")
        self.killed = sum(1 for row in rows if row.outcome == "killed")
        self.unstartable = sum(1 for row in rows if row.outcome == "unstartable")
        good = [row for row in rows if row.is_feasible]
        self.feasible = len(good)
        labels = [row.labels for row in good]
        self.labels = labels
        self.best = min(labels) if labels else None
        self.worst = max(labels) if labels else None
        self.mean = mean(labels)
        self.std = std(labels)
        self.median = quantile(labels, 0.5)
        self.q1 = quantile(labels, 0.25)
        self.q3 = quantile(labels, 0.75)
        self.mean_seconds = mean([row.elapsed for row in rows if row.elapsed is not None and row.complete])
        self.mean_time_to_best = mean([row.time_to_best for row in good if row.time_to_best is not None])
        self.optimum = _single(row.optimum for row in rows)
        self.lower_bound = _single(row.lower_bound for row in rows)
        self.best_known = _single(row.best_known for row in rows)
        kinds = {row.reference_kind for row in rows if row.reference_kind}
        self.reference_kind = kinds.pop() if len(kinds) == 1 else ("mixed" if kinds else "")
        self.contradicted = any(row.contradiction for row in rows)
        # Runs that stopped on their own, measured against the reference of their instance.
        judged = [row for row in rows if row.complete and row.reference is not None]
        self.hit_rate = (sum(1 for row in judged if row.hit) / len(judged)) if judged else None
        self.mean_relative_gap = mean([row.relative_gap for row in good if row.relative_gap is not None])


def _single(values):
    found = {value for value in values if value is not None}
    return found.pop() if len(found) == 1 else None


def series_order(rows):
    order = []
    for row in rows:
        if row.current and row.series not in order:
            order.append(row.series)
    return order


def summary_groups(rows, series=None):
    """(instance, series, time limit, Group) over the current rows, in row order, or in the
    order of `series` (and only those) when it is given."""
    groups, keys = {}, []
    for row in rows:
        if not row.current or (series is not None and row.series not in series):
            continue
        key = (row.instance, row.series)
        if key not in groups:
            groups[key] = []
            keys.append(key)
        groups[key].append(row)
    if series is not None:
        rank = {name: i for i, name in enumerate(series)}
        position = {}
        for key in keys:
            position.setdefault(key[0], len(position))
        keys.sort(key=lambda key: (position[key[0]], rank[key[1]]))
    return [(instance, name, groups[(instance, name)][0].time_limit, Group(groups[(instance, name)]))
            for instance, name in keys]


def class_value(text):
    """An attribute value in a class key: numbers order as numbers."""
    try:
        number = float(text)
    except ValueError:
        return text
    return int(number) if number.is_integer() and "." not in text and "e" not in text.lower() else number


def class_groups(rows, group_by=DEFAULT_GROUP_BY, series=None):
    """(class, series, time limit, instances, Group) per instance class and series, the
    class a tuple of the `group_by` attributes' values."""
    groups, keys = {}, []
    for row in rows:
        if not row.current or (series is not None and row.series not in series):
            continue
        if row.record.get("V") is None:
            continue
        cls = tuple(attribute(row, name) for name in group_by)
        key = (cls, row.series)
        if key not in groups:
            groups[key] = []
            keys.append(key)
        groups[key].append(row)

    def order(value):
        value = class_value(value)
        if value == "":
            return (2, 0, ())
        return (0, value, ()) if not isinstance(value, str) else (1, 0, natural_key(value))

    rank = {name: i for i, name in enumerate(series or ())}
    keys.sort(key=lambda key: (tuple(order(v) for v in key[0]), rank.get(key[1], 0)))
    return [(cls, name, groups[(cls, name)][0].time_limit, len({row.instance for row in groups[(cls, name)]}),
             Group(groups[(cls, name)])) for cls, name in keys]


def classes_csv(groups, group_by=DEFAULT_GROUP_BY):
    lines = []
    for cls, name, limit, instances, group in groups:
        lines.append(list(cls) + [name, time_text(limit), instances, group.runs, group.killed,
                                  "%.6g" % (group.feasible / group.runs), number_text(group.mean),
                                  number_text(group.std), number_text(group.median), number_text(group.q1),
                                  number_text(group.q3), number_text(group.mean_seconds),
                                  number_text(group.mean_time_to_best), number_text(group.hit_rate),
                                  number_text(group.mean_relative_gap)])
    return csv_text(tuple(group_by) + CLASS_TAIL, lines)


CLASS_TAIL = ("solver", "time_limit", "instances", "runs", "killed", "feasible_share", "mean_labels", "std_labels",
              "median_labels", "q1_labels", "q3_labels", "mean_seconds", "mean_time_to_best", "hit_rate",
              "mean_relative_gap")


def summary_csv(groups):
    lines = []
    for instance, name, limit, group in groups:
        lines.append([instance, name, time_text(limit), group.runs, group.failed, group.killed, group.unstartable,
                      "%.6g" % (group.feasible / group.runs), number_text(group.best), number_text(group.mean),
                      number_text(group.worst), number_text(group.std), number_text(group.median),
                      number_text(group.mean_seconds), number_text(group.mean_time_to_best),
                      number_text(group.optimum), number_text(group.lower_bound), number_text(group.best_known),
                      group.reference_kind, number_text(group.hit_rate), number_text(group.mean_relative_gap)])
    return csv_text(SUMMARY_COLUMNS, lines)


# ---------------------------------------------------------------------------------------
# Series: their order and colours stay those of the folder's first collections.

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

def collect(out, records, optima=None, config_order=(), instance_plots=24, gnuplot=None, shown_out=None,
            attributes=None, group_by=None, series=None, statistic="mean"):
    """Writes every collected file into `out`; returns (rows, the lines to print), paths
    shown under `shown_out`, the folder as the user named it. `series` chooses the series
    of the summaries, tables, plots and report, in that order; `instance_plots` is a count
    (the first instances) or a list of names and patterns."""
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
    write_atomically(os.path.join(out, "tables", "classes.md"),
                     tables.classes_markdown(classes, group_by, order, statistic))
    write_atomically(os.path.join(out, "tables", "classes.tex"),
                     tables.classes_latex(classes, group_by, order, statistic))
    write_atomically(os.path.join(out, "tables", "comparisons.md"), stats.markdown(comparison))
    messages += text.rstrip("\n").split("\n")
    messages.append("summary: %s, %s, %s" % tuple(os.path.join(shown, name)
                                                  for name in ("summary.txt", "summary.csv", "classes.csv")))
    messages.append("tables: %s, %s, %s" % tuple(os.path.join(shown, "tables", name)
                                                 for name in ("classes.md", "classes.tex", "comparisons.md")))
    if comparison.missing:
        messages.append(comparison.missing)
    plot_lines, figures = plots.write_plots(out, rows, groups, instance_plots, order)
    messages += [line.replace(out, shown) for line in plot_lines]
    write_atomically(os.path.join(out, "report.html"),
                     report.html_page(out, rows, groups, classes, group_by, order, statistic, comparison, figures))
    messages.append("report: %s" % os.path.join(shown, "report.html"))
    if rows.contradictions:
        messages.append(contradiction_line(len(rows.contradictions)))
    return rows, messages


def default_group_by(rows):
    """n, l, d, and b (edges per label) when planted instances are among the current ones."""
    if any(row.current and attribute(row, "b") for row in rows):
        return DEFAULT_GROUP_BY + ("b",)
    return DEFAULT_GROUP_BY


def contradiction_line(count):
    return "mlst-batch: %d contradiction%s (see summary.txt)" % (count, "" if count == 1 else "s")


def has_contradictions(messages):
    """Whether a collection's lines (also those of an earlier, unchanged one) report any."""
    return any(re.match(r"^mlst-batch: \d+ contradictions? \(see summary\.txt\)$", line) for line in messages)
