#include "exact/flow_model.h"

#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <CoinBuild.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <string>

#include "exact/cbc_setup.h"
#include "exact/tolerance.h"

namespace mlst {

namespace {

// CBC's driver reports its stages here; nothing to do at any of them.
int IgnoreStage(CbcModel*, int) { return 0; }

// Fills `solver` (empty) with the flow model of the header; returns its label count.
int BuildFlowModel(int V, int L, const EdgesByLabel& edgesByLabel, OsiClpSolverInterface& solver) {
  const int labels = static_cast<int>(std::min<std::size_t>(L > 0 ? L : 0, edgesByLabel.size()));
  struct Arc {
    int from, to, label;
  };
  std::vector<Arc> arcs;
  for (int label = 0; label < labels; ++label) {
    for (const auto& [u, v] : edgesByLabel[label]) {
      if (u == v) continue;
      arcs.push_back({u, v, label});
      arcs.push_back({v, u, label});
    }
  }
  const int flowBase = labels;  // column of the flow on arc a: flowBase + a

  // Variables: x_l in {0, 1} with cost 1, then f_a >= 0 with cost 0.
  CoinBuild columns(1);
  for (int label = 0; label < labels; ++label) columns.addColumn(0, nullptr, nullptr, 0.0, 1.0, 1.0);
  for (std::size_t a = 0; a < arcs.size(); ++a) columns.addColumn(0, nullptr, nullptr, 0.0, V - 1.0, 0.0);
  solver.OsiSolverInterface::addCols(columns);
  for (int label = 0; label < labels; ++label) solver.setInteger(label);

  CoinBuild rows;
  // Conservation: inflow minus outflow is 1 at every vertex but the root.
  std::vector<std::vector<int>> columnsAt(V);
  std::vector<std::vector<double>> signsAt(V);
  for (std::size_t a = 0; a < arcs.size(); ++a) {
    const int column = flowBase + static_cast<int>(a);
    columnsAt[arcs[a].to].push_back(column);
    signsAt[arcs[a].to].push_back(1.0);
    columnsAt[arcs[a].from].push_back(column);
    signsAt[arcs[a].from].push_back(-1.0);
  }
  for (int vertex = 1; vertex < V; ++vertex) {
    rows.addRow(static_cast<int>(columnsAt[vertex].size()), columnsAt[vertex].data(), signsAt[vertex].data(), 1.0,
                1.0);
  }
  // Capacity: f_a - (V - 1) x_l <= 0.
  for (std::size_t a = 0; a < arcs.size(); ++a) {
    const int columns2[2] = {flowBase + static_cast<int>(a), arcs[a].label};
    const double values[2] = {1.0, -(V - 1.0)};
    rows.addRow(2, columns2, values, -COIN_DBL_MAX, 0.0);
  }
  solver.OsiSolverInterface::addRows(rows);

  return labels;
}

}  // namespace

double FlowModelLpBound(int V, int L, const EdgesByLabel& edgesByLabel) {
  if (V <= 1) return 0.0;
  OsiClpSolverInterface solver;
  BuildFlowModel(V, L, edgesByLabel, solver);
  solver.messageHandler()->setLogLevel(0);
  solver.initialSolve();
  return solver.isProvenOptimal() ? solver.getObjValue() : 0.0;
}

FlowResult SolveFlowModel(int V, int L, const EdgesByLabel& edgesByLabel, double seconds) {
  FlowResult result;
  if (V <= 1) {
    result.proven = true;
    return result;
  }
  OsiClpSolverInterface solver;
  const int labels = BuildFlowModel(V, L, edgesByLabel, solver);
  CbcModel model(solver);
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  ConfigureCbcModel(model, false, 1, seconds);
  // CBC's standard driver, as its command-line program runs a model: preprocessing,
  // its cut generators and heuristics, all at their defaults.
  const std::string limit = std::to_string(seconds > 0.0 ? seconds : 1e9);
  const char* argv[] = {"flow", "-log", "0", "-slog", "0", "-seconds", limit.c_str(), "-solve", "-quit"};
  CbcMain1(static_cast<int>(sizeof(argv) / sizeof(argv[0])), argv, model, IgnoreStage, data);

  if (const double* solution = model.bestSolution()) {
    for (int label = 0; label < labels; ++label) {
      if (solution[label] > 0.5) result.labels.push_back(label);
    }
  }
  const double bound = model.getBestPossibleObjValue();
  result.proven = model.isProvenOptimal();
  result.lowerBound = result.proven ? static_cast<int>(result.labels.size())
                                    : std::isfinite(bound) ? static_cast<int>(RoundUpWithin(bound)) : 0;
  return result;
}

}  // namespace mlst
