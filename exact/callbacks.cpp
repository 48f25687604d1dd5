#include "exact/callbacks.h"

#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>
#include <OsiSolverInterface.hpp>
#include <algorithm>
#include <utility>

#include "exact/model.h"
#include "exact/rows.h"

namespace mlst {

CallbackBase::CallbackBase(std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state)
    : graph_(graph), finder_(std::move(graph)), state_(std::move(state)) {}

CallbackBase::CallbackBase(const CallbackBase& other)
    : graph_(other.graph_), finder_(other.graph_), state_(other.state_) {}

ConnectivityCutGenerator::ConnectivityCutGenerator(std::shared_ptr<const CutGraph> graph, bool global,
                                                   bool partitions, std::shared_ptr<BranchAndCutState> state)
    : CallbackBase(std::move(graph), std::move(state)), global_(global), partitions_(partitions) {}

void ConnectivityCutGenerator::generateCuts(const OsiSolverInterface& si, OsiCuts& cs, const CglTreeInfo) {
  const std::vector<double> x = Point(si.getColSolution());
  const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder_, x);
  state_->Keep(cuts);
  for (const LabelCut& cut : cuts) cs.insert(RowCut(RowOf(cut), global_));
  if (!partitions_) return;
  for (const PartitionCut& cut : SeparatePartitionInequalities(*graph_, x)) cs.insert(RowCut(RowOf(cut), global_));
}

RoundingHeuristic::RoundingHeuristic(CbcModel& model, std::shared_ptr<const CutGraph> graph,
                                     std::shared_ptr<BranchAndCutState> state,
                                     std::shared_ptr<IncumbentFinderCalls> finderCalls)
    : CbcHeuristic(model), CallbackBase(std::move(graph), std::move(state)), finderCalls_(std::move(finderCalls)) {
  setHeuristicName("connecting rounding");
}

int RoundingHeuristic::solution(double& objectiveValue, double* newSolution) {
  const OsiSolverInterface* solver = model_->solver();
  if (!solver->isProvenOptimal() || solver->getNumCols() != Columns()) return 0;
  const std::vector<double> x = Point(solver->getColSolution());
  const std::vector<int> rounded = finder_.RoundToConnectedSet(x, [this] { return state_->TimeIsUp(); });
  state_->Offer(rounded, "rounding");
  // The LP point leads the finder to new regions, the best set is where its last call
  // stopped.
  if (finderCalls_->Active() && finderCalls_->Allowance() >= kLeastTreeCall) {
    finderCalls_->Improve(fromBest_ ? state_->Best() : rounded, x, finderCalls_->Allowance());
    fromBest_ = !fromBest_;
  }
  // The state's best: this rounding, the finder's set, or a set found elsewhere.
  const std::vector<int> set = state_->Best();
  if (static_cast<double>(set.size()) > objectiveValue - 0.5) return 0;
  std::fill(newSolution, newSolution + Columns(), 0.0);
  for (const int column : set) newSolution[column] = 1.0;
  objectiveValue = static_cast<double>(set.size());
  return 1;
}

IncumbentGuard::IncumbentGuard(std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state)
    : CallbackBase(std::move(graph), std::move(state)) {}

CbcEventHandler::CbcAction IncumbentGuard::event(CbcEvent whichEvent) {
  if (whichEvent == beforeSolution1 || whichEvent == beforeSolution2) {
    const double* solution = model_->bestSolution();
    if (!solution) return noAction;
    const std::vector<char> chosen = ColumnsAtHalf(solution, Columns());
    if (finder_.Components(chosen) <= 1) {
      state_->Offer(ChosenList(chosen), "cbc");
      return noAction;
    }
    // The integral point of a node: CBC asks the cut generator, whose cuts remove
    // it, and keeps the node open.
    if (whichEvent == beforeSolution1) return addCuts;
    // A solution from elsewhere (strong branching, a root that CBC took as solved):
    // refused, but CBC may have closed a node for it.
    state_->Refuse(finder_.ComponentCuts(chosen));
    return killSolution;
  }
  if (whichEvent == node || whichEvent == treeStatus) {
    state_->RaiseBoundInTime(model_->getBestPossibleObjValue());
    if (state_->TimeIsUp()) return stop;
  }
  return noAction;
}

}  // namespace mlst
