// Exact solving of the minimum label spanning tree problem: branch and cut in CBC on
// the label-cover model, with connectivity cuts added during the search.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/instance.h"

namespace mlst {

// One state of the search: the best lower bound proven so far and the size of the
// best connecting label set found so far.
struct BranchAndCutProgress {
  int bound = 0;
  int best = 0;
  // What found the best set: "greedy" (the start), "all labels" (the start without the
  // greedy run), "init" (ExactSettings::incumbent), "rounding" (an LP point rounded),
  // "cbc" (an integral point of CBC's tree), "search" (the incumbent finder), "enumeration"
  // (the small-set search before the tree).
  const char* source = "";
};

// What the incumbent finder is asked to improve.
struct IncumbentRequest {
  std::vector<int> start;      // a connecting set of the instance's labels, ascending
  std::vector<double> values;  // per instance label, the LP point `start` was rounded from
                               // (0 for labels the model leaves out); empty outside the LP
  int bound = 0;               // no connecting set is smaller: a set of this size ends the call
  double seconds = 0.0;        // the call's time budget
  std::function<bool()> stop;  // true once the solver's time is up or a stop was asked
  // The call may go on without finding a smaller set this many times as long as usual:
  // more where the run has nothing better to do with its time. 0: it never stalls, and
  // ends with its budget, the bound or the stop.
  int patience = 1;
  // Walks the call may run side by side, one thread each: the run's threads outside the
  // tree, where they would wait otherwise; one in the tree, whose threads are CBC's.
  int threads = 1;
  // Called, when set, with each smaller set the call finds, on the calling thread, as it
  // finds it: a long call's progress is the run's at once.
  std::function<void(const std::vector<int>&)> found;
};

// Returns a connecting set of instance labels, best no larger than request.start; the
// solver checks it before it uses it. Calls never overlap.
using IncumbentFinder = std::function<std::vector<int>(const IncumbentRequest&)>;

struct ExactSettings {
  double seconds = 0.0;  // time budget of the search; 0 or less (or 1e8 and more) runs to the proof
  int threads = 1;       // CBC's threads
  bool verbose = false;  // let CBC and its LP solver print their logs
  std::optional<std::vector<int>> incumbent;  // a connecting label set to start from
  // Start from a greedy run's labels and the cuts around its components; without it the
  // search starts from all labels and the cuts around single vertices.
  bool greedyStart = true;
  // Called with each new state, the first one before the search starts; calls never
  // overlap, even with several threads.
  std::function<void(const BranchAndCutProgress&)> progress;
  // A stop of this run alone, besides the process-wide stop signal: once it answers
  // true the search ends as at the time budget, with its best set and bound. Asked
  // wherever the budget is, from CBC's threads too, so it must be safe to call at once
  // from several threads.
  std::function<bool()> stop;
  // A primal heuristic beside the rounding: called before the root cut loop (from the
  // best start set) and after it (from its last LP point, rounded), each again from the
  // best set while it keeps finding smaller ones, and with LP points of the tree as long
  // as its calls in the tree have taken at most `finderShare` of the time so far.
  IncumbentFinder incumbentFinder;
  double finderShare = 0.3;
  // Leave out every label whose edges all join vertices that one other label's edges
  // join too (one of two such equal labels is kept): an optimum needs none of them.
  bool dominance = true;
  // Separate partition inequalities (sum_l r_P(l) x_l >= |P| - 1) beside the cuts.
  bool partitions = true;
  // Before the tree, raise the bound by searching every set of `bound` labels for one
  // that connects (exact/enumeration.h), for a share of the time.
  bool smallSets = true;
};

struct BranchAndCutResult {
  std::vector<int> labels;  // a connecting label set, ascending
  int lowerBound = 0;       // no connecting set has fewer labels
  bool proven = false;      // the labels are optimal: lowerBound == labels.size()
  int runs = 0;             // branch-and-cut runs of CBC (more than one after a restart)
  int nodes = 0;            // nodes of the last run's search tree
  const char* source = "";  // what found `labels` (see BranchAndCutProgress)
  double rootBound = 0.0;   // the LP value at the end of the root cut loop (0 without one)
  int modelLabels = 0;      // labels left in the model after the preprocessing
};

// Solves an instance whose labels 0..L-1 connect all V vertices. The first incumbent is
// the better of a greedy run and settings.incumbent; a stop at the time budget returns
// the best set found and the best bound proven, at least the counting bound. Every step
// asks the time budget and the stops, so that a run of any size ends soon after them.
// Every returned set has been checked to connect all vertices.
BranchAndCutResult SolveExact(int V, int L, const EdgesByLabel& edgesByLabel, const ExactSettings& settings);

}  // namespace mlst
