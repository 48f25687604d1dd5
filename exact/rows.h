// Rows of the label-cover model: every cut and inequality becomes a row here, whether it
// starts the model, joins the root's LP or goes to CBC as a cut.
#pragma once

#include <vector>

#include "exact/separation.h"

class CoinBuild;
class OsiRowCut;
class OsiSolverInterface;

namespace mlst {

// sum_i coefficients[i] x_{columns[i]} >= lower; no upper limit.
struct ModelRow {
  std::vector<int> columns;
  std::vector<double> coefficients;
  double lower = 0.0;
};

// sum_{l in cut} x_l >= 1.
ModelRow RowOf(const LabelCut& cut);
// sum_l r_P(l) x_l >= |P| - 1.
ModelRow RowOf(const PartitionCut& cut);
// sum_l x_l >= lowerBound over all `columns` columns.
ModelRow CountingRow(int columns, int lowerBound);

// The row in each of the forms that COIN-OR takes it in.
void AddRow(CoinBuild& build, const ModelRow& row);
void AddRow(OsiSolverInterface& solver, const ModelRow& row);
// `global`: valid in every node of the tree, not only where it was found.
OsiRowCut RowCut(const ModelRow& row, bool global);

}  // namespace mlst
