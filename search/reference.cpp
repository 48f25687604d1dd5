/*
 * Counts components, merges and bridges from the edge lists alone, keeping no counts from one
 * label set to the next. MoveEvaluator works in two steps: ComponentsWithout builds the components
 * and stores each vertex's representative, which Merges then reads, so it must run first.
 * BridgeCounter stands apart and finds bridges by one depth-first search over the edges of the
 * given labels.
 */
#include "search/reference.h"

#include <algorithm>

namespace mlst {

// ---------------------------------------------------------------------------------------
// MoveEvaluator

MoveEvaluator::MoveEvaluator(int V, const EdgesByLabel& edgesByLabel)
    : edgesByLabel_(edgesByLabel), V_(V > 0 ? V : 0), forest_(V_), component_(V_), trial_(V_) {}

// A skipped value that is no label, such as -1, gives the count for the whole set.
int MoveEvaluator::ComponentsWithout(const std::vector<int>& labels, int skipped) {
  forest_.Reset();
  for (int label : labels) {
    if (label == skipped) continue;
    for (const auto& [u, v] : edgesByLabel_[label]) forest_.Merge(u, v);
  }
  for (int vertex = 0; vertex < V_; ++vertex) component_[vertex] = forest_.Find(vertex);
  return forest_.Sets();
}

// Joins representatives in trial_, leaving forest_ and component_ as they are, so many labels can
// be tried after one drop. With components {0,1}, {2} and {3}, edges 1-2, 0-2 and 2-3 give 2
// merges, since 0-2 repeats a join.
int MoveEvaluator::Merges(int label) {
  trial_.StartTrial();
  int merges = 0;
  for (const auto& [u, v] : edgesByLabel_[label]) {
    const int a = component_[u];
    const int b = component_[v];
    if (a != b && trial_.Merge(a, b)) ++merges;
  }
  return merges;
}

// ---------------------------------------------------------------------------------------
// BridgeCounter

BridgeCounter::BridgeCounter(int V, int L, const EdgesByLabel& edgesByLabel)
    : edgesByLabel_(edgesByLabel),
      V_(V > 0 ? V : 0),
      bridges_(static_cast<std::size_t>(L > 0 ? L : 0), 0),
      start_(static_cast<std::size_t>(V_) + 1),
      order_(V_),
      low_(V_),
      next_(V_),
      parentEdge_(V_) {}

// Only the entries of the labels passed are renewed. Each label may appear once: a repeat would
// double its edges, and parallel edges are not bridges.
void BridgeCounter::Count(const std::vector<int>& labels) {
  edgeLabel_.clear();
  edgeEnds_.clear();
  std::fill(start_.begin(), start_.end(), 0);
  for (int label : labels) {
    bridges_[label] = 0;
    for (const auto& [u, v] : edgesByLabel_[label]) {
      if (u == v) continue;  // a loop is never a bridge
      edgeLabel_.push_back(label);
      edgeEnds_.emplace_back(u, v);
      ++start_[u + 1];
      ++start_[v + 1];
    }
  }
  // Degrees 1, 2, 1 become starts 0, 1, 3, 4.
  for (int vertex = 0; vertex < V_; ++vertex) start_[vertex + 1] += start_[vertex];
  incidence_.assign(2 * edgeEnds_.size(), 0);
  std::copy(start_.begin(), start_.end() - 1, next_.begin());
  for (int edge = 0; edge < static_cast<int>(edgeEnds_.size()); ++edge) {
    incidence_[next_[edgeEnds_[edge].first]++] = edge;
    incidence_[next_[edgeEnds_[edge].second]++] = edge;
  }
  std::fill(order_.begin(), order_.end(), 0);
  // The fill moved these cursors to the ends of their ranges; the search needs them at the starts
  // again.
  std::copy(start_.begin(), start_.end() - 1, next_.begin());
  int time = 0;
  // Depth-first search without recursion. The edge to the parent is skipped by its id,
  // not by its endpoint, so that a parallel edge counts as a second way back.
  for (int root = 0; root < V_; ++root) {
    if (order_[root] != 0 || start_[root] == start_[root + 1]) continue;
    order_[root] = low_[root] = ++time;
    parentEdge_[root] = -1;
    stack_.assign(1, root);
    while (!stack_.empty()) {
      const int vertex = stack_.back();
      if (next_[vertex] < start_[vertex + 1]) {
        const int edge = incidence_[next_[vertex]++];
        if (edge == parentEdge_[vertex]) continue;
        const auto& [a, b] = edgeEnds_[edge];
        const int other = a == vertex ? b : a;
        if (order_[other] == 0) {
          order_[other] = low_[other] = ++time;
          parentEdge_[other] = edge;
          stack_.push_back(other);
        } else {
          low_[vertex] = std::min(low_[vertex], order_[other]);
        }
        continue;
      }
      stack_.pop_back();
      if (stack_.empty()) break;
      const int parent = stack_.back();
      low_[parent] = std::min(low_[parent], low_[vertex]);
      // Nothing below the vertex reaches the parent or higher by another edge. In a triangle
      // numbered 1, 2, 3, every low falls to 1 and no edge counts; a vertex numbered 4 hanging
      // from 3 keeps low 4 > 3, a bridge.
      if (low_[vertex] > order_[parent]) ++bridges_[edgeLabel_[parentEdge_[vertex]]];
    }
  }
}

}  // namespace mlst
