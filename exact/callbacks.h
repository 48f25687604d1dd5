// The callbacks through which CBC's branch and cut asks the solver: for cuts, for sets
// rounded from its LP points, before it accepts a solution, and during each LP solve.
// CBC copies each of them per thread; a copy shares the state and has a finder of its
// own.
#pragma once

// CbcModel.hpp first: the other CBC headers rely on its declarations.
#include <CbcModel.hpp>
#include <CbcEventHandler.hpp>
#include <CbcHeuristic.hpp>
#include <CglCutGenerator.hpp>
#include <ClpEventHandler.hpp>
#include <memory>
#include <vector>

#include "exact/incumbent_calls.h"
#include "exact/separation.h"
#include "exact/state.h"

class OsiCuts;
class OsiSolverInterface;

namespace mlst {

// What the callbacks that look at points of the model share: the graph, a finder for
// the thread the callback serves, and the state that collects what they find.
class CallbackBase {
 protected:
  CallbackBase(std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state);
  // A copy serves another thread: a finder of its own.
  CallbackBase(const CallbackBase& other);
  CallbackBase& operator=(const CallbackBase&) = delete;
  ~CallbackBase() = default;

  int Columns() const { return graph_->Labels(); }
  // A point of the model (one value per column) as CBC or Clp holds it.
  std::vector<double> Point(const double* values) const { return {values, values + Columns()}; }

  std::shared_ptr<const CutGraph> graph_;
  CutFinder finder_;
  std::shared_ptr<BranchAndCutState> state_;
};

// Adds the violated connectivity cuts of each point that CBC asks about, fractional
// or integral; at integral points (CBC calls it at every solution) it is exact, so a
// disconnected candidate always gets a cut that removes it. Partition inequalities
// join them when the settings ask for them. The state keeps the cuts for a restart.
class ConnectivityCutGenerator : public CglCutGenerator, private CallbackBase {
 public:
  // `global`: the cuts are marked valid in every node, which they are.
  ConnectivityCutGenerator(std::shared_ptr<const CutGraph> graph, bool global, bool partitions,
                           std::shared_ptr<BranchAndCutState> state);
  ConnectivityCutGenerator(const ConnectivityCutGenerator& other) = default;

  CglCutGenerator* clone() const override { return new ConnectivityCutGenerator(*this); }

  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs, const CglTreeInfo = CglTreeInfo()) override;

 private:
  bool global_;
  bool partitions_;
};

// Rounds the LP point of a node to a connecting label set (CutFinder's rounding), so
// that the search finds sets that meet the bound without waiting for integral nodes;
// while their share of the time allows, the incumbent finder's calls improve the
// rounded set and the best set in turn.
class RoundingHeuristic : public CbcHeuristic, private CallbackBase {
 public:
  RoundingHeuristic(CbcModel& model, std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state,
                    std::shared_ptr<IncumbentFinderCalls> finderCalls);
  RoundingHeuristic(const RoundingHeuristic& other) = default;

  CbcHeuristic* clone() const override { return new RoundingHeuristic(*this); }
  void resetModel(CbcModel* model) override { model_ = model; }

  // Returns 1 with the state's best set in `newSolution` when it has fewer labels than
  // `objectiveValue`, the value to beat; 0 otherwise, and when the model's LP is not
  // solved to optimality.
  int solution(double& objectiveValue, double* newSolution) override;

 private:
  std::shared_ptr<IncumbentFinderCalls> finderCalls_;
  bool fromBest_ = false;
};

// Sees every solution before CBC accepts it and refuses one whose labels do not
// connect the graph, whatever proposed it; records the connecting ones and the bound,
// and stops the search once the time is up.
class IncumbentGuard : public CbcEventHandler, private CallbackBase {
 public:
  IncumbentGuard(std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state);
  IncumbentGuard(const IncumbentGuard& other) = default;

  CbcEventHandler* clone() const override { return new IncumbentGuard(*this); }

  CbcAction event(CbcEvent whichEvent) override;
  CbcAction event(CbcEvent whichEvent, void*) override { return event(whichEvent); }
};

// Ends an LP solve of Clp, with status "stopped by event", once the search's time is up
// (its deadline on the steady clock, or a stop signal), so that one long LP cannot
// outlast the limit. Clp's own wall-clock limit is not used: it reads the calendar
// clock, which can jump, while the state trusts CBC's bounds up to the steady
// deadline only. Copies of the solver (CBC's threads) carry copies of the handler.
// It looks at no point, so it needs no more than the state.
class LpDeadline : public ClpEventHandler {
 public:
  explicit LpDeadline(std::shared_ptr<const BranchAndCutState> state) : state_(std::move(state)) {}
  ClpEventHandler* clone() const override { return new LpDeadline(*this); }

  int event(Event whichEvent) override { return whichEvent == endOfIteration && state_->TimeIsUp() ? 0 : -1; }

 private:
  std::shared_ptr<const BranchAndCutState> state_;
};

}  // namespace mlst
