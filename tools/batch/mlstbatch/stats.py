"""Comparisons of the series over instances, as the field makes them: Friedman's test with
the series' mean ranks; as the post-hoc procedure, two-sided Wilcoxon signed-rank tests of
every pair of series with Holm's correction; for each pair the wins, ties and losses, the
median difference and an effect size; the groups of series the post-hoc tests do not
separate (the bars of a critical-difference diagram). Over all classes, and per class
where the class has instances enough for a corrected p-value to fall below ALPHA. SciPy
does the tests and statsmodels the correction; both are loaded when collecting only."""
import itertools
import math
import warnings

from .rows import csv_text, number_text
from .tables import latex_cell, latex_escape

ALPHA = 0.05
# SciPy's exact null distribution of the signed-rank statistic, used up to this many
# untied differences (and only when no two of their sizes tie).
EXACT_UP_TO = 50
ALL_CLASSES = "all classes"

METHOD = (
    "On each instance a series' value is the mean label count of its feasible runs that ended on their own; a "
    "series without such a run on an instance (its runs failed, were killed or found no connecting set) is worse "
    "there than every series that found a set, and ties with every other that found none. An instance is compared "
    "when every series of the scope ran on it. Friedman's test (SciPy's friedmanchisquare: the chi-square "
    "approximation with k - 1 degrees of freedom, corrected for ties) on the series' ranks per instance (1 for the "
    "fewest labels; tied series share their mean rank). Post-hoc: every pair of series by the two-sided Wilcoxon "
    "signed-rank test (SciPy's wilcoxon) on the differences A - B per instance; instances where the pair ties are "
    "left out of the test (zero_method 'wilcox') and counted as ties; where exactly one of the two found no set, "
    "the difference counts as larger than any difference between two sets; the p-value is exact when at most "
    "%d differences remain and no two of their sizes tie, otherwise from the normal approximation (with the tie "
    "correction, without a continuity correction), as the test column says. Holm's correction (statsmodels) over "
    "all pairs of the scope. Effect size: the matched-pairs rank-biserial correlation r = (R- - R+) / (R- + R+) of "
    "the signed ranks, from -1 (B fewer labels on every untied instance) to +1 (A fewer on every one). Median "
    "difference: A - B in labels over the instances where both found a set. Groups: series ordered by mean rank "
    "whose every pair has a Holm-corrected p of %g or more, which the post-hoc tests do not separate."
    % (EXACT_UP_TO, ALPHA))


class Pair:
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.instances = self.wins = self.ties = self.losses = 0
        self.median_difference = None  # labels, A - B, over the instances where both found a set
        self.effect = None  # rank-biserial correlation, positive when A has fewer labels
        self.statistic = None
        self.p = None
        self.p_holm = None
        self.method = ""


class Scope:
    """One comparison: the series over a set of instances (a class, or all classes)."""

    def __init__(self, name, cls, series):
        self.name, self.cls, self.series = name, cls, series
        self.instances = []
        self.left_out = []  # (instance, series that did not run on it)
        self.tested = False
        self.note = ""  # why the scope is not tested, or what limits it
        self.mean_ranks = []  # [(series, mean rank)], best first
        self.friedman = None  # (statistic, degrees of freedom, p value)
        self.friedman_note = ""
        self.pairs = []
        self.groups = []  # [[series, ...]], not separated by the post-hoc tests
        self.without_set = {}  # series: instances on which it found no set


class Comparison:
    def __init__(self):
        self.scopes = []
        self.method = METHOD

    @property
    def overall(self):
        return next((scope for scope in self.scopes if scope.cls is None), None)


def fewest_instances(series_count, alpha=ALPHA):
    """The fewest instances with which the Holm-corrected signed-rank test of any pair can
    fall below `alpha`: the smallest exact two-sided p-value over N untied instances is
    2 / 2^N, and Holm's correction multiplies the smallest of m p-values by m."""
    pairs = max(1, series_count * (series_count - 1) // 2)
    count = 1
    while pairs * 2.0 / 2 ** count >= alpha:
        count += 1
    return count


def signed_rank(first, second):
    """The signed-rank test of two series over the same instances (None where a series
    found no set): a Pair with the counts, the median difference, the effect size and the
    p-value (not yet corrected)."""
    from scipy.stats import rankdata, wilcoxon
    pair = Pair(None, None)
    pair.instances = len(first)
    found = [(a, b) for a, b in zip(first, second) if a is not None and b is not None]
    if found:
        ordered = sorted(a - b for a, b in found)
        middle = len(ordered) // 2
        pair.median_difference = (ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2)
    beyond = 1 + max([abs(a - b) for a, b in found] + [0])
    differences = []
    for a, b in zip(first, second):
        if a is None and b is None:
            differences.append(0.0)
        elif a is None:
            differences.append(beyond)
        elif b is None:
            differences.append(-beyond)
        else:
            differences.append(float(a - b))
    pair.wins = sum(1 for d in differences if d < 0)
    pair.losses = sum(1 for d in differences if d > 0)
    pair.ties = pair.instances - pair.wins - pair.losses
    untied = [d for d in differences if d != 0]
    if not untied:
        pair.p, pair.method = 1.0, "all tied"
        return pair
    ranks = rankdata([abs(d) for d in untied])
    below = sum(r for r, d in zip(ranks, untied) if d < 0)
    above = sum(r for r, d in zip(ranks, untied) if d > 0)
    pair.effect = float((below - above) / (below + above))
    exact = len(untied) <= EXACT_UP_TO and len(set(abs(d) for d in untied)) == len(untied)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # SciPy's note that a small sample is approximated
        result = wilcoxon(untied, zero_method="wilcox", correction=False, alternative="two-sided",
                          method="exact" if exact else "approx")
    pair.statistic, pair.p = float(result.statistic), float(result.pvalue)
    pair.method = "exact" if exact else "normal approx."
    return pair


def rank_series(scope, values):
    """Mean ranks and Friedman's test of the scope's series over its instances; `values`
    {series: [value or None per instance]}."""
    from scipy.stats import friedmanchisquare, rankdata
    names = scope.series
    columns = [[math.inf if v is None else v for v in values[name]] for name in names]
    totals = [0.0] * len(names)
    for i in range(len(scope.instances)):
        for j, rank in enumerate(rankdata([column[i] for column in columns])):
            totals[j] += rank
    count = len(scope.instances)
    ranks = {name: totals[j] / count for j, name in enumerate(names)}
    scope.mean_ranks = sorted(ranks.items(), key=lambda item: (item[1], names.index(item[0])))
    if len(names) < 3:
        scope.friedman_note = "Friedman's test needs three or more series; the signed-rank test below is the test"
        return
    if count < 2:
        scope.friedman_note = "Friedman's test needs two or more instances"
        return
    # Ranks are all the test sees: no set is worse than the worst set found.
    worst = 1 + max([v for column in columns for v in column if v != math.inf] + [0])
    finite = [[worst if v == math.inf else v for v in column] for column in columns]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = friedmanchisquare(*finite)
    if math.isnan(result.pvalue):
        scope.friedman_note = "every instance ties all series: no test"
        return
    scope.friedman = (float(result.statistic), len(names) - 1, float(result.pvalue))


def holm(scope):
    from statsmodels.stats.multitest import multipletests
    if scope.pairs:
        corrected = multipletests([pair.p for pair in scope.pairs], alpha=ALPHA, method="holm")[1]
        for pair, p in zip(scope.pairs, corrected):
            pair.p_holm = float(p)


def groups_of(scope):
    """Runs of series in mean-rank order whose every pair the post-hoc tests leave
    unseparated, the longest from each start, none inside another."""
    order = [name for name, _rank in scope.mean_ranks]
    separated = {}
    for pair in scope.pairs:
        separated[(pair.a, pair.b)] = separated[(pair.b, pair.a)] = pair.p_holm < ALPHA
    groups, reach = [], -1
    for start in range(len(order)):
        end = start
        while end + 1 < len(order) and not any(separated[(order[i], order[end + 1])] for i in range(start, end + 1)):
            end += 1
        if end > start and end > reach:
            groups.append(order[start:end + 1])
            reach = end
    return groups


def compare_scope(name, cls, order, cells, tested_always):
    """`cells` {series: {instance: mean or None}} of one scope."""
    series = [s for s in order if s in cells]
    scope = Scope(name, cls, series)
    every = []
    for s in series:
        every += [instance for instance in cells[s] if instance not in every]
    for instance in every:
        missing = [s for s in series if instance not in cells[s]]
        if missing:
            scope.left_out.append((instance, missing))
        else:
            scope.instances.append(instance)
    if len(series) < 2:
        scope.note = "one series: nothing to compare"
        return scope
    if not scope.instances:
        scope.note = "no instance on which every series ran"
        return scope
    need = fewest_instances(len(series))
    count = len(scope.instances)
    if count < need:
        scope.note = ("%d instance%s: with %d series no Holm-corrected p-value can fall below %g under %d instances"
                      % (count, "" if count == 1 else "s", len(series), ALPHA, need))
        if not tested_always:
            return scope
    scope.tested = True
    values = {s: [cells[s][instance] for instance in scope.instances] for s in series}
    scope.without_set = {s: [instance for instance, v in zip(scope.instances, values[s]) if v is None]
                         for s in series}
    rank_series(scope, values)
    for a, b in itertools.combinations(series, 2):
        pair = signed_rank(values[a], values[b])
        pair.a, pair.b = a, b
        scope.pairs.append(pair)
    holm(scope)
    scope.groups = groups_of(scope)
    return scope


def class_text(group_by, cls):
    return ", ".join("%s = %s" % (key, value or "-") for key, value in zip(group_by, cls))


def compare(classes, group_by, order):
    """Over all classes, then per class: every series, every pair."""
    comparison = Comparison()
    per_class, overall, names = {}, {}, []
    for cls, name, _limit, _instances, cell in classes:
        per_class.setdefault(cls, {})[name] = cell.instance_means
        overall.setdefault(name, {}).update(cell.instance_means)
        if cls not in names:
            names.append(cls)
    comparison.scopes.append(compare_scope(ALL_CLASSES, None, order, overall, True))
    if len(names) > 1:
        for cls in names:
            comparison.scopes.append(compare_scope(class_text(group_by, cls), cls, order, per_class[cls], False))
    return comparison


# ---------------------------------------------------------------------------------------
# Outputs.

def p_text(value):
    if value is None:
        return "-"
    return "%.3g" % value if value >= 0.001 else "%.1e" % value


def _signed(value, fmt="%.2f"):
    return "-" if value is None else fmt % value


PAIR_HEADER = ["series A", "series B", "instances", "A fewer", "ties", "B fewer", "median A - B", "effect r", "p",
               "Holm p", "test"]


def pair_cells(pair):
    return [pair.a, pair.b, str(pair.instances), str(pair.wins), str(pair.ties), str(pair.losses),
            _signed(pair.median_difference, "%.3g"), _signed(pair.effect), p_text(pair.p), p_text(pair.p_holm),
            pair.method]


def rank_cells(scope):
    return [[name, "%.2f" % rank, "%d/%d" % (len(scope.instances) - len(scope.without_set.get(name, [])),
                                             len(scope.instances)),
             " ".join(str(i + 1) for i, group in enumerate(scope.groups) if name in group) or "-"]
            for name, rank in scope.mean_ranks]


RANK_HEADER = ["series", "mean rank", "instances with a set", "groups"]


def friedman_text(scope):
    if scope.friedman is None:
        return scope.friedman_note
    statistic, df, p = scope.friedman
    return "Friedman's test over %d instances and %d series: chi-square = %.3g, df = %d, p = %s" % (
        len(scope.instances), len(scope.series), statistic, df, p_text(p))


def scope_heading(scope):
    return "%s: %d instance%s compared, %d series" % (scope.name, len(scope.instances),
                                                     "" if len(scope.instances) == 1 else "s", len(scope.series))


def left_out_text(scope):
    if not scope.left_out:
        return ""
    shown = ", ".join("%s (no run of %s)" % (instance, ", ".join(missing)) for instance, missing in scope.left_out[:5])
    more = " and %d more" % (len(scope.left_out) - 5) if len(scope.left_out) > 5 else ""
    return "left out, since not every series ran on them: %s%s" % (shown, more)


def _markdown_table(header, lines, left):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join(["---"] * left + ["---:"] * (len(header) - left)) + "|"]
    out += ["| " + " | ".join(cell.replace("|", "\\|") for cell in line) + " |" for line in lines]
    return "".join(line + "\n" for line in out)


def markdown(comparison):
    parts = ["# Comparisons of the series\n", comparison.method + "\n"]
    for scope in comparison.scopes:
        parts.append("## %s\n" % scope_heading(scope))
        if scope.left_out:
            parts.append(left_out_text(scope) + ".\n")
        if scope.note:
            parts.append(("Not tested: %s." if not scope.tested else "Note: %s.") % scope.note + "\n")
        if not scope.tested:
            continue
        parts.append(friedman_text(scope) + ".\n")
        parts.append("Mean ranks (1 = fewest labels) and the groups the post-hoc tests do not separate:\n\n" +
                     _markdown_table(RANK_HEADER, rank_cells(scope), 1))
        parts.append("Pairs (A fewer, ties, B fewer: instances; Holm's correction over the %d pairs):\n\n" %
                     len(scope.pairs) + _markdown_table(PAIR_HEADER, [pair_cells(p) for p in scope.pairs], 2))
    return "\n".join(parts)


COMPARISON_COLUMNS = ("scope", "series_a", "series_b", "instances", "a_fewer", "ties", "b_fewer",
                      "median_difference", "effect_size", "statistic", "p_value", "holm_p_value", "test")
CRITICAL_DIFFERENCE_COLUMNS = ("scope", "instances", "series", "mean_rank", "groups")


def comparisons_csv(comparison):
    lines = []
    for scope in comparison.scopes:
        for pair in scope.pairs:
            lines.append([scope.name, pair.a, pair.b, pair.instances, pair.wins, pair.ties, pair.losses,
                          number_text(pair.median_difference), number_text(pair.effect), number_text(pair.statistic),
                          number_text(pair.p), number_text(pair.p_holm), pair.method])
    return csv_text(COMPARISON_COLUMNS, lines)


def critical_difference_csv(comparison):
    """Per scope and series: the mean rank and the groups (numbered from 1 within the
    scope, joined by ';') that hold the series, for a critical-difference diagram."""
    lines = []
    for scope in comparison.scopes:
        if not scope.tested:
            continue
        for name, rank in scope.mean_ranks:
            lines.append([scope.name, len(scope.instances), name, "%.6g" % rank,
                          ";".join(str(i + 1) for i, group in enumerate(scope.groups) if name in group)])
    return csv_text(CRITICAL_DIFFERENCE_COLUMNS, lines)


def latex(comparison):
    """The comparison over all classes: mean ranks, then the pairs, each a table."""
    scope = comparison.overall
    lines = [r"% Needs \usepackage{booktabs}. Generated by mlst-batch: the comparisons over all classes."]
    if scope is None or not scope.tested:
        lines.append("%% Not tested: %s." % (scope.note if scope is not None else "no series"))
        return "".join(line + "\n" for line in lines)
    lines += [r"\begin{table}[htbp]", r"\centering", r"\begin{tabular}{lrrl}", r"\toprule",
              r"series & mean rank & instances with a set & groups \\", r"\midrule"]
    lines += [" & ".join(latex_cell(cell) for cell in line) + r" \\" for line in rank_cells(scope)]
    lines += [r"\bottomrule", r"\end{tabular}",
              r"\caption{Mean ranks of the series over %d instances (1 = fewest labels; a series without a set on "
              r"an instance ranks last there). %s. Groups: series the Holm-corrected signed-rank tests do not "
              r"separate ($p \geq %g$).}" % (len(scope.instances), latex_escape(friedman_text(scope)), ALPHA),
              r"\label{tab:mlst-ranks}", r"\end{table}"]
    for number, start in enumerate(range(0, len(scope.pairs), 30), 1):
        chunk = scope.pairs[start:start + 30]
        lines += [r"\begin{table}[htbp]", r"\centering", r"\setlength{\tabcolsep}{4pt}",
                  r"\begin{tabular}{llrrrrr}", r"\toprule",
                  r" & & & median & & & Holm \\", r"A & B & $<$/$=$/$>$ & $A-B$ & $r$ & $p$ & $p$ \\",
                  r"\midrule"]
        for pair in chunk:
            cells = [latex_cell(text) for text in pair_cells(pair)]
            # The normal approximation marked; a pair tied everywhere has no test.
            p_value = "--" if pair.method == "all tied" else cells[8] + ("$^{a}$" if pair.method != "exact" else "")
            lines.append(" & ".join(cells[:2] + ["/".join(cells[3:6]), cells[6], cells[7], p_value, cells[9]])
                         + r" \\")
        part = " (part %d of %d)" % (number, math.ceil(len(scope.pairs) / 30)) if len(scope.pairs) > 30 else ""
        lines += [r"\bottomrule", r"\end{tabular}",
                  r"\caption{Pairs of series over %d instances%s: the instances on which A has fewer labels, ties "
                  r"and more ($<$/$=$/$>$), the median difference in labels, the rank-biserial effect size $r$ "
                  r"(positive when A has fewer), the two-sided Wilcoxon signed-rank test's $p$ (exact, or $^{a}$ "
                  r"from the normal approximation; -- where the pair ties on every instance) and Holm's correction "
                  r"over the %d pairs.}" % (len(scope.instances), part, len(scope.pairs)),
                  r"\label{tab:mlst-pairs-%d}" % number, r"\end{table}"]
    return "".join(line + "\n" for line in lines)
