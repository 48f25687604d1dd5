// The search's move counts taken from scratch: what the incremental evaluator keeps up to
// date must equal them after every move. For the tests and the move benchmark only.
#pragma once

#include <utility>
#include <vector>

#include "core/instance.h"
#include "core/union_find.h"

namespace mlst {

// Union-find over the vertices that evaluates a move from scratch: the components of a
// set with one of its labels left out, and then, without changing them, how many of
// those components each outside label's edges would merge. The search keeps these
// counts up to date instead (IncrementalEvaluator); this is the count they must match.
class MoveEvaluator {
 public:
  MoveEvaluator(int V, const EdgesByLabel& edgesByLabel);

  // Builds the components of the edges of `labels` other than `skipped` (-1 skips
  // none) and returns their number; Merges then works on them.
  int ComponentsWithout(const std::vector<int>& labels, int skipped);

  // The number of components of the last ComponentsWithout that the edges of `label`
  // join together; leaves those components as they are.
  int Merges(int label);

 private:
  const EdgesByLabel& edgesByLabel_;
  int V_;
  UnionFind forest_;             // the built components
  std::vector<int> component_;   // each vertex's root, flattened after a build
  TrialUnionFind trial_;         // over the roots, for one Merges call
};

// Bridges of the graph formed by a label set's edges, counted per label: the number of
// a label's edges whose removal alone would split a component. A lower bound on the
// components that dropping the label adds, found for all labels in one depth-first pass
// from scratch; the search keeps them up to date instead (IncrementalEvaluator).
class BridgeCounter {
 public:
  BridgeCounter(int V, int L, const EdgesByLabel& edgesByLabel);

  // Counts the bridges of the graph of `labels`; Bridges then answers per label.
  void Count(const std::vector<int>& labels);
  int Bridges(int label) const { return bridges_[label]; }

 private:
  const EdgesByLabel& edgesByLabel_;
  int V_;
  std::vector<int> bridges_;       // per label
  std::vector<int> start_;         // first incidence of each vertex, and one past the last
  std::vector<int> incidence_;     // edge ids, two entries per edge
  std::vector<int> edgeLabel_;     // per edge id
  std::vector<std::pair<int, int>> edgeEnds_;
  std::vector<int> order_;         // discovery time, 0 before the visit
  std::vector<int> low_;
  std::vector<int> next_;          // next incidence to scan, per vertex
  std::vector<int> parentEdge_;
  std::vector<int> stack_;
};

}  // namespace mlst
