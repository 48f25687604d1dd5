#include "exact/model.h"

#include <CoinBuild.hpp>
#include <OsiClpSolverInterface.hpp>
#include <numeric>
#include <set>

#include "exact/rows.h"

namespace mlst {

void BuildLabelCoverModel(int labels, const StartingRows& rows, OsiClpSolverInterface& solver) {
  // Variables: x_l in {0, 1}, objective coefficient 1 each (minimise sum_l x_l).
  CoinBuild columns(1);
  for (int label = 0; label < labels; ++label) columns.addColumn(0, nullptr, nullptr, 0.0, 1.0, 1.0);
  solver.OsiSolverInterface::addCols(columns);
  for (int label = 0; label < labels; ++label) solver.setInteger(label);
  solver.setObjSense(1.0);

  // Connectivity: sum_{l in cut} x_l >= 1 for each cut known at the start, then the
  // starting partition inequalities.
  CoinBuild constraints;
  for (const LabelCut& cut : rows.cuts) AddRow(constraints, RowOf(cut));
  for (const PartitionCut& cut : rows.partitions) AddRow(constraints, RowOf(cut));
  // The counting bound: sum_l x_l >= lowerBound.
  if (rows.lowerBound > 0 && labels > 0) AddRow(constraints, CountingRow(labels, rows.lowerBound));
  solver.OsiSolverInterface::addRows(constraints);
}

StartingRows StartingCuts(CutFinder& finder, const std::vector<int>& greedyLabels) {
  const CutGraph& graph = finder.Graph();
  std::set<LabelCut> cuts;
  // Around each single vertex: the labels of its edges.
  std::vector<LabelCut> aroundVertex(graph.vertices);
  for (int label = 0; label < graph.Labels(); ++label) {
    for (const auto& [u, v] : graph.edgesByLabel[label]) {
      for (const int vertex : {u, v}) {
        LabelCut& cut = aroundVertex[vertex];
        if (cut.empty() || cut.back() != label) cut.push_back(label);
      }
    }
  }
  cuts.insert(aroundVertex.begin(), aroundVertex.end());
  // Around the components of the greedy run's prefixes, longest first (few components
  // of many vertices each), until there are about as many as vertex cuts; the empty
  // prefix is left out: its components are the single vertices.
  const std::size_t enough = 2 * aroundVertex.size();
  for (std::size_t length = greedyLabels.size(); length-- > 1 && cuts.size() < enough;) {
    std::vector<char> chosen(graph.Labels(), 0);
    for (std::size_t i = 0; i < length; ++i) chosen[greedyLabels[i]] = 1;
    for (LabelCut& cut : finder.ComponentCuts(chosen)) cuts.insert(std::move(cut));
  }
  StartingRows rows;
  rows.cuts.assign(cuts.begin(), cuts.end());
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
