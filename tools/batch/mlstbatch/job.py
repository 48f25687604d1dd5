"""One run, on whichever machine GNU parallel or Slurm starts it.

The solver's output is read as it comes: each progress line that improves the best
label count adds a (seconds, labels) point to the run's trace, and only the first and
last lines of the output are kept (all of it on request). When the run ends, its result
is checked with mlst-check and the run's record is written in one piece; a run that was
killed, whether by the safety kill or a signal, says so in its record.
"""
import collections
import fcntl
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time

from . import solvers
from .files import write_atomically, utc_now
from .record import FAILED, KILLED, OK, UNSTARTABLE, VERDICT, write_record

HEAD_LINES = 20
TAIL_LINES = 40
# After the safety kill's SIGTERM, how long a run has to end before SIGKILL.
TERM_GRACE = 5.0
# Every run holds a shared lock on this file of the output folder for as long as any
# process of it lives (the solver inherits the descriptor): a batch that finds the file
# locked knows that runs of an earlier one are still going there.
LIVE = ".live"


def end_with_parent(number):
    """A function for Popen's preexec_fn: the child gets signal `number` when the process
    that starts it ends, however it ends (Linux's PR_SET_PDEATHSIG), so that no process
    of a run outlives its wrapper, and no GNU parallel outlives the runner. None where
    the system has no prctl."""
    import ctypes  # here: the wrappers of runs that never start a child pay nothing for it

    prctl = getattr(ctypes.CDLL(None, use_errno=True), "prctl", None)
    if prctl is None:
        return None
    parent = os.getpid()

    def arm():
        prctl(1, number, 0, 0, 0)  # PR_SET_PDEATHSIG
        if os.getppid() != parent:  # the parent ended before the signal was armed
            os.kill(os.getpid(), number)

    return arm


def hold_live(path):
    """A descriptor holding a shared lock on the folder's live-runs file, or None where it
    cannot be had (an older job without the path, a file system without locks): the run
    goes ahead unguarded then."""
    if not path:
        return None
    try:
        handle = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
    except OSError:
        return None
    try:
        fcntl.flock(handle, fcntl.LOCK_SH)
    except OSError:
        os.close(handle)
        return None
    return handle


def _trace_point(solver, line, arrival):
    """(seconds, labels) when `line` is a progress line carrying a label count."""
    if solver.progress is None:
        return None
    match = solver.progress.search(line)
    if not match:
        return None
    if solver.progress_condition is not None:
        group, value = solver.progress_condition
        if match.group(group) != value:
            return None
    try:
        best = float(match.group(solver.progress_group))
    except ValueError:
        return None
    if best != int(best) or best < 0:
        return None
    seconds = arrival
    if solver.progress_time_group is not None:
        try:
            seconds = float(match.group(solver.progress_time_group))
        except ValueError:
            pass
    return seconds, int(best)


class _Reader(threading.Thread):
    def __init__(self, stream, solver, started, full_file):
        super().__init__(daemon=True)
        self.stream = stream
        self.solver = solver
        self.started = started
        self.full_file = full_file
        self.head = []
        self.tail = collections.deque(maxlen=TAIL_LINES)
        self.count = 0
        self.trace = []
        self.first_line = ""
        self.last_line = ""

    def run(self):
        best = None
        for raw in self.stream:
            arrival = time.monotonic() - self.started
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.count += 1
            if self.full_file is not None:
                self.full_file.write(raw)
            elif len(self.head) < HEAD_LINES:
                self.head.append(line)
            else:
                self.tail.append(line)
            if line.strip():
                self.last_line = line
                # A refusal's own words, past the banner of a usage text.
                if not self.first_line and not line.lstrip().startswith("*"):
                    self.first_line = line
            point = _trace_point(self.solver, line, arrival)
            if point is not None and (best is None or point[1] < best):
                best = point[1]
                self.trace.append([round(point[0], 6), point[1]])

    def kept_output(self):
        lines = list(self.head)
        left_out = self.count - len(self.head) - len(self.tail)
        if left_out > 0:
            lines.append("[mlst-batch: %d lines left out]" % left_out)
        lines.extend(self.tail)
        return "".join(line + "\n" for line in lines)


def _final_values(solver, tail_lines):
    optimum = bound = None
    for line in tail_lines:
        if solver.optimum_line is not None:
            match = solver.optimum_line.match(line)
            if match:
                optimum = int(match.group(1))
        if solver.bound_line is not None:
            match = solver.bound_line.match(line)
            if match:
                bound = int(match.group(2))
    return optimum, bound


def _read_result(path):
    """The result file's first MiB, or None without one."""
    try:
        with open(path, "rb") as stream:
            return stream.read(1 << 20)
    except OSError:
        return None


def _result_fields(data):
    first, _, rest = data.decode("utf-8", "replace").partition("\n")
    return {"labels": first, "seconds": rest.strip()}


def _time_limit(job):
    args = job.get("args", [])
    for option, value in zip(args, args[1:]):
        if option == "--t":
            try:
                return float(value)
            except ValueError:
                return None
    return None


def _stop_reason(record, job):
    """Why a run that ended on its own stopped, as far as the runner can tell: a proven
    optimum, the time limit (its result's seconds reached it, or the exact solver ended
    with a bound), the solver's verdict, a failure, or the solver's own end (an
    iteration budget, a target, the greedy's last step)."""
    outcome = record["outcome"]
    if outcome != OK:
        return outcome  # verdict or failed
    if record.get("proven_optimum") is not None:
        return "optimum"
    if record.get("lower_bound") is not None:
        return "time limit"
    limit = _time_limit(job)
    try:
        seconds = float(record.get("result", {}).get("seconds", ""))
    except ValueError:
        seconds = None
    if limit is not None and seconds is not None and seconds >= limit:
        return "time limit"
    return "finished"


def _check(job):
    try:
        done = subprocess.run([job["checker"], "--graph", job["instance"], "--result", job["base"] + ".result"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=max(600.0, job["kill"]), check=False)
        return done.stdout.decode("utf-8", "replace").split("\n", 1)[0]
    except (OSError, subprocess.TimeoutExpired) as error:
        return "mlst-batch: the check could not run: %s" % error


def _children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def _load_average():
    """The machine's load average over the last minute, None where the system has none."""
    try:
        return round(os.getloadavg()[0], 2)
    except OSError:
        return None


def run(job, live=None):
    """Carries out one job (a dict from the job file); returns the exit status. `live`:
    the descriptor of the live-runs lock, passed on to the solver."""
    solver = solvers.BY_NAME[job["solver"]]
    base = job["base"]
    for extension in (".result", ".out", ".trace", ".json"):
        try:
            os.unlink(base + extension)
        except FileNotFoundError:
            pass
    record = {"id": job["id"], "host": socket.gethostname(), "started": utc_now(), "load_average": _load_average()}
    command = [job["program"]] + job["args"]
    stop = {"signal": 0}
    child = {}

    def on_signal(number, _frame):
        stop["signal"] = number
        if "process" in child:
            try:
                child["process"].terminate()
            except OSError:
                pass

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, on_signal)

    full_file = open(base + ".out", "wb") if job.get("full") else None
    # The processor time of the children waited for so far: what the solver adds to it is
    # its own (a Slurm task runs its runs one after another in this process).
    before = _children_cpu()
    started = time.monotonic()
    try:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, preexec_fn=end_with_parent(signal.SIGKILL),
                                   pass_fds=() if live is None else (live,))
    except OSError as error:
        record.update(outcome=UNSTARTABLE, reason="cannot start %s: %s" % (job["program"], error.strerror),
                      exit_status=None, signal=0, wall_seconds=0.0, finished=utc_now(), trace=[],
                      stop_reason="not started")
        if full_file is not None:
            full_file.close()
        write_record(base + ".json", record)
        return 127
    child["process"] = process
    if stop["signal"]:
        process.terminate()
    reader = _Reader(process.stdout, solver, started, full_file)
    reader.start()
    safety_kill = False
    try:
        process.wait(timeout=job["kill"])
    except subprocess.TimeoutExpired:
        safety_kill = True
        process.terminate()
        try:
            process.wait(timeout=TERM_GRACE)
        except subprocess.TimeoutExpired:
            process.kill()
    process.wait()
    wall = time.monotonic() - started
    record["cpu_seconds"] = round(_children_cpu() - before, 6)
    reader.join()
    if full_file is not None:
        full_file.close()
    else:
        write_atomically(base + ".out", reader.kept_output(), durable=False)
    code = process.returncode
    record["wall_seconds"] = round(wall, 6)
    record["lines"] = reader.count
    record["first_line"] = reader.first_line
    record["last_line"] = reader.last_line
    if safety_kill:
        record.update(outcome=KILLED, reason="safety kill after %g s" % job["kill"], exit_status=None,
                      signal=-code if code < 0 else 0, stop_reason="safety kill")
    elif stop["signal"]:
        # The wrapper's own signal: the batch was interrupted, or its runner ended.
        record.update(outcome=KILLED, reason="stopped by signal %d" % stop["signal"], exit_status=None,
                      signal=stop["signal"], stop_reason="interrupted")
    elif code < 0:
        record.update(outcome=KILLED, reason="ended by signal %d" % -code, exit_status=None, signal=-code,
                      stop_reason="signal")
    else:
        record["exit_status"] = code
        record["signal"] = 0
        if code == 0:
            record["outcome"] = OK
        elif reader.last_line.strip() in solver.verdicts:
            record["outcome"] = VERDICT
        else:
            record["outcome"] = FAILED
    result = _read_result(base + ".result")
    if result is not None:
        record["result"] = _result_fields(result)
        record["check"] = _check(job)
        # The check read the file again: what it judged must be what the record holds.
        if _read_result(base + ".result") != result:
            record["check"] = "mlst-batch: the result file changed while it was checked"
    optimum, bound = _final_values(solver, list(reader.head) + list(reader.tail))
    if record["outcome"] == OK:
        if optimum is not None:
            record["proven_optimum"] = optimum
        if bound is not None:
            record["lower_bound"] = bound
    if "stop_reason" not in record:
        record["stop_reason"] = _stop_reason(record, job)
    record["trace"] = reader.trace
    record["finished"] = utc_now()
    write_atomically(base + ".trace", "".join("%g %d\n" % (t, b) for t, b in reader.trace), durable=False)
    write_record(base + ".json", record)
    if record["outcome"] == KILLED:
        return 128 + (record["signal"] or signal.SIGTERM)
    return code


def main(argv):
    """--run JSON (one run, from GNU parallel) or --job FILE (a Slurm task's runs, one
    after another)."""
    try:
        if len(argv) != 2:
            raise ValueError("give --run JOB or --job FILE")
        if argv[0] == "--run":
            one = json.loads(argv[1])
            return run(one, hold_live(one.get("live")))
        status = 0
        with open(argv[1], encoding="utf-8") as stream:
            jobs = [json.loads(line) for line in stream if line.strip()]
        # Held for the whole task, so that no batch starts between two of its runs.
        live = hold_live(jobs[0].get("live")) if jobs else None
        for one in jobs:
            status = run(one, live)
            if status >= 128 and status - 128 in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                return status  # the task itself was stopped
        return 0
    except (OSError, ValueError, KeyError, TypeError) as error:
        sys.stdout.write("mlst-batch: cannot carry out the job %s: %s\n" % (" ".join(argv)[:200], error))
        return 2
