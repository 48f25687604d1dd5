/*
 * Shrinks the label set in two passes, first by edges and then by domination, and gathers the
 * surviving labels' edges by model column. Three numberings are chained: the instance's label, its
 * place in `proper`, and its column.
 */
#include "exact/reduction.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "exact/domination.h"

namespace mlst {

ReducedLabels ReduceLabels(int V, int L, const EdgesByLabel& edgesByLabel, bool dominance,
                           const std::function<bool()>& stop) {
  const int instanceLabels = static_cast<int>(std::min<std::size_t>(L > 0 ? L : 0, edgesByLabel.size()));
  std::vector<int> properLabels;
  EdgesByLabel proper;
  for (int label = 0; label < instanceLabels; ++label) {
    const auto& edges = edgesByLabel[label];
    if (std::none_of(edges.begin(), edges.end(), [](const auto& edge) { return edge.first != edge.second; })) continue;
    properLabels.push_back(label);
    proper.push_back(edges);
  }
  std::vector<int> stand(proper.size());
  std::iota(stand.begin(), stand.end(), 0);
  if (dominance) stand = DominatingLabels(V, proper, stop);
  ReducedLabels reduced;
  std::vector<int> labelOfColumn;
  std::vector<int> columnOfProper(proper.size(), -1);
  for (std::size_t p = 0; p < proper.size(); ++p) {
    // Only a label that stands for itself gets a column; the others keep -1 here.
    if (stand[p] != static_cast<int>(p)) continue;
    columnOfProper[p] = static_cast<int>(labelOfColumn.size());
    labelOfColumn.push_back(properLabels[p]);
    reduced.edges.push_back(std::move(proper[p]));
  }
  std::vector<int> columnOfLabel(instanceLabels, -1);
  // stand[p] must name a label that stands for itself. With properLabels {0, 2, 5} and stand {0,
  // 0, 2}, labels 0 and 2 map to column 0, label 5 to column 1.
  for (std::size_t p = 0; p < proper.size(); ++p) columnOfLabel[properLabels[p]] = columnOfProper[stand[p]];
  reduced.columns = ColumnMap(std::move(labelOfColumn), std::move(columnOfLabel));
  return reduced;
}

}  // namespace mlst
