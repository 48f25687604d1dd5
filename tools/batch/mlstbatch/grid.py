"""The grid of a command: instances, solver configurations, seeds and time limits, the
identity of every run, and which runs the output folder already holds."""
import hashlib
import json
import math
import os
import re
import shlex
import subprocess
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from typing import Optional, Tuple

from . import solvers
from .job import LIVE


# Exit statuses: done, the batch cannot be carried out (Failed), the command line is
# refused (Refused), runs failed or the results contradict each other.
OK, CANNOT, REFUSED, RUNS_FAILED = 0, 1, 2, 3


class Refused(Exception):
    """A command line that cannot be carried out as given (status 2)."""


class Failed(Exception):
    """A batch that cannot be carried out (status 1)."""


@dataclass
class Config:
    name: str
    solver: solvers.Solver
    options: Tuple[str, ...]
    program: str = ""
    program_sha256: str = ""
    text: str = ""  # as the command line gave it, for the refusals

    @property
    def options_text(self):
        return " ".join(shlex.quote(word) for word in self.options)


_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._+-]*$")
_FLOAT = re.compile(r"^([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$")
# Values of a solver's options: whole numbers and numbers, signed (the program checks the range).
_WHOLE = re.compile(r"^-?[0-9]+$")
_NUMBER = re.compile(r"^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$")


def parse_config(text):
    """NAME=SOLVER OPTIONS...: a solver under a name of its own, with its options. The
    options are checked against the program's table later, by check_options, once the
    programs are found; an option the runner sets itself is refused here already."""
    name, equals, rest = text.partition("=")
    if not equals:
        raise Refused("malformed --config '%s' (write NAME=SOLVER --option value ...)" % text)
    if not _NAME.match(name):
        raise Refused("the configuration name '%s' may hold only letters, digits and ._+- (not first)" % name)
    try:
        words = shlex.split(rest)
    except ValueError as error:
        raise Refused("malformed --config '%s': %s" % (text, error)) from None
    if not words:
        raise Refused("--config '%s' names no solver" % text)
    solver = solvers.BY_NAME.get(words[0])
    if solver is None:
        raise Refused("unknown solver '%s' in --config '%s' (choose from %s)" % (words[0], text, solvers.names()))
    options = words[1:]
    # Anywhere, not only where an option is expected: the program would read it as its own.
    for word in options:
        if word in solvers.RESERVED:
            raise Refused("--config '%s' sets %s, which the runner sets itself" % (text, word))
    return Config(name, solver, tuple(options), text=text)


class NoOptionTable(Exception):
    """A program that does not answer --list-options with its option table."""


LIST_OPTIONS_SECONDS = 30.0


def read_option_table(program):
    """The options of a program as its --list-options prints them, one JSON object a line
    (name, type, default, range, help): {"--name": type}, in the program's order."""
    try:
        done = subprocess.run([program, "--list-options"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=LIST_OPTIONS_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        raise NoOptionTable("no answer within %g s" % LIST_OPTIONS_SECONDS) from None
    except OSError as error:
        raise NoOptionTable("it cannot start: %s" % error.strerror) from None
    lines = done.stdout.decode("utf-8", "replace").splitlines()
    if done.returncode != 0:
        first = next((line.strip() for line in lines if line.strip()), "")
        raise NoOptionTable("status %d%s" % (done.returncode, ": " + _shown(first) if first else ""))
    table = {}
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            entry = json.loads(line)
        except ValueError:
            entry = None
        if not (isinstance(entry, dict) and isinstance(entry.get("name"), str) and entry["name"]
                and isinstance(entry.get("type"), str)):
            raise NoOptionTable("its line %d is not an option's JSON line: %s" % (number, _shown(line.strip())))
        if entry["type"] not in solvers.KINDS:
            raise NoOptionTable("it gives --%s the type '%s', not one of %s" % (
                entry["name"], entry["type"], ", ".join(solvers.KINDS)))
        table["--" + entry["name"]] = entry["type"]
    return table


def _shown(text, room=80):
    return text if len(text) <= room else text[:room - 3] + "..."


def check_options(config, table):
    """The configuration's options against its program's table ({"--name": type}): each
    one the program has and the runner does not set, with a value of its kind."""
    text, solver, options = config.text, config.solver, config.options
    settable = [name for name in table if name not in solvers.RESERVED]
    i = 0
    while i < len(options):
        option = options[i]
        kind = table.get(option) if option in settable else None
        if kind is None:
            raise Refused("%s takes no option '%s' (its options: %s)" % (
                solver.name, option, ", ".join(settable) or "none"))
        if kind == "flag":
            if i + 1 < len(options) and not options[i + 1].startswith("-"):
                raise Refused("%s in --config '%s' takes no value, not '%s'" % (option, text, options[i + 1]))
            i += 1
            continue
        if i + 1 >= len(options):
            raise Refused("%s in --config '%s' needs a value" % (option, text))
        value = options[i + 1]
        if kind == "int" and not _WHOLE.match(value):
            raise Refused("%s in --config '%s' needs a whole number, not '%s'" % (option, text, value))
        if kind == "real" and not _NUMBER.match(value):
            raise Refused("%s in --config '%s' needs a number, not '%s'" % (option, text, value))
        i += 2


def parse_seeds(text):
    malformed = "malformed seed list '%s' (write 1,2,3 or 1-5)" % text
    if not text or text.startswith(",") or text.endswith(",") or ",," in text:
        raise Refused(malformed)
    seeds, seen = [], set()
    for item in text.split(","):
        match = re.match(r"^([0-9]+)(-([0-9]+))?$", item)
        if not match:
            raise Refused(malformed)
        for bound in (match.group(1), match.group(3)):
            if bound is None:
                continue
            if len(bound) > 10 or int(bound) > 2147483647:
                raise Refused("seed %s does not fit a 32-bit integer" % bound)
            if int(bound) < 1:
                raise Refused("seeds must be 1 or more, not %s" % bound)
        first = int(match.group(1))
        last = int(match.group(3)) if match.group(3) else first
        if first > last:
            raise Refused("seed range %s runs backwards" % item)
        if last - first >= 100000:
            raise Refused("seed range %s is too long" % item)
        for seed in range(first, last + 1):
            if seed not in seen:
                seen.add(seed)
                seeds.append(seed)
    return seeds


def positive_number(text):
    if not _FLOAT.match(text):
        return None
    value = float(text)
    return value if 0 < value < math.inf else None


def parse_times(text):
    times = []
    for item in text.split(","):
        value = positive_number(item)
        if value is None:
            raise Refused("--time must be a number of seconds above 0, not '%s'" % item if "," in text
                          else "--time must be a number of seconds above 0, not '%s'" % text)
        if value not in times:
            times.append(value)
    return times


# ---------------------------------------------------------------------------------------
# Instances.

@dataclass
class Instance:
    name: str
    path: str  # absolute
    sha256: str = ""
    optimum: Optional[int] = None  # from a "c optimum K" line
    optima: Optional[list] = None  # every value of its "c optimum K" lines, when they differ
    density: Optional[float] = None  # from a "c density D" line
    attributes: Optional[dict] = None  # from "c KEY VALUE" lines, such as "c per-label 12"
    counts: Optional[Tuple[int, int, int]] = None  # V, E, L from the loader
    error: str = ""  # the loader's line when it refuses the file


_OPTIMUM = re.compile(rb"^c optimum ([0-9]{1,9})\s*$", re.M)
_DENSITY = re.compile(rb"^c density ([0-9.eE+-]+)\s*$", re.M)
_ATTRIBUTE = re.compile(rb"^c ([A-Za-z][A-Za-z0-9_-]{0,31}) ([^\r\n]{1,200}?)\s*$", re.M)
_DESCRIBE = re.compile(r"^V=(-?\d+) E=(-?\d+) L=(-?\d+)$")


def read_instance(instance):
    try:
        with open(instance.path, "rb") as stream:
            digest = hashlib.sha256()
            head = b""
            while True:
                block = stream.read(1 << 20)
                if not block:
                    break
                digest.update(block)
                if len(head) < (1 << 16):
                    head += block[: (1 << 16) - len(head)]
    except OSError as error:
        raise Failed("cannot read the instance '%s': %s" % (instance.path, error.strerror)) from None
    instance.sha256 = digest.hexdigest()
    # Comment lines only; the counts come from the package's loader.
    # A file that claims two optima contradicts itself: the collector says so.
    claimed = [int(match.group(1)) for match in _OPTIMUM.finditer(head)]
    instance.optimum = claimed[0] if claimed else None
    instance.optima = sorted(set(claimed)) if len(set(claimed)) > 1 else None
    # Attributes name classes only; they are no part of a run's identity beyond the content.
    instance.attributes = {}
    for match in _ATTRIBUTE.finditer(head):
        key = match.group(1).decode()
        if key != "optimum" and key not in instance.attributes and len(instance.attributes) < 32:
            instance.attributes[key] = match.group(2).decode("utf-8", "replace")
    match = _DENSITY.search(head)
    if match:
        try:
            instance.density = float(match.group(1))
        except ValueError:
            instance.density = None


def describe(checker, instance):
    """V, E, L as mlst-check --describe prints them, or the loader's line for a file it refuses."""
    try:
        done = subprocess.run([checker, "--graph", instance.path, "--describe"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        return None, "mlst-check --describe failed: %s" % error
    line = done.stdout.decode("utf-8", "replace").split("\n", 1)[0]
    match = _DESCRIBE.match(line)
    if done.returncode == 0 and match:
        return tuple(int(g) for g in match.groups()), ""
    return None, line


def describe_all(checker, instances, cache, workers):
    """Fills counts from `cache` (sha256 -> entry) and mlst-check for the rest; returns
    whether the cache grew."""
    missing = [instance for instance in instances if instance.sha256 not in cache]
    if missing:
        with ThreadPoolExecutor(max_workers=max(1, min(workers, 6))) as pool:
            for instance, (counts, error) in zip(missing, pool.map(lambda i: describe(checker, i), missing)):
                cache[instance.sha256] = {"counts": list(counts) if counts else None, "error": error}
    for instance in instances:
        entry = cache[instance.sha256]
        instance.counts = tuple(entry["counts"]) if entry["counts"] else None
        instance.error = entry["error"]
    return bool(missing)


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# ---------------------------------------------------------------------------------------
# Runs.

@dataclass
class Run:
    instance: Instance
    config: Config
    seed: Optional[int]
    time_limit: Optional[float]
    kill: float
    id: str = ""
    key: str = ""

    def identify(self):
        # Fields joined by a separator that no name, option or number holds.
        identity = "\x1f".join([self.instance.name, self.instance.sha256, self.config.name, self.config.solver.name,
                                self.config.program_sha256, "\x1e".join(self.config.options), repr(self.seed),
                                repr(self.time_limit)])
        self.id = hashlib.sha256(identity.encode()).hexdigest()[:24]
        parts = [self.instance.name, self.config.name]
        if self.seed is not None:
            parts.append("s%d" % self.seed)
        if self.time_limit is not None:
            parts.append("t%g" % self.time_limit)
        parts.append(self.id[:10])
        self.key = "__".join(parts)

    def args(self):
        words = ["--graph", self.instance.path]
        if self.seed is not None:
            words += ["--seed", str(self.seed)]
        words += ["--outpath", "RESULT"]
        if self.time_limit is not None:
            words += ["--t", "%g" % self.time_limit]
        return words + list(self.config.options)

    def plan_fields(self):
        """The run's identity as its row shows it."""
        instance = self.instance
        fields = {"id": self.id, "key": self.key, "instance": instance.name, "instance_path": instance.path,
                  "instance_sha256": instance.sha256, "solver": self.config.solver.name,
                  "config": self.config.name, "options": self.config.options_text,
                  "program_sha256": self.config.program_sha256, "seed": self.seed, "time_limit": self.time_limit}
        if instance.counts:
            fields["V"], fields["E"], fields["L"] = instance.counts
        if instance.error:
            fields["instance_error"] = instance.error
        if instance.density is not None:
            fields["density"] = instance.density
        if instance.optimum is not None:
            fields["comment_optimum"] = instance.optimum
        if instance.optima:
            fields["comment_optima"] = instance.optima
        if instance.attributes:
            fields["attributes"] = instance.attributes
        return fields

    def job(self, runs_dir, checker, full):
        base = os.path.join(runs_dir, self.key)
        args = [base + ".result" if word == "RESULT" else word for word in self.args()]
        return {"id": self.id, "solver": self.config.solver.name, "program": self.config.program, "args": args,
                "instance": self.instance.path, "base": base, "checker": checker, "kill": self.kill,
                "full": full, "live": os.path.join(os.path.dirname(runs_dir), LIVE)}


def default_kill(solver, time_limit):
    """Room for the solver's overshoot past its limit: twice the limit plus the solver's
    allowance; ten minutes for a solver without a limit."""
    if time_limit is None:
        return 600.0
    return 2 * time_limit + solver.overshoot


def make_runs(instances, configs, seeds, times, kill_after):
    runs = []
    for instance in instances:
        for config in configs:
            solver = config.solver
            for seed in (seeds if solver.takes_seed else [None]):
                for limit in (times if solver.takes_time else [None]):
                    run = Run(instance, config, seed, limit,
                              kill_after if kill_after is not None else default_kill(solver, limit))
                    run.identify()
                    runs.append(run)
    return runs


# ---------------------------------------------------------------------------------------
# Slurm grouping.

TASK_TARGET_SECONDS = 600.0


def group_for_slurm(runs, max_array, jobs):
    """Splits runs (in grid order) into at most `max_array` tasks of about ten minutes of
    expected time each (the time limit, or a second for a solver without one), so that
    short runs share a task; with --jobs N there are at least N tasks when there are runs
    enough."""
    expected = [run.time_limit if run.time_limit is not None else 1.0 for run in runs]
    total = sum(expected)
    tasks = max(1, math.ceil(total / TASK_TARGET_SECONDS), jobs or 1)
    tasks = min(tasks, max_array, len(runs))
    share = total / tasks
    groups, current, cumulative = [], [], 0.0
    for run, seconds in zip(runs, expected):
        current.append(run)
        cumulative += seconds
        # A group closes when the running total passes its share of the whole.
        if len(groups) < tasks - 1 and cumulative >= share * (len(groups) + 1) - 1e-9:
            groups.append(current)
            current = []
    if current:
        groups.append(current)
    return groups
