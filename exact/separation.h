// Connectivity cuts of the label-cover model: for a vertex set S with 0 < |S| < V, at
// least one chosen label must have an edge with one end in S and the other outside.
#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "core/components.h"
#include "core/instance.h"

namespace mlst {

// The labels that have an edge across one vertex set, ascending; the cut says that at
// least one of them is chosen.
using LabelCut = std::vector<int>;

// The instance as the cuts see it: the edges of labels 0..L-1 without self-loops,
// which never cross a cut.
struct CutGraph {
  int vertices = 0;
  EdgesByLabel edgesByLabel;

  CutGraph(int V, int L, const EdgesByLabel& edges);
  int Labels() const { return static_cast<int>(edgesByLabel.size()); }
};

// Finds the components of label subsets of one CutGraph and the cuts around them.
// Keeps its union-find storage between calls; one finder per thread.
class CutFinder {
 public:
  explicit CutFinder(std::shared_ptr<const CutGraph> graph);

  // The number of components of the edges of the labels with chosen[label] != 0.
  int Components(const std::vector<char>& chosen);

  // One cut per component of the chosen labels' edges; none when they connect all
  // vertices. Every returned cut is violated by the chosen set itself.
  std::vector<LabelCut> ComponentCuts(const std::vector<char>& chosen);

  // A connecting label set rounded from a point (one value per label): labels in
  // decreasing value until they connect the graph, then, lowest value first, each
  // chosen label whose removal keeps the graph connected is dropped (see rounding.h;
  // once `stop` says yes the labels not yet tried stay). Ascending.
  std::vector<int> RoundToConnectedSet(const std::vector<double>& x, const std::function<bool()>& stop = {});

  const CutGraph& Graph() const { return *graph_; }

 private:
  // Numbers the components of the touched vertices 0..c-1 into componentOf_ and returns
  // the count of all components (a vertex no edge touches is one of its own, whose cut
  // has no label).
  int NumberComponents(const std::vector<char>& chosen);

  std::shared_ptr<const CutGraph> graph_;
  LabelComponents counter_;
  std::vector<int> componentOf_;  // by renumbered vertex (see LabelComponents)
};

// The cuts that the point `x` (one value per label) violates by more than a tolerance.
// At an integral point the search is exact: each component of the chosen labels' edges
// gives its cut, and no cut is missed when the chosen labels do not connect the graph.
// At a fractional point it is a heuristic: the components of the labels with value
// above 0 and of those with value at least 1/2, whichever cuts of theirs are violated.
std::vector<LabelCut> SeparateConnectivityCuts(CutFinder& finder, const std::vector<double>& x);

// A partition inequality: for a partition P of the vertices,
//   sum_l r_P(l) x_l >= |P| - 1,
// where r_P(l) is the number of merges that label l's edges make among the parts (the
// rank of l in the graph whose vertices are the parts). Any connecting set must merge
// the |P| parts into one. A cut is the case |P| = 2, the rank inequality below the
// partition into single vertices.
struct PartitionCut {
  std::vector<int> labels;        // those with r_P(l) > 0, ascending
  std::vector<double> coefficients;  // r_P(l), in the order of `labels`
  double rhs = 0.0;               // |P| - 1

  bool operator<(const PartitionCut& other) const {
    return std::tie(labels, coefficients, rhs) < std::tie(other.labels, other.coefficients, other.rhs);
  }
};

// The inequality of the partition given by `partOf` (a part number 0..parts-1 for
// each vertex).
PartitionCut PartitionInequality(const CutGraph& graph, const std::vector<int>& partOf, int parts);

// The sum of the inequality's left side at x.
double PartitionValue(const PartitionCut& cut, const std::vector<double>& x);

// The partition inequalities that x violates by more than a tolerance, among those of
// the partitions into the components of {l : x_l >= t} for a few thresholds t between
// 0 and 1 (a heuristic: the labels that x takes fully join the parts, the others are
// weighed by their merges among them).
std::vector<PartitionCut> SeparatePartitionInequalities(const CutGraph& graph, const std::vector<double>& x);

// The sum of x over the labels of `cut`.
double CutValue(const LabelCut& cut, const std::vector<double>& x);

// The bound ceil((V - 1) / r) sharpened: each label joins at most r_l components, where
// r_l is the vertex count minus the component count of its own edges, so the optimum is
// at least the fewest largest r_l that sum to V - 1.
int SimpleLowerBound(const CutGraph& graph);

}  // namespace mlst
