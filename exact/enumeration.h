// A lower bound by exhaustive search for small sets: whether any set of at most k labels
// connects the graph, by depth-first search over the labels in decreasing rank with the
// rank sum as its pruning rule. Where the LP sits at the counting bound with many labels
// at fractional values (dense instances, optimum 2 to 5), CBC's tree barely moves the
// bound, while this search settles small k outright.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "exact/separation.h"

namespace mlst {

struct SmallSetSearch {
  enum Outcome { kNoSet, kFound, kStopped };
  Outcome outcome = kStopped;
  std::vector<int> labels;  // kFound: a connecting set of at most k labels, ascending
  std::int64_t nodes = 0;   // sets looked at
};

// Looks for a connecting set of at most `k` labels of `graph`. kNoSet proves that every
// connecting set has more than k labels; kStopped (once `stop` answered true; it is asked
// every few thousand sets) proves nothing.
SmallSetSearch SearchSmallConnectingSet(const CutGraph& graph, int k, const std::function<bool()>& stop);

}  // namespace mlst

namespace mlst {

class BranchAndCutState;

// Raises the state's bound by SearchSmallConnectingSet, k = bound, bound + 1, ... below
// the best set's size, each proof raising the bound to k + 1 and each set found (checked
// to connect) offered to the state, for `seconds` or until the state's time is up. A
// proof that took t seconds lets the search go on until ten times t after it, up to
// `most` seconds in all. Returns the sets looked at.
std::int64_t RaiseBoundBySmallSets(const std::shared_ptr<const CutGraph>& graph, BranchAndCutState& state,
                                   double seconds, double most);

}  // namespace mlst
