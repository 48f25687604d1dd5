// Loads a text and, when it makes a small instance, runs a bounded amount of each
// solver's work on it, aborting when a result breaks its invariants. Shared by the fuzz
// target and the test that replays the corpus.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "crossentropy/crossentropy.h"
#include "evolutionary/evolutionary.h"
#include "fuzz/fuzz_support.h"
#include "greedy/greedy.h"
#include "greedy/reference.h"
#include "core/components.h"
#include "core/instance.h"

namespace mlst {

namespace solver_checks {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline int ComponentsOf(const std::vector<int>& labels, int V, const EdgesByLabel& edgesByLabel) {
  return LabelComponents(V, edgesByLabel).CountLabels(labels);
}

inline void Greedy(int V, int L, const EdgesByLabel& edgesByLabel, std::uint64_t seed) {
  if (!LabelsConnectAllVertices(V, L, edgesByLabel)) return;
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  std::mt19937_64 fastEngine(seed), referenceEngine(seed);
  const auto fast = RunGreedy(V, L, edgesByLabel, fastEngine, distribution);
  const auto reference = RunGreedyByTrials(V, L, edgesByLabel, referenceEngine, distribution);
  Require(fast == reference);
  Require(ComponentsOf(fast, V, edgesByLabel) <= 1);
}

inline void CrossEntropy(int V, int L, const EdgesByLabel& edgesByLabel, std::uint64_t seed) {
  if (L <= 0) return;
  BlockEngine engine(seed);
  CrossEntropySearch search(V, L, 8, edgesByLabel);
  for (int i = 0; i < 2; ++i) {
    const double gamma = RunCrossEntropyIteration(search, 0.1, 0.7, engine);
    Require(search.bestScore <= gamma);
    for (double p : search.p) Require(p >= 0.0 && p <= 1.0);
  }
  // A set scoring at most L with three or more labels connects the graph.
  if (L >= 3 && search.bestScore <= L) Require(ComponentsOf(search.bestLabels, V, edgesByLabel) <= 1);
}

inline void Evolutionary(int V, int L, const EdgesByLabel& edgesByLabel, std::uint64_t seed) {
  BlockEngine engine(seed);
  EvolutionarySearch search(V, edgesByLabel, DrawInitialIndividual(L, engine));
  int lastBest = search.best.ConComp;
  for (int i = 0; i < 30; ++i) {
    RunEvolutionaryIteration(search, engine);
    Require(search.best.ConComp <= lastBest);
    lastBest = search.best.ConComp;
  }
  const Population& population = search.population;
  Require(!population.empty());
  for (std::size_t a = 0; a < population.size(); ++a) {
    for (std::size_t b = 0; b < population.size(); ++b) {
      if (a == b) continue;
      Require(!Dominates(population[a], population[b]));
      Require(population[a].LabelVector != population[b].LabelVector ||
              population[a].ConComp != population[b].ConComp);
    }
  }
}

// Runs every check on `text`; returns without a word when it is not a small instance.
inline void CheckSolversOn(const std::string& text) {
  if (DeclaredLabels(text) > 64) return;
  std::istringstream in(text);
  EdgesByLabel edgesByLabel;
  int E = 0, V = 0, L = 0;
  if (ParseInstance(in, edgesByLabel, E, V, L)) return;
  CheckInstance(edgesByLabel, V, L);
  std::size_t edges = 0;
  for (const auto& list : edgesByLabel) edges += list.size();
  if (V > 200 || edges > 2000) return;
  const std::uint64_t seed = text.size();
  Greedy(V, L, edgesByLabel, seed);
  CrossEntropy(V, L, edgesByLabel, seed);
  Evolutionary(V, L, edgesByLabel, seed);
}

}  // namespace solver_checks

}  // namespace mlst
