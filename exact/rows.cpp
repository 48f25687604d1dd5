/*
 * Turns cuts, partition inequalities and the counting bound into one sparse row form, then hands
 * that form to COIN-OR. All rows are lower bounds, so each target gets COIN_DBL_MAX as its upper
 * limit.
 */
#include "exact/rows.h"

#include <CoinBuild.hpp>
#include <OsiRowCut.hpp>
#include <OsiSolverInterface.hpp>
#include <numeric>

namespace mlst {

// A cut is already a list of columns, so it only needs a coefficient 1 for each.
ModelRow RowOf(const LabelCut& cut) { return ModelRow{cut, std::vector<double>(cut.size(), 1.0), 1.0}; }

ModelRow RowOf(const PartitionCut& cut) { return ModelRow{cut.labels, cut.coefficients, cut.rhs}; }

// For 3 columns and lowerBound 2 this is x_0 + x_1 + x_2 >= 2.
ModelRow CountingRow(int columns, int lowerBound) {
  ModelRow row{std::vector<int>(columns), std::vector<double>(columns, 1.0), static_cast<double>(lowerBound)};
  std::iota(row.columns.begin(), row.columns.end(), 0);
  return row;
}

void AddRow(CoinBuild& build, const ModelRow& row) {
  build.addRow(static_cast<int>(row.columns.size()), row.columns.data(), row.coefficients.data(), row.lower,
               COIN_DBL_MAX);
}

void AddRow(OsiSolverInterface& solver, const ModelRow& row) {
  solver.addRow(static_cast<int>(row.columns.size()), row.columns.data(), row.coefficients.data(), row.lower,
                COIN_DBL_MAX);
}

OsiRowCut RowCut(const ModelRow& row, bool global) {
  OsiRowCut cut;
  cut.setRow(static_cast<int>(row.columns.size()), row.columns.data(), row.coefficients.data());
  cut.setLb(row.lower);
  cut.setUb(COIN_DBL_MAX);
  cut.setGloballyValid(global);
  return cut;
}

}  // namespace mlst
