// The settings' incumbent finder as the branch and cut calls it: on model columns,
// within its share of the time in the tree, one call at a time, and with what it finds
// checked before the state takes it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "exact/column_map.h"
#include "exact/exact.h"
#include "exact/separation.h"
#include "exact/state.h"

namespace mlst {

// Seconds for the finder's calls outside the tree, before and after the root cut loop:
// 30% of the time left, at most kFinderCallSeconds (the finder ends sooner when it
// stops improving).
constexpr double kFinderCallSeconds = 30.0;
// A call in the tree is worth its set-up only with this many seconds of allowance.
constexpr double kLeastTreeCall = 0.02;
// Outside the tree, from a best set of at least kPatientLabels labels, the calls go on
// when they find nothing, each with twice the patience, up to kMostPatience. Sets that
// large are beyond the small-set search and the tree seldom moves their bound, so the
// run's progress is the finder's; near an isolated optimum a walk from the best set may
// need many times the usual stall to reach it, and a fresh walk from the same set may
// need far less: short calls first, then longer ones.
constexpr std::size_t kPatientLabels = 30;
constexpr int kMostPatience = 128;
// The longest walk that takes the rest of a run's time (see FinderTakesTheRest): a run
// without a time limit still reaches the tree.
constexpr double kLongestWalkSeconds = 300.0;

double OutsideCallSeconds(const BranchAndCutState& state);

class IncumbentFinderCalls {
 public:
  IncumbentFinderCalls(const ExactSettings& settings, std::shared_ptr<const ColumnMap> columns,
                       std::shared_ptr<const CutGraph> graph, std::shared_ptr<BranchAndCutState> state);

  // Whether the settings have a finder at all.
  bool Active() const { return static_cast<bool>(finder_); }

  // Seconds that a call in the tree may take now: the calls' share of the time so far
  // less what they took. Zero while another call runs.
  double Allowance();

  // One call of the finder from `start` (columns, a connecting set), with the point `x`
  // (per column; empty for none), at most `seconds`, the request's `patience` and
  // `threads`. The sets it reports on the way and the one it answers go to the state,
  // each once checked. Returns false, without a call, when another call is running, the
  // state is closed or the time is up.
  bool Improve(const std::vector<int>& start, const std::vector<double>& x, double seconds, int patience = 1,
               int threads = 1);

  // The calls outside the tree: from `start`, then from the best set again as long as
  // each call found a smaller best set (or, from a large best set, as long as the
  // patience may grow; see above), within `seconds` in all, on the settings' threads.
  void ImproveWhileGaining(std::vector<int> start, const std::vector<double>& x, double seconds);

  // Whether, after the root, the finder should take the time left: the root has left the
  // bound at the counting bound and the best set has kPatientLabels labels or more. There
  // the optimum is often the counting bound itself (planted instances are built so), which
  // only a set of that size proves, and the tree seldom raises a bound that large.
  bool FinderTakesTheRest(int countingBound) const;
  // Then one call from the best set, with the point `x`, that never stalls: it ends at the
  // bound, the stop or the time limit (at most kLongestWalkSeconds), on the settings'
  // threads. A walk that goes on finds what a series of short calls from the best set
  // misses, since its restarts start from new constructions.
  void ImproveToTheEnd(const std::vector<double>& x);

 private:
  // A set the finder answers or reports, taken by the state when it connects (and is
  // smaller than the best).
  void Offer(const std::vector<int>& labels);

  const IncumbentFinder finder_;
  const double share_;
  const int threads_;
  const std::shared_ptr<const ColumnMap> columns_;
  CutFinder cuts_;
  const std::shared_ptr<BranchAndCutState> state_;
  std::mutex mutex_;
  double spent_ = 0.0;
};

}  // namespace mlst
