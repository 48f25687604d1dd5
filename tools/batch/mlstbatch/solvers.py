"""The solvers a grid can run, as data: which program, how to run it, how to read it.

Adding a solver is adding an entry here; the runner, the Slurm script and the collector
take everything they need from the entry. The options a configuration may set are not
listed here: they come from the program's own `--list-options` (see grid.read_option_table).
"""
import re


class Solver:
    """One solver program. A plain class rather than a dataclass: the per-run wrapper
    imports this module, and its start-up time is paid once per run."""

    def __init__(self, name, program, takes_seed, takes_time, verdicts=(), progress=None,
                 progress_group=1, progress_condition=None, progress_time_group=None,
                 overshoot=60.0, optimum_line=None, bound_line=None):
        self.name = name
        self.program = program  # file name in the build folder
        self.takes_seed = takes_seed
        self.takes_time = takes_time  # gets --t; such a solver needs --time
        # Lines which, printed last with status 1, are the solver's answer about the
        # instance rather than a failure of the run.
        self.verdicts = verdicts
        # A progress line, and the group that holds the best label count so far; a value
        # that is not a whole number (a score with a penalty) is not a label count.
        self.progress = progress
        self.progress_group = progress_group
        # (group, value): only lines whose group has that value count.
        self.progress_condition = progress_condition
        # The group that holds the solver's own seconds, if its lines carry them; other
        # lines are stamped with the time they arrive.
        self.progress_time_group = progress_time_group
        # Seconds a run may go on past its time limit (the last iteration, the report)
        # before the default safety kill.
        self.overshoot = overshoot
        # Final lines: a proven optimum, or a best value with a lower bound.
        self.optimum_line = optimum_line
        self.bound_line = bound_line


# A word in parentheses that a progress line may carry after a value, such as the source
# of a new best set ("best: 10 (search)").
TAG_ANYWHERE = r"(?: \([^()\s]*\))?"
TAG = TAG_ANYWHERE + "$"

SOLVERS = (
    Solver("Ruvo", "Ruvo", takes_seed=True, takes_time=False,
           verdicts=("The labels of the instance do not connect all its vertices.",)),
    Solver("Dornik", "Dornik", takes_seed=True, takes_time=True,
           verdicts=("The instance has no labels.",),
           progress=re.compile(r"^\d+: \S+ (\S+) time: (\S+)$"), progress_time_group=2),
    Solver("PALVO", "PALVO", takes_seed=True, takes_time=True,
           progress=re.compile(r"^\d+: (\d+) (\d+) - \d+$"), progress_group=2,
           progress_condition=(1, "1")),
    Solver("mlst-search", "mlst-search", takes_seed=True, takes_time=True,
           verdicts=("The labels of the instance do not connect all its vertices.",),
           progress=re.compile(r"^\d+: (\d+) time: (\S+)" + TAG), progress_time_group=2),
    Solver("mlst-exact", "mlst-exact", takes_seed=False, takes_time=True,
           verdicts=("The labels of the instance do not connect all its vertices.",),
           progress=re.compile(r"^bound: \d+ best: (\d+)" + TAG_ANYWHERE + r" time: (\S+)" + TAG),
           progress_time_group=2,
           optimum_line=re.compile(r"^optimum (\d+)$"),
           bound_line=re.compile(r"^best (\d+), lower bound (\d+)$")),
)

BY_NAME = {solver.name: solver for solver in SOLVERS}

# Options the runner sets itself; a configuration may not, whatever the program's table says.
RESERVED = ("--graph", "--seed", "--outpath", "--t")

# The kinds of value an option of a program's --list-options takes.
KINDS = ("int", "real", "string", "flag")


def names():
    return ", ".join(solver.name for solver in SOLVERS)
