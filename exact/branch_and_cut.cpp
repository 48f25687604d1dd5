#include "exact/branch_and_cut.h"

// CbcModel.hpp first: the other CBC headers rely on its declarations.
#include <CbcModel.hpp>
#include <CbcCutGenerator.hpp>
#include <OsiClpSolverInterface.hpp>
#include <vector>

#include "exact/callbacks.h"
#include "exact/cbc_setup.h"

namespace mlst {

int RunBranchAndCut(const std::shared_ptr<const CutGraph>& graph, const StartingRows& rows,
                    const ExactSettings& settings, double seconds, BranchAndCutState& state,
                    const std::shared_ptr<IncumbentFinderCalls>& finderCalls) {
  const int labels = graph->Labels();
  OsiClpSolverInterface solver;
  if (!BuildLabelCoverModel(labels, rows, solver, [&state] { return state.TimeIsUp(); }) || state.TimeIsUp()) {
    return 0;
  }
  const LpDeadline lpDeadline(state.shared_from_this());
  solver.getModelPtr()->passInEventHandler(&lpDeadline);
  CbcModel model(solver);
  ConfigureCbcModel(model, settings.verbose, settings.threads, seconds);
  // Global: a connectivity cut holds in every node. CBC 2.10's threaded search fails
  // an assertion on its pool of global cuts, so with threads they stay local to the
  // node where they were found (and are found again where needed).
  const bool global = settings.threads <= 1;
  ConnectivityCutGenerator generator(graph, global, settings.partitions, state.shared_from_this());
  model.addCutGenerator(&generator, 1, "connectivity", true, true, false, 1);
  model.cutGenerator(0)->setGlobalCuts(global);
  // "Must call again": CBC asks only such generators about a node's integral point,
  // and keeps the node open when they cut it off (the guard's answer addCuts).
  model.cutGenerator(0)->setMustCallAgain(true);
  RoundingHeuristic rounding(model, graph, state.shared_from_this(), finderCalls);
  model.addHeuristic(&rounding);
  const IncumbentGuard guard(graph, state.shared_from_this());
  model.passInEventHandler(&guard);
  // The objective counts labels, so only a set with one label fewer is worth finding.
  model.setCutoffIncrement(1.0 - 1e-4);
  const std::vector<int> best = state.Best();
  std::vector<double> incumbent(labels, 0.0);
  for (const int column : best) incumbent[column] = 1.0;
  model.setBestSolution(incumbent.data(), labels, static_cast<double>(best.size()));

  model.initialSolve();
  model.branchAndBound();

  if (const double* solution = model.bestSolution()) {
    const std::vector<char> chosen = ColumnsAtHalf(solution, labels);
    CutFinder finder(graph);
    if (finder.Components(chosen) <= 1) state.Offer(ChosenList(chosen), "cbc");
  }
  // CBC calls its search finished when a root LP was cut short at the deadline (it
  // takes the root for infeasible); RaiseBoundInTime trusts only what came before it.
  const bool finished = model.status() == 0 && (model.isProvenOptimal() || model.isProvenInfeasible());
  state.RaiseBoundInTime(finished ? static_cast<double>(state.Best().size()) : model.getBestPossibleObjValue());
  return model.getNodeCount();
}

}  // namespace mlst
