"""report.html: one self-contained page of the folder's results: what ran where and with
which version, the run counts and failures, contradictions, the class and summary tables,
the plots (inline SVG) and the paired comparisons."""
import html
import os
import re

from . import stats
from .record import OUTCOMES, count_outcomes
from .runinfo import read_run_info
from .tables import ClassTable, dash

STYLE = """
body { font-family: sans-serif; margin: 2em auto; padding: 0 1.5em; max-width: 1500px; color: #222; line-height: 1.35; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 1.8em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.88em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: right; white-space: nowrap; }
th { background: #f0f0f0; } td.name, th.name { text-align: left; }
td.best { font-weight: bold; } td.unequal { background: #fff3cd; }
table.classes tbody { border-top: 2px solid #999; } h3 { font-size: 1.05em; margin-top: 1.2em; }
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


def _class_table(table):
    """One table: the class's values and counts span its block of series lines."""
    header = list(table.group_by) + ["instances", "optima"] + list(table.HEADER)
    keys = len(table.group_by) + 2
    out = ['<div class="scroll"><table class="classes"><thead><tr>']
    out += ['<th class="name">%s</th>' % _e(h) if i < keys + 1 else "<th>%s</th>" % _e(h)
            for i, h in enumerate(header)]
    out.append("</tr></thead>")
    for cls, series_lines in table.blocks("±"):
        out.append("<tbody>")
        for i, (texts, best, note) in enumerate(series_lines):
            out.append("<tr>")
            if i == 0:
                span = ' rowspan="%d"' % len(series_lines) if len(series_lines) > 1 else ""
                for value in list(cls) + [str(table.instances[cls]), str(table.optima[cls])]:
                    out.append('<td class="name"%s>%s</td>' % (span, _e(value or "-")))
            for j, text in enumerate(texts):
                kind = ["name"] if j == 0 else []
                if j == 2 and best:
                    kind.append("best")
                if j == 2 and note:
                    kind.append("unequal")
                    text += " (%d)" % note
                out.append('<td%s>%s</td>' % (' class="%s"' % " ".join(kind) if kind else "", _e(text)))
            out.append("</tr>")
        out.append("</tbody>")
    out.append("</table></div>")
    return "".join(out)


def _scope(scope):
    parts = ["<h3>%s</h3>" % _e(stats.scope_heading(scope))]
    if scope.left_out:
        parts.append('<p class="note">%s.</p>' % _e(stats.left_out_text(scope)))
    if scope.note:
        parts.append("<p>%s</p>" % _e(("Not tested: %s." if not scope.tested else "Note: %s.") % scope.note))
    if scope.tested:
        parts.append("<p>%s.</p>" % _e(stats.friedman_text(scope)))
        parts.append(_table(stats.RANK_HEADER, stats.rank_cells(scope)))
        parts.append(_table(stats.PAIR_HEADER, [stats.pair_cells(pair) for pair in scope.pairs], 2))
    return "".join(parts)


def html_page(out, rows, groups, classes, group_by, order, statistic, comparison, figures):
    current = [row for row in rows if row.current and row.series in set(order)]
    parts = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
             "<title>mlst-batch report</title><style>%s</style></head><body>" % STYLE,
             "<h1>mlst-batch report</h1>"]

    # Where, when and with what.
    info = read_run_info(out)
    dates = sorted(i.get("date", "") for i in info if i.get("date"))
    hosts = sorted({i.get("host", "") for i in info if i.get("host")})
    cpus = sorted({i.get("cpu", "") for i in info if i.get("cpu")})
    versions = sorted({i.get("version", "") for i in info if i.get("version")})
    pythons = {"%s %s (%s)" % (i["python"], i.get("python_version", ""), ", ".join(
        "%s %s" % (name, version) for name, version in sorted((i.get("libraries") or {}).items()) if version))
        for i in info if i.get("python")}
    programs = {}
    for row in current:
        programs.setdefault(row.series, set()).add(row.record.get("program_sha256", "")[:12])
    parts.append("<h2>Runs</h2><dl>")
    for term, value in (("dates", " to ".join(sorted({dates[0], dates[-1]})) if dates else "-"),
                        ("machines", ", ".join(hosts) or "-"), ("processors", "; ".join(cpus) or "-"),
                        ("version", ", ".join(versions) or "- (not from a git checkout)"),
                        ("Python", "; ".join(sorted(pythons)) or "-"),
                        ("programs", "; ".join("%s %s" % (name, "/".join(sorted(h)))
                                               for name, h in programs.items()) or "-")):
        parts.append("<dt>%s</dt><dd>%s</dd>" % (_e(term), _e(value)))
    parts.append("</dl>")
    members = {}
    for row in current:
        members.setdefault(row.series, []).append(row)
    keys = ("runs",) + OUTCOMES + ("feasible",)
    lines = []
    for name in order:
        if name in members:
            counts = count_outcomes(row.outcome for row in members[name])
            lines.append([name, str(len(members[name]))] + [str(counts[k]) for k in OUTCOMES] +
                         [str(sum(1 for row in members[name] if row.is_feasible))])
    parts.append(_table(["series"] + list(keys), lines))
    parts.append('<p class="note">%d runs of %d instances in the tables; rows of earlier instance contents or '
                 'builds are in results.csv only.</p>' % (len(current), len({r.instance for r in current})))

    if rows.contradictions:
        parts.append('<div class="alarm"><strong>%d contradiction%s</strong> (their gaps are left empty):<ul>%s'
                     '</ul></div>' % (len(rows.contradictions), "" if len(rows.contradictions) == 1 else "s",
                                      "".join("<li>%s</li>" % _e(line) for line in rows.contradictions)))

    # Classes: a block per class, a line per series, as in the Markdown and LaTeX tables.
    table = ClassTable(classes, group_by, order, statistic)
    parts.append("<h2>Classes</h2>")
    parts.append(_class_table(table))
    parts.append('<p class="note">Classes by %s; optima: the instances with a known optimum. %s.</p>' % (
        _e(", ".join(table.group_by)), _e(table.legend())))
    if table.notes:
        parts.append('<p class="note">Cells over fewer instances than their class has (shaded):</p>'
                     '<ol class="note">%s</ol>' % "".join("<li>%s</li>" % _e(note) for note in table.notes))

    # Comparisons: over all classes; per class in a part that opens on a click.
    parts.append("<h2>Comparisons</h2>")
    overall = comparison.overall
    if overall is not None:
        parts.append(_scope(overall))
    others = [scope for scope in comparison.scopes if scope is not overall]
    if others:
        parts.append("<details><summary>per class (%d tested of %d)</summary>%s</details>" % (
            sum(1 for scope in others if scope.tested), len(others), "".join(_scope(scope) for scope in others)))
    parts.append('<p class="note">%s</p>' % _e(comparison.method))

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
    # Marks the page as loaded with what it holds and how far right its tables reach, for a
    # browser test to read.
    parts.append("<script>document.body.setAttribute('data-loaded', 'tables ' + "
                 "document.querySelectorAll('table').length + ' plots ' + "
                 "document.querySelectorAll('figure svg').length + ' right ' + Math.ceil(Math.max(0, "
                 "...Array.from(document.querySelectorAll('table'), t => t.getBoundingClientRect().right))));"
                 "</script>")
    parts.append("</body></html>")
    return re.sub(r"\n{3,}", "\n\n", "\n".join(parts)) + "\n"

