#include "exact/model.h"

#include <CoinBuild.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "exact/rows.h"

namespace mlst {

bool BuildLabelCoverModel(int labels, const StartingRows& rows, OsiClpSolverInterface& solver,
                          const std::function<bool()>& stop) {
  // Variables: x_l in {0, 1}, objective coefficient 1 each (minimise sum_l x_l).
  CoinBuild columns(1);
  for (int label = 0; label < labels; ++label) columns.addColumn(0, nullptr, nullptr, 0.0, 1.0, 1.0);
  solver.OsiSolverInterface::addCols(columns);
  for (int label = 0; label < labels; ++label) solver.setInteger(label);
  solver.setObjSense(1.0);

  // Connectivity: sum_{l in cut} x_l >= 1 for each cut known at the start, then the
  // starting partition inequalities.
  CoinBuild constraints;
  std::size_t added = 0;
  const auto stopped = [&] { return stop && ++added % 4096 == 0 && stop(); };
  for (const LabelCut& cut : rows.cuts) {
    if (stopped()) return false;
    AddRow(constraints, RowOf(cut));
  }
  for (const PartitionCut& cut : rows.partitions) AddRow(constraints, RowOf(cut));
  // The counting bound: sum_l x_l >= lowerBound.
  if (rows.lowerBound > 0 && labels > 0) AddRow(constraints, CountingRow(labels, rows.lowerBound));
  if (stop && stop()) return false;
  solver.OsiSolverInterface::addRows(constraints);
  return true;
}

namespace {

// The starting cuts without repeats: each cut is kept once, found again by a hash of
// its labels rather than by comparing long lists with long common beginnings.
class CutCollection {
 public:
  CutCollection() : seen_(0, Hash{&cuts_}, Same{&cuts_}) {}

  // Keeps `cut` unless it is kept already; returns whether it was new.
  bool Keep(LabelCut cut) {
    cuts_.push_back(std::move(cut));
    if (seen_.insert(cuts_.size() - 1).second) return true;
    cuts_.pop_back();
    return false;
  }

  std::size_t Size() const { return cuts_.size(); }

  // The cuts in increasing order.
  std::vector<LabelCut> Sorted() && {
    seen_.clear();
    std::sort(cuts_.begin(), cuts_.end());
    return std::move(cuts_);
  }

 private:
  struct Hash {
    const std::vector<LabelCut>* cuts;
    std::size_t operator()(std::size_t i) const {
      std::uint64_t hash = 14695981039346656037ull;
      for (const int label : (*cuts)[i]) hash = (hash ^ static_cast<std::uint32_t>(label)) * 1099511628211ull;
      return static_cast<std::size_t>(hash);
    }
  };
  struct Same {
    const std::vector<LabelCut>* cuts;
    bool operator()(std::size_t a, std::size_t b) const { return (*cuts)[a] == (*cuts)[b]; }
  };

  std::vector<LabelCut> cuts_;
  std::unordered_set<std::size_t, Hash, Same> seen_;
};

}  // namespace

StartingRows StartingCuts(CutFinder& finder, const std::vector<int>& greedyLabels, const std::function<bool()>& stop) {
  const CutGraph& graph = finder.Graph();
  CutCollection cuts;
  // Around each single vertex: the labels of its edges.
  std::vector<LabelCut> aroundVertex(graph.vertices);
  long long edges = 0;
  for (int label = 0; label < graph.Labels(); ++label) {
    edges += static_cast<long long>(graph.edgesByLabel[label].size());
    for (const auto& [u, v] : graph.edgesByLabel[label]) {
      for (const int vertex : {u, v}) {
        LabelCut& cut = aroundVertex[vertex];
        if (cut.empty() || cut.back() != label) cut.push_back(label);
      }
    }
  }
  for (LabelCut& cut : aroundVertex) cuts.Keep(std::move(cut));
  // Around the components of the greedy run's prefixes, longest first (few components
  // of many vertices each), until there are about as many as vertex cuts; the empty
  // prefix is left out: its components are the single vertices.
  const std::size_t enough = 2 * static_cast<std::size_t>(graph.vertices);
  const long long perPrefix = edges + graph.Labels();
  const long long workLimit = std::max(kPrefixCutWork, kPrefixCutWorkPerEdge * edges);
  const long long entryLimit = std::max(kPrefixCutEntries, kPrefixCutEntriesPerEdge * edges);
  long long work = 0, entries = 0;
  std::vector<char> chosen(graph.Labels(), 0);
  for (const int label : greedyLabels) chosen[label] = 1;
  for (std::size_t length = greedyLabels.size(); length-- > 1 && cuts.Size() < enough;) {
    chosen[greedyLabels[length]] = 0;
    work += perPrefix;
    if (work > workLimit || entries >= entryLimit || (stop && stop())) break;
    for (LabelCut& cut : finder.ComponentCuts(chosen)) {
      const long long size = static_cast<long long>(cut.size());
      if (entries + size <= entryLimit && cuts.Keep(std::move(cut))) entries += size;
    }
  }
  StartingRows rows;
  rows.cuts = std::move(cuts).Sorted();
  rows.lowerBound = SimpleLowerBound(graph);
  if (graph.vertices > 1) {
    std::vector<int> single(graph.vertices);
    std::iota(single.begin(), single.end(), 0);
    rows.partitions.push_back(PartitionInequality(graph, single, graph.vertices));
  }
  return rows;
}

std::vector<char> ColumnsAtHalf(const double* x, int columns) {
  std::vector<char> chosen(columns, 0);
  for (int column = 0; column < columns; ++column) chosen[column] = x[column] > 0.5 ? 1 : 0;
  return chosen;
}

std::vector<int> ChosenList(const std::vector<char>& chosen) {
  std::vector<int> columns;
  for (int column = 0; column < static_cast<int>(chosen.size()); ++column) {
    if (chosen[column]) columns.push_back(column);
  }
  return columns;
}

}  // namespace mlst
