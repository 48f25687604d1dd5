#!/usr/bin/env python3
"""Summarises a run of bench/quality.sh from mlst-batch's summary.csv (one row per
instance and solver): per number of vertices and per solver, the share of runs at the
planted optimum, the mean relative gap (labels - optimum) / optimum over the runs that
found a connecting set, and the runs without one. The counts are mlst-batch's; this
only adds its rows up. With --classes, one row per class of instances (n, b, labels)
instead of one per n. With --best-known the reference is the best set any run found
(random instances, whose optimum is not known), and the columns say so.

    quality_summary.py [--best-known] [--classes] summary.csv [SOLVER ...]
"""
import csv
import sys
from collections import defaultdict


def main(argv):
    best_known = len(argv) > 1 and argv[1] == "--best-known"
    if best_known:
        argv = argv[:1] + argv[2:]
    by_class = len(argv) > 1 and argv[1] == "--classes"
    if by_class:
        argv = argv[:1] + argv[2:]
    if len(argv) < 2:
        print("usage: quality_summary.py [--best-known] [--classes] summary.csv [SOLVER ...]")
        return 2
    with open(argv[1], newline="") as handle:
        rows = list(csv.DictReader(handle))
    # (solver, group) -> [runs, runs at the optimum, feasible runs, sum of their gaps,
    # sum of the feasible runs' labels]
    sums = defaultdict(lambda: [0, 0.0, 0.0, 0.0, 0.0])
    for row in rows:
        # Instance names are p{n}-b{b}-l{labels}-{copy} or r{n}-l{labels}-d{density}-{copy};
        # the class drops the copy.
        name = row["instance"]
        name = name[:-len(".txt")] if name.endswith(".txt") else name
        group = name.rsplit("-", 1)[0] if by_class else int(name[1:].split("-", 1)[0])
        runs = int(row["runs"])
        feasible = float(row["feasible_share"]) * runs
        cell = sums[(row["solver"], group)]
        cell[0] += runs
        cell[1] += float(row["hit_rate"] or 0) * runs
        cell[2] += feasible
        cell[3] += float(row["mean_relative_gap"] or 0) * feasible
        cell[4] += float(row["mean"] or 0) * feasible
    groups = sorted({group for (_, group) in sums})
    named = sorted({solver for (solver, _) in sums})
    # mlst-batch names a solver run at several limits solver@Ts: shortest limit first.
    def series_key(series):
        solver, _, limit = series.partition("@")
        return solver, float(limit.rstrip("s")) if limit else 0.0
    named.sort(key=series_key)
    # The solvers asked for, mlst-search with its thread counts and limits, in the order asked.
    solvers = [s for wanted in argv[2:] for s in named
               if s.split("@")[0] == wanted or s.startswith(wanted + "-x")] or named
    # Against the best known, the mean size says what the share and gap cannot: how two
    # batches compare, each of which is measured against its own best.
    columns = ("at best", "gap", "none", "mean") if best_known else ("at opt", "gap", "none")

    header = ["class" if by_class else "n"] + [f"{solver} {what}" for solver in solvers
                                               for what in columns]
    table = [header]
    for group in groups + ["all"]:
        line = [str(group)]
        for solver in solvers:
            cells = [cell for (s, g), cell in sums.items() if s == solver and group in (g, "all")]
            runs = sum(cell[0] for cell in cells)
            if not runs:
                line += ["-"] * len(columns)
                continue
            hits = sum(cell[1] for cell in cells)
            feasible = sum(cell[2] for cell in cells)
            gaps = sum(cell[3] for cell in cells)
            line += [f"{100 * hits / runs:.1f}%", f"{100 * gaps / feasible:.2f}%" if feasible else "-",
                     f"{runs - round(feasible)}/{runs}"]
            if best_known:
                line.append(f"{sum(cell[4] for cell in cells) / feasible:.2f}" if feasible else "-")
        table.append(line)
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.rjust(width) for cell, width in zip(row, widths)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
