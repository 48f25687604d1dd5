// Component counting for label sets, by union-find over storage that is kept between
// evaluations, so that an evaluation allocates nothing.
#pragma once

#include <boost/pending/disjoint_sets.hpp>

#include "shared/instance.h"
#include <utility>
#include <vector>

class ComponentCounter {
 public:
  // Storage for graphs on up to `vertices` vertices, plus `isolated` vertices that no
  // edge ever touches and that count as one component each.
  explicit ComponentCounter(int vertices, int isolated = 0);
  // The sets point into the counter's own storage.
  ComponentCounter(const ComponentCounter&) = delete;
  ComponentCounter& operator=(const ComponentCounter&) = delete;

  // Starts a new graph: `vertices` isolated vertices (at most the constructor's count).
  void Reset(int vertices);

  // Adds edges, each between two vertices below the count given to Reset.
  void AddEdges(const std::vector<std::pair<int, int>>& edges);

  // Components of the graph built since the last Reset (0 for a graph without vertices).
  int Components() const { return components_ + isolated_; }

  // The representative of the component of `vertex`.
  int Find(int vertex) { return sets_.find_set(vertex); }

 private:
  std::vector<int> rank_;
  std::vector<int> parent_;
  boost::disjoint_sets<int*, int*> sets_;
  int components_ = 0;  // among the vertices that edges may touch
  int isolated_ = 0;
};

// Renumbers the endpoints of `edgesByLabel` to 0..T-1, keeping their order, where T is
// the number of vertices below V that some edge touches, and returns V - T. Counting
// components can then leave out the untouched vertices, which are components of their
// own whatever labels are chosen: a huge declared V with few edges costs no memory.
int DropUntouchedVertices(int V, EdgesByLabel& edgesByLabel);
