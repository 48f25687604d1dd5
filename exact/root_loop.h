// The root cut loop before CBC, on the LP relaxation alone: solves it, adds the
// violated cuts of its optimum, and repeats. CBC takes an integral LP optimum at its
// root as solved without asking the cut generators, so its root must not be a
// disconnected integral point; an integral connected optimum solves the instance here.
#pragma once

#include <memory>
#include <vector>

#include "exact/exact.h"
#include "exact/model.h"
#include "exact/separation.h"
#include "exact/state.h"

namespace mlst {

// At most this many passes, and once the point is fractional the loop stops when
// kStallPasses passes in a row raised the value by less than kStallGain.
constexpr int kRootCutPasses = 1000;
constexpr int kStallPasses = 5;
constexpr double kStallGain = 1e-3;

// The last LP optimum of the loop.
struct RootPoint {
  std::vector<double> x;  // per column; empty when no LP was solved to optimality
  double value = 0.0;
};

// Runs the loop from `rows`, adding to them the cuts it adds to its LP; offers the
// rounded optima to `state` and raises its bound.
RootPoint RunRootCutLoop(const std::shared_ptr<const CutGraph>& graph, StartingRows& rows,
                         const ExactSettings& settings, BranchAndCutState& state);

}  // namespace mlst
