"""report.html: one self-contained page of the folder's results: what ran where and with
which version, the run counts and failures, contradictions, the class and summary tables,
the plots (inline SVG) and the paired comparisons."""
import html
import json
import os
import re

from . import stats
from .tables import SERIES_PER_TABLE, ClassTable, dash

STYLE = """
body { font-family: sans-serif; margin: 2em auto; padding: 0 1.5em; max-width: 1500px; color: #222; line-height: 1.35; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 1.8em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.88em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: right; white-space: nowrap; }
th { background: #f0f0f0; } td.name, th.name { text-align: left; }
td.best { font-weight: bold; } td.unequal { background: #fff3cd; }
.scroll { overflow-x: auto; } .note { font-size: 0.85em; color: #555; }
.alarm { background: #f8d7da; border: 1px solid #d9534f; padding: 0.6em 1em; }
figure { margin: 1em 0; } figure svg { max-width: 100%; height: auto; border: 1px solid #eee; }
figcaption { font-size: 0.9em; color: #444; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0.2em 1em; } dt { font-weight: bold; }
"""


def _e(text):
    return html.escape(str(text), quote=True)


def _table(header, lines, left=1, classes=None):
    out = ['<div class="scroll"><table><thead><tr>']
    out += ['<th class="name">%s</th>' % _e(h) if i < left else "<th>%s</th>" % _e(h) for i, h in enumerate(header)]
    out.append("</tr></thead><tbody>")
    for r, line in enumerate(lines):
        out.append("<tr>")
        for i, cell in enumerate(line):
            kind = ["name"] if i < left else []
            if classes and (r, i) in classes:
                kind.append(classes[(r, i)])
            out.append('<td%s>%s</td>' % (' class="%s"' % " ".join(kind) if kind else "", _e(cell)))
        out.append("</tr>")
    out.append("</tbody></table></div>")
    return "".join(out)


def _run_info(out):
    info = []
    try:
        with open(os.path.join(out, "run-info.jsonl"), encoding="utf-8") as stream:
            for line in stream:
                try:
                    value = json.loads(line)
                except ValueError:
                    continue
                if isinstance(value, dict):
                    info.append(value)
    except OSError:
        pass
    return info


def _svg(out, path, prefix):
    """The SVG's own markup, without its XML prologue, so that it sits inside the page; its
    ids (glyphs, markers, clip paths) and the references to them get `prefix`, since the
    figures of one page share one name space and two figures may use an id each their own
    way."""
    try:
        with open(os.path.join(out, path), encoding="utf-8", errors="replace") as stream:
            text = stream.read()
    except OSError:
        return None
    start = text.find("<svg")
    if start < 0:
        return None
    text = re.sub(r'(\sid=")', r"\1%s" % prefix, text[start:])
    return re.sub(r'(url\(#|href="#)', r"\1%s" % prefix, text)


def html_page(out, rows, groups, classes, group_by, order, statistic, comparison, figures):
    current = [row for row in rows if row.current and row.series in set(order)]
    parts = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
             "<title>mlst-batch report</title><style>%s</style></head><body>" % STYLE,
             "<h1>mlst-batch report</h1>"]

    # Where, when and with what.
    info = _run_info(out)
    dates = sorted(i.get("date", "") for i in info if i.get("date"))
    hosts = sorted({i.get("host", "") for i in info if i.get("host")})
    cpus = sorted({i.get("cpu", "") for i in info if i.get("cpu")})
    versions = sorted({i.get("version", "") for i in info if i.get("version")})
    programs = {}
    for row in current:
        programs.setdefault(row.series, set()).add(row.record.get("program_sha256", "")[:12])
    parts.append("<h2>Runs</h2><dl>")
    for term, value in (("dates", " to ".join(sorted({dates[0], dates[-1]})) if dates else "-"),
                        ("machines", ", ".join(hosts) or "-"), ("processors", "; ".join(cpus) or "-"),
                        ("version", ", ".join(versions) or "- (not from a git checkout)"),
                        ("programs", "; ".join("%s %s" % (name, "/".join(sorted(h)))
                                               for name, h in programs.items()) or "-")):
        parts.append("<dt>%s</dt><dd>%s</dd>" % (_e(term), _e(value)))
    parts.append("</dl>")
    outcomes = {}
    for row in current:
        cell = outcomes.setdefault(row.series, {"runs": 0, "ok": 0, "verdict": 0, "failed": 0, "killed": 0,
                                                "unstartable": 0, "feasible": 0})
        cell["runs"] += 1
        cell[row.outcome] = cell.get(row.outcome, 0) + 1
        cell["feasible"] += 1 if row.is_feasible else 0
    keys = ("runs", "ok", "verdict", "failed", "killed", "unstartable", "feasible")
    parts.append(_table(["series"] + list(keys),
                        [[name] + [str(outcomes[name][k]) for k in keys] for name in order if name in outcomes]))
    parts.append('<p class="note">%d runs of %d instances in the tables; rows of earlier instance contents or '
                 'builds are in results.csv only.</p>' % (len(current), len({r.instance for r in current})))

    if rows.contradictions:
        parts.append('<div class="alarm"><strong>%d contradiction%s</strong> (their gaps are left empty):<ul>%s'
                     '</ul></div>' % (len(rows.contradictions), "" if len(rows.contradictions) == 1 else "s",
                                      "".join("<li>%s</li>" % _e(line) for line in rows.contradictions)))

    # Classes: a few series per table, as in the LaTeX output, so that a table fits the page.
    table = ClassTable(classes, group_by, order, statistic)
    parts.append("<h2>Classes</h2>")
    for start in range(0, max(1, len(table.series)), SERIES_PER_TABLE):
        chunk = table.series[start:start + SERIES_PER_TABLE]
        header = list(table.group_by) + list(table.COUNTS)
        for name in chunk:
            header += ["%s labels" % name, "to best (s)", "hit"]
        lines, marks = [], {}
        for r, cls in enumerate(table.classes):
            line, cell_marks = table.line(cls, chunk, lambda value: value or "-", "±", "-")
            for index, (best, note) in cell_marks.items():
                if best:
                    marks[(r, index)] = "best"
                if note:
                    marks[(r, index)] = "unequal"
                    line[index] += " (%d)" % note
            lines.append(line)
        parts.append(_table(header, lines, len(table.group_by), marks))
    parts.append('<p class="note">Per class (%s): %s.</p>' % (_e(", ".join(table.group_by)), _e(table.legend())))
    if table.notes:
        parts.append('<p class="note">Cells over another set of instances or another number of runs than the '
                     'rest of their line (shaded):</p><ol class="note">%s</ol>' %
                     "".join("<li>%s</li>" % _e(note) for note in table.notes))

    # Comparisons.
    parts.append("<h2>Paired comparisons</h2>")
    if comparison.missing:
        parts.append("<p>%s</p>" % _e(comparison.missing))
    else:
        # Over all classes in view; per class in a part that opens on a click.
        header, cells = stats.rows_of(comparison)
        parts.append(_table(header, [cell for cell in cells if cell[0] == "all classes"], 3))
        parts.append("<details><summary>per class</summary>%s</details>" %
                     _table(header, [cell for cell in cells if cell[0] != "all classes"], 3))
        parts.append('<p class="note">Wilcoxon signed-rank test (two-sided) on each instance\'s mean labels over '
                     'the instances both series ran on; tied instances are left out of the test and counted.</p>')

    # Figures: the SVGs inline; the PDF beside each is for LaTeX, the CSV holds its data.
    parts.append("<h2>Figures</h2>")
    shown = 0
    for title, path in figures:
        svg = _svg(out, path, "f%d-" % (shown + 1))
        if svg is None:
            continue
        shown += 1
        stem = path[:-len(".svg")] if path.endswith(".svg") else path
        parts.append("<figure>%s<figcaption>%s (%s.pdf, .svg and .png; its data in %s.csv)</figcaption></figure>"
                     % (svg, _e(title), _e(stem), _e(stem)))
    if not shown:
        parts.append("<p>No figures: no run was feasible, or they could not be drawn (the runner's output says "
                     "why).</p>")

    # Summary per instance.
    parts.append("<h2>Instances</h2>")
    header = ["instance", "series", "runs", "feasible", "best", "mean", "worst", "to best (s)", "killed",
              "optimum", "bound", "best known", "hit", "mean gap", "gap to"]
    lines = []
    for instance, name, _limit, group in groups:
        lines.append([instance, name, str(group.runs), "%d/%d" % (group.feasible, group.runs),
                      dash(group.best, "%d"), dash(group.mean), dash(group.worst, "%d"),
                      dash(group.mean_time_to_best, "%.3g"), str(group.killed), dash(group.optimum, "%d"),
                      dash(group.lower_bound, "%d"), dash(group.best_known, "%d"), dash(group.hit_rate, "%.3g"),
                      "-" if group.mean_relative_gap is None else "%.3g%%" % (100 * group.mean_relative_gap),
                      "contradiction" if group.contradicted else (group.reference_kind or "-")])
    parts.append(_table(header, lines, 2))
    # Marks the page as loaded with what it holds, for a browser test to read.
    parts.append("<script>document.body.setAttribute('data-loaded', 'tables ' + "
                 "document.querySelectorAll('table').length + ' plots ' + "
                 "document.querySelectorAll('figure svg').length);</script>")
    parts.append("</body></html>")
    return re.sub(r"\n{3,}", "\n\n", "\n".join(parts)) + "\n"

