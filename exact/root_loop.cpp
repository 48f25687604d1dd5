/*
 * Tightens the LP relaxation by rounds of cuts and records each optimum on the way. Each pass
 * raises the shared bound, offers a rounded set, separates at the same point and resolves with the
 * new rows. It ends when bound and best set meet, nothing is violated, progress stalls, or the
 * passes or the time run out.
 */
#include "exact/root_loop.h"

#include <OsiClpSolverInterface.hpp>
#include <cmath>
#include <functional>

#include "exact/callbacks.h"
#include "exact/rows.h"
#include "exact/tolerance.h"

namespace mlst {

RootPoint RunRootCutLoop(const std::shared_ptr<const CutGraph>& graph, StartingRows& rows,
                         const ExactSettings& settings, BranchAndCutState& state) {
  const int labels = graph->Labels();
  CutFinder finder(graph);
  const std::function<bool()> stop = [&state] { return state.TimeIsUp(); };
  OsiClpSolverInterface lp;
  RootPoint root;
  if (!BuildLabelCoverModel(labels, rows, lp, stop)) return root;
  lp.messageHandler()->setLogLevel(settings.verbose ? 1 : 0);
  const LpDeadline deadline(state.shared_from_this());
  lp.getModelPtr()->passInEventHandler(&deadline);
  lp.initialSolve();
  double stallFrom = -COIN_DBL_MAX;
  int stalled = 0;
  for (int pass = 0; pass < kRootCutPasses && lp.isProvenOptimal() && !state.TimeIsUp(); ++pass) {
    const double value = lp.getObjValue();
    state.RaiseBound(value);
    const double* solution = lp.getColSolution();
    root.x.assign(solution, solution + labels);
    root.value = value;
    const std::vector<double>& x = root.x;
    state.Offer(finder.RoundToConnectedSet(x, stop), "rounding");
    if (state.Closed()) return root;
    const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder, x);
    const std::vector<PartitionCut> partitions =
        settings.partitions ? SeparatePartitionInequalities(*graph, x) : std::vector<PartitionCut>{};
    // With no violated row left, the columns at 1/2 or more are offered too, but only if they
    // connect the graph and the value is whole.
    if (cuts.empty() && partitions.empty()) {
      const std::vector<char> chosen = ColumnsAtHalf(solution, labels);
      if (finder.Components(chosen) <= 1 && std::fabs(value - std::round(value)) < kTolerance) {
        state.Offer(ChosenList(chosen), "rounding");
      }
      return root;
    }
    // Stalling counts at fractional points only, so an integral point that still violates cuts is
    // never left for lack of progress.
    if (!IsIntegralPoint(x)) {
      // Small gains add up, since stallFrom stays put until beaten by kStallGain: from 10.0, the
      // values 10.0004 and 10.0008 count as stalled, 10.0012 starts afresh.
      if (value >= stallFrom + kStallGain) {
        stallFrom = value;
        stalled = 0;
      } else if (++stalled >= kStallPasses) {
        return root;
      }
    }
    for (const LabelCut& cut : cuts) {
      AddRow(lp, RowOf(cut));
      rows.cuts.push_back(cut);
    }
    for (const PartitionCut& cut : partitions) {
      AddRow(lp, RowOf(cut));
      rows.partitions.push_back(cut);
    }
    lp.resolve();
  }
  return root;
}

}  // namespace mlst
