// Exact solving of the minimum label spanning tree problem: branch and cut in CBC on
// the label-cover model, with connectivity cuts added during the search.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "shared/instance.h"

// One state of the search: the best lower bound proven so far and the size of the
// best connecting label set found so far.
struct ExactProgress {
  int bound = 0;
  int best = 0;
};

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
  std::function<void(const ExactProgress&)> progress;
  // A stop of this run alone, besides the process-wide stop signal: once it answers
  // true the search ends as at the time budget, with its best set and bound. Asked
  // wherever the budget is, from CBC's threads too, so it must be safe to call at once
  // from several threads.
  std::function<bool()> stop;
};

struct ExactResult {
  std::vector<int> labels;  // a connecting label set, ascending
  int lowerBound = 0;       // no connecting set has fewer labels
  bool proven = false;      // the labels are optimal: lowerBound == labels.size()
  int runs = 0;             // branch-and-cut runs of CBC (more than one after a restart)
  int nodes = 0;            // nodes of the last run's search tree
};

// Solves an instance whose labels 0..L-1 connect all V vertices. The first incumbent is
// the better of a greedy run and settings.incumbent; a stop at the time budget returns
// the best set found and the best bound proven. Every returned set has been checked
// to connect all vertices.
ExactResult SolveExact(int V, int L, const EdgesByLabel& edgesByLabel, const ExactSettings& settings);
