"""Minimum label spanning tree solvers.

An instance is an undirected multigraph on the vertices 0..V-1 whose edges each carry a
label 0..L-1; a label set is feasible when the edges of its labels connect all vertices.

    import mlst
    instance = mlst.Instance.from_file("inst.txt")        # or mlst.Instance(V, [(u, v, label), ...])
    result = mlst.search(instance, t=2, seed=1)           # or mlst.greedy, mlst.exact
    assert mlst.components(instance, result.labels) == 1

The solvers take an Instance or a NetworkX graph (see from_networkx) and keyword
arguments named as the programs' command-line options. Bad input raises InputError (a
ValueError) with the loader's reason. A solve releases the GIL; Ctrl-C (SIGINT) during
mlst.search or mlst.exact stops the run at its next check and raises KeyboardInterrupt,
whose attribute `result` holds the run's result: its best connecting set so far.
"""

import numbers

from ._mlst import ExactResult, InputError, Instance, Progress, Result, Stop
from . import _mlst

__all__ = ["Instance", "Stop", "Progress", "Result", "ExactResult", "InputError", "from_networkx", "greedy",
           "search", "exact", "components"]


def from_networkx(graph, label="label", labels=None):
    """An Instance from a NetworkX graph (a Graph, MultiGraph or their directed forms,
    read as undirected): its nodes, in the graph's order, become the vertices 0..V-1
    (the node at position i of list(graph.nodes) is vertex i), and each edge's attribute
    `label` (an integer 0..L-1) its label. `labels` is L; by default one more than the
    largest label. NetworkX itself is not needed to call this: any object with the
    same nodes and edges(data=True) will do."""
    nodes = list(graph.nodes)
    index = {node: i for i, node in enumerate(nodes)}
    ends = []
    edges = []
    for u, v, data in graph.edges(data=True):
        if label not in data:
            raise InputError(f"edge ({u!r}, {v!r}) has no {label!r} attribute")
        value = data[label]
        if isinstance(value, bool) or not isinstance(value, numbers.Integral):
            raise InputError(f"edge ({u!r}, {v!r}): label {value!r} is not an integer")
        if not -2**31 <= value < 2**31:
            raise InputError(f"edge ({u!r}, {v!r}): label {value} does not fit a 32-bit integer")
        ends.append((u, v))
        edges.append((index[u], index[v], int(value)))
    try:
        return Instance(len(nodes), edges, -1 if labels is None else labels)
    except InputError as error:
        # The library names an edge by its position; name it by its nodes instead.
        text = str(error)
        if text.startswith("edge "):
            position, _, reason = text[len("edge "):].partition(": ")
            if position.isdigit():
                u, v = ends[int(position)]
                raise InputError(f"edge ({u!r}, {v!r}): {reason}") from None
        raise


Instance.from_networkx = staticmethod(from_networkx)


def _instance(value):
    if isinstance(value, Instance):
        return value
    if hasattr(value, "nodes") and hasattr(value, "edges"):
        return from_networkx(value)
    raise TypeError(f"expected an mlst.Instance or a NetworkX graph, not {type(value).__name__}")


def greedy(instance, *, seed=None):
    """Ruvo's greedy covering: adds the label whose edges leave the fewest components,
    ties drawn at random. seed > 0 repeats a run; None or 0 draws one. The result's
    labels are in order of choice."""
    return _mlst.greedy(_instance(instance), seed=seed)


def search(instance, *, t=None, iterations=None, seed=None, init=None, target=None, tabu=None, draws=None,
           full_scan=None, patience=None, min_patience=None, shake=None, threads=None, exchange=None, adopt=None,
           callback=None, stop=None):
    """mlst-search's local search. t: time limit in seconds; iterations: iteration
    budget (at least one of them); seed; init: a connecting start set (a list of labels)
    instead of the greedy start; target: stop once a set of at most this many labels is
    found. tabu, draws, full_scan, patience, min_patience, shake, threads, exchange and
    adopt are mlst-search's --tabu, --draws, --full-scan, --patience, --min-patience,
    --shake, --threads, --exchange and --adopt; None takes the program's default.
    callback(progress) is called with the start set and every smaller set; an exception
    it raises ends the run and is raised again. stop: an mlst.Stop whose request() (from
    any thread) ends the run with its best set (result.stopped is then True)."""
    return _mlst.search(_instance(instance), t=t, iterations=iterations, seed=seed, init=init, target=target,
                        tabu=tabu, draws=draws, full_scan=full_scan, patience=patience, min_patience=min_patience,
                        shake=shake, threads=threads, exchange=exchange, adopt=adopt, callback=callback, stop=stop)


def exact(instance, *, t=None, threads=1, init=None, verbose=False, callback=None, stop=None):
    """mlst-exact's branch and cut in CBC. t: time limit in seconds (None or 0 runs to
    the proof); threads: CBC's threads; init: a connecting set as the first incumbent;
    verbose: CBC's logs on standard output. The result has `bound` (no connecting set
    has fewer labels), `proven` (bound == size) and `source`, what found its labels:
    "greedy", "init", "search" (the local search), "rounding" (an LP point rounded) or
    "cbc" (CBC's tree). callback(progress) is called with each new bound or best size
    (progress.labels is empty here, progress.source names what found the best size);
    stop as for search."""
    return _mlst.exact(_instance(instance), t=t, threads=threads, init=init, verbose=verbose, callback=callback,
                       stop=stop)


def components(instance, labels):
    """The number of components that the edges of `labels` leave (1: the set is
    feasible). A label outside 0..L-1 raises InputError."""
    return _mlst.components(_instance(instance), list(labels))
