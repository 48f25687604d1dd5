// The neighbourhoods of the local search on the incremental evaluator: the same moves,
// draws and ties as those of search/search.h, read from counts kept between moves.
// The evaluator holds the set that the moves work on; where a LabelSet is passed too,
// it must hold the same labels (its order is the one the draws read).
#pragma once

#include <random>
#include <vector>

#include "search/incremental.h"
#include "search/search.h"

// Drop redundant: `labels` becomes the evaluator's set, and every label whose removal
// keeps its component count leaves both, in random order.
void DropRedundantLabels(IncrementalEvaluator& evaluator, std::vector<int>& labels, std::mt19937_64& engine,
                         const StopNow& stop = {});

// Drop one: the label whose removal leaves the fewest components leaves `labels` and
// the evaluator; returns the new component count.
int DropLeastLossLabel(IncrementalEvaluator& evaluator, LabelSet& labels, std::mt19937_64& engine,
                       const StopNow& stop = {});

// Which label to drop: of `draws` labels drawn that are not tabu, the one with the
// fewest bridges.
int DrawDropCandidate(const LabelSet& labels, IncrementalEvaluator& evaluator, int draws,
                      const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine);

// Drop and repair, evaluated without changing the set.
SwapMove BestRepairAfterDrop(IncrementalEvaluator& evaluator, int out, int L, const std::vector<long long>& tabuUntil,
                             long long iteration, std::mt19937_64& engine);

// Best swap over every label of `labels` that is not tabu, evaluated without changing
// the set.
SwapMove BestSwap(IncrementalEvaluator& evaluator, const LabelSet& labels, int L,
                  const std::vector<long long>& tabuUntil, long long iteration, std::mt19937_64& engine);
