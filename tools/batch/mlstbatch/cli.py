"""mlst-batch's command line: plans the grid, runs what is missing through GNU parallel
(or writes a Slurm job array), records every run, and collects the folder's runs."""
import argparse
import errno
import fcntl
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from . import collect, grid, job, solvers
from . import plots as plots_module
from .files import WriteError, append_whole, new_file_mode, write_atomically, utc_now
from .grid import Failed, Refused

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
    ("--statistic", "mean|median", ["class tables: mean and standard deviation, or median and quartiles"], {}),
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


class Interrupted(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


def show(text):
    """Writes to standard output. A reader that went away (mlst-batch ... | head -1) never
    stops the batch: from then on the output goes nowhere, and the runs, the records and
    the collection carry on to the end."""
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except (BrokenPipeError, ValueError):
        # ValueError: the stream was closed by an earlier failure to flush.
        _drop_output()
    except OSError as error:
        if error.errno != errno.EPIPE:
            raise
        _drop_output()


def _drop_output():
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, sys.stdout.fileno())
    except (OSError, ValueError):
        sys.stdout = open(os.devnull, "w", encoding="utf-8")
    finally:
        os.close(null)


def say(line):
    show("mlst-batch: %s\n" % line)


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


def instance_list(args, pattern):
    import glob
    paths = []
    for path in args:
        if "\n" in path:
            raise Refused("instance paths may not hold newlines: '%s'" % path)
        if os.path.isdir(path):
            found = sorted(p for p in glob.glob(os.path.join(glob.escape(path.rstrip("/") or "/"), pattern))
                           if os.path.isfile(p))
            if not found:
                raise Refused("the folder '%s' holds no file matching '%s'" % (path, pattern))
            paths += found
        elif os.path.exists(path):
            paths.append(path)
        else:
            raise Refused("no such instance file or folder: '%s'" % path)
    instances, owner = [], {}
    for path in paths:
        name = os.path.basename(path)
        if name.endswith(".txt") and len(name) > 4:
            name = name[:-4]
        if name in owner:
            if os.path.samefile(owner[name], path):
                continue
            raise Refused("two instances are both named '%s': '%s' and '%s'" % (name, owner[name], path))
        owner[name] = path
        instances.append(grid.Instance(name, os.path.abspath(path)))
    return instances


def find_program(bin_dir, name):
    for candidate in (os.path.join(bin_dir, name), os.path.join(bin_dir, "tools", "check", name)):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


class Lock:
    """One batch at a time in an output folder: an exclusive flock on OUT/.lock, held
    until the process ends."""

    def __init__(self, out, shown, wait):
        self.path = os.path.join(out, ".lock")
        self.handle = open(self.path, "a+")
        try:
            fcntl.flock(self.handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                raise Failed("cannot lock the output folder '%s': %s" % (shown, error.strerror)) from None
            self.handle.seek(0)
            holder = self.handle.read().strip() or "another process"
            if not wait:
                raise Failed("another batch (%s) is writing into '%s'; wait for it to end, or give --wait"
                             % (holder, shown)) from None
            say("waiting for the batch (%s) that is writing into '%s'" % (holder, shown))
            fcntl.flock(self.handle, fcntl.LOCK_EX)
        self.handle.seek(0)
        self.handle.truncate()
        self.handle.write("pid %d on %s" % (os.getpid(), socket.gethostname()))
        self.handle.flush()


def wait_for_live_runs(out, shown, wait):
    """Refuses (or with --wait, waits) while runs of an earlier batch still hold the
    folder's live-runs lock: its runner may have been killed, or its Slurm tasks are
    still going, and running the same runs beside them would write the same files."""
    handle = os.open(os.path.join(out, job.LIVE), os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                return  # a file system without locks: the runs take none either
            if not wait:
                raise Failed("runs of an earlier batch are still going in '%s'; wait for them to end, or give "
                             "--wait" % shown) from None
            say("waiting for the runs of an earlier batch that are still going in '%s'" % shown)
            fcntl.flock(handle, fcntl.LOCK_EX)
    finally:
        os.close(handle)  # the runs of this batch take it shared


UNREADABLE = "records.unreadable.jsonl"


def load_index(path):
    """The records of the index by run id, and the lines that are not a record (a hand
    edit, a damaged disk), which the caller keeps elsewhere before the index is rewritten."""
    records, unreadable = {}, []
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as stream:
            for line in stream:
                if not line.strip():
                    continue
                try:
                    record = json.loads(line)
                except ValueError:
                    record = None
                if isinstance(record, dict) and isinstance(record.get("id"), str):
                    records[record["id"]] = record
                else:
                    unreadable.append(line if line.endswith("\n") else line + "\n")
    except FileNotFoundError:
        pass
    return records, unreadable


def keep_unreadable(out, shown, index_path, records, unreadable):
    """Moves the index's unreadable lines to records.unreadable.jsonl (appended, so that
    nothing earlier there is lost) and rewrites the index without them, with one line
    that says so: no record disappears without a word."""
    if not unreadable:
        return
    # The lines as they were, byte for byte.
    append_whole(os.path.join(out, UNREADABLE), "".join(unreadable).encode("utf-8", "surrogateescape"))
    save_index(index_path, records)
    say("warning: %s of %s could not be read as a record; moved to %s" % (
        plural(len(unreadable), "line"), os.path.join(shown, "records.jsonl"), os.path.join(shown, UNREADABLE)))


def save_index(path, records):
    write_atomically(path, "".join(json.dumps(record, sort_keys=True) + "\n" for record in records.values()))


def read_json(path):
    """A JSON object kept in the output folder; an empty one when it is missing or broken."""
    try:
        with open(path, encoding="utf-8") as stream:
            value = json.load(stream)
    except (OSError, ValueError):
        return {}
    return value if isinstance(value, dict) else {}


def read_record(path, run_id):
    try:
        with open(path, encoding="utf-8") as stream:
            record = json.loads(stream.read())
    except (OSError, ValueError):
        return None
    return record if isinstance(record, dict) and record.get("id") == run_id else None


def is_complete(record):
    return record is not None and record.get("outcome") in ("ok", "verdict", "failed")


def plural(count, noun):
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as stream:
            for line in stream:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return ""


def code_version(source):
    try:
        done = subprocess.run(["git", "-C", source, "describe", "--always", "--dirty", "--tags"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=30, check=False)
        return done.stdout.decode().strip() if done.returncode == 0 else ""
    except (OSError, subprocess.TimeoutExpired):
        return ""


def write_run_info(out, started, source_dir, argv, runs, ran, interrupted, **extra):
    """Appends the batch's record to run-info.jsonl: where and with what it ran."""
    info = {"date": started, "host": socket.gethostname(), "cpu": cpu_model(), "version": code_version(source_dir),
            "command": [sys.argv[0]] + list(argv), "runs": runs, "ran": ran, "interrupted": interrupted}
    info.update(extra)
    append_whole(os.path.join(out, "run-info.jsonl"), json.dumps(info) + "\n")


def run_parallel(runs, jobs_lines, out, out_shown, sshloginfile, jobs, self_path, interrupted):
    """Runs the jobs through GNU parallel in a process group of its own; returns the
    job log's entries {sequence: (exit value, signal)}."""
    current_log = os.path.join(out, ".joblog.current")
    try:
        os.unlink(current_log)
    except FileNotFoundError:
        pass
    backstop = max(run.kill for run in runs) + 60
    command = ["parallel", "--will-cite", "--jobs", str(jobs), "--joblog", current_log, "--timeout",
               "%g" % backstop]
    if sshloginfile:
        command += ["--sshloginfile", sshloginfile]
    command += ["-q", sys.executable or "python3", "-S", self_path, "--run", "{}"]
    with open(os.path.join(out, "parallel.log"), "wb") as log:
        # In a session of its own, so that a signal to the group reaches GNU parallel
        # alone, which then stops its jobs; and it gets SIGTERM when the runner ends,
        # however that ends (kill -9 included), so that no job outlives the runner.
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, preexec_fn=job.end_with_parent(signal.SIGTERM))

    def feed():
        # From a thread: GNU parallel reads its input as it starts jobs, and the loop
        # below must stay free to show progress and to pass on a signal.
        try:
            for start in range(0, len(jobs_lines), 1000):
                process.stdin.write("".join(line + "\n" for line in jobs_lines[start:start + 1000]).encode())
            process.stdin.close()
        except (BrokenPipeError, ValueError, OSError):
            pass

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    counter = _LineCounter(current_log)
    try:
        finished = _watch(process, counter, len(runs), interrupted)
    finally:
        # Whatever ends the watch early (a closed standard output), the jobs end with it.
        if process.poll() is None:
            _signal_group(process.pid, signal.SIGTERM)
    if finished > 101 and not interrupted["signal"]:
        say("GNU parallel ended with status %d; see %s" % (finished, os.path.join(out_shown, "parallel.log")))
    entries = {}
    text = ""
    try:
        with open(current_log, encoding="utf-8", errors="replace") as stream:
            text = stream.read()
    except FileNotFoundError:
        pass
    lines = text.splitlines()
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) >= 8 and fields[0].isdigit():
            try:
                entries[int(fields[0])] = (int(fields[6]), int(fields[7]), fields[1])
            except ValueError:
                continue
    # The job log beside the CSV keeps the jobs of every batch, its header once.
    if lines:
        joblog = os.path.join(out, "joblog")
        keep = lines[1:] if os.path.exists(joblog) and os.path.getsize(joblog) > 0 else lines
        append_whole(joblog, "".join(line + "\n" for line in keep))
    try:
        os.unlink(current_log)
    except FileNotFoundError:
        pass
    return entries


def _watch(process, counter, count, interrupted):
    """Prints "k/n runs done" as the job log grows until GNU parallel ends; on a signal
    to the runner, stops its jobs (SIGTERM to the group, SIGKILL 20 s later). Returns
    GNU parallel's status."""
    shown, stopped_at = -1, None
    while True:
        try:
            finished = process.wait(timeout=0.2)
            break
        except subprocess.TimeoutExpired:
            pass
        if interrupted["signal"]:
            if stopped_at is None:
                stopped_at = time.monotonic()
                _signal_group(process.pid, signal.SIGTERM)
            elif time.monotonic() - stopped_at > 20:
                _signal_group(process.pid, signal.SIGKILL)
            continue
        done = counter.count()
        if done != shown:
            show("%d/%d runs done\n" % (done, count))
            shown = done
    done = counter.count()
    if done != shown and not interrupted["signal"]:
        show("%d/%d runs done\n" % (done, count))
    return finished


def _signal_group(pid, number):
    try:
        os.killpg(pid, number)
    except OSError:
        pass


class _LineCounter:
    """Finished jobs: the lines of GNU parallel's job log after its header, read as the
    log grows rather than from its start each time."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.lines = 0

    def count(self):
        try:
            with open(self.path, "rb") as stream:
                stream.seek(self.offset)
                data = stream.read()
        except FileNotFoundError:
            return 0
        self.offset += len(data)
        self.lines += data.count(b"\n")
        return max(0, self.lines - 1)


def write_slurm(path, runs, jobs_for, out_runs, options, jobs, self_path):
    max_array = whole_number(options, "slurm-max-array", 1, 1000)
    memory = options.slurm_mem or "2G"
    groups = grid.group_for_slurm(runs, max_array, jobs if options.jobs else 0)
    job_dir = path + ".jobs"
    shutil.rmtree(job_dir, ignore_errors=True)
    try:
        os.makedirs(job_dir)
    except OSError as error:
        raise Failed("cannot create '%s': %s" % (job_dir, error.strerror)) from None
    longest = 0.0
    for number, members in enumerate(groups, 1):
        write_atomically(os.path.join(job_dir, "%d.jsonl" % number),
                         "".join(json.dumps(jobs_for(run)) + "\n" for run in members))
        # Every run of a task may use its whole safety kill, but a task that long is rare;
        # twice the expected time plus one safety kill bounds it without asking Slurm for
        # days.
        expected = sum(run.time_limit if run.time_limit is not None else 1.0 for run in members)
        longest = max(longest, min(sum(run.kill for run in members),
                                   2 * expected + max(run.kill for run in members)))
    minutes = max(1, int((longest + 60 + 59) // 60))
    array = "1-%d" % len(groups)
    if options.jobs:
        array += "%%%d" % jobs
    lines = ["#!/bin/bash",
             "# Slurm job array written by mlst-batch: %s in %s; each task runs its runs one after"
             % (plural(len(runs), "run"), plural(len(groups), "task")),
             "# another. Submit with: sbatch %s" % shlex.quote(path),
             "# When the array has finished, run the same mlst-batch command again without --slurm:",
             "# it takes up the finished runs, runs what is missing, and collects.",
             "#SBATCH --job-name=mlst-batch",
             "#SBATCH --array=%s" % array,
             "#SBATCH --ntasks=1",
             "#SBATCH --cpus-per-task=1",
             "#SBATCH --mem=%s" % memory,
             "#SBATCH --time=%d" % minutes]
    if all(c.isalnum() or c in "_./+-" for c in out_runs):
        lines.append("#SBATCH --output=%s/slurm-%%A_%%a.log" % out_runs)
    lines.append('exec %s -S %s --job %s/"$SLURM_ARRAY_TASK_ID".jsonl' % (shlex.quote(sys.executable or "python3"), shlex.quote(self_path),
                                                                          shlex.quote(os.path.abspath(job_dir))))
    write_atomically(path, "".join(line + "\n" for line in lines))
    os.chmod(path, new_file_mode(executable=True))
    return groups


def main(argv, self_path, source_dir, configured_bin):
    if argv and argv[0] in ("--run", "--job"):
        return job.main(argv)
    interrupted = {"signal": 0, "running": False}

    def on_signal(number, _frame):
        interrupted["signal"] = number
        if not interrupted["running"]:
            raise Interrupted(number)

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    try:
        return batch(argv, self_path, source_dir, configured_bin, interrupted)
    except Refused as refusal:
        say(str(refusal))
        return REFUSED
    except Failed as failure:
        say(str(failure))
        return CANNOT
    except Interrupted as stop:
        say("interrupted by %s before any run started; nothing was run" % signal.Signals(stop.number).name)
        return 128 + stop.number
    except BrokenPipeError:
        return CANNOT
    except WriteError as error:
        say("cannot write '%s': %s; no file was left half written, and the same command goes on from the "
            "records kept" % (error.filename, error.strerror))
        return CANNOT
    except OSError as error:
        say("the batch could not be carried out: %s" % error)
        return CANNOT


def batch(argv, self_path, source_dir, configured_bin, interrupted):
    """plan -> run (here and over ssh through GNU parallel, or a Slurm array) -> merge ->
    collect."""
    if not argv:
        show(usage_text())
        return REFUSED
    options = parse(argv)
    if options.help:
        show(usage_text())
        return OK
    plan = Plan(options, argv, source_dir)
    plan.settle_grid()
    plan.find_programs(configured_bin)
    plan.try_configurations()
    plan.open_folder()
    plan.compare_with_folder()
    plan.announce()
    if options.slurm:
        return submit_to_slurm(plan, self_path)
    started = utc_now()
    taken = run_here(plan, self_path, interrupted)
    merge(plan, taken)
    write_run_info(plan.out, started, source_dir, argv, len(plan.runs), len(plan.to_run),
                   bool(interrupted["signal"]))
    messages = collect_folder(plan)
    return final_status(plan, interrupted, messages)


class Plan:
    """What a command asks for and what of it the output folder already holds: every
    decision made before a run starts."""

    def __init__(self, options, argv, source_dir):
        self.options = options
        self.argv = argv
        self.source_dir = source_dir
        if not options.instances:
            raise Refused("--instances is required; see --help")
        if not options.out:
            raise Refused("--out is required; see --help")
        self.out_shown = options.out

    def settle_grid(self):
        """The grid's solvers, seeds and limits, and every other value of the command
        line, checked before anything is touched."""
        options = self.options
        self.configs = solver_configs(options.solvers, options.config)
        self.seeds = grid.parse_seeds(options.seeds if options.seeds is not None else "1")
        self.timed = [config.name for config in self.configs if config.solver.takes_time]
        self.times = [None]
        if options.time is not None:
            self.times = grid.parse_times(options.time)
        elif self.timed:
            raise Refused("--time is required for %s, which %s a time limit" % (
                ", ".join(self.timed), "takes" if len(self.timed) == 1 else "take"))
        self.cores = os.cpu_count() or 1
        self.jobs = whole_number(options, "jobs", 1, self.cores)
        self.kill_after = None
        if options.kill_after is not None:
            self.kill_after = grid.positive_number(options.kill_after)
            if self.kill_after is None:
                raise Refused("--kill-after must be a number of seconds above 0, not '%s'" % options.kill_after)
        self.instance_plots = instance_plot_choice(options.instance_plots)
        self.group_by, self.series, self.statistic = collection_choices(options)
        self.attributes = read_attributes(options.attributes)
        whole_number(options, "slurm-max-array", 1, 1000)
        memory = options.slurm_mem if options.slurm_mem is not None else "2G"
        if not memory or not all(c.isalnum() for c in memory):
            raise Refused("--slurm-mem takes Slurm's --mem value, such as 2G or 500M, not '%s'" % memory)
        if options.sshloginfile and not os.access(options.sshloginfile, os.R_OK):
            raise Refused("cannot read the ssh login file '%s'" % options.sshloginfile)
        if options.sshloginfile and options.slurm:
            raise Refused("give --sshloginfile or --slurm, not both")
        self.optima = read_optima(options.optima)
        if "\n" in self.out_shown:
            raise Refused("the output folder may not hold newlines")
        pattern = options.pattern if options.pattern is not None else "*.txt"
        self.instances = instance_list(options.instances, pattern)

    def find_programs(self, configured_bin):
        bin_dir = self.options.bin or configured_bin or os.path.join(self.source_dir, "..", "..", "build")
        if not os.path.isdir(bin_dir):
            raise Failed("the program folder '%s' does not exist (build the package, or give --bin)" % bin_dir)
        bin_dir = os.path.realpath(bin_dir)
        programs = {}
        for name in [config.solver.program for config in self.configs] + ["mlst-check"]:
            if name in programs:
                continue
            path = find_program(bin_dir, name)
            if path is None:
                raise Failed("%s not found in '%s' (build the package, or give --bin)" % (name, bin_dir))
            programs[name] = path
        hashes = {name: grid.file_sha256(path) for name, path in programs.items()}
        for config in self.configs:
            config.program = programs[config.solver.program]
            config.program_sha256 = hashes[config.solver.program]
        self.checker = programs["mlst-check"]

    def try_configurations(self):
        """A --config whose options its solver refuses is refused here, before anything is
        created or run: each configuration with options runs once on an instance of two
        vertices and one label, for a hundredth of a second when it takes a time limit
        (the solvers check their options before they search)."""
        trials = [config for config in self.configs if config.options]
        if not trials:
            return
        with tempfile.TemporaryDirectory(prefix="mlst-batch-trial-") as folder:
            instance = os.path.join(folder, "trial.txt")
            with open(instance, "w", encoding="utf-8") as stream:
                stream.write("p 2 1 1\ne 0 1 0\n")
            for config in trials:
                refusal = trial_refusal(config, instance, os.path.join(folder, "trial.result"))
                if refusal is not None:
                    raise Refused("%s refuses --config '%s=%s %s': %s" % (
                        config.solver.name, config.name, config.solver.name, config.options_text, refusal))

    def open_folder(self):
        """Creates the output folder and takes its lock, held until the process ends."""
        try:
            os.makedirs(os.path.join(self.out_shown, "runs"), exist_ok=True)
        except OSError:
            raise Failed("cannot create the output folder '%s'" % self.out_shown) from None
        if not os.access(os.path.join(self.out_shown, "runs"), os.W_OK):
            raise Failed("cannot write into the output folder '%s'" % self.out_shown)
        self.out = os.path.realpath(self.out_shown)
        self.runs_dir = os.path.join(self.out, "runs")
        self.index_path = os.path.join(self.out, "records.jsonl")
        self.lock = Lock(self.out, self.out_shown, self.options.wait)
        wait_for_live_runs(self.out, self.out_shown, self.options.wait)

    def compare_with_folder(self):
        """The runs of the grid, and which of them the folder holds complete already."""
        # Instances: content hashes, then V, E, L from the loader (cached by content).
        for instance in self.instances:
            grid.read_instance(instance)
        cache_path = os.path.join(self.out, "instances.json")
        cache = read_json(cache_path)
        if grid.describe_all(self.checker, self.instances, cache, self.jobs):
            write_atomically(cache_path, json.dumps(cache, sort_keys=True) + "\n")

        self.runs = grid.make_runs(self.instances, self.configs, self.seeds, self.times, self.kill_after)
        self.index, unreadable = load_index(self.index_path)
        keep_unreadable(self.out, self.out_shown, self.index_path, self.index, unreadable)
        saved_optima_path = os.path.join(self.out, "optima.json")
        self.saved_optima = read_json(saved_optima_path)
        if self.optima:
            self.saved_optima.update(self.optima)
            write_atomically(saved_optima_path, json.dumps(self.saved_optima, sort_keys=True) + "\n")
        self.to_run, to_collect, self.complete = [], [], 0
        for run in self.runs:
            if self.options.redo:
                self.to_run.append(run)
            elif is_complete(self.index.get(run.id)):
                self.complete += 1
            elif os.path.exists(os.path.join(self.runs_dir, run.key + ".json")):
                to_collect.append(run)
            else:
                self.to_run.append(run)
        # A finished record from elsewhere (a Slurm task) that did not complete runs again.
        self.taken = []
        for run in to_collect:
            record = read_record(os.path.join(self.runs_dir, run.key + ".json"), run.id)
            if is_complete(record):
                self.taken.append((run, record))
            else:
                self.to_run.append(run)

    def announce(self):
        counts = [plural(len(self.instances), "instance"), plural(len(self.configs), "solver"),
                  plural(len(self.seeds), "seed")]
        untimed = [config.name for config in self.configs if not config.solver.takes_time]
        if len(self.times) > 1 and self.timed:
            # Ruvo takes no time limit: its runs are not multiplied by them.
            counts.append(plural(len(self.times), "time limit") +
                          (" for all but %s" % ", ".join(untimed) if untimed else ""))
        extra = " (--redo runs them again)" if self.complete else ""
        if self.taken:
            extra += ", %d finished earlier without a row" % len(self.taken)
        say("%s (%s): %d complete already%s, %d to run" % (plural(len(self.runs), "run"), " x ".join(counts),
                                                           self.complete, extra, len(self.to_run)))
        if self.jobs > self.cores and self.timed and not self.options.sshloginfile:
            say("warning: --jobs %d is more than this machine's %d cores; time-limited runs that share a core "
                "find less in their time, which changes the results" % (self.jobs, self.cores))

    def job_for(self, run):
        return run.job(self.runs_dir, self.checker, bool(self.options.full_output))


TRIAL_SECONDS = 30.0  # a trial still going after this long has taken its options


def trial_refusal(config, instance, result):
    """The first line of the solver's refusal of the configuration, or None when it runs."""
    solver = config.solver
    words = [config.program, "--graph", instance]
    if solver.takes_seed:
        words += ["--seed", "1"]
    words += ["--outpath", result]
    if solver.takes_time:
        words += ["--t", "0.01"]
    try:
        done = subprocess.run(words + list(config.options), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TRIAL_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        return None
    except OSError as error:
        raise Failed("cannot start %s: %s" % (config.program, error.strerror)) from None
    lines = [line for line in done.stdout.decode("utf-8", "replace").splitlines() if line.strip()]
    if done.returncode == 0 or (lines and lines[-1].strip() in solver.verdicts):
        return None
    words = [line for line in lines if not line.lstrip().startswith("*")]
    if not words:
        return "status %d" % done.returncode
    if words[0].startswith("Allowed options"):
        return "it printed its usage (status %d)" % done.returncode
    return words[0]


def solver_configs(solver_text, config_texts):
    """The grid's solver configurations: --solvers by their defaults, then each --config."""
    configs, seen = [], set()
    if solver_text is None and not config_texts:
        solver_text = "Ruvo,Dornik,PALVO"
    if solver_text is not None:
        items = solver_text.split(",")
        if not solver_text or "" in items:
            raise Refused("--solvers needs a list of solvers such as Ruvo,Dornik (choose from %s)" % solvers.names())
        for name in items:
            solver = solvers.BY_NAME.get(name)
            if solver is None:
                raise Refused("unknown solver '%s' (choose from %s)" % (name, solvers.names()))
            if name not in seen:
                seen.add(name)
                configs.append(grid.Config(name, solver, ()))
    for text in config_texts:
        config = grid.parse_config(text)
        if config.name in seen:
            raise Refused("two solvers in the grid are both named '%s'" % config.name)
        seen.add(config.name)
        configs.append(config)
    return configs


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


def read_attributes(path):
    if path is None:
        return {}
    try:
        with open(path, encoding="utf-8", errors="replace", newline="") as stream:
            return collect.parse_attributes(stream.read(), path)
    except OSError as error:
        raise Refused("cannot read the attributes table '%s': %s" % (path, error.strerror)) from None
    except ValueError as error:
        raise Refused(str(error)) from None


def read_optima(path):
    if path is None:
        return {}
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            return collect.parse_optima(stream.read(), path)
    except OSError as error:
        raise Refused("cannot read the optima table '%s': %s" % (path, error.strerror)) from None
    except ValueError as error:
        raise Refused(str(error)) from None


def submit_to_slurm(plan, self_path):
    """--slurm: writes the job array for the runs to do; the runs that finished elsewhere
    are merged. Nothing runs here."""
    path = plan.options.slurm
    if not plan.to_run:
        say("nothing to run, so no Slurm script was written")
        merge(plan, [])
        return OK
    groups = write_slurm(path, plan.to_run, plan.job_for, plan.runs_dir, plan.options, plan.jobs, self_path)
    write_run_info(plan.out, utc_now(), plan.source_dir, plan.argv, len(plan.runs), 0, False,
                   slurm=os.path.abspath(path))
    merge(plan, [])
    say("wrote %s, a Slurm job array of %s in %s (jobs in %s.jobs)" % (
        path, plural(len(plan.to_run), "run"), plural(len(groups), "task"), path))
    return OK


def run_here(plan, self_path, interrupted):
    """Runs the runs to do through GNU parallel, on this machine or the --sshloginfile
    ones; returns (run, record) for each run that has a record now: the run's own, or
    what GNU parallel saw of a job that left none (it could not start there, or was
    killed from outside)."""
    entries = {}
    if plan.to_run:
        if shutil.which("parallel") is None:
            raise Failed("GNU parallel not found (Debian package 'parallel')")
        for run in plan.to_run:
            for extension in (".result", ".out", ".trace", ".json"):
                try:
                    os.unlink(os.path.join(plan.runs_dir, run.key + extension))
                except FileNotFoundError:
                    pass
        lines = [json.dumps(plan.job_for(run)) for run in plan.to_run]
        write_atomically(os.path.join(plan.out, "jobs.jsonl"), "".join(line + "\n" for line in lines))
        interrupted["running"] = True
        entries = run_parallel(plan.to_run, lines, plan.out, plan.out_shown, plan.options.sshloginfile, plan.jobs,
                               self_path, interrupted)
    taken = []
    for number, run in enumerate(plan.to_run, 1):
        record = read_record(os.path.join(plan.runs_dir, run.key + ".json"), run.id)
        if record is None and (number in entries or not interrupted["signal"]):
            record = record_without_run(entries.get(number))
        if record is not None:
            record["id"] = run.id
            taken.append((run, record))
    return taken


def record_without_run(entry):
    """The record of a job that left none, from its line in GNU parallel's job log."""
    exit_value, signal_number, host = entry or (None, 0, "")
    record = {"host": host or "", "finished": utc_now(), "trace": [], "exit_status": None}
    if signal_number:
        record.update(outcome="killed", reason="killed by signal %d from GNU parallel" % signal_number,
                      signal=signal_number, stop_reason="signal")
    elif exit_value is not None:
        record.update(outcome="unstartable", signal=0, stop_reason="not started",
                      reason="the job ended with status %d without a record (see parallel.log)" % exit_value)
    else:
        record.update(outcome="unstartable", signal=0, stop_reason="not started",
                      reason="GNU parallel did not start the job (see parallel.log)")
    return record


def merge(plan, taken):
    """Puts the records of this command's runs (and of the finished runs taken up from
    elsewhere) into the folder's index."""
    taken = plan.taken + taken
    for run, record in taken:
        merged = dict(record)
        merged.update(run.plan_fields())
        plan.index[run.id] = merged
    if taken or (plan.options.redo and not plan.options.slurm):
        save_index(plan.index_path, plan.index)


def collect_folder(plan):
    """Collects every record of the folder, unless nothing changed since the last time;
    returns the lines it printed."""
    # The figures depend on the plotting library: a collection made without it, or with
    # another version, is made again.
    drawing = plots_module.library()
    # The attribute tables given so far, later entries replacing earlier ones.
    attributes_path = os.path.join(plan.out, "attributes.json")
    attributes = read_json(attributes_path)
    if plan.attributes:
        for name, values in plan.attributes.items():
            attributes.setdefault(name, {}).update(values)
        write_atomically(attributes_path, json.dumps(attributes, sort_keys=True) + "\n")
    choices = dict(attributes=attributes, group_by=plan.group_by and list(plan.group_by), series=plan.series,
                   statistic=plan.statistic)
    key = (plan.out, plan.index_path, [plan.saved_optima, choices], plan.configs, plan.instance_plots, drawing,
           plan.out_shown)
    messages = collected_before(*key)
    if messages is None:
        _rows, messages = collect.collect(plan.out, list(plan.index.values()), plan.saved_optima,
                                          [c.name for c in plan.configs], plan.instance_plots,
                                          shown_out=plan.out_shown, **choices)
        remember_collection(*key, messages)
    show("".join(line + "\n" for line in messages))
    return messages


def final_status(plan, interrupted, messages=()):
    if interrupted["signal"]:
        finished = sum(1 for run in plan.to_run if is_complete(plan.index.get(run.id)))
        say("interrupted by %s: %d of %d runs finished and kept with the job log; the same command runs the rest"
            % (signal.Signals(interrupted["signal"]).name, finished, len(plan.to_run)))
        return 128 + interrupted["signal"]
    bad = {"failed": 0, "killed": 0, "unstartable": 0}
    for run in plan.runs:
        outcome = (plan.index.get(run.id) or {}).get("outcome")
        if outcome in bad:
            bad[outcome] += 1
    if any(bad.values()):
        say("%d failed, %d killed, %d could not start (see summary.txt and runs/); status %d" % (
            bad["failed"], bad["killed"], bad["unstartable"], RUNS_FAILED))
        return RUNS_FAILED
    # A connecting set below a claimed optimum or bound: the collection said so; no
    # result of this folder should pass as sound.
    return RUNS_FAILED if collect.has_contradictions(messages) else OK


COLLECTED = ".collected.json"
COLLECTED_FILES = ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                   "tables/classes.tex", "tables/comparisons.md", "report.html")


def _collection_key(index_path, optima, configs, instance_plots, drawing, shown):
    try:
        status = os.stat(index_path)
        index = [status.st_size, status.st_mtime_ns]
    except FileNotFoundError:
        index = None
    return [index, optima, [config.name for config in configs], instance_plots, drawing, shown]


def collected_before(out, index_path, optima, configs, instance_plots, drawing, shown):
    """The lines of the last collection when nothing it was made from has changed since
    (the records, the optima, the order of the solvers, the plot settings) and its files
    are all there: then there is nothing to collect again."""
    try:
        with open(os.path.join(out, COLLECTED), encoding="utf-8") as stream:
            saved = json.load(stream)
    except (OSError, ValueError):
        return None
    if not isinstance(saved, dict) or saved.get("key") != _collection_key(index_path, optima, configs,
                                                                          instance_plots, drawing, shown):
        return None
    files = list(COLLECTED_FILES) + saved.get("plots", [])
    if not all(os.path.exists(os.path.join(out, name)) for name in files):
        return None
    return saved.get("messages")


def remember_collection(out, index_path, optima, configs, instance_plots, drawing, shown, messages):
    plots = []
    if os.path.isdir(os.path.join(out, "plots")):
        plots = ["plots/" + name for name in os.listdir(os.path.join(out, "plots"))
                 if name.endswith(tuple("." + kind for kind in plots_module.KINDS + ("csv",)))]
    plots += [name for name in plots_module.PLOT_FILES if os.path.exists(os.path.join(out, name))]
    write_atomically(os.path.join(out, COLLECTED), json.dumps({
        "key": _collection_key(index_path, optima, configs, instance_plots, drawing, shown), "messages": messages,
        "plots": plots}) + "\n")
