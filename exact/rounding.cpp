#include "exact/rounding.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/union_find.h"

namespace mlst {

namespace {

class Dropper {
 public:
  Dropper(const CutGraph& graph, const std::vector<int>& order, const std::function<bool()>& stop)
      : graph_(graph), order_(order), stop_(stop), kept_(order.size(), 1), sets_(graph.vertices) {}

  // Decides the columns order_[low..high]. On entry the union-find holds the columns kept
  // before `low` and all those after `high`.
  void Decide(std::size_t low, std::size_t high) {
    if (stopped_ || (stop_ && (stopped_ = stop_()))) return;  // the untried columns stay
    if (low == high) {
      kept_[low] = sets_.Sets() > 1 ? 1 : 0;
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
  UndoableUnionFind sets_;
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
  UndoableUnionFind sets(graph.vertices);
  std::vector<int> taken;
  for (const int column : byValue) {
    if (sets.Sets() <= 1) break;
    const int before = sets.Sets();
    for (const auto& [u, v] : graph.edgesByLabel[column]) sets.Merge(u, v);
    // A column that merged nothing when it came would be dropped when tried: every column
    // of a higher value is still in the set then, and they join its edges' ends.
    if (sets.Sets() < before) taken.push_back(column);
  }
  // Lowest value first.
  std::reverse(taken.begin(), taken.end());
  return DropRedundantColumns(graph, taken, stop);
}

}  // namespace mlst
