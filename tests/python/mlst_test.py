"""The Python module mlst as a user calls it: each solver at a known optimum, checked by
mlst.components and by a connectivity count of this test's own; the programs' runs for
a seed; bad input; stops from another thread and by SIGINT; the documented examples.

Run by CTest with the built package on PYTHONPATH and, in the environment,
MLST_SOURCE_DIR (the source tree) and RUVO, MLST_SEARCH, MLST_GENERATE (built programs).
"""

import inspect
import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import mlst

SOURCE = os.environ["MLST_SOURCE_DIR"]
PLANTED_100 = os.path.join(SOURCE, "examples", "planted-100-30.txt")  # optimum 9
PLANTED_40 = os.path.join(SOURCE, "examples", "planted-40-8.txt")  # optimum 4
RANDOM_100 = os.path.join(SOURCE, "examples", "random-100-50-0.05.txt")

try:
    import networkx
except ImportError:
    networkx = None


def need_networkx(test):
    """NetworkX is a dependency of these tests: without it they fail, and say why."""
    if networkx is None:
        test.fail(f"{sys.executable} has no NetworkX (Debian package python3-networkx)")


def read_edges(path):
    """The (u, v, label) lines of an instance file, read without the module."""
    vertices, edges = 0, []
    with open(path) as handle:
        for line in handle:
            fields = line.split()
            if fields and fields[0] == "p":
                vertices = int(fields[1])
            elif fields and fields[0] == "e":
                edges.append(tuple(int(field) for field in fields[1:4]))
    return vertices, edges


def components_apart(vertices, edges, labels):
    """Components of the edges of `labels`, by a union-find of this test's own."""
    parent = list(range(vertices))

    def find(v):
        while parent[v] != v:
            parent[v] = parent[parent[v]]
            v = parent[v]
        return v

    chosen = set(labels)
    count = vertices
    for u, v, label in edges:
        if label in chosen and find(u) != find(v):
            parent[find(u)] = find(v)
            count -= 1
    return count


def summary_labels(output):
    match = re.search(r"^Labels: \{([0-9,]*)\}$", output, re.MULTILINE)
    return [int(label) for label in match.group(1).split(",") if label]


class Solvers(unittest.TestCase):
    def assert_connects(self, path, result):
        instance = mlst.Instance.from_file(path)
        vertices, edges = read_edges(path)
        self.assertEqual(mlst.components(instance, result.labels), 1)
        self.assertEqual(components_apart(vertices, edges, result.labels), 1)
        self.assertEqual(result.size, len(result.labels))

    def test_each_solver_reaches_the_planted_optimum_or_connects(self):
        instance = mlst.Instance.from_file(PLANTED_100)
        greedy = mlst.greedy(instance, seed=1)
        self.assert_connects(PLANTED_100, greedy)
        self.assertGreaterEqual(greedy.size, 9)

        search = mlst.search(instance, iterations=100000, seed=1)
        self.assert_connects(PLANTED_100, search)
        self.assertEqual(search.size, 9)
        self.assertFalse(search.stopped)

        exact = mlst.exact(instance, t=30)
        self.assert_connects(PLANTED_100, exact)
        self.assertEqual((exact.size, exact.bound, exact.proven), (9, 9, True))
        self.assertIsInstance(exact.labels, list)

    def test_a_seed_gives_the_programs_run(self):
        ruvo = subprocess.run([os.environ["RUVO"], "--graph", PLANTED_40, "--seed", "3"], capture_output=True,
                              text=True, check=True)
        self.assertEqual(mlst.greedy(mlst.Instance.from_file(PLANTED_40), seed=3).labels, summary_labels(ruvo.stdout))
        # Keyword arguments are the program's options, with the same effect on a seeded run.
        cases = [
            ("defaults", {"iterations": 3000, "seed": 5}),
            ("draw mode, two walks", {"iterations": 3000, "seed": 5, "full_scan": 0, "threads": 2}),
            ("every parameter", {"iterations": 2000, "seed": 7, "tabu": 5, "draws": 4, "full_scan": 0,
                                 "patience": 2, "min_patience": 50, "shake": 0.3, "threads": 3, "exchange": 50,
                                 "adopt": 1}),
        ]
        instance = mlst.Instance.from_file(RANDOM_100)
        for name, options in cases:
            with self.subTest(name):
                command = [os.environ["MLST_SEARCH"], "--graph", RANDOM_100]
                for key, value in options.items():
                    command += ["--" + key.replace("_", "-"), str(value)]
                search = subprocess.run(command, capture_output=True, text=True, check=True)
                result = mlst.search(instance, **options)
                self.assertEqual(result.labels, summary_labels(search.stdout))
                self.assert_connects(RANDOM_100, result)

    def test_options_reach_the_search(self):
        instance = mlst.Instance.from_file(PLANTED_100)
        # A start set is kept when nothing smaller is allowed to be looked for.
        start = mlst.exact(instance).labels
        self.assertEqual(mlst.search(instance, iterations=50, init=start, seed=2).labels, start)
        # A target the start set meets ends the run before its first iteration.
        seen = []
        mlst.search(instance, iterations=100000, seed=1, target=11, callback=seen.append)
        self.assertEqual([progress.iteration for progress in seen], [0])
        for option, value, message in [("draws", 0, "The draws per move should be a positive integer."),
                                       ("threads", 0, "The threads should be a whole number from 1 to 1024."),
                                       ("shake", 0.0, "The shake share should be in the (0,1] range.")]:
            with self.subTest(option):
                with self.assertRaisesRegex(mlst.InputError, "^" + re.escape(message) + "$"):
                    mlst.search(instance, iterations=5, **{option: value})
        # A value the option's type cannot hold is bad input too, not a cast failure.
        with self.assertRaisesRegex(mlst.InputError, r"^threads: 1099511627776 is not a value of this option$"):
            mlst.search(instance, iterations=5, threads=2**40)
        with self.assertRaisesRegex(mlst.InputError, r"^t: 'soon' is not a value of this option$"):
            mlst.search(instance, t="soon")
        with self.assertRaises(TypeError):
            mlst.search(instance, iterations=5, tabu_tenure=3)

    def test_callbacks_see_each_improvement_and_can_end_the_run(self):
        instance = mlst.Instance.from_file(PLANTED_100)
        seen = []
        result = mlst.search(instance, iterations=100000, seed=1, callback=seen.append)
        self.assertEqual(seen[0].iteration, 0)
        self.assertEqual(seen[-1].labels, result.labels)
        self.assertEqual([p.size for p in seen], sorted({p.size for p in seen}, reverse=True))
        bounds = []
        exact = mlst.exact(instance, callback=lambda p: bounds.append((p.bound, p.size, p.source)))
        self.assertEqual(bounds[-1], (9, 9, exact.source))
        self.assertEqual(bounds[0][2], "greedy")
        self.assertIn(exact.source, ("search", "rounding", "cbc", "enumeration"))
        self.assertEqual(mlst.exact(instance, init=exact.labels).source, "init")

        def refuse(progress):
            raise RuntimeError("enough")

        started = time.monotonic()
        with self.assertRaisesRegex(RuntimeError, "enough"):
            mlst.search(mlst.Instance.from_file(RANDOM_100), t=60, callback=refuse)
        self.assertLess(time.monotonic() - started, 10)


class BadInput(unittest.TestCase):
    def test_edge_lists_give_the_loaders_reasons(self):
        cases = [
            ("vertex outside 0..V-1", (3, [(0, 1, 0), (1, 3, 0)]), "edge 1: vertex 3 is outside 0..2"),
            ("negative vertex", (3, [(-1, 1, 0)]), "edge 0: vertex -1 is outside 0..2"),
            ("negative label", (3, [(0, 1, 1), (1, 2, -1)]), "edge 1: label -1 is outside 0..1"),
            ("label outside the given L", (3, [(0, 1, 2)], 2), "edge 0: label 2 is outside 0..1"),
            ("empty graph", (0, []), "the instance has no vertices"),
        ]
        for name, arguments, message in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    mlst.Instance(*arguments)
                self.assertIsInstance(caught.exception, mlst.InputError)
                self.assertEqual(str(caught.exception), message)

    def test_files_label_sets_and_instances_without_an_answer(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "bad.txt")
            with open(path, "w") as handle:
                handle.write("p 3 2 2\ne 0 1 0\ne 0 1 9\n")
            with self.assertRaisesRegex(mlst.InputError, "^" + re.escape(path + ":3: label 9 is outside 0..1") + "$"):
                mlst.Instance.from_file(path)
            with self.assertRaisesRegex(mlst.InputError, "^cannot open the instance file "):
                mlst.Instance.from_file(os.path.join(folder, "missing.txt"))
        instance = mlst.Instance(3, [(0, 1, 0), (1, 2, 1)])
        with self.assertRaisesRegex(mlst.InputError, "^label 2 is outside 0..1$"):
            mlst.components(instance, [0, 2])
        with self.assertRaisesRegex(mlst.InputError, "^init: label 1 appears twice$"):
            mlst.search(instance, iterations=5, init=[1, 1])
        split = mlst.Instance(4, [(0, 1, 0), (2, 3, 1)])
        for solve in (mlst.greedy, lambda i: mlst.search(i, t=1), mlst.exact):
            with self.assertRaisesRegex(mlst.InputError, "do not connect all its vertices"):
                solve(split)
        with self.assertRaisesRegex(mlst.InputError, "iteration budget"):
            mlst.search(instance)
        # An edge list may not ask for far more labels or vertices than its edges can use.
        for make, words in [(lambda: mlst.Instance(2, [(0, 1, 50_000_000)]), "^edge 0: label 50000000 makes"),
                            (lambda: mlst.Instance(2, [(0, 1, 0)], labels=2**31 - 1), "^number of labels 2147483647"),
                            (lambda: mlst.Instance(2**31 - 1, [(0, 1, 0)]), "^number of vertices 2147483647")]:
            with self.assertRaisesRegex(mlst.InputError, words):
                make()
        # A file's label lists are asked for before they are made: 48 GiB of them, refused
        # under an address-space limit of 4 GiB whatever the machine's memory.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "huge.txt")
            with open(path, "w") as file:
                file.write("p 2 1 2147483647\ne 0 1 0\n")
            limited = ("import resource, sys, mlst\n"
                       "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n"
                       "try:\n"
                       "    mlst.Instance.from_file(sys.argv[1])\n"
                       "except mlst.InputError as error:\n"
                       "    print(error)\n")
            run = subprocess.run([sys.executable, "-c", limited, path], capture_output=True, text=True, timeout=60)
        self.assertEqual((run.stdout, run.stderr), ("Not enough memory for this instance.\n", ""))

    def test_networkx_graphs_name_the_faulty_edge(self):
        need_networkx(self)
        graph = networkx.Graph()
        graph.add_edge("a", "b", label=0)
        graph.add_edge("b", "c", colour=1)
        with self.assertRaisesRegex(mlst.InputError, r"^edge \('b', 'c'\) has no 'label' attribute$"):
            mlst.from_networkx(graph)
        graph["b"]["c"]["label"] = -2
        with self.assertRaisesRegex(mlst.InputError, r"^edge \('b', 'c'\): label -2 is outside 0..0$"):
            mlst.from_networkx(graph)
        with self.assertRaisesRegex(mlst.InputError, "no vertices"):
            mlst.from_networkx(networkx.Graph())


class NetworkX(unittest.TestCase):
    def setUp(self):
        need_networkx(self)

    def test_a_graph_with_named_nodes_and_parallel_edges(self):
        # Nodes of any kind; labels 5 and 7 each cover half, so the optimum is {5, 7}.
        graph = networkx.MultiGraph()
        nodes = ["n%d" % i for i in range(8)]
        for i in range(3):
            graph.add_edge(nodes[i], nodes[i + 1], colour=5)
            graph.add_edge(nodes[i + 4], nodes[i + 5], colour=7)
            graph.add_edge(nodes[i], nodes[i + 1], colour=i)  # parallel decoys
        graph.add_edge(nodes[3], nodes[4], colour=7)
        instance = mlst.Instance.from_networkx(graph, label="colour")
        self.assertEqual((instance.vertices, instance.labels, instance.edges), (8, 8, 10))
        for result in (mlst.exact(instance), mlst.search(graph_instance(graph), iterations=100, seed=1)):
            self.assertEqual(sorted(result.labels), [5, 7])
            self.assertEqual(mlst.components(instance, result.labels), 1)

    # The library page's graph with labels of other kinds: labels 0, 1 and 2 (the values
    # at those positions) each join four vertices in a path and together span all ten;
    # no two labels can connect the graph, so those three are the optimum; 3 to 5 are decoys.
    LABEL_KINDS = [
        ("strings", ["red", "green", "blue", "cyan", "magenta", "yellow"]),
        ("colour tuples", [(255, 0, 0), (0, 128, 0), (0, 0, 255), (0, 255, 255), (255, 0, 255), (255, 255, 0)]),
        ("kinds that do not sort", ["red", 2.5, ("blue",), None, b"magenta", frozenset({"yellow"})]),
    ]

    @staticmethod
    def labelled_graph(values):
        graph = networkx.MultiGraph()
        graph.add_nodes_from(f"v{i}" for i in range(10))
        for label in range(3):
            for step in range(3):
                u = 3 * label + step
                graph.add_edge(f"v{u}", f"v{u + 1}", colour=values[label])
        for label, u, v in ((3, 0, 4), (3, 4, 8), (4, 1, 5), (4, 5, 9), (5, 2, 6), (5, 3, 7)):
            graph.add_edge(f"v{u}", f"v{v}", colour=values[label])
        return graph

    def components_in_networkx(self, graph, labels):
        """Components of the edges of `labels`, counted by NetworkX alone."""
        chosen = networkx.Graph()
        chosen.add_nodes_from(graph)
        chosen.add_edges_from((u, v) for u, v, value in graph.edges(data="colour") if value in labels)
        return networkx.number_connected_components(chosen)

    def test_any_hashable_labels_are_solved_and_given_back(self):
        for kind, values in self.LABEL_KINDS:
            with self.subTest(kind):
                graph = self.labelled_graph(values)
                instance = mlst.from_networkx(graph, label="colour")
                self.assertEqual((instance.vertices, instance.labels, instance.edges), (10, 6, 15))
                self.assertEqual(sorted(map(repr, instance.label_values)), sorted(map(repr, values)))
                optimum = set(values[:3])
                seen = []
                exact = mlst.exact(instance, t=30)
                search = mlst.search(instance, iterations=1000, seed=1, callback=seen.append)
                greedy = mlst.greedy(graph_instance(graph), seed=1)
                self.assertTrue(exact.proven)
                self.assertEqual(set(exact.labels), optimum)
                self.assertEqual(set(search.labels), optimum)
                for result in (exact, search, greedy):
                    self.assertTrue(all(any(label is value for value in values) for label in result.labels),
                                    result.labels)
                    self.assertEqual(self.components_in_networkx(graph, result.labels), 1)
                    self.assertEqual(mlst.components(instance, result.labels), 1)
                self.assertEqual(seen[-1].labels, search.labels)
                self.assertTrue(all(set(progress.labels) <= set(values) for progress in seen))
                # Start sets and label sets are taken in the graph's values too.
                start = list(reversed(values))
                self.assertEqual(set(mlst.search(instance, iterations=1000, seed=2, init=start).labels), optimum)
                pair = values[:2]
                self.assertEqual(mlst.components(instance, pair), self.components_in_networkx(graph, pair))
                self.assertEqual(sorted(map(repr, instance.edges_of(values[4]))),
                                 sorted(map(repr, [(1, 5, values[4]), (5, 9, values[4])])))

    def test_label_values_are_numbered_in_order(self):
        strings = self.LABEL_KINDS[0][1]
        self.assertEqual(mlst.from_networkx(self.labelled_graph(strings), label="colour").label_values,
                         tuple(sorted(strings)))
        unsortable = self.labelled_graph(self.LABEL_KINDS[2][1])
        shown = tuple(dict.fromkeys(value for _, _, value in unsortable.edges(data="colour")))
        self.assertEqual(mlst.from_networkx(unsortable, label="colour").label_values, shown)
        given = ["unused"] + list(reversed(strings))
        instance = mlst.from_networkx(self.labelled_graph(strings), label="colour", labels=given)
        self.assertEqual((instance.labels, instance.label_values), (7, tuple(given)))
        self.assertEqual(instance.edges_of("unused"), [])
        # Integer labels are the labels themselves, as they always were.
        numbered = mlst.from_networkx(self.labelled_graph(list(range(6))), label="colour")
        self.assertIsNone(numbered.label_values)
        self.assertEqual(sorted(mlst.exact(numbered).labels), [0, 1, 2])

    def test_label_values_are_refused_in_their_own_words(self):
        graph = self.labelled_graph(self.LABEL_KINDS[0][1])
        instance = mlst.from_networkx(graph, label="colour")
        cases = [
            ("a label the instance does not have", lambda: mlst.components(instance, ["red", "purple"]),
             "label 'purple' is not a label of the instance"),
            ("a start set with a label twice", lambda: mlst.search(instance, iterations=5, init=["red", "red"]),
             "init: label 'red' appears twice"),
            ("an unknown label's edges", lambda: instance.edges_of("purple"),
             "label 'purple' is not a label of the instance"),
            ("labels given without one of the graph's",
             lambda: mlst.from_networkx(graph, label="colour", labels=["red", "green", "cyan", "magenta", "yellow"]),
             "edge ('v6', 'v7'): label 'blue' is not among the labels given"),
            ("labels given twice", lambda: mlst.from_networkx(graph, label="colour", labels=["red", "red"]),
             "labels: 'red' appears twice"),
        ]
        for name, call, message in cases:
            with self.subTest(name):
                with self.assertRaises(mlst.InputError) as caught:
                    call()
                self.assertEqual(str(caught.exception), message)
        unhashable = networkx.Graph()
        unhashable.add_edge("a", "b", label=[1])
        with self.assertRaisesRegex(mlst.InputError, r"^edge \('a', 'b'\): label \[1\] is not hashable$"):
            mlst.from_networkx(unhashable)

    def test_a_stopped_run_gives_its_set_in_the_graphs_values(self):
        graph = networkx.MultiGraph()
        vertices, edges = read_edges(RANDOM_100)
        graph.add_nodes_from(range(vertices))
        for u, v, label in edges:
            graph.add_edge(u, v, colour=f"L{label}")
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        with self.assertRaises(KeyboardInterrupt) as caught:
            mlst.search(graph_instance(graph), t=60, seed=1)
        timer.join()
        result = caught.exception.result
        self.assertTrue(result.stopped)
        self.assertTrue(all(isinstance(label, str) for label in result.labels), result.labels)
        self.assertEqual(self.components_in_networkx(graph, result.labels), 1)

    def test_the_library_pages_example_runs_as_shown(self):
        path = os.path.join(SOURCE, "examples", "api", "networkx_example.py")
        with open(path) as handle:
            example = handle.read()
        with open(os.path.join(SOURCE, "docs", "library.md")) as handle:
            self.assertTrue(example in handle.read(), "docs/library.md does not show examples/api/networkx_example.py as it is")
        run = subprocess.run([sys.executable, path], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertRegex(run.stdout, r"exact \[0, 1, 2\] proven True")


class Package(unittest.TestCase):
    def test_every_public_function_and_class_is_documented(self):
        for name in mlst.__all__:
            if name == "__version__":
                continue
            value = getattr(mlst, name)
            with self.subTest(name):
                self.assertTrue((value.__doc__ or "").strip(), f"mlst.{name} has no docstring")
                members = vars(value).items() if isinstance(value, type) else ()
                for member, attribute in members:
                    if member.startswith("_") or not (callable(attribute) or isinstance(attribute, property)):
                        continue
                    function = attribute.__func__ if isinstance(attribute, (staticmethod, classmethod)) else attribute
                    self.assertTrue((function.__doc__ or "").strip(), f"mlst.{name}.{member} has no docstring")

    def test_the_solvers_keywords_and_their_documentation_are_the_option_tables(self):
        run = ["init", "callback", "stop"]
        for solver, program, returned, own in ((mlst.greedy, "Ruvo", "Result", []),
                                               (mlst.search, "mlst-search", "Result", run),
                                               (mlst.exact, "mlst-exact", "ExactResult", run)):
            with self.subTest(program):
                table = mlst._mlst.options(program)
                signature = inspect.signature(solver)
                self.assertEqual(list(signature.parameters),
                                 ["instance"] + [o["name"].replace("-", "_") for o in table] + own)
                self.assertEqual(signature.return_annotation, returned)
                for option in table:
                    name = option["name"].replace("-", "_")
                    self.assertRegex(solver.__doc__, r"\n +" + name + r" \(")
                    self.assertEqual(signature.parameters[name].default, option["default"])
                    if option["default"] is not None:
                        self.assertIn(f"default {json.dumps(option['default'])}", solver.__doc__)
                self.assertIn("Returns an mlst." + returned, " ".join(solver.__doc__.split()))
                # Python itself refuses a keyword the table does not have.
                with self.assertRaisesRegex(TypeError, "tabu_tenure"):
                    solver(mlst.Instance.from_file(PLANTED_40), tabu_tenure=3)

    def test_a_stop_of_another_type_is_a_type_error_naming_the_keyword(self):
        instance = mlst.Instance.from_file(PLANTED_40)
        for value in (True, "now", threading.Event()):
            with self.subTest(type(value).__name__):
                with self.assertRaisesRegex(TypeError, r"\bstop\b"):
                    mlst.search(instance, iterations=5, stop=value)
                with self.assertRaisesRegex(TypeError, r"\bstop\b"):
                    mlst.exact(instance, stop=value)

    def test_repeated_calls_do_not_grow_the_process(self):
        # Each call once kept a copy of every keyword's name for good (about 600 bytes a
        # search, 18 MB over these calls).
        instance = mlst.Instance(3, [(0, 1, 0), (1, 2, 1)])
        for _ in range(2000):
            mlst.search(instance, iterations=1, seed=1)
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        for _ in range(30000):
            mlst.search(instance, iterations=1, seed=1)
        grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        self.assertLess(grown, 4096, "kilobytes of peak memory gained over 30,000 searches")


class FrontPage(unittest.TestCase):
    def test_the_readmes_snippet_prints_what_the_readme_says(self):
        with open(os.path.join(SOURCE, "README.md")) as handle:
            readme = handle.read()
        found = re.search(r"```python\n(.*?)```\n\nprints `([^`]*)`", readme, re.S)
        self.assertIsNotNone(found, "README.md has no Python snippet followed by what it prints")
        run = subprocess.run([sys.executable, "-c", found.group(1)], cwd=SOURCE, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual((run.stdout, run.stderr), (found.group(2) + "\n", ""))


def graph_instance(graph):
    return mlst.from_networkx(graph, label="colour")


class Stopping(unittest.TestCase):
    """mlst-search cannot prove its sets optimal on RANDOM_100, so only a stop ends a long run."""

    def test_a_stop_from_another_thread_ends_a_long_search(self):
        stop = mlst.Stop()
        timer = threading.Timer(0.3, stop.request)
        timer.start()
        started = time.monotonic()
        result = mlst.search(mlst.Instance.from_file(RANDOM_100), t=60, seed=1, stop=stop)
        timer.join()
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(result.stopped)
        self.assertEqual(components_apart(*read_edges(RANDOM_100), result.labels), 1)

    def test_a_stop_ends_a_search_of_several_walks(self):
        stop = mlst.Stop()
        seen = []
        timer = threading.Timer(0.3, stop.request)
        timer.start()
        started = time.monotonic()
        result = mlst.search(mlst.Instance.from_file(RANDOM_100), t=60, seed=1, threads=2, stop=stop,
                             callback=seen.append)
        timer.join()
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(result.stopped)
        self.assertEqual(seen[-1].labels, result.labels)
        self.assertEqual(components_apart(*read_edges(RANDOM_100), result.labels), 1)

    def test_sigint_raises_keyboardinterrupt_with_the_best_set(self):
        instance = mlst.Instance.from_file(RANDOM_100)
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        started = time.monotonic()
        with self.assertRaises(KeyboardInterrupt) as caught:
            mlst.search(instance, t=60, seed=1)
        timer.join()
        self.assertLess(time.monotonic() - started, 10)
        result = caught.exception.result
        self.assertTrue(result.stopped)
        self.assertEqual(components_apart(*read_edges(RANDOM_100), result.labels), 1)

    def test_the_gil_is_released_during_a_solve(self):
        ticks = []
        done = threading.Event()

        def tick():
            while not done.is_set():
                ticks.append(1)
                time.sleep(0.01)

        ticker = threading.Thread(target=tick)
        ticker.start()
        mlst.search(mlst.Instance.from_file(RANDOM_100), t=0.5, seed=1)
        done.set()
        ticker.join()
        self.assertGreater(len(ticks), 10)

    def test_a_stop_ends_an_exact_run_that_cannot_prove_in_time(self):
        # A class whose proofs take about half a minute (random, n = l = 100, d = 0.2).
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "random.txt")
            subprocess.run([os.environ["MLST_GENERATE"], "--vertices", "100", "--labels", "100", "--density", "0.2",
                            "--seed", "1", "--connected", "--out", path], capture_output=True, check=True)
            instance = mlst.Instance.from_file(path)
            stop = mlst.Stop()
            timer = threading.Timer(0.5, stop.request)
            timer.start()
            started = time.monotonic()
            result = mlst.exact(instance, t=60, stop=stop)
            timer.join()
            self.assertLess(time.monotonic() - started, 10)
            self.assertTrue(result.stopped)
            self.assertEqual(result.proven, result.bound == result.size)
            self.assertEqual(components_apart(*read_edges(path), result.labels), 1)
            # No connecting set is smaller than the bound, so neither is the search's.
            self.assertLessEqual(result.bound, mlst.search(instance, t=0.3, seed=1).size)

if __name__ == "__main__":
    unittest.main()
