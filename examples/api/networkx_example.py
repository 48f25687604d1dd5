import networkx as nx

import mlst

# Ten vertices. Labels 0, 1 and 2 each join four of them in a path; together they span
# all ten. Every label has at most three edges, and nine merges are needed, so no two
# labels can connect the graph: the optimum is 3. Labels 3 to 5 are decoys.
graph = nx.MultiGraph()
for label in range(3):
    for step in range(3):
        u = 3 * label + step
        graph.add_edge(u, u + 1, label=label)
graph.add_edges_from([(0, 4, {"label": 3}), (4, 8, {"label": 3}), (1, 5, {"label": 4}),
                      (5, 9, {"label": 4}), (2, 6, {"label": 5}), (3, 7, {"label": 5})])

instance = mlst.from_networkx(graph, label="label")
greedy = mlst.greedy(instance, seed=1)
search = mlst.search(instance, t=1, seed=1)
exact = mlst.exact(instance, t=10)
print("greedy", greedy.labels, "search", search.labels, "exact", exact.labels, "proven", exact.proven)
assert exact.proven and exact.size == 3

# Every answer connects the graph: by the library's count and by NetworkX's own.
for result in (greedy, search, exact):
    assert mlst.components(instance, result.labels) == 1
    chosen = nx.Graph()
    chosen.add_nodes_from(graph)
    chosen.add_edges_from((u, v) for u, v, label in graph.edges(data="label") if label in result.labels)
    assert nx.is_connected(chosen)
