#include "exact/rounding.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace mlst {

namespace {

// A union-find by size without path compression, so that Undo can take back its merges
// in the reverse order of making them.
class UndoUnionFind {
 public:
  explicit UndoUnionFind(int elements) : parent_(elements), size_(elements, 1), components_(elements) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }

  int Components() const { return components_; }
  std::size_t Mark() const { return merged_.size(); }

  void Merge(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (size_[a] > size_[b]) std::swap(a, b);
    parent_[a] = b;
    size_[b] += size_[a];
    merged_.push_back(a);
    --components_;
  }

  // Takes back the merges made since `mark`.
  void Undo(std::size_t mark) {
    while (merged_.size() > mark) {
      const int a = merged_.back();
      merged_.pop_back();
      size_[parent_[a]] -= size_[a];
      parent_[a] = a;
      ++components_;
    }
  }

 private:
  int Find(int a) const {
    while (parent_[a] != a) a = parent_[a];
    return a;
  }

  std::vector<int> parent_;
  std::vector<int> size_;
  std::vector<int> merged_;  // the roots that merges hung below others, in order
  int components_;
};

class Dropper {
 public:
  Dropper(const CutGraph& graph, const std::vector<int>& order, const std::function<bool()>& stop)
      : graph_(graph), order_(order), stop_(stop), kept_(order.size(), 1), sets_(graph.vertices) {}

  // Decides the columns order_[low..high]. On entry the union-find holds the columns kept
  // before `low` and all those after `high`.
  void Decide(std::size_t low, std::size_t high) {
    if (stopped_ || (stop_ && (stopped_ = stop_()))) return;  // the untried columns stay
    if (low == high) {
      kept_[low] = sets_.Components() > 1 ? 1 : 0;
      return;
    }
    const std::size_t middle = low + (high - low) / 2;
    std::size_t mark = sets_.Mark();
    for (std::size_t i = middle + 1; i <= high; ++i) Add(order_[i]);
    Decide(low, middle);
    sets_.Undo(mark);
    mark = sets_.Mark();
    for (std::size_t i = low; i <= middle; ++i) {
      if (kept_[i]) Add(order_[i]);
    }
    Decide(middle + 1, high);
    sets_.Undo(mark);
  }

  std::vector<int> Kept() const {
    std::vector<int> columns;
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (kept_[i]) columns.push_back(order_[i]);
    }
    std::sort(columns.begin(), columns.end());
    return columns;
  }

 private:
  void Add(int column) {
    for (const auto& [u, v] : graph_.edgesByLabel[column]) sets_.Merge(u, v);
  }

  const CutGraph& graph_;
  const std::vector<int>& order_;
  const std::function<bool()>& stop_;
  std::vector<char> kept_;
  UndoUnionFind sets_;
  bool stopped_ = false;
};

}  // namespace

std::vector<int> DropRedundantColumns(const CutGraph& graph, const std::vector<int>& order,
                                      const std::function<bool()>& stop) {
  if (order.empty()) return {};
  Dropper dropper(graph, order, stop);
  dropper.Decide(0, order.size() - 1);
  return dropper.Kept();
}

std::vector<int> RoundToConnectingColumns(const CutGraph& graph, const std::vector<double>& x,
                                          const std::function<bool()>& stop) {
  const int columns = graph.Labels();
  std::vector<int> byValue(columns);
  std::iota(byValue.begin(), byValue.end(), 0);
  std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) { return x[a] > x[b]; });
  UndoUnionFind sets(graph.vertices);
  std::vector<int> taken;
  for (const int column : byValue) {
    if (sets.Components() <= 1) break;
    const int before = sets.Components();
    for (const auto& [u, v] : graph.edgesByLabel[column]) sets.Merge(u, v);
    // A column that merged nothing when it came would be dropped when tried: every column
    // of a higher value is still in the set then, and they join its edges' ends.
    if (sets.Components() < before) taken.push_back(column);
  }
  // Lowest value first.
  std::reverse(taken.begin(), taken.end());
  return DropRedundantColumns(graph, taken, stop);
}

}  // namespace mlst
