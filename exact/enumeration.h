// A lower bound by exhaustive search for small sets: whether any set of at most k labels
// connects the graph. Any connecting set has, for each component of its chosen labels'
// edges, a label leaving it; so the search branches over the labels leaving the
// component with the fewest of them, each sibling leaving out the ones before it (a set
// holding one of those was searched under that one). A label whose rank (its merges
// among the components) with the largest ranks of the other labels left cannot make the
// merges needed is in no set below, so it is left out, and the component branched on
// is the one with the fewest labels that are not. It prunes when the largest ranks
// cannot merge the components into one, when a component has no label leaving it, and
// when more components than labels left have pairwise disjoint labels. Down to a few
// labels left it works on the graph contracted by the chosen labels; the last few are
// chosen over bitsets of the components each label touches, and a set touching all of
// them is checked to connect.
// Where the LP sits at the counting bound with many labels at fractional values (dense
// instances, optimum 2 to 6), CBC's tree barely moves the bound, while this search
// settles such k outright.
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

// The labels left at which the search turns from contracted graphs to bitsets.
constexpr int kBitsetLabels = 5;

// Looks for a connecting set of at most `k` labels of `graph`. kNoSet proves that every
// connecting set has more than k labels; kStopped (once `stop` answered true; it is asked
// after every 64 sets or about a million edges looked at, and when the search's storage
// would pass a few times the graph's) proves nothing; with several `threads`, `stop` is
// asked from each of them. `bitsetLabels` other than the default only for tests of both
// ways. With several threads the root's branches are shared out among them.
SmallSetSearch SearchSmallConnectingSet(const CutGraph& graph, int k, const std::function<bool()>& stop,
                                        int bitsetLabels = kBitsetLabels, int threads = 1);

}  // namespace mlst

namespace mlst {

class BranchAndCutState;

// Raises the state's bound by SearchSmallConnectingSet, k = bound, bound + 1, ... below
// the best set's size, each proof raising the bound to k + 1 and each set found (checked
// to connect) offered to the state, for `seconds` or until the state's time is up; once
// it has proven a bound, for `most` seconds in all, and the last k below the best set
// until the state's time is up; on `threads` threads. Returns the sets looked at.
std::int64_t RaiseBoundBySmallSets(const std::shared_ptr<const CutGraph>& graph, BranchAndCutState& state,
                                   double seconds, double most, int threads = 1);

}  // namespace mlst
