// Component counting for label sets, by union-find over storage that is kept between
// evaluations, so that an evaluation allocates nothing.
#pragma once

#include <boost/pending/disjoint_sets.hpp>
#include <utility>
#include <vector>

class ComponentCounter {
 public:
  // Storage for graphs on up to `vertices` vertices.
  explicit ComponentCounter(int vertices);
  // The sets point into the counter's own storage.
  ComponentCounter(const ComponentCounter&) = delete;
  ComponentCounter& operator=(const ComponentCounter&) = delete;

  // Starts a new graph: `vertices` isolated vertices (at most the constructor's count).
  void Reset(int vertices);

  // Adds edges, each between two vertices below the count given to Reset.
  void AddEdges(const std::vector<std::pair<int, int>>& edges);

  // Components of the graph built since the last Reset (0 for a graph without vertices).
  int Components() const { return components_; }

  // Whether vertex `u` and `v` lie in the same component.
  bool Connected(int u, int v);

  // The representative of the component of `vertex`.
  int Find(int vertex) { return sets_.find_set(vertex); }

 private:
  std::vector<int> rank_;
  std::vector<int> parent_;
  boost::disjoint_sets<int*, int*> sets_;
  int components_ = 0;
};
