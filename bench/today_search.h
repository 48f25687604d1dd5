// Today's moves of the local search, kept so that the move benchmark can measure the
// incremental evaluator side by side with them: every drop counted again by a union-find
// over the whole set without the dropped label, every repair by a pass over all outside
// labels' edges, and the bridges counted again after every move taken.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "search/reference.h"
#include "search/search.h"

namespace mlst::today {

// Uniform over 0..count-1; count must be at least 1, or the distribution's bounds would cross.
inline int DrawBelow(std::mt19937_64& engine, int count) {
  return static_cast<int>(std::uniform_int_distribution<int>(0, count - 1)(engine));
}

// One pass in random order is enough: a label that is needed now stays needed as the set shrinks.
// The members end up reordered.
inline void DropRedundantLabels(MoveEvaluator& evaluator, BridgeCounter& bridges, std::vector<int>& labels,
                                std::mt19937_64& engine) {
  std::shuffle(labels.begin(), labels.end(), engine);
  const int components = evaluator.ComponentsWithout(labels, -1);
  bridges.Count(labels);
  for (std::size_t i = 0; i < labels.size();) {
    // A label with a bridge cannot go without splitting a component, so the cheap test spares the
    // full count. After an erase, i stays put because the next label slides into its place.
    if (bridges.Bridges(labels[i]) == 0 && evaluator.ComponentsWithout(labels, labels[i]) <= components) {
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(i));
      bridges.Count(labels);
    } else {
      ++i;
    }
  }
}

// Removes the label whose loss leaves the fewest components and returns that count; the set must
// not be empty.
inline int DropLeastLossLabel(MoveEvaluator& evaluator, BridgeCounter& bridges, LabelSet& labels,
                              std::mt19937_64& engine) {
  const int components = evaluator.ComponentsWithout(labels.Members(), -1);
  bridges.Count(labels.Members());
  std::vector<int> order = labels.Members();
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return bridges.Bridges(a) < bridges.Bridges(b); });
  int best = -1;
  int bestComponents = 0;
  int ties = 0;
  for (int label : order) {
    // Dropping a label adds at least as many components as it has bridges. With 3 components and a
    // best of 4, a label with 2 bridges leaves at least 5, and so does every later one in the
    // sorted order; one with 1 bridge could still tie.
    if (best >= 0 && components + bridges.Bridges(label) > bestComponents) break;
    const int left = evaluator.ComponentsWithout(labels.Members(), label);
    if (best < 0 || left < bestComponents) {
      best = label;
      bestComponents = left;
      ties = 1;
    } else if (left == bestComponents && DrawBelow(engine, ++ties) == 0) {
      best = label;
    }
  }
  labels.Erase(best);
  return bestComponents;
}

inline int DrawDropCandidate(const LabelSet& labels, const BridgeCounter& bridges, int draws,
                             const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine) {
  int out = -1;
  // Draws repeat with replacement, and the attempts are capped in case most members are tabu: 5
  // draws allow 40 attempts. If none succeeds, any member is taken, tabu or not.
  for (long long attempt = 0, drawn = 0; attempt < 8LL * draws && drawn < draws; ++attempt) {
    const int label = labels.Members()[DrawBelow(engine, labels.Size())];
    if (tabuUntil[label] > iteration) continue;
    ++drawn;
    if (out < 0 || bridges.Bridges(label) < bridges.Bridges(out)) out = label;
  }
  return out >= 0 ? out : labels.Members()[DrawBelow(engine, labels.Size())];
}

inline SwapMove BestRepairAfterDrop(MoveEvaluator& evaluator, const LabelSet& labels, int out, int L,
                                    const std::vector<long long>& tabuUntil, long long iteration,
                                    std::mt19937_64& engine) {
  SwapMove move;
  move.out = out;
  const int left = evaluator.ComponentsWithout(labels.Members(), out);
  int bestMerges = -1;
  int ties = 0;
  for (int label = 0; label < L; ++label) {
    // Skipping `out` keeps the repair from undoing the drop.
    if (label == out || labels.Contains(label) || tabuUntil[label] > iteration) continue;
    const int merges = evaluator.Merges(label);
    if (merges > bestMerges) {
      bestMerges = merges;
      move.in = label;
      ties = 1;
    } else if (merges == bestMerges && DrawBelow(engine, ++ties) == 0) {
      move.in = label;
    }
  }
  // Without a candidate bestMerges is still -1 and counts as 0; with 5 components left and 3
  // merges the move ends at 2.
  move.components = left - (bestMerges > 0 ? bestMerges : 0);
  return move;
}

}  // namespace mlst::today
