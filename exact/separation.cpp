/*
 * Finds rows that a point of the model violates, by looking at the components that its high-valued
 * labels leave. CutFinder numbers those components and collects the labels crossing each one; the
 * partition routines contract them to parts and weigh each label by its merges. Both separators
 * try several thresholds, keep what is violated beyond the tolerance and drop repeats.
 */
#include "exact/separation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <utility>

#include "exact/rounding.h"
#include "exact/tolerance.h"
#include "core/label_bound.h"
#include "core/union_find.h"

namespace mlst {

CutGraph::CutGraph(int V, int L, const EdgesByLabel& edges) : vertices(V > 0 ? V : 0) {
  const std::size_t labels = std::min<std::size_t>(L > 0 ? L : 0, edges.size());
  edgesByLabel.resize(labels);
  for (std::size_t label = 0; label < labels; ++label) {
    for (const auto& [u, v] : edges[label]) {
      if (u != v) edgesByLabel[label].emplace_back(u, v);
    }
  }
}

// The initialisers depend on the order of the member declarations: counter_ reads graph_, and
// componentOf_ takes its size from counter_.
CutFinder::CutFinder(std::shared_ptr<const CutGraph> graph)
    : graph_(std::move(graph)),
      counter_(graph_->vertices, graph_->edgesByLabel),
      componentOf_(counter_.TouchedVertices(), 0) {}

int CutFinder::NumberComponents(const std::vector<char>& chosen) {
  counter_.Clear();
  for (int label = 0; label < graph_->Labels(); ++label) {
    if (chosen[label]) counter_.AddLabel(label);
  }
  const int count = counter_.Components();
  // With one component or none componentOf_ keeps its old numbers, so callers must check the count
  // before reading it.
  if (count <= 1) return count;
  const int touched = counter_.TouchedVertices();
  std::vector<int> numberOf(touched, -1);
  int next = 0;
  for (int vertex = 0; vertex < touched; ++vertex) {
    // Numbers go to roots in order of first appearance, so touched components take the lowest
    // numbers and untouched vertices are left the rest.
    int& number = numberOf[counter_.Find(vertex)];
    if (number < 0) number = next++;
    componentOf_[vertex] = number;
  }
  return count;
}

int CutFinder::Components(const std::vector<char>& chosen) { return NumberComponents(chosen); }

std::vector<LabelCut> CutFinder::ComponentCuts(const std::vector<char>& chosen) {
  const int count = NumberComponents(chosen);
  if (count <= 1) return {};
  // Entries beyond the touched components stay empty. An empty cut has value 0, so it counts as
  // violated at every point.
  std::vector<LabelCut> cuts(count);
  for (int label = 0; label < graph_->Labels(); ++label) {
    for (const auto& [u, v] : counter_.EdgesOf(label)) {
      const int a = componentOf_[u];
      const int b = componentOf_[v];
      // An edge inside a component crosses no cut; any other crosses two, one at each end. With
      // components {0, 1} and {2}, a label with edges 0-2 and 1-2 is entered once in each cut.
      if (a == b) continue;
      // Labels are visited in order, so a repeat can only be the last entry.
      if (cuts[a].empty() || cuts[a].back() != label) cuts[a].push_back(label);
      if (cuts[b].empty() || cuts[b].back() != label) cuts[b].push_back(label);
    }
  }
  return cuts;
}

std::vector<int> CutFinder::RoundToConnectedSet(const std::vector<double>& x, const std::function<bool()>& stop) {
  return RoundToConnectingColumns(*graph_, x, stop);
}

double CutValue(const LabelCut& cut, const std::vector<double>& x) {
  double sum = 0.0;
  for (const int label : cut) sum += x[label];
  return sum;
}

std::vector<LabelCut> SeparateConnectivityCuts(CutFinder& finder, const std::vector<double>& x) {
  const int labels = finder.Graph().Labels();
  const bool integral = IsIntegralPoint(x);
  // At an integral point the support and the labels at 1/2 or more are the same set.
  const std::vector<double> thresholds = integral ? std::vector<double>{0.5} : std::vector<double>{kTolerance, 0.5};
  std::vector<LabelCut> violated;
  std::set<LabelCut> seen;
  std::vector<char> chosen(labels, 0);
  for (const double threshold : thresholds) {
    // A cut around a component holds only labels that are not chosen, so at threshold 0.5 its
    // values are each below 1/2: two labels at 0.4 sum to 0.8 and violate it, three sum to 1.2 and
    // do not.
    for (int label = 0; label < labels; ++label) chosen[label] = x[label] >= threshold ? 1 : 0;
    for (LabelCut& cut : finder.ComponentCuts(chosen)) {
      if (CutValue(cut, x) < 1.0 - kTolerance && seen.insert(cut).second) violated.push_back(std::move(cut));
    }
  }
  return violated;
}

int SimpleLowerBound(const CutGraph& graph) {
  return MergeCountLowerBound(graph.vertices, graph.Labels(), graph.edgesByLabel);
}

PartitionCut PartitionInequality(const CutGraph& graph, const std::vector<int>& partOf, int parts) {
  PartitionCut cut;
  cut.rhs = parts - 1.0;
  TrialUnionFind merged(parts);
  for (int label = 0; label < graph.Labels(); ++label) {
    // Each label must start from separate parts. Merges left over from the label before would
    // lower its coefficient and could make the inequality cut off connecting sets.
    merged.StartTrial();
    int merges = 0;
    // Only edges that join two parts still apart count: edges 0-1, 1-2 and 0-2 among three parts
    // give 2 merges, not 3.
    for (const auto& [u, v] : graph.edgesByLabel[label]) merges += merged.Merge(partOf[u], partOf[v]) ? 1 : 0;
    if (merges == 0) continue;
    cut.labels.push_back(label);
    cut.coefficients.push_back(merges);
  }
  return cut;
}

double PartitionValue(const PartitionCut& cut, const std::vector<double>& x) {
  double sum = 0.0;
  for (std::size_t i = 0; i < cut.labels.size(); ++i) sum += cut.coefficients[i] * x[cut.labels[i]];
  return sum;
}

std::vector<PartitionCut> SeparatePartitionInequalities(const CutGraph& graph, const std::vector<double>& x) {
  std::vector<PartitionCut> violated;
  std::set<PartitionCut> seen;
  const int V = graph.vertices;
  TrialUnionFind components(V);
  // Lower thresholds admit more labels and so give coarser partitions; neighbouring thresholds may
  // give the same one. On a triangle with one label per edge, all at 0.5, the first threshold
  // leaves 3 parts and 1.5 < 2 is violated, though every vertex cut holds with 0.5 + 0.5 = 1.
  for (const double threshold : {1.0 - kTolerance, 0.75, 0.5, 0.25, kTolerance}) {
    components.StartTrial();
    for (int label = 0; label < graph.Labels(); ++label) {
      if (x[label] < threshold) continue;
      for (const auto& [u, v] : graph.edgesByLabel[label]) components.Merge(u, v);
    }
    std::vector<int> partOf(V, -1), numberOf(V, -1);
    int parts = 0;
    for (int vertex = 0; vertex < V; ++vertex) {
      int& number = numberOf[components.Find(vertex)];
      if (number < 0) number = parts++;
      partOf[vertex] = number;
    }
    // A single part would only say 0 >= 0.
    if (parts <= 1) continue;
    PartitionCut cut = PartitionInequality(graph, partOf, parts);
    // The insert copies the cut into `seen`, which leaves the original free to be moved.
    if (PartitionValue(cut, x) < cut.rhs - kTolerance && seen.insert(cut).second) violated.push_back(std::move(cut));
  }
  return violated;
}

}  // namespace mlst
