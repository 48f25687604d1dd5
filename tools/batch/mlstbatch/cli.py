"""mlst-batch's command line: plans the grid, runs what is missing through GNU parallel
(or writes a Slurm job array), records every run, and collects the folder's runs."""
import signal
import sys

from . import job
from .cache import collect_folder
from .files import WriteError, utc_now
from .grid import CANNOT, OK, REFUSED, RUNS_FAILED, Failed, Refused
from .index import merge
from .options import parse, usage_text
from .output import say, show
from .parallel import run_here
from .plan import Plan
from .record import BAD, FAILED, KILLED, UNSTARTABLE, count_outcomes, is_complete
from .runinfo import write_run_info
from .slurm import submit_to_slurm


class Interrupted(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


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
    except ImportError as error:
        # The interpreter was chosen for its modules; one that breaks on import is named.
        say("cannot load the Python module %s under %s: %s" % (error.name or "?", sys.executable, error))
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
    plan.check_options()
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
    _messages, contradictions = collect_folder(plan)
    return final_status(plan, interrupted, contradictions)


def final_status(plan, interrupted, contradictions=0):
    if interrupted["signal"]:
        finished = sum(1 for run in plan.to_run if is_complete(plan.index.get(run.id)))
        say("interrupted by %s: %d of %d runs finished and kept with the job log; the same command runs the rest"
            % (signal.Signals(interrupted["signal"]).name, finished, len(plan.to_run)))
        return 128 + interrupted["signal"]
    counts = count_outcomes((plan.index.get(run.id) or {}).get("outcome") for run in plan.runs)
    if any(counts[outcome] for outcome in BAD):
        say("%d failed, %d killed, %d could not start (see summary.txt and runs/); status %d" % (
            counts[FAILED], counts[KILLED], counts[UNSTARTABLE], RUNS_FAILED))
        return RUNS_FAILED
    # A connecting set below a claimed optimum or bound: the collection found it; no
    # result of this folder should pass as sound.
    return RUNS_FAILED if contradictions else OK
