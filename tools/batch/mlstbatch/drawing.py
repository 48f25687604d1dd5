"""The machinery of the figures: matplotlib, always on its Agg backend so that no display
is ever needed; a Drawing with its title, legend and note, saved as a PDF (for LaTeX), an
SVG (for the report) and a PNG preview, with the numbers it shows in a CSV of the same
name beside it; and the forked processes that draw a collection's figures a few at once."""
import concurrent.futures
import csv
import functools
import importlib.metadata
import io
import logging
import multiprocessing
import os
import signal
import textwrap
import warnings

from . import job
from .files import WriteError, write_atomically

KINDS = ("pdf", "svg", "png")
PREVIEW_DPI = 150
WIDTH = 6.4  # inches: a page's text width at the figure's type size
# Without dates or tool names the same data give the same files, byte for byte.
METADATA = {"pdf": {"Creator": None, "Producer": None, "CreationDate": None},
            "svg": {"Creator": None, "Date": None}, "png": {"Software": None}}
# Type 42 fonts in the PDF, which journals take; real text in the SVG, which the report's
# reader can search and which is a fraction of the size of text drawn as outlines.
RC = {"font.size": 9, "axes.titlesize": 10, "axes.labelsize": 9, "legend.fontsize": 8, "xtick.labelsize": 8,
      "ytick.labelsize": 8, "axes.grid": True, "grid.alpha": 0.35, "grid.linewidth": 0.5, "axes.axisbelow": True,
      "pdf.fonttype": 42, "svg.fonttype": "none", "svg.hashsalt": "mlst-batch", "lines.linewidth": 1.5,
      "lines.markersize": 4.5, "legend.handlelength": 3.2, "axes.spines.top": False, "axes.spines.right": False}
TITLE_POINTS, NOTE_POINTS = 10, 7.5


def library():
    """The plotting library as a collection depends on it: a folder collected without it,
    or with another version, is collected again."""
    try:
        return "matplotlib " + importlib.metadata.version("matplotlib")
    except importlib.metadata.PackageNotFoundError:
        return "no matplotlib"


def load_matplotlib():
    """matplotlib on its Agg backend, whatever MPLBACKEND or a matplotlibrc asks for, and
    quiet: its log lines (the font cache, a temporary cache folder) would go to standard
    error."""
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    import matplotlib
    matplotlib.use("Agg", force=True)
    matplotlib.rcParams.update(RC)
    import matplotlib.backends.backend_agg  # noqa: F401  (loaded, with the fonts, before the drawing processes fork)
    import matplotlib.figure  # noqa: F401
    return matplotlib


def plain(text):
    """Text as written: a pair of $ would start matplotlib's mathematics."""
    return str(text).replace("$", r"\$")


def wrapped(text, width_inches, points):
    """Lines of at most the characters that `width_inches` holds at `points`."""
    chars = max(30, int(width_inches * 72 / (points * 0.55)))
    return "\n".join(line for paragraph in text.split("\n")
                     for line in (textwrap.wrap(paragraph, chars, break_long_words=False, break_on_hyphens=False)
                                  or [""]))


class Drawing:
    """One figure: a matplotlib Figure on an Agg canvas (no pyplot, no global state), its
    title, its legend and note stacked under the axes so that neither covers data, and
    its four files."""

    def __init__(self, width, height):
        load_matplotlib()
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        self.figure = Figure(figsize=(width, height))
        FigureCanvasAgg(self.figure)

    def span(self, axes):
        """The width of `axes` in inches, the measure of the lines of text around it."""
        return max(4.0, axes.get_position().width * self.figure.get_figwidth())

    def title(self, axes, text, tail=""):
        axes.set_title(plain(wrapped(text + ("\n" + tail if tail else ""), self.span(axes), TITLE_POINTS)),
                       fontsize=TITLE_POINTS)

    def below(self, axes, handles=(), labels=(), note=""):
        """The legend, then the note, under `axes` and its tick labels; the saved picture
        grows to hold them."""
        renderer = self.figure.canvas.get_renderer()
        to_figure = self.figure.transFigure.inverted()
        gap = 6 / 72 / self.figure.get_figheight()
        place = axes.get_position()
        y = axes.get_tightbbox(renderer).transformed(to_figure).y0 - gap
        if handles:
            longest = max(len(label) for label in labels)
            fit = max(1, int(self.span(axes) * 72 / (RC["legend.fontsize"] * 0.55) // (longest + 8)))
            columns = min(len(labels), fit)
            legend = self.figure.legend(list(handles), [plain(label) for label in labels], loc="upper center",
                                        bbox_to_anchor=(place.x0 + place.width / 2, y), ncol=columns,
                                        frameon=False, borderaxespad=0)
            y = legend.get_window_extent(renderer).transformed(to_figure).y0 - gap
        if note:
            self.figure.text(place.x0, y, plain(wrapped(note, self.span(axes), NOTE_POINTS)), ha="left", va="top",
                             fontsize=NOTE_POINTS, color="#333333")

    def save(self, out, stem, header, lines):
        """stem.pdf, .svg, .png and .csv in `out`, each written whole; returns their paths."""
        paths = []
        # The picture is cut to what it holds, measured once for the three files
        # (bbox_inches="tight" would lay the figure out again for each).
        box = self.figure.get_tightbbox(self.figure.canvas.get_renderer()).padded(0.06)
        for kind in KINDS:
            buffer = io.BytesIO()
            self.figure.savefig(buffer, format=kind, dpi=PREVIEW_DPI if kind == "png" else 72, bbox_inches=box,
                                metadata=METADATA[kind])
            paths.append(os.path.join(out, "%s.%s" % (stem, kind)))
            write_atomically(paths[-1], buffer.getvalue(), durable=False)
        paths.append(os.path.join(out, stem + ".csv"))
        write_atomically(paths[-1], _csv(header, lines), durable=False)
        return paths


def _csv(header, lines):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(["" if cell is None else ("%.6g" % cell if isinstance(cell, float) else cell)
                      for cell in line] for line in lines)
    return buffer.getvalue()


def handle(colour, marker="", dash="-", line=True, hollow=False):
    from matplotlib.lines import Line2D
    return Line2D([], [], color=colour, marker=marker or None, linestyle=dash if line else "none",
                  markerfacecolor="white" if hollow else colour)


class DrawingFailed(Exception):
    """matplotlib could not draw a figure: one line for the user, no figure left half made."""


# The figures to draw, for the processes that draw them: forked, they find them here
# rather than receiving the rows through a pipe.
_TASKS = []
MOST_PROCESSES = 6


def quiet(function):
    """`function` without matplotlib's warnings, which would go to standard error (a glyph
    the font lacks is drawn as a box)."""
    @functools.wraps(function)
    def quiet(*arguments, **keywords):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return function(*arguments, **keywords)
    return quiet


@quiet
def _draw(index):
    function, arguments = _TASKS[index]
    try:
        return "drawn", function(*arguments)
    except OSError as error:
        return "not written", (error.filename, error.errno, error.strerror)
    except Exception as error:  # noqa: BLE001  (whatever matplotlib raises: said in one line)
        return "failed", "matplotlib: %s" % (str(error).splitlines() or [type(error).__name__])[0]


def _worker_start(arm):
    """A drawing process leaves interruptions to the runner and ends when it ends."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    if arm is not None:
        arm()


def draw_all(tasks):
    """The figures of `tasks` [(function, arguments)], in their order, drawn by a few
    processes at once (each figure takes matplotlib a good part of a second)."""
    global _TASKS
    _TASKS = tasks
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    processes = min(len(tasks), cores, MOST_PROCESSES)
    try:
        if processes <= 1:
            results = [_draw(index) for index in range(len(tasks))]
        else:
            pool = concurrent.futures.ProcessPoolExecutor(processes, mp_context=multiprocessing.get_context("fork"),
                                                          initializer=_worker_start,
                                                          initargs=(job.end_with_parent(signal.SIGKILL),))
            try:
                results = list(pool.map(_draw, range(len(tasks))))
            except concurrent.futures.process.BrokenProcessPool:
                raise DrawingFailed("a drawing process ended before its figure was done") from None
            finally:
                pool.shutdown(wait=True, cancel_futures=True)
    finally:
        _TASKS = []
    figures = []
    for outcome, value in results:
        if outcome == "not written":
            raise WriteError(value[0], OSError(value[1], value[2]))
        if outcome == "failed":
            raise DrawingFailed(value)
        figures.append(value)
    return figures
