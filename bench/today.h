// Today's ways of the searches' hot paths, kept so that the benchmark can measure the
// fast ways side by side with them in one run: Boost's disjoint_sets with every vertex
// made a set again per count, one std::uniform_real_distribution draw per entry, the
// sample one byte per entry, and every child evaluated.
#pragma once

#include <boost/pending/disjoint_sets.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "crossentropy/crossentropy.h"
#include "evolutionary/evolutionary.h"

namespace mlst {

class DisjointSetsCounter {
 public:
  // Vertices 0..V-1, all of them touched by some edge.
  DisjointSetsCounter(int V, const EdgesByLabel& edges)
      : edges_(edges), rank_(V), parent_(V), sets_(rank_.data(), parent_.data()) {}

  // Components and chosen labels of a row whose entry j is 1 when label j is chosen.
  template <typename Row>
  LabelSetCount CountRow(const Row& row) {
    int components = static_cast<int>(parent_.size());
    for (int vertex = 0; vertex < components; ++vertex) sets_.make_set(vertex);
    LabelSetCount count;
    for (std::size_t j = 0; j < row.size() && j < edges_.size(); ++j) {
      if (row[j] != 1) continue;
      ++count.labels;
      for (const auto& [u, v] : edges_[j]) {
        if (components <= 1) break;
        const int a = sets_.find_set(u);
        const int b = sets_.find_set(v);
        if (a != b) {
          sets_.link(a, b);
          --components;
        }
      }
    }
    count.components = components;
    return count;
  }

 private:
  const EdgesByLabel& edges_;
  std::vector<int> rank_;
  std::vector<int> parent_;
  boost::disjoint_sets<int*, int*> sets_;
};

// The cross-entropy state as today's iteration keeps it.
struct TodayCrossEntropy {
  TodayCrossEntropy(int V, int L, int N)
      : p(InitProbVector(L)), sample(N, std::vector<SampleEntry>(L, 0)), scores(N, 0.0), work(N, 0.0),
        bestScore(InitialBestScore(V, L)) {}
  ProbVector p;
  SampleMatrix sample;
  std::vector<double> scores;
  std::vector<double> work;
  double bestScore;
  std::vector<int> bestLabels;
};

// Today's iteration: converted draws into the byte sample, every row counted from scratch.
inline double TodayCrossEntropyIteration(TodayCrossEntropy& run, DisjointSetsCounter& counter, double rho,
                                         double alpha, std::mt19937_64& engine,
                                         std::uniform_real_distribution<double>& distribution) {
  SampleTrajectory(run.p, run.sample, engine, distribution);
  const auto L = static_cast<std::int64_t>(run.p.size());
  for (std::size_t i = 0; i < run.sample.size(); ++i) {
    const LabelSetCount count = counter.CountRow(run.sample[i]);
    const std::int64_t penalty = (static_cast<std::int64_t>(count.components) - 1) * L;
    run.scores[i] = static_cast<double>(count.labels) + static_cast<double>(penalty) * std::log(static_cast<double>(L));
  }
  const double gamma = GetGamma(run.scores, run.work, rho);
  UdateProbabilities(run.sample, run.scores, gamma, alpha, run.p, run.bestScore, run.bestLabels);
  return gamma;
}

// Today's evolutionary iteration: converted draws, every child evaluated and admitted.
inline bool TodayEvolutionaryIteration(EvolutionarySearch& search, DisjointSetsCounter& counter,
                                       std::mt19937_64& engine) {
  Population& population = search.population;
  const auto parent = static_cast<std::size_t>(std::floor(Draw(engine) * static_cast<double>(population.size())));
  Trajectory& child = search.child;
  child = population[parent];
  const std::size_t n = child.LabelVector.size();
  const double flip = 1.0 / static_cast<double>(n);
  for (std::size_t j = 0; j < n; ++j) {
    if (Draw(engine) <= flip) child.LabelVector[j] = 1 - child.LabelVector[j];
  }
  const LabelSetCount count = counter.CountRow(child.LabelVector);
  child.ConComp = count.components;
  child.LabelsUsed = count.labels;
  AdmitChild(population, child);
  search.best = population[MinConCompPosition(population)];
  const bool improved =
      search.best.ConComp < search.reportedComponents || search.best.LabelsUsed < search.reportedLabels;
  if (improved) {
    search.reportedComponents = search.best.ConComp;
    search.reportedLabels = search.best.LabelsUsed;
  }
  ++search.iteration;
  return improved;
}

}  // namespace mlst
