"""The collection and its cache: the folder is collected again only when something it is
made from has changed."""
import json
import os
import shutil

from . import collect
from . import plots as plots_module
from .files import write_atomically
from .index import read_json
from .output import show


def collect_folder(plan):
    """Collects every record of the folder, unless nothing changed since the last time;
    returns the lines it printed."""
    gnuplot = shutil.which(os.environ.get("GNUPLOT", "gnuplot"))
    # The attribute tables given so far, later entries replacing earlier ones.
    attributes_path = os.path.join(plan.out, "attributes.json")
    attributes = read_json(attributes_path)
    if plan.attributes:
        for name, values in plan.attributes.items():
            attributes.setdefault(name, {}).update(values)
        write_atomically(attributes_path, json.dumps(attributes, sort_keys=True) + "\n")
    choices = dict(attributes=attributes, group_by=plan.group_by and list(plan.group_by), series=plan.series,
                   statistic=plan.statistic)
    key = (plan.out, plan.index_path, [plan.saved_optima, choices], plan.configs, plan.instance_plots, gnuplot,
           plan.out_shown)
    messages = collected_before(*key)
    if messages is None:
        _rows, messages = collect.collect(plan.out, list(plan.index.values()), plan.saved_optima,
                                          [c.name for c in plan.configs], plan.instance_plots, gnuplot,
                                          plan.out_shown, **choices)
        remember_collection(*key, messages)
    show("".join(line + "\n" for line in messages))
    return messages


COLLECTED = ".collected.json"
COLLECTED_FILES = ("results.csv", "summary.txt", "summary.csv", "classes.csv", "tables/classes.md",
                   "tables/classes.tex", "tables/comparisons.md", "report.html")


def _collection_key(index_path, optima, configs, instance_plots, gnuplot, shown):
    try:
        status = os.stat(index_path)
        index = [status.st_size, status.st_mtime_ns]
    except FileNotFoundError:
        index = None
    return [index, optima, [config.name for config in configs], instance_plots, gnuplot, shown]


def collected_before(out, index_path, optima, configs, instance_plots, gnuplot, shown):
    """The lines of the last collection when nothing it was made from has changed since
    (the records, the optima, the order of the solvers, the plot settings) and its files
    are all there: then there is nothing to collect again."""
    try:
        with open(os.path.join(out, COLLECTED), encoding="utf-8") as stream:
            saved = json.load(stream)
    except (OSError, ValueError):
        return None
    if not isinstance(saved, dict) or saved.get("key") != _collection_key(index_path, optima, configs,
                                                                          instance_plots, gnuplot, shown):
        return None
    files = list(COLLECTED_FILES) + saved.get("plots", [])
    if not all(os.path.exists(os.path.join(out, name)) for name in files):
        return None
    return saved.get("messages")


def remember_collection(out, index_path, optima, configs, instance_plots, gnuplot, shown, messages):
    plots = []
    if os.path.isdir(os.path.join(out, "plots")):
        plots = ["plots/" + name for name in os.listdir(os.path.join(out, "plots")) if name.endswith((".png", ".svg"))]
    plots += [name for name in plots_module.PLOT_FILES if os.path.exists(os.path.join(out, name))]
    write_atomically(os.path.join(out, COLLECTED), json.dumps({
        "key": _collection_key(index_path, optima, configs, instance_plots, gnuplot, shown), "messages": messages,
        "plots": plots}) + "\n")
