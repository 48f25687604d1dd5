"""A run's record: the one place that says what a record holds, writes it, reads it back
and counts its outcomes. The wrapper of a run (job.py) writes it into runs/<key>.json,
the runner merges it with the run's identity into records.jsonl, and the collector reads
it from there; this module uses nothing beyond the standard library, since the wrapper
of every run imports it.

The fields a run's wrapper writes:
  id            the run's identity (a hash, see grid.Run)
  host          where it ran
  started       when it started (UTC)
  load_average  the machine's load average over the last minute when it started
  outcome       one of OUTCOMES, below
  exit_status   the solver's exit status; None when it was killed or did not start
  signal        the signal that ended it (0 for none)
  reason        why it was killed or could not start
  stop_reason   why it stopped (optimum, time limit, finished, verdict, failed, safety
                kill, interrupted, signal, not started)
  wall_seconds  its wall-clock seconds, as the wrapper measured them
  cpu_seconds   the processor seconds (user and system) of the solver and the children
                it waited for
  lines, first_line, last_line   its output's line count and first and last lines
  result        {"labels": first line of the result file, "seconds": the rest}
  check         mlst-check's line on the result file
  proven_optimum, lower_bound    from the exact solver's final line
  trace         [[seconds, labels], ...], each improvement of the best label count
  finished      when it ended (UTC)


The runner adds the run's identity (grid.Run.plan_fields): instance, its path, hash and
counts (V, E, L), its comment lines (comment_optimum, comment_optima, density,
attributes), solver, config, options, program_sha256, seed and time_limit.
"""
import json

from .files import write_atomically

OK, VERDICT, FAILED, KILLED, UNSTARTABLE = "ok", "verdict", "failed", "killed", "unstartable"
OUTCOMES = (OK, VERDICT, FAILED, KILLED, UNSTARTABLE)
# A run that ended on its own: it is complete and does not run again. A killed run, or
# one that could not start, runs again with the next command.
COMPLETE = (OK, VERDICT, FAILED)
# The outcomes that make the batch end with status 3.
BAD = (FAILED, KILLED, UNSTARTABLE)


def write_record(path, record):
    """The run's record, in one piece. Not flushed to disk: a run lost to a power cut
    merely runs again."""
    write_atomically(path, json.dumps(record) + "\n", durable=False)


def read_record(path, run_id):
    """The record of the run `run_id` at `path`, or None when there is none (or another's)."""
    try:
        with open(path, encoding="utf-8") as stream:
            record = json.loads(stream.read())
    except (OSError, ValueError):
        return None
    return record if isinstance(record, dict) and record.get("id") == run_id else None


def is_complete(record):
    return record is not None and record.get("outcome") in COMPLETE


def count_outcomes(outcomes):
    """{outcome: count} over OUTCOMES (every one present, 0 when none) for an iterable of
    outcome names; a missing outcome (a record of an older runner) counts under none."""
    counts = dict.fromkeys(OUTCOMES, 0)
    for outcome in outcomes:
        if outcome in counts:
            counts[outcome] += 1
    return counts
