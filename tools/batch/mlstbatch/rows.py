"""A run's row: the derived view of its record (labels, feasibility, times, gaps), the rows
of a folder's records with their references, series and attributes, and results.csv."""
import csv
import io
import re

from .classes import set_attributes
from .files import natural_key
from .record import COMPLETE, FAILED, KILLED, OK, UNSTARTABLE
from .references import latest_contents, resolve_references

RESULT_COLUMNS = (
    "instance", "instance_sha256", "V", "E", "L", "density", "solver", "config", "options", "program_sha256",
    "seed", "time_limit", "outcome", "exit_status", "labels_used", "converged", "feasible", "elapsed_seconds",
    "time_to_best", "optimum", "optimum_source", "lower_bound", "best_known", "reference", "reference_kind", "gap",
    "relative_gap", "contradiction", "host", "finished", "current", "wall_seconds", "stop_reason", "label_set",
    "refusal", "cpu_seconds", "load_average")
# What each column holds, for a reader that wants types (the pandas.read_csv call of the
# README gives them): whole numbers and reals (empty when unknown), yes/no (empty when
# unknown), a UTC time, and text (names, hashes, reasons; empty is empty text).
WHOLE = ("V", "E", "L", "seed", "exit_status", "labels_used", "optimum", "lower_bound", "best_known", "reference",
         "gap")
REAL = ("density", "time_limit", "elapsed_seconds", "time_to_best", "relative_gap", "wall_seconds", "cpu_seconds",
        "load_average")
YES_NO = ("converged", "feasible", "current")
TIME = ("finished",)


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
        if self.elapsed is None and record.get("wall_seconds") is not None and self.outcome != UNSTARTABLE:
            self.elapsed = float(record["wall_seconds"])
        # A checked connecting set, whatever stopped the run: it counts for the best known
        # value and against claimed optima. Only a run that ended on its own is a result: a
        # killed or interrupted one keeps its row (and the killed count) but counts nowhere
        # else until it completes.
        self.found = self.feasible == "yes" and self.labels is not None
        self.complete = self.outcome in COMPLETE
        self.is_feasible = self.found and self.complete
        self.label_set = result.get("labels", "") if result is not None and self.converged == "yes" else ""
        self.wall_seconds = record.get("wall_seconds")
        self.stop_reason = record.get("stop_reason") or _stop_reason_of_older(record)
        self.refusal = ""
        if self.outcome == FAILED:
            self.refusal = record.get("first_line") or record.get("last_line") or ""
        elif self.outcome == UNSTARTABLE:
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
    if outcome == KILLED:
        reason = record.get("reason", "")
        return ("safety kill" if reason.startswith("safety kill") else
                "interrupted" if reason.startswith("stopped by signal") else "signal")
    return {OK: "finished", UNSTARTABLE: "not started"}.get(outcome, outcome)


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


def make_rows(records, optima=None, config_order=(), attributes=None):
    """Rows of every record, in the order instance (natural), configuration, time limit,
    seed; `config_order` puts the named configurations first, in that order. Returns the
    rows; the contradictions found are in `rows.contradictions`."""
    rows = _RowList(Row(record) for record in records)
    rows.contradictions = resolve_references(rows, optima or {})
    for row in rows:
        row.settle()
    _mark_current(rows)
    _name_series(rows)
    set_attributes(rows, attributes or {})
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
            row.stop_reason, row.label_set, row.refusal, number_text(r.get("cpu_seconds")),
            number_text(r.get("load_average"))])
    return csv_text(RESULT_COLUMNS, lines)
