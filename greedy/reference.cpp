#include "greedy/reference.h"

#include <algorithm>
#include <boost/graph/connected_components.hpp>
#include <boost/range/iterator_range.hpp>

namespace mlst {

LabelGraph CreateEmptyGraph(int n) { return LabelGraph(n > 0 ? static_cast<std::size_t>(n) : 0); }

void GraphAddEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel) {
  for (const auto& [u, v] : edgesByLabel[label]) {
    // add_edge on array-stored vertices grows the vertex set to cover both endpoints.
    boost::add_edge(static_cast<std::size_t>(u), static_cast<std::size_t>(v), graph);
  }
}

void GraphRemoveEdgesByLabel(LabelGraph& graph, int label, const EdgesByLabel& edgesByLabel) {
  // The label's edges are the newest ones, so for each pair the newest edge joining u
  // and v is one of them. Removing that edge by its handle, never every edge between u
  // and v, keeps the parallel edges of chosen labels in place.
  const auto& edges = edgesByLabel[label];
  for (auto pair = edges.rbegin(); pair != edges.rend(); ++pair) {
    const auto u = static_cast<std::size_t>(pair->first);
    const auto v = static_cast<std::size_t>(pair->second);
    LabelGraph::edge_descriptor newest{};
    bool found = false;
    for (const auto& edge : boost::make_iterator_range(boost::out_edges(u, graph))) {
      if (boost::target(edge, graph) == v) {
        newest = edge;
        found = true;
      }
    }
    if (found) boost::remove_edge(newest, graph);
  }
}

int ConnectedComponents(const LabelGraph& graph, int n) {
  const std::size_t vertices = boost::num_vertices(graph);
  std::vector<int> component(std::max<std::size_t>(vertices, n > 0 ? static_cast<std::size_t>(n) : 0));
  if (vertices == 0) return 0;
  return static_cast<int>(boost::connected_components(
      graph, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, graph))));
}

std::vector<int> RunGreedyByTrials(int V, int L, const EdgesByLabel& edgesByLabel, std::mt19937_64& engine,
                                   std::uniform_real_distribution<double>& distribution) {
  LabelGraph graph = CreateEmptyGraph(V);
  CandidateList candidates = CreateLabelList(L);
  std::vector<int> chosen;
  std::vector<TrialRecord> trials;
  while (ConnectedComponents(graph, V) > 1 && !candidates.empty()) {
    trials.clear();
    for (auto candidate = candidates.begin(); candidate != candidates.end(); ++candidate) {
      GraphAddEdgesByLabel(graph, *candidate, edgesByLabel);
      trials.emplace_back(candidate, ConnectedComponents(graph, V));
      GraphRemoveEdgesByLabel(graph, *candidate, edgesByLabel);
    }
    const auto best = SelectBestLabel(trials, engine, distribution);
    const int label = *best;
    chosen.push_back(label);
    candidates.erase(best);
    GraphAddEdgesByLabel(graph, label, edgesByLabel);
  }
  return chosen;
}

}  // namespace mlst
