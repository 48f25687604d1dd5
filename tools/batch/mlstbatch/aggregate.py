"""Aggregates of the current rows, made with pandas: a cell per instance and series (the
summary), and a cell per class and series, made from the instance cells: per instance
first (the mean over its runs and the spread over its seeds), then over the instances of
the class, so that every instance weighs the same however many runs it has and the
spread over seeds is not mixed with the spread between instances."""
import math

from .classes import DEFAULT_GROUP_BY, attribute, class_value
from .files import natural_key
from .record import FAILED, KILLED, UNSTARTABLE
from .rows import csv_text, number_text, time_text

SUMMARY_COLUMNS = (
    "instance", "solver", "time_limit", "runs", "failed", "killed", "unstartable", "feasible_share", "best",
    "mean", "worst", "std", "median", "mean_seconds", "mean_time_to_best", "optimum", "lower_bound", "best_known",
    "reference_kind", "hit_rate", "mean_relative_gap", "mean_gap_percent", "mean_cpu_seconds")

CLASS_TAIL = ("solver", "time_limit", "instances", "solved_instances", "optima", "runs", "solved", "killed",
              "feasible_share", "mean_labels", "std_labels", "seed_std_labels", "median_labels", "q1_labels",
              "q3_labels", "mean_seconds", "mean_time_to_best", "hit_rate", "mean_relative_gap", "mean_gap_percent")


def _pandas():
    # Loaded when collecting only: the runner's other commands start without it.
    import pandas
    return pandas


class Cell:
    """The aggregates of one cell. In a summary cell the label statistics are over the
    feasible runs of the instance that ended on their own; in a class cell they are over
    the instances' means (std: between instances; seed_std: the mean over the instances of
    the spread over their seeds)."""

    def __init__(self, values, rows):
        self.rows = rows
        for key, value in values.items():
            setattr(self, key, _plain(value))

    @property
    def feasible_share(self):
        return self.feasible / self.runs if self.runs else 0.0

    @property
    def mean_gap_percent(self):
        return None if self.mean_relative_gap is None else 100 * self.mean_relative_gap


def _plain(value):
    """A pandas or numpy value as a plain Python one; None for a missing one."""
    if value is None:
        return None
    if hasattr(value, "item"):
        value = value.item()
    if isinstance(value, float) and math.isnan(value):
        return None
    return None if value is _pandas().NA else value


def _frame(rows):
    """One line per row with what the aggregates are made of."""
    pandas = _pandas()
    nan = float("nan")
    lines = []
    for row in rows:
        feasible = row.is_feasible
        lines.append({
            "instance": row.instance, "series": row.series, "feasible": feasible,
            "failed": row.outcome == FAILED, "killed": row.outcome == KILLED, "unstartable": row.outcome == UNSTARTABLE,
            "labels": row.labels if feasible else nan,
            "seconds": row.elapsed if row.complete and row.elapsed is not None else nan,
            "cpu": row.record.get("cpu_seconds", nan) if row.complete else nan,
            "time_to_best": row.time_to_best if feasible and row.time_to_best is not None else nan,
            "judged": row.complete and row.reference is not None, "hit": bool(row.hit),
            "relative_gap": row.relative_gap if feasible and row.relative_gap is not None else nan,
            "optimum": nan if row.optimum is None else row.optimum,
            "lower_bound": nan if row.lower_bound is None else row.lower_bound,
            "best_known": nan if row.best_known is None else row.best_known,
            "reference_kind": row.reference_kind, "contradicted": bool(row.contradiction)})
    columns = ["instance", "series", "feasible", "failed", "killed", "unstartable", "labels", "seconds", "cpu",
               "time_to_best", "judged", "hit", "relative_gap", "optimum", "lower_bound", "best_known",
               "reference_kind", "contradicted"]
    frame = pandas.DataFrame(lines, columns=columns)
    for column in ("labels", "seconds", "cpu", "time_to_best", "relative_gap", "optimum", "lower_bound",
                   "best_known"):
        frame[column] = frame[column].astype("float64")
    return frame


def _instance_cells(frame):
    """Per (instance, series): the counts and statistics of its runs."""
    grouped = frame.groupby(["instance", "series"], sort=False)
    cells = grouped.agg(
        runs=("feasible", "size"), failed=("failed", "sum"), killed=("killed", "sum"),
        unstartable=("unstartable", "sum"), feasible=("feasible", "sum"), best=("labels", "min"),
        mean=("labels", "mean"), worst=("labels", "max"), std=("labels", "std"), median=("labels", "median"),
        mean_seconds=("seconds", "mean"), mean_cpu_seconds=("cpu", "mean"), mean_time_to_best=("time_to_best", "mean"),
        judged=("judged", "sum"), hits=("hit", "sum"), mean_relative_gap=("relative_gap", "mean"),
        optimum=("optimum", "first"), optima=("optimum", "nunique"), lower_bound=("lower_bound", "first"),
        bounds=("lower_bound", "nunique"), best_known=("best_known", "first"), knowns=("best_known", "nunique"),
        reference_kind=("reference_kind", "first"), contradicted=("contradicted", "any"))
    cells["q1"] = grouped["labels"].quantile(0.25)
    cells["q3"] = grouped["labels"].quantile(0.75)
    kinds = frame[frame["reference_kind"] != ""].groupby(["instance", "series"], sort=False)["reference_kind"]
    cells["kinds"] = kinds.nunique()
    cells["kind"] = kinds.first()
    # One value over all the runs of the cell, or none (rows of several contents).
    for value, count in (("optimum", "optima"), ("lower_bound", "bounds"), ("best_known", "knowns")):
        cells.loc[cells[count] != 1, value] = float("nan")
    cells["reference_kind"] = ""
    cells.loc[cells["kinds"] == 1, "reference_kind"] = cells["kind"]
    cells.loc[cells["kinds"] > 1, "reference_kind"] = "mixed"
    cells["hit_rate"] = (cells["hits"] / cells["judged"]).where(cells["judged"] > 0)
    return cells.drop(columns=["optima", "bounds", "knowns", "kinds", "kind", "hits", "judged"])


def summary_groups(rows, series=None):
    """(instance, series, time limit, Cell) over the current rows, in row order, or in the
    order of `series` (and only those) when it is given."""
    current = [row for row in rows if row.current and (series is None or row.series in series)]
    if not current:
        return []
    members = {}
    for row in current:
        members.setdefault((row.instance, row.series), []).append(row)
    keys = list(members)
    if series is not None:
        rank = {name: i for i, name in enumerate(series)}
        position = {}
        for key in keys:
            position.setdefault(key[0], len(position))
        keys.sort(key=lambda key: (position[key[0]], rank[key[1]]))
    cells = _instance_cells(_frame(current))
    records = cells.to_dict("index")
    return [(instance, name, members[(instance, name)][0].time_limit,
             Cell(dict(records[(instance, name)], instances=1), members[(instance, name)])) for instance, name in keys]


def _class_order(value):
    value = class_value(value)
    if value == "":
        return (2, 0, ())
    return (0, value, ()) if not isinstance(value, str) else (1, 0, natural_key(value))


def class_groups(rows, group_by=DEFAULT_GROUP_BY, series=None):
    """(class, series, time limit, instances, Cell) per instance class and series, the
    class a tuple of the `group_by` attributes' values, from the instance cells: the
    instance means' mean, spread (between instances) and quartiles, the mean of their
    spreads over seeds, and per instance first the seconds, hit rates and gaps."""
    current = [row for row in rows if row.current and (series is None or row.series in series)
               and row.record.get("V") is not None]
    if not current:
        return []
    pandas = _pandas()
    of_instance = {row.instance: tuple(attribute(row, name) for name in group_by) for row in current}
    members = {}
    for row in current:
        members.setdefault((of_instance[row.instance], row.series), []).append(row)
    cells = _instance_cells(_frame(current)).reset_index()
    cells["class"] = cells["instance"].map(of_instance)
    cells["solved"] = cells["feasible"] > 0
    cells["known_optimum"] = cells["reference_kind"] == "optimum"
    grouped = cells.groupby(["class", "series"], sort=False)
    table = grouped.agg(
        instances=("instance", "size"), solved_instances=("solved", "sum"), optima=("known_optimum", "sum"),
        runs=("runs", "sum"), feasible=("feasible", "sum"), killed=("killed", "sum"), failed=("failed", "sum"),
        unstartable=("unstartable", "sum"), mean=("mean", "mean"), std=("mean", "std"), seed_std=("std", "mean"),
        median=("mean", "median"), mean_seconds=("mean_seconds", "mean"),
        mean_time_to_best=("mean_time_to_best", "mean"), hit_rate=("hit_rate", "mean"),
        mean_relative_gap=("mean_relative_gap", "mean"))
    table["q1"] = grouped["mean"].quantile(0.25)
    table["q3"] = grouped["mean"].quantile(0.75)
    means = {key: dict(zip(part["instance"], part["mean"])) for key, part in grouped[["instance", "mean"]]}
    records = table.to_dict("index")
    rank = {name: i for i, name in enumerate(series or ())}
    keys = sorted(members, key=lambda key: (tuple(_class_order(v) for v in key[0]), rank.get(key[1], 0)))
    groups = []
    for cls, name in keys:
        cell = Cell(records[(cls, name)], members[(cls, name)])
        cell.instance_means = {instance: (None if pandas.isna(value) else float(value))
                               for instance, value in means[(cls, name)].items()}
        groups.append((cls, name, members[(cls, name)][0].time_limit, cell.instances, cell))
    return groups


def classes_csv(groups, group_by=DEFAULT_GROUP_BY):
    lines = []
    for cls, name, limit, instances, cell in groups:
        lines.append(list(cls) + [name, time_text(limit), instances, cell.solved_instances, cell.optima, cell.runs,
                                  cell.feasible, cell.killed, "%.6g" % cell.feasible_share, number_text(cell.mean),
                                  number_text(cell.std), number_text(cell.seed_std), number_text(cell.median),
                                  number_text(cell.q1), number_text(cell.q3), number_text(cell.mean_seconds),
                                  number_text(cell.mean_time_to_best), number_text(cell.hit_rate),
                                  number_text(cell.mean_relative_gap), number_text(cell.mean_gap_percent)])
    return csv_text(tuple(group_by) + CLASS_TAIL, lines)


def summary_csv(groups):
    lines = []
    for instance, name, limit, cell in groups:
        lines.append([instance, name, time_text(limit), cell.runs, cell.failed, cell.killed, cell.unstartable,
                      "%.6g" % cell.feasible_share, number_text(cell.best), number_text(cell.mean),
                      number_text(cell.worst), number_text(cell.std), number_text(cell.median),
                      number_text(cell.mean_seconds), number_text(cell.mean_time_to_best),
                      number_text(cell.optimum), number_text(cell.lower_bound), number_text(cell.best_known),
                      cell.reference_kind, number_text(cell.hit_rate), number_text(cell.mean_relative_gap),
                      number_text(cell.mean_gap_percent), number_text(cell.mean_cpu_seconds)])
    return csv_text(SUMMARY_COLUMNS, lines)
