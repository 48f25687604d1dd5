"""The solvers a grid can run, as data: which program, which options, how to read it.

Adding a solver is adding an entry here; the runner, the Slurm script and the collector
take everything they need from the entry.
"""
import re
from dataclasses import dataclass, field
from typing import Optional, Pattern, Tuple


@dataclass(frozen=True)
class Solver:
    name: str
    program: str  # file name in the build folder
    takes_seed: bool
    takes_time: bool  # gets --t; such a solver needs --time
    # Options a configuration may set, each with the kind of its value ("int", "float").
    options: Tuple[Tuple[str, str], ...] = ()
    # Lines which, printed with status 1, are the solver's answer about the instance
    # (rather than a failure of the run).
    verdicts: Tuple[str, ...] = ()
    # A progress line and the group that holds the best label count so far; a line
    # whose group is not a whole number is not counted (a score with a penalty).
    progress: Optional[Pattern] = None
    progress_group: int = 1
    # Only lines where this group (if any) equals the value below are counted.
    progress_condition: Optional[Tuple[int, str]] = None
    # The group of the progress line that holds the solver's own seconds, if it has one;
    # other lines are stamped with the time they arrive.
    progress_time_group: Optional[int] = None
    # Lines arrive as written only when the program's standard output is line-buffered.
    line_buffered: bool = False
    # Seconds a run may go on past its time limit before the safety kill (the last
    # iteration, the final report); the default safety kill adds this to the limit.
    overshoot: float = 60.0
    # Final lines: a proven optimum, or a best value with a lower bound.
    optimum_line: Optional[Pattern] = None
    bound_line: Optional[Pattern] = None

    def option_kind(self, option: str) -> Optional[str]:
        for name, kind in self.options:
            if name == option:
                return kind
        return None


SOLVERS = (
    Solver("Ruvo", "Ruvo", takes_seed=True, takes_time=False,
           verdicts=("The labels of the instance do not connect all its vertices.",)),
    Solver("Dornik", "Dornik", takes_seed=True, takes_time=True,
           options=(("--N", "int"), ("--rho", "float"), ("--alpha", "float")),
           verdicts=("The instance has no labels.",),
           progress=re.compile(r"^\d+: \S+ (\S+) time: (\S+)$"), progress_time_group=2),
    Solver("PALVO", "PALVO", takes_seed=True, takes_time=True,
           progress=re.compile(r"^\d+: (\d+) (\d+) - \d+$"), progress_group=2,
           progress_condition=(1, "1"), line_buffered=True),
    Solver("mlst-search", "mlst-search", takes_seed=True, takes_time=True,
           options=(("--iterations", "int"), ("--target", "int")),
           progress=re.compile(r"\bbest[:= ]+(\d+)\b"), line_buffered=True),
    Solver("mlst-exact", "mlst-exact", takes_seed=False, takes_time=True,
           progress=re.compile(r"^(?:best|optimum) (\d+)\b"), line_buffered=True,
           optimum_line=re.compile(r"^optimum (\d+)$"),
           bound_line=re.compile(r"^best (\d+), lower bound (\d+)$")),
)

BY_NAME = {solver.name: solver for solver in SOLVERS}

# Options the runner sets itself; a configuration may not.
RESERVED = ("--graph", "--seed", "--outpath", "--t")


def names() -> str:
    return ", ".join(solver.name for solver in SOLVERS)
