"""The plan of a command: its grid (instances, solver configurations, seeds, time limits),
the programs, each configuration's options against its program's --list-options and its
trial, and which runs the folder holds already."""
import json
import os
import subprocess
import tempfile

from . import grid, solvers
from .classes import parse_attributes
from .references import parse_optima
from .files import write_atomically
from .grid import Failed, Refused
from .index import keep_unreadable, load_index, read_json
from .locks import Lock, wait_for_live_runs
from .options import collection_choices, instance_plot_choice, whole_number
from .output import plural, say
from .record import is_complete, read_record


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

    def check_options(self):
        """Each --config's options against its program's --list-options, read only for
        the programs of configurations that set options, once per program."""
        tables = {}
        for config in self.configs:
            if not config.options:
                continue
            if config.program not in tables:
                try:
                    tables[config.program] = grid.read_option_table(config.program)
                except grid.NoOptionTable as error:
                    raise Refused("cannot check the options of --config '%s': %s does not answer --list-options "
                                  "(%s)" % (config.text, config.program, error)) from None
            grid.check_options(config, tables[config.program])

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


def read_attributes(path):
    if path is None:
        return {}
    try:
        with open(path, encoding="utf-8", errors="replace", newline="") as stream:
            return parse_attributes(stream.read(), path)
    except OSError as error:
        raise Refused("cannot read the attributes table '%s': %s" % (path, error.strerror)) from None
    except ValueError as error:
        raise Refused(str(error)) from None


def read_optima(path):
    if path is None:
        return {}
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            return parse_optima(stream.read(), path)
    except OSError as error:
        raise Refused("cannot read the optima table '%s': %s" % (path, error.strerror)) from None
    except ValueError as error:
        raise Refused(str(error)) from None
