#!/usr/bin/env python3
"""Summarises the runs of bench/quality.sh: per number of vertices and per solver, the
share of runs at the planted optimum, the mean relative gap (labels - optimum) / optimum
over the runs that found a connecting set, and the runs without one. With --classes,
one row per class of instances (n, b, labels) instead of one per n.

    quality_summary.py [--classes] runs.csv [SOLVER ...]
"""
import csv
import sys
from collections import defaultdict


def main(argv):
    by_class = len(argv) > 1 and argv[1] == "--classes"
    if by_class:
        argv = argv[:1] + argv[2:]
    if len(argv) < 2:
        print("usage: quality_summary.py [--classes] runs.csv [SOLVER ...]")
        return 2
    with open(argv[1], newline="") as handle:
        rows = list(csv.DictReader(handle))
    runs = defaultdict(list)  # (solver, n) -> [(labels or None, optimum)]
    for row in rows:
        labels = int(row["labels"]) if row["labels"] else None
        # A solver on several threads is its own column.
        threads = int(row.get("threads") or 1)
        solver = row["solver"] if threads == 1 else f"{row['solver']} x{threads}"
        # The class is the instance name without its copy number: p2000-b5-l1200.
        group = row["instance"].rsplit("-", 1)[0] if by_class else int(row["n"])
        runs[(solver, group)].append((labels, int(row["optimum"])))
    sizes = sorted({n for (_, n) in runs})
    named = sorted({solver for (solver, _) in runs})
    # The solvers asked for, each with its thread counts, in the order asked.
    solvers = [s for wanted in argv[2:] for s in named if s == wanted or s.startswith(wanted + " x")] or named

    header = ["class" if by_class else "n"] + [f"{solver} {what}" for solver in solvers for what in ("at opt", "gap", "none")]
    table = [header]
    for n in sizes + ["all"]:
        line = [str(n)]
        for solver in solvers:
            group = [run for (s, size), found in runs.items() if s == solver and n in (size, "all")
                     for run in found]
            found = [(labels, optimum) for labels, optimum in group if labels is not None]
            if not group:
                line += ["-", "-", "-"]
                continue
            at_optimum = sum(1 for labels, optimum in found if labels <= optimum)
            gap = sum((labels - optimum) / optimum for labels, optimum in found) / len(found) if found else 0
            line += [f"{100 * at_optimum / len(group):.1f}%", f"{100 * gap:.2f}%",
                     f"{len(group) - len(found)}/{len(group)}"]
        table.append(line)
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.rjust(width) for cell, width in zip(row, widths)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
