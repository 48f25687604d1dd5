"""Each series' colour, marker and dash pattern, by its place in the folder's stored
order, so that figures made at different stages of a study match."""

COLOURS = ("#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#7f7f7f",
           "#bcbd22")
# Nine markers and five dash patterns against ten colours: two series share all three
# only 90 places apart, and series that share a colour in print still differ.
MARKERS = ("o", "s", "^", "D", "v", "P", "X", "<", ">")
DASHES = ("-", (0, (5, 2)), (0, (1, 1.5)), (0, (6, 2, 1, 2)), (0, (3, 1, 1, 1, 1, 1)))


def colours(order):
    return {name: COLOURS[i % len(COLOURS)] for i, name in enumerate(order)}


def styles(order):
    """{series: (colour, marker, dash)}."""
    return {name: (COLOURS[i % len(COLOURS)], MARKERS[i % len(MARKERS)], DASHES[i % len(DASHES)])
            for i, name in enumerate(order)}
