"""The folder's index, records.jsonl: every run's record with its identity, one JSON object
a line; lines that cannot be read are kept aside, never dropped."""
import json
import os

from .files import append_whole, write_atomically
from .output import plural, say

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
