"""What gaps and hits are measured against: optima (the instance file's, the optima table's,
the exact solver's), lower bounds and best known values per instance content, and the
contradictions between them, which never pass silently."""
from .files import natural_key
from .record import OK

# The claimants of an optimum or bound besides the exact solver's runs.
INSTANCE_FILE, TABLE = "the instance file", "the optima table"


def parse_optima(text, source):
    """A table of optima: each line NAME K (an optimum) or NAME >=B (a lower bound); the
    name is everything before the last field. '#' starts a comment line."""
    table = {}
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        parts = stripped.rsplit(None, 1)
        if len(parts) != 2:
            raise ValueError("%s:%d: write NAME OPTIMUM or NAME >=BOUND" % (source, number))
        name, value = parts
        bound = value.startswith(">=")
        digits = value[2:] if bound else value
        if not digits.isdigit() or len(digits) > 9:
            raise ValueError("%s:%d: '%s' is not a label count" % (source, number, value))
        entry = table.setdefault(name, {})
        entry["lower_bound" if bound else "optimum"] = int(digits)
    return table


def latest_contents(rows):
    """The content of each instance name in its latest run: the file the optima table and
    the attributes table speak of (an earlier content under the same name is another
    instance)."""
    latest = {}
    for row in rows:
        finished = row.record.get("finished", "")
        if row.instance not in latest or finished > latest[row.instance][0]:
            latest[row.instance] = (finished, row.sha)
    return {name: sha for name, (_finished, sha) in latest.items()}


def _claims(rows, optima, latest):
    """Per instance content: the claimed optima {value: [sources]}, the lower bounds
    [(value, source)], and the smallest connecting set found, with its row."""
    claims = {}
    for row in rows:
        record = row.record
        entry = claims.setdefault(row.sha, {"optima": {}, "bounds": [], "found": None, "names": set()})
        entry["names"].add(row.instance)
        claimed = record.get("comment_optima") or (
            [record["comment_optimum"]] if record.get("comment_optimum") is not None else [])
        for value in claimed:
            entry["optima"].setdefault(int(value), set()).add(INSTANCE_FILE)
        if record.get("outcome") == OK:
            if record.get("proven_optimum") is not None:
                entry["optima"].setdefault(int(record["proven_optimum"]), set()).add(
                    "%s run %s" % (row.config, _run_name(row)))
            if record.get("lower_bound") is not None:
                entry["bounds"].append((int(record["lower_bound"]), "%s run %s" % (row.config, _run_name(row))))
        if row.found and (entry["found"] is None or row.labels < entry["found"].labels):
            entry["found"] = row
    for sha, entry in claims.items():
        for name in sorted(entry["names"]):
            table = optima.get(name, {}) if latest.get(name) == sha else {}
            if table.get("optimum") is not None:
                entry["optima"].setdefault(table["optimum"], set()).add(TABLE)
            if table.get("lower_bound") is not None:
                entry["bounds"].append((table["lower_bound"], TABLE))
    return claims


def _run_name(row):
    parts = []
    if row.seed is not None:
        parts.append("seed %d" % row.seed)
    if row.time_limit is not None:
        parts.append("%g s" % row.time_limit)
    return "(%s)" % ", ".join(parts) if parts else ""


def _contradictions(entry, name):
    """The lines that say how the claims on one content contradict each other."""
    lines = []
    found = entry["found"]
    optima = entry["optima"]
    if len(optima) > 1:
        lines.append("%s: claimed optima differ: %s" % (name, "; ".join(
            "%d by %s" % (value, ", ".join(sorted(sources))) for value, sources in sorted(optima.items()))))
    for value, sources in sorted(optima.items()):
        if found is not None and found.labels < value:
            lines.append("%s: %s %s found %d labels, fewer than the optimum %d claimed by %s" % (
                name, found.config, _run_name(found), found.labels, value, ", ".join(sorted(sources))))
    for value, source in sorted(set(entry["bounds"])):
        if found is not None and found.labels < value:
            lines.append("%s: %s %s found %d labels, fewer than the lower bound %d of %s" % (
                name, found.config, _run_name(found), found.labels, value, source))
        for optimum, sources in sorted(optima.items()):
            if value > optimum:
                lines.append("%s: the lower bound %d of %s is above the optimum %d claimed by %s" % (
                    name, value, source, optimum, ", ".join(sorted(sources))))
    return lines


def resolve_references(rows, optima):
    """Optimum per row: the instance's own comment, else the table, else a proven optimum
    of an mlst-exact run on the same content; lower bounds likewise; the best known value
    over every run of the folder on the same content. Returns the contradiction lines."""
    latest = latest_contents(rows)
    claims = _claims(rows, optima, latest)
    lines = []
    contradicted = {}
    for sha, entry in claims.items():
        found = _contradictions(entry, "/".join(sorted(entry["names"], key=natural_key)))
        if found:
            contradicted[sha] = found[0]
            lines += found
    for row in rows:
        record = row.record
        entry = claims[row.sha]
        table = optima.get(row.instance, {}) if latest[row.instance] == row.sha else {}
        if record.get("comment_optimum") is not None:
            row.optimum, row.optimum_source = int(record["comment_optimum"]), "instance"
        elif table.get("optimum") is not None:
            row.optimum, row.optimum_source = table["optimum"], "table"
        else:
            proven = [value for value, sources in entry["optima"].items()
                      if any(source not in (INSTANCE_FILE, TABLE) for source in sources)]
            if proven:
                row.optimum, row.optimum_source = min(proven), "mlst-exact"
        bounds = [value for value, source in entry["bounds"] if source != TABLE]
        if table.get("lower_bound") is not None:
            bounds.append(table["lower_bound"])
        if row.optimum is not None:
            row.lower_bound = row.optimum
        elif bounds:
            row.lower_bound = max(bounds)
        row.best_known = entry["found"].labels if entry["found"] is not None else None
        row.contradiction = contradicted.get(row.sha, "")
    return lines
