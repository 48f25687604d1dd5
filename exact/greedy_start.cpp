#include "exact/greedy_start.h"

#include <queue>
#include <utility>

#include "core/union_find.h"

namespace mlst {

namespace {

// The components of the columns chosen so far, and what another column would merge.
class Merger {
 public:
  explicit Merger(const CutGraph& graph) : graph_(graph), sets_(graph.vertices), trial_(graph.vertices) {}

  int Components() const { return sets_.Sets(); }

  // The components that the column's edges would merge into others.
  int Merges(int column) {
    trial_.StartTrial();
    int merges = 0;
    for (const auto& [u, v] : graph_.edgesByLabel[column]) {
      merges += trial_.Merge(sets_.Find(u), sets_.Find(v)) ? 1 : 0;
    }
    return merges;
  }

  void Add(int column) {
    for (const auto& [u, v] : graph_.edgesByLabel[column]) sets_.Merge(u, v);
  }

 private:
  const CutGraph& graph_;
  UnionFind sets_;
  TrialUnionFind trial_;
};

}  // namespace

GreedyStart RunGreedyStart(const CutGraph& graph, const std::function<bool()>& stop) {
  GreedyStart start;
  Merger merger(graph);
  const int columns = graph.Labels();
  // (merges, -column): the most merges first, of equal ones the lowest column.
  std::priority_queue<std::pair<int, int>> queue;
  for (int column = 0; column < columns && merger.Components() > 1; ++column) {
    if (stop && column % 1024 == 0 && stop()) {
      start.stopped = true;
      break;
    }
    const int merges = merger.Merges(column);
    if (merges > 0) queue.emplace(merges, -column);
  }
  std::vector<char> chosen(columns, 0);
  while (!start.stopped && merger.Components() > 1 && !queue.empty()) {
    if (stop && stop()) {
      start.stopped = true;
      break;
    }
    const int column = -queue.top().second;
    queue.pop();
    const int merges = merger.Merges(column);
    if (merges == 0) continue;
    // Every count in the queue bounds its column's from above: a count that still tops
    // them all is the largest.
    if (!queue.empty() && std::make_pair(merges, -column) < queue.top()) {
      queue.emplace(merges, -column);
      continue;
    }
    merger.Add(column);
    chosen[column] = 1;
    start.columns.push_back(column);
  }
  for (int column = 0; column < columns && merger.Components() > 1; ++column) {
    if (chosen[column] || merger.Merges(column) == 0) continue;
    merger.Add(column);
    start.columns.push_back(column);
  }
  return start;
}

}  // namespace mlst
