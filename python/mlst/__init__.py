"""Minimum label spanning tree solvers.

An instance is an undirected multigraph on the vertices 0..V-1 whose edges each carry a
label; a label set is feasible when the edges of its labels connect all vertices, and
the solvers look for a feasible set with as few labels as possible.

    import mlst
    instance = mlst.Instance.from_file("inst.txt")        # or mlst.Instance(V, [(u, v, label), ...])
    result = mlst.search(instance, t=2, seed=1)           # or mlst.greedy, mlst.exact
    assert mlst.components(instance, result.labels) == 1

The solvers take an Instance or a NetworkX graph (see from_networkx), whose edge labels
may be any hashable values: results, progress records and start sets are in the
graph's own label values. Keyword arguments are named as the programs' command-line
options. Bad input raises InputError (a ValueError) with the programs' words. A solve
releases the GIL; Ctrl-C (SIGINT) during mlst.search or mlst.exact stops the run at its
next check and raises KeyboardInterrupt, whose attribute `result` holds the run's
result: its best connecting set so far.
"""

from __future__ import annotations

import inspect
import numbers
import os
import re
import textwrap
from typing import Any, Callable, Hashable, Iterable, List, Optional, Tuple

from . import _mlst
from ._version import __version__

__all__ = ["__version__", "Instance", "Stop", "Progress", "Result", "ExactResult", "InputError", "from_networkx",
           "greedy", "search", "exact", "components"]

InputError = _mlst.InputError
InputError.__module__ = __name__
InputError.__doc__ = """Bad input: an instance, a label set or a keyword value that cannot be taken. A
ValueError whose message is the one line the programs print for the same input, for
example "inst.txt:12: label 9 is outside 0..4" or "The seed should be positive
integer.\""""


class Instance:
    """An instance of the problem: V vertices 0..V-1 and edges that each carry a label.

    Instance(vertices, edges, labels=-1) takes the edges as (u, v, label) triples of
    integers, the labels 0..L-1; `labels` is L, by default (-1) one more than the largest
    label. Instance.from_file(path) reads an instance file, from_networkx(graph) a
    NetworkX graph with labels of any hashable kind. An instance is immutable: runs on
    several threads may share one. Bad input raises InputError naming the edge.
    """

    __slots__ = ("_core", "_values", "_numbers")

    def __init__(self, vertices: int, edges: Iterable[Tuple[int, int, int]], labels: int = -1) -> None:
        self._core = _mlst.Instance(vertices, list(edges), labels)
        self._values: Optional[Tuple[Hashable, ...]] = None
        self._numbers: Optional[dict] = None

    @classmethod
    def _wrap(cls, core: Any, values: Optional[Tuple[Hashable, ...]] = None) -> Instance:
        instance = cls.__new__(cls)
        instance._core = core
        instance._values = values
        instance._numbers = None if values is None else {value: number for number, value in enumerate(values)}
        return instance

    @staticmethod
    def from_file(path: str | os.PathLike[str]) -> Instance:
        """The instance of an instance file ("p V E L" and "e u v l" lines, as the
        programs read them). Raises InputError with the loader's reason
        ("cannot open the instance file PATH", "PATH:LINE: what is wrong")."""
        return Instance._wrap(_mlst.Instance.from_file(os.fspath(path)))

    @staticmethod
    def from_networkx(graph: Any, label: str = "label", labels: Any = None) -> Instance:
        """The same as mlst.from_networkx(graph, label, labels)."""
        return from_networkx(graph, label, labels)

    @property
    def vertices(self) -> int:
        """V, the number of vertices."""
        return self._core.vertices

    @property
    def labels(self) -> int:
        """L, the number of labels (those without an edge included)."""
        return self._core.labels

    @property
    def edges(self) -> int:
        """The number of edges read (a file's problem line may declare another count)."""
        return self._core.edges

    @property
    def label_values(self) -> Optional[Tuple[Hashable, ...]]:
        """The graph's own label values, position i holding the value the solvers
        number i, for an instance made from a graph whose labels are not integers (or
        with `labels` given as a list); None when the labels are the integers 0..L-1."""
        return self._values

    def edges_of(self, label: Hashable) -> List[Tuple[int, int, Any]]:
        """The edges of one label as (u, v, label) triples, u and v vertex numbers
        0..V-1. Raises InputError for a label the instance does not have."""
        return [(u, v, label) for u, v, _ in self._core.edges_of(self._number(label))]

    def connectable(self) -> bool:
        """Whether all labels together connect the vertices, that is whether a solver
        can find a connecting set."""
        return self._core.connectable()

    def __repr__(self) -> str:
        return f"<mlst.Instance vertices={self.vertices} edges={self.edges} labels={self.labels}>"

    # The solvers number the labels 0..L-1; these turn the graph's label values into
    # those numbers and back.
    def _number(self, value: Hashable) -> int:
        if self._numbers is None:
            return value  # type: ignore[return-value]  # the library checks it
        try:
            return self._numbers[value]
        except (KeyError, TypeError):
            raise InputError(f"label {value!r} is not a label of the instance") from None

    def _numbered(self, values: Iterable[Hashable]) -> List[int]:
        return [self._number(value) for value in values]

    def _valued(self, numbers: List[int]) -> List[Any]:
        if self._values is None:
            return list(numbers)
        return [self._values[number] for number in numbers]

    def _named(self, error: Exception) -> Exception:
        """The library's refusal with the label numbers it names in the graph's values."""
        if self._values is None:
            return error
        values = self._values

        def name(match: re.Match[str]) -> str:
            number = int(match.group(1))
            return "label " + (repr(values[number]) if number < len(values) else match.group(1))

        return InputError(re.sub(r"\blabel (\d+)\b", name, str(error)))


class Stop(_mlst.Stop):
    """A stop request for a run: pass it as `stop=` to mlst.search or mlst.exact and
    call request() from any thread (another Python thread, a callback); the run ends at
    its next check with the best set it holds, as its time limit would end it, and its
    result's `stopped` is True. reset() clears the request for the next run."""

    def request(self) -> None:
        """Asks every run that holds this stop to end at its next check."""
        super().request()

    def reset(self) -> None:
        """Clears the request, so that the stop can serve the next run."""
        super().reset()

    @property
    def requested(self) -> bool:
        """Whether request() was called since the stop was made or last reset."""
        return super().requested


class Progress:
    """One improvement during a run, as a `callback` receives it.

    seconds: float, seconds since the run started; iteration: int, the search's
    iteration (0 for its start set; 0 for the exact solver); size: int, the labels of the
    best connecting set known; bound: int, the exact solver's lower bound proven so far
    (0 for the search); labels: list, the search's best set in the instance's label
    values (empty for the exact solver, whose set is in its result); source: str, what
    found the exact solver's best set (as ExactResult.source; empty for the search).
    """

    __slots__ = ("seconds", "iteration", "size", "bound", "labels", "source")
    seconds: float
    iteration: int
    size: int
    bound: int
    labels: List[Any]
    source: str

    @classmethod
    def _of(cls, core: Any, instance: Instance) -> Progress:
        self = cls.__new__(cls)
        self.seconds = core.seconds
        self.iteration = core.iteration
        self.size = core.size
        self.bound = core.bound
        self.labels = instance._valued(core.labels)
        self.source = core.source
        return self

    def __repr__(self) -> str:
        return f"<mlst.Progress size={self.size} bound={self.bound} iteration={self.iteration}>"


class Result:
    """A solver's answer: a set of labels whose edges connect all vertices.

    labels: list, in the instance's label values, ascending (the greedy's in order of
    choice; the graph's values in the order of Instance.label_values); size: int, the
    number of labels; seconds: float, the run's elapsed seconds; stopped: bool, True when
    a stop request, Ctrl-C or a callback's exception ended the run before its limit.
    """

    __slots__ = ("labels", "size", "seconds", "stopped")
    labels: List[Any]
    size: int
    seconds: float
    stopped: bool

    @classmethod
    def _of(cls, core: Any, instance: Instance) -> Any:
        self = cls.__new__(cls)
        self._fill(core, instance)
        return self

    def _fill(self, core: Any, instance: Instance) -> None:
        self.labels = instance._valued(core.labels)
        self.size = core.size
        self.seconds = core.seconds
        self.stopped = core.stopped

    def __repr__(self) -> str:
        return f"<mlst.Result size={self.size}" + (" stopped" if self.stopped else "") + ">"


class ExactResult(Result):
    """mlst.exact's answer: a Result with the proof's state.

    bound: int, a lower bound: no connecting set has fewer labels; proven: bool, the
    labels are optimal (bound == size); source: str, what found the labels: "greedy" (the
    greedy start), "init" (the start set given), "search" (the local search as incumbent
    finder), "rounding" (an LP point rounded to a connecting set), "cbc" (an integral
    point of CBC's search tree) or "enumeration" (the search over small label sets).
    """

    __slots__ = ("bound", "proven", "source")
    bound: int
    proven: bool
    source: str

    def _fill(self, core: Any, instance: Instance) -> None:
        super()._fill(core, instance)
        self.bound = core.bound
        self.proven = core.proven
        self.source = core.source

    def __repr__(self) -> str:
        return (f"<mlst.ExactResult size={self.size} bound={self.bound}" + (" proven" if self.proven else "") +
                f" source={self.source}" + (" stopped" if self.stopped else "") + ">")


def from_networkx(graph: Any, label: str = "label", labels: Any = None) -> Instance:
    """An Instance from a NetworkX graph (a Graph, MultiGraph or their directed forms,
    read as undirected; parallel edges are kept).

    The nodes, in the graph's order, become the vertices 0..V-1 (the node at position i
    of list(graph.nodes) is vertex i), and each edge's attribute `label` its label. When
    every label is an integer, the labels are those integers, 0..L-1, and `labels` is L
    (by default one more than the largest label). Otherwise the labels may be any
    hashable values (strings, colours, tuples): the solvers number them 0..L-1, in
    sorted order when they can be sorted and else in the order the edges first show
    them, and give them back as they are in every result, progress record and message;
    `labels` may then list every label value, in the order to number them (labels
    without an edge included). NetworkX itself is not needed to call this: any object
    with the same nodes and edges(data=True) will do. Raises InputError naming the edge
    by its nodes."""
    nodes = list(graph.nodes)
    index = {node: i for i, node in enumerate(nodes)}
    ends = []
    values = []
    for u, v, data in graph.edges(data=True):
        if label not in data:
            raise InputError(f"edge ({u!r}, {v!r}) has no {label!r} attribute")
        value = data[label]
        try:
            hash(value)
        except TypeError:
            raise InputError(f"edge ({u!r}, {v!r}): label {value!r} is not hashable") from None
        ends.append((u, v))
        values.append(value)

    given = None
    if labels is not None and not (isinstance(labels, numbers.Integral) and not isinstance(labels, bool)):
        given = list(labels)
    numbered = given is None and all(_is_integer(value) for value in values)
    if numbered:
        for (u, v), value in zip(ends, values):
            if not -2**31 <= value < 2**31:
                raise InputError(f"edge ({u!r}, {v!r}): label {value} does not fit a 32-bit integer")
        order = None
        count = -1 if labels is None else labels
        numbers_ = [int(value) for value in values]
    else:
        if given is None:
            order = _label_order(values)
        else:
            order = tuple(given)
            seen = set()
            for value in order:
                if value in seen:
                    raise InputError(f"labels: {value!r} appears twice")
                seen.add(value)
        number = {value: i for i, value in enumerate(order)}
        numbers_ = []
        for (u, v), value in zip(ends, values):
            if value not in number:
                raise InputError(f"edge ({u!r}, {v!r}): label {value!r} is not among the labels given")
            numbers_.append(number[value])
        count = len(order)
    edges = [(index[u], index[v], n) for (u, v), n in zip(ends, numbers_)]
    try:
        return Instance._wrap(_mlst.Instance(len(nodes), edges, count), order)
    except InputError as error:
        # The library names an edge by its position; name it by its nodes instead.
        text = str(error)
        if text.startswith("edge "):
            position, _, reason = text[len("edge "):].partition(": ")
            if position.isdigit():
                u, v = ends[int(position)]
                raise InputError(f"edge ({u!r}, {v!r}): {reason}") from None
        raise


def _is_integer(value: Any) -> bool:
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _label_order(values: List[Hashable]) -> Tuple[Hashable, ...]:
    distinct = list(dict.fromkeys(values))
    try:
        return tuple(sorted(distinct))  # type: ignore[type-var]
    except TypeError:
        return tuple(distinct)


def _instance(value: Any) -> Instance:
    if isinstance(value, Instance):
        return value
    if hasattr(value, "nodes") and hasattr(value, "edges"):
        return from_networkx(value)
    raise TypeError(f"expected an mlst.Instance or a NetworkX graph, not {type(value).__name__}")


def _run(solve: Callable[..., Any], kind: Any, instance: Any, keywords: dict) -> Any:
    """Runs a solver of the compiled module on the instance's numbered labels and gives
    its result, and a KeyboardInterrupt's, in the instance's label values."""
    instance = _instance(instance)
    if keywords.get("init") is not None:
        keywords["init"] = instance._numbered(keywords["init"])
    callback = keywords.get("callback")
    if callable(callback):
        keywords["callback"] = lambda progress: callback(Progress._of(progress, instance))
    try:
        return kind._of(solve(instance._core, **keywords), instance)
    except KeyboardInterrupt as interrupt:
        kept = getattr(interrupt, "result", None)
        if kept is not None:
            interrupt.result = kind._of(kept, instance)  # type: ignore[attr-defined]
        raise
    except InputError as error:
        named = instance._named(error)
        if named is error:
            raise
        raise named from None


def greedy(instance, **keywords):  # the signature and the documentation come from Ruvo's options
    return _run(_mlst.greedy, Result, instance, _given(greedy, instance, keywords))


def search(instance, **keywords):  # the signature and the documentation come from mlst-search's options
    return _run(_mlst.search, Result, instance, _given(search, instance, keywords))


def exact(instance, **keywords):  # the signature and the documentation come from mlst-exact's options
    return _run(_mlst.exact, ExactResult, instance, _given(exact, instance, keywords))


def _given(solver: Callable[..., Any], instance: Any, keywords: dict) -> dict:
    """The keywords given, checked against the solver's signature as Python checks a call."""
    bound = solver.__signature__.bind(instance, **keywords)  # type: ignore[attr-defined]
    return {name: value for name, value in bound.arguments.items() if name != "instance"}


# The Python types of the option tables' types.
_TYPES = {"int": "int", "real": "float", "flag": "bool", "string": "str"}
# The keywords the library adds to the options of a searching program.
_RUN_KEYWORDS = [("init", "Optional[Iterable[Hashable]]"), ("callback", "Optional[Callable[[Progress], object]]"),
                 ("stop", "Optional[Stop]")]


def _solver(function: Callable[..., Any], compiled: Callable[..., Any], program: str, returns: str,
            keywords: List[Tuple[str, str]]) -> None:
    """Gives a solver the keywords of its program's option table and then the library's
    own: the signature that Python checks calls against and that help() and the type
    stubs show. The documentation, each keyword with its type, default, range and help,
    is the compiled module's, which is made from the same table."""
    parameters = [inspect.Parameter("instance", inspect.Parameter.POSITIONAL_ONLY, annotation="Instance | Any")]
    for option in _mlst.options(program):
        parameters.append(inspect.Parameter(option["name"].replace("-", "_"), inspect.Parameter.KEYWORD_ONLY,
                                            default=option["default"],
                                            annotation=f"Optional[{_TYPES.get(option['type'], 'Any')}]"))
    for name, annotation in keywords:
        parameters.append(inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=None,
                                            annotation=annotation))
    function.__signature__ = inspect.Signature(parameters, return_annotation=returns)  # type: ignore[attr-defined]
    # pybind11 puts the C++ signature first; the documentation follows its blank line.
    documentation = compiled.__doc__.split("\n\n", 1)[1].rstrip()
    function.__doc__ = (documentation + "\n\n" + textwrap.fill(
        f"The instance may be an Instance or a NetworkX graph (labels in its attribute \"label\"). Labels, given "
        f"and returned, are in the instance's own label values. Returns an mlst.{returns}; TypeError for an "
        f"unknown keyword.", 96))


_solver(greedy, _mlst.greedy, "Ruvo", "Result", [])
_solver(search, _mlst.search, "mlst-search", "Result", _RUN_KEYWORDS)
_solver(exact, _mlst.exact, "mlst-exact", "ExactResult", _RUN_KEYWORDS)


def components(instance: Instance | Any, labels: Iterable[Hashable]) -> int:
    """The number of components that the edges of `labels` leave: 1 when the set is
    feasible. labels: in the instance's label values. Raises InputError for a label the
    instance does not have, and for a label given twice."""
    instance = _instance(instance)
    try:
        return _mlst.components(instance._core, instance._numbered(labels))
    except InputError as error:
        named = instance._named(error)
        if named is error:
            raise
        raise named from None
