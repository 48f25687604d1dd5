"""--slurm: a job array of the runs to do, shared out into tasks of about ten minutes."""
import json
import os
import shlex
import shutil
import sys

from . import grid
from .files import new_file_mode, write_atomically, utc_now
from .grid import OK, Failed
from .index import merge
from .options import whole_number
from .output import plural, say
from .runinfo import write_run_info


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
