"""The collection and its cache: the folder is collected again only when something it is
made from has changed."""
import hashlib
import json
import os
import sys

from . import collect, runinfo
from .drawing import KINDS, library
from .files import write_atomically
from .index import read_json
from .output import show
from .plots import CRITICAL_DIFFERENCE_FILES, PLOT_FILES


def collect_folder(plan):
    """Collects every record of the folder, unless nothing it is made from changed since
    the last time; prints its lines and returns (lines, contradictions)."""
    # The figures depend on the plotting library: a collection made without it, or with
    # another version, is made again.
    drawing = library()
    # The attribute tables given so far, later entries replacing earlier ones.
    attributes_path = os.path.join(plan.out, "attributes.json")
    attributes = read_json(attributes_path)
    if plan.attributes:
        for name, values in plan.attributes.items():
            attributes.setdefault(name, {}).update(values)
        write_atomically(attributes_path, json.dumps(attributes, sort_keys=True) + "\n")
    choices = dict(attributes=attributes, group_by=plan.group_by and list(plan.group_by), series=plan.series,
                   statistic=plan.statistic)
    settings = [plan.saved_optima, choices, [c.name for c in plan.configs], plan.instance_plots, drawing,
                plan.out_shown]
    saved = collected_before(plan.out, collection_key(plan.out, plan.index_path, settings))
    if saved is None:
        collection = collect.collect(plan.out, list(plan.index.values()), plan.saved_optima,
                                     [c.name for c in plan.configs], plan.instance_plots, shown_out=plan.out_shown,
                                     **choices)
        saved = {"messages": collection.messages, "contradictions": collection.contradictions}
        # The key once collected: the collection may have stored the series' order.
        remember_collection(plan.out, collection_key(plan.out, plan.index_path, settings), saved)
    show("".join(line + "\n" for line in saved["messages"]))
    return saved["messages"], saved["contradictions"]


COLLECTED = ".collected.json"
COLLECTED_FILES = ("results.csv", "summary.txt", "summary.csv", "classes.csv", "report.html") + tuple(
    "tables/" + name for name in collect.TABLE_FILES)
def _code():
    """What else makes the collection: this package's code, the interpreter and the
    versions of its libraries. A collection made by other code is made again."""
    digest = hashlib.sha256()
    folder = os.path.dirname(os.path.abspath(__file__))
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py"):
            with open(os.path.join(folder, name), "rb") as stream:
                digest.update(name.encode() + b"\0" + stream.read() + b"\0")
    return [digest.hexdigest(), sys.executable, sys.version, runinfo.library_versions()]


def collection_key(out, index_path, settings):
    """Everything a collection is made from: the records (the index's size and time), the
    settings (optima, attributes, classes, series, plots, the folder's name), the stored
    series order, the run information the report shows, and the code."""
    try:
        status = os.stat(index_path)
        index = [status.st_size, status.st_mtime_ns, status.st_ino]
    except FileNotFoundError:
        index = None
    series = read_json(os.path.join(out, collect.SERIES_FILE))
    info = hashlib.sha256(json.dumps(runinfo.read_run_info(out), sort_keys=True).encode()).hexdigest()
    return [index, settings, series, info, _code()]


def collected_before(out, key):
    """What the last collection printed and found, when nothing it was made from has
    changed since and its files are all there: then there is nothing to collect again."""
    try:
        with open(os.path.join(out, COLLECTED), encoding="utf-8") as stream:
            saved = json.load(stream)
    except (OSError, ValueError):
        return None
    if not isinstance(saved, dict) or saved.get("key") != json.loads(json.dumps(key)):
        return None
    files = list(COLLECTED_FILES) + saved.get("plots", [])
    if not all(os.path.exists(os.path.join(out, name)) for name in files):
        return None
    if not isinstance(saved.get("messages"), list) or not isinstance(saved.get("contradictions"), int):
        return None
    return saved


def remember_collection(out, key, saved):
    plots = []
    if os.path.isdir(os.path.join(out, "plots")):
        plots = ["plots/" + name for name in os.listdir(os.path.join(out, "plots"))
                 if name.endswith(tuple("." + kind for kind in KINDS + ("csv",)))]
    plots += [name for name in PLOT_FILES + CRITICAL_DIFFERENCE_FILES
              if os.path.exists(os.path.join(out, name))]
    write_atomically(os.path.join(out, COLLECTED), json.dumps(dict(saved, key=key, plots=plots)) + "\n")
