"""Running the runs through GNU parallel, on this machine or over ssh, with a progress line
while they run, and the records of jobs that left none."""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from . import job
from .files import append_whole, write_atomically, utc_now
from .grid import Failed
from .output import plural, say, show
from .record import BAD, KILLED, UNSTARTABLE, read_record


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
        record.update(outcome=KILLED, reason="killed by signal %d from GNU parallel" % signal_number,
                      signal=signal_number, stop_reason="signal")
    elif exit_value is not None:
        record.update(outcome=UNSTARTABLE, signal=0, stop_reason="not started",
                      reason="the job ended with status %d without a record (see parallel.log)" % exit_value)
    else:
        record.update(outcome=UNSTARTABLE, signal=0, stop_reason="not started",
                      reason="GNU parallel did not start the job (see parallel.log)")
    return record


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
    progress = Progress(runs, os.path.join(out, "runs"), current_log, jobs, _terminal())
    try:
        finished = _watch(process, progress, interrupted)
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


def _watch(process, progress, interrupted):
    """Shows the progress as GNU parallel's job log grows until it ends; on a signal to
    the runner, stops its jobs (SIGTERM to the group, SIGKILL 20 s later). Returns GNU
    parallel's status."""
    stopped_at = None
    progress.show()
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
        progress.show()
    if not interrupted["signal"]:
        progress.show(final=True)
    return finished


def _terminal():
    try:
        return sys.stdout.isatty()
    except (AttributeError, ValueError):
        return False


def duration_text(seconds):
    seconds = max(0, int(round(seconds)))
    if seconds < 60:
        return "%d s" % seconds
    if seconds < 3600:
        return "%d min %d s" % (seconds // 60, seconds % 60)
    return "%d h %d min" % (seconds // 3600, seconds % 3600 // 60)


class Progress:
    """The progress line: runs done, failures (failed, killed or not started) and the time
    left, rewritten in place on a terminal, and one line a minute (and a last one) when
    the output is a log. The time left is the time so far per finished run times the
    runs to go; before the first has finished, the runs' time limits (a second for a run
    without one) shared out over the jobs."""

    EVERY = 60.0  # seconds between the lines of a log

    def __init__(self, runs, runs_dir, log_path, jobs, terminal, clock=time.monotonic):
        self.runs, self.runs_dir, self.jobs, self.terminal, self.clock = runs, runs_dir, jobs, terminal, clock
        self.counter = _LineCounter(log_path)
        self.started = clock()
        self.done = self.failures = 0
        self.shown_at = None
        self.text = ""

    def line(self, final=False):
        total = len(self.runs)
        failures = plural(self.failures, "failure")
        if final:
            return "%d/%d runs done, %s, in %s" % (self.done, total, failures,
                                                   duration_text(self.clock() - self.started))
        if self.done:
            left = (self.clock() - self.started) / self.done * (total - self.done)
        else:
            left = sum(run.time_limit or 1.0 for run in self.runs) / max(1, min(self.jobs, total))
        return "%d/%d runs done, %s, about %s left" % (self.done, total, failures, duration_text(left))

    def take(self):
        """Counts the jobs the log says have finished since the last look."""
        for number in self.counter.finished():
            if 1 <= number <= len(self.runs):
                run = self.runs[number - 1]
                record = read_record(os.path.join(self.runs_dir, run.key + ".json"), run.id)
                if record is None or record.get("outcome") in BAD:
                    self.failures += 1
                self.done += 1

    def show(self, final=False):
        self.take()
        now = self.clock()
        text = self.line(final)
        if self.terminal:
            if text != self.text or final:
                # Back to the line's start, the new text over the old, blanks over the rest.
                show("\r" + text.ljust(len(self.text)) + ("\n" if final else ""))
                self.text = text
        elif final or self.shown_at is None or now - self.shown_at >= self.EVERY:
            show(text + "\n")
            self.shown_at = now


def _signal_group(pid, number):
    try:
        os.killpg(pid, number)
    except OSError:
        pass


class _LineCounter:
    """The jobs GNU parallel's job log says have finished, read as the log grows rather
    than from its start each time: their sequence numbers (1 for the first job)."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = b""
        self.header = True

    def finished(self):
        try:
            with open(self.path, "rb") as stream:
                stream.seek(self.offset)
                data = stream.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()
        numbers = []
        for line in lines:
            if self.header:
                self.header = False
                continue
            field = line.split(b"\t", 1)[0]
            if field.isdigit():
                numbers.append(int(field))
        return numbers
