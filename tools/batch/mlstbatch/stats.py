"""Paired comparisons of series: the Wilcoxon signed-rank test over the instances both
series ran on, per class and over all classes, on each instance's mean label count.
SciPy is loaded here only, when collecting, so that nodes that only run jobs need none."""
import itertools
import warnings

from .tables import format_table

# Pairs of more series than this would fill pages: the first ones are compared.
MAX_COMPARED = 8


class Comparison:
    def __init__(self):
        self.lines = []  # (class text, series a, series b, pairs, a better, b better, ties, p value)
        self.missing = ""


def _instance_means(group):
    values = {}
    for row in group.rows:
        if row.is_feasible:
            values.setdefault(row.instance, []).append(row.labels)
    return {name: sum(v) / len(v) for name, v in values.items()}


def paired(first, second):
    """(pairs, first better, second better, ties, p value) over the instances both have;
    the p value of the two-sided test, None when every pair is tied or there is none."""
    from scipy.stats import wilcoxon
    common = sorted(set(first) & set(second))
    x = [first[name] for name in common]
    y = [second[name] for name in common]
    better = sum(1 for a, b in zip(x, y) if a < b)
    worse = sum(1 for a, b in zip(x, y) if a > b)
    ties = len(common) - better - worse
    p_value = None
    # Tied instances are left out here already, so that small samples keep the exact
    # distribution (SciPy falls back to the normal approximation when it sees zeros).
    untied = [(a, b) for a, b in zip(x, y) if a != b]
    if untied:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            p_value = float(wilcoxon([a for a, _ in untied], [b for _, b in untied],
                                     alternative="two-sided").pvalue)
    return len(common), better, worse, ties, p_value


def compare(classes, group_by, order):
    """Every pair of the first MAX_COMPARED series, per class and over all classes."""
    comparison = Comparison()
    try:
        import scipy.stats  # noqa: F401
    except ImportError:
        comparison.missing = "comparisons skipped: SciPy is not installed (Debian package python3-scipy)"
        return comparison
    means, names = {}, []
    for cls, name, _limit, _instances, group in classes:
        means.setdefault(name, {})[cls] = _instance_means(group)
        if cls not in names:
            names.append(cls)
    shown = [name for name in order if name in means][:MAX_COMPARED]
    for a, b in itertools.combinations(shown, 2):
        every_a, every_b = {}, {}
        for cls in names:
            first, second = means[a].get(cls, {}), means[b].get(cls, {})
            every_a.update({(cls, k): v for k, v in first.items()})
            every_b.update({(cls, k): v for k, v in second.items()})
            result = paired(first, second)
            if result[0]:
                text = ", ".join("%s = %s" % (key, value or "-") for key, value in zip(group_by, cls))
                comparison.lines.append((text, a, b) + result)
        result = paired(every_a, every_b)
        if result[0]:
            comparison.lines.append(("all classes", a, b) + result)
    return comparison


def rows_of(comparison):
    header = ["class", "series A", "series B", "instances", "A fewer labels", "B fewer labels", "ties", "p value"]
    cells = [[cls, a, b, str(n), str(better), str(worse), str(ties), "-" if p is None else "%.3g" % p]
             for cls, a, b, n, better, worse, ties, p in comparison.lines]
    return header, cells


def markdown(comparison):
    if comparison.missing:
        return comparison.missing + "\n"
    header, cells = rows_of(comparison)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(["---"] * 3 + ["---:"] * 5) + "|"]
    lines += ["| " + " | ".join(cell.replace("|", "\\|") for cell in line) + " |" for line in cells]
    return ("".join(line + "\n" for line in lines) +
            "\nWilcoxon signed-rank test (two-sided) on each instance's mean labels over the instances both "
            "series ran on; tied instances are left out of the test and counted; `-` when every instance is "
            "tied.\n")


def text(comparison):
    if comparison.missing:
        return comparison.missing + "\n"
    header, cells = rows_of(comparison)
    return format_table(header, cells, 3)
