"""The command line's options, declared once: the parser and the usage text are both made
from one table; the values that need more than argparse are checked here."""
import argparse

from . import solvers
from .grid import Refused

# The options, declared once: the parser and the usage text are both made from this
# table. An entry is (option, value shown in the usage or None for a flag, help lines,
# keywords for argparse's add_argument); the value lands in the attribute of the option's
# name with '_' for '-' (--kill-after: options.kill_after).
OPTIONS = (
    ("--instances", "PATH...", ["instance files, or folders whose files matching --pattern are taken"],
     dict(nargs="+", action="extend", default=[])),
    ("--out", "FOLDER", ["where runs/, results.csv, the summaries, tables and plots go"], {}),
    ("--solvers", "LIST", ["solvers run with their defaults: any of %s" % solvers.names(),
                           "(default: Ruvo,Dornik,PALVO, or none when --config is given)"], {}),
    ("--config", "'NAME=SOLVER OPTIONS'", ["a solver with options of its own under NAME (repeatable)"],
     dict(action="append", default=[])),
    ("--seeds", "LIST", ["seeds of 1 or more, as 1,2,3 or 1-5 or 1-3,7 (default: 1)"], {}),
    ("--time", "LIST", ["time limits in seconds, as 2 or 1,5,10 (required for time-limited solvers)"], {}),
    ("--jobs", "N", ["runs at the same time, per machine (default: the number of cores)"], {}),
    ("--kill-after", "SECONDS", ["a run still going after this long is killed (default: 2 x time +",
                                 "the solver's overshoot allowance, or 600 without a time limit)"], {}),
    ("--optima", "FILE", ["known optima and lower bounds: lines NAME K or NAME >=B"], {}),
    ("--pattern", "GLOB", ["files taken from an instance folder (default: *.txt)"], {}),
    ("--redo", None, ["run again the runs that are complete"], {}),
    ("--wait", None, ["wait for another batch writing into --out instead of refusing"], {}),
    ("--full-output", None, ["keep every line the runs print, not only the first and last"], {}),
    ("--instance-plots", "N|NAMES", ["time-to-target and convergence plots for the first N instances (default",
                                     "24), or for those named, as p100,r100-* (patterns allowed)"], {}),
    ("--attributes", "FILE", ["CSV of instance attributes: a column instance, then any others (they",
                              "name classes; they never change a run's identity)"], {}),
    ("--group-by", "LIST", ["the attributes that make a class (default: n,l,d, and b, the edges per",
                            "label, when planted instances are among them)"], {}),
    ("--series", "LIST", ["the series of the tables, plots and report, in this order (default: all)"], {}),
    ("--statistic", "mean|median", ["class tables over the instances' means: mean and standard deviation, or",
                                    "median and quartiles"], {}),
    ("--bin", "FOLDER", ["where the solvers and mlst-check are (default: the build folder)"], {}),
    ("--sshloginfile", "FILE", ["spread the runs over the machines listed there (GNU parallel)"], {}),
    ("--slurm", "FILE", ["write a Slurm job-array script for the runs instead of running them"], {}),
    ("--slurm-max-array", "N", ["at most N array tasks (default 1000); runs share tasks"], {}),
    ("--slurm-mem", "MEM", ["memory per task, as Slurm's --mem takes it (default 2G)"], {}),
    ("--help", None, ["this text"], {}),


)


def usage_text():
    lines = ["Usage: mlst-batch --instances FILE_OR_FOLDER... --out FOLDER [options]", ""]
    for option, value, help_lines, _keywords in OPTIONS:
        left = option if value is None else "%s %s" % (option, value)
        lines.append("  " + (left.ljust(22) if len(left) <= 20 else left + "  ") + help_lines[0])
        lines += [" " * 24 + line for line in help_lines[1:]]
    return "".join(line + "\n" for line in lines)


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Refused(message)


def _parser():
    parser = _Parser(prog="mlst-batch", add_help=False, allow_abbrev=False, exit_on_error=False)
    for option, value, _help, keywords in OPTIONS:
        if value is None:
            parser.add_argument(option, action="store_true", **keywords)
        else:
            parser.add_argument(option, **keywords)
    return parser


# Exit statuses.
OK, CANNOT, REFUSED, RUNS_FAILED = 0, 1, 2, 3


def parse(argv):
    """The options of a command line, or Refused with the line that says what is wrong."""
    try:
        options, rest = _parser().parse_known_args(argv)
    except argparse.ArgumentError as error:
        name = error.argument_name or ""
        if name == "--instances":
            raise Refused("--instances needs at least one file or folder") from None
        if error.message.startswith("ignored explicit argument"):
            raise Refused("%s takes no value" % name) from None
        if error.message.startswith("expected"):
            raise Refused("%s needs a value" % name) from None
        raise Refused("%s: %s" % (name, error.message)) from None
    if rest:
        raise Refused("unknown option '%s'; see --help" % rest[0].split("=", 1)[0])
    return options


def whole_number(options, name, least, default):
    text = getattr(options, name.replace("-", "_"))
    if text is None:
        return default
    if not text.isdigit() or len(text) > 7 or int(text) < least:
        raise Refused("--%s must be a whole number of %d or more, not '%s'" % (name, least, text))
    return int(text)


def instance_plot_choice(text):
    """A count of instances, or a list of names and patterns."""
    if text is None:
        return 24
    if text.isdigit():
        if len(text) > 7:
            raise Refused("--instance-plots takes a count of instances or a list of names, not '%s'" % text)
        return int(text)
    names = text.split(",")
    if "" in names:
        raise Refused("--instance-plots takes a count of instances or a list of names, not '%s'" % text)
    return names


def collection_choices(options):
    """--group-by, --series and --statistic, checked."""
    group_by = None  # n,l,d (and b when there are planted instances)
    if options.group_by is not None:
        group_by = tuple(options.group_by.split(","))
        if "" in group_by or len(set(group_by)) != len(group_by):
            raise Refused("--group-by takes a list of attributes such as n,l,d, not '%s'" % options.group_by)
    series = None
    if options.series is not None:
        series = options.series.split(",")
        if "" in series or len(set(series)) != len(series):
            raise Refused("--series takes a list of series names such as Ruvo,Dornik, not '%s'" % options.series)
    statistic = options.statistic or "mean"
    if statistic not in ("mean", "median"):
        raise Refused("--statistic is mean or median, not '%s'" % statistic)
    return group_by, series, statistic
