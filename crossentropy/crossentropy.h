// Cross-entropy search over label sets: sampling, scoring, threshold and update.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "crossentropy/bit_sample.h"
#include "core/deadline.h"
#include "core/components.h"
#include "core/draws.h"
#include "core/instance.h"

namespace mlst {

// Entry j: the probability that a sampled row includes label j.
using ProbVector = std::vector<double>;
// N rows of L entries, 1 when the row's label set includes the label, else 0; the
// straightforward form of the sample. The search itself keeps a BitSample.
using SampleEntry = std::uint8_t;
using SampleMatrix = std::vector<std::vector<SampleEntry>>;

// L entries of 0.5 (none for L <= 0).
ProbVector InitProbVector(int L);

// Redraws every entry, row by row: entry (i, j) becomes 1 when its draw is <= p[j].
void SampleTrajectory(const ProbVector& p, SampleMatrix& sample, std::mt19937_64& engine,
                      std::uniform_real_distribution<double>& distribution);

// The score of one label set: labels used + (components - 1) * L * ln L, where L is the
// number of label lists.
double ScoreRow(const std::vector<SampleEntry>& row, LabelComponents& components);

// Writes the score of row i into scores[i] for every row. E is not read.
void CalculatePerformamce(const SampleMatrix& sample, std::vector<double>& scores,
                          const EdgesByLabel& edgesByLabel, int V, int E);

// As above, counting with the run's `components` instead of building them.
void CalculatePerformamce(const SampleMatrix& sample, std::vector<double>& scores, LabelComponents& components);

// The (floor(rho * n) + 1)-th smallest score, found by selection on `work`; the scores
// keep their row order.
double GetGamma(const std::vector<double>& scores, std::vector<double>& work, double rho);

// Moves p towards the label frequencies of the rows scoring at most gamma, and keeps
// the best row seen so far (replaced only on a strict improvement).
void UdateProbabilities(const SampleMatrix& sample, const std::vector<double>& scores, double gamma,
                        double alpha, ProbVector& p, double& bestScore, std::vector<int>& bestLabels);

// A score above any that a row can reach: L * V * ln L + L.
double InitialBestScore(int V, int L);

// What a CrossEntropySearch of N rows and L labels and its iterations allocate, in bytes,
// the component counter aside (it checks its own): the bit sample, per row its score and
// scratch value, per label the probability, the update's sum, the draw limit and the
// decision byte of the sampling. Kept next to the constructor: a change of the sample's
// layout changes this count.
std::uint64_t CrossEntropySearchBytes(int L, int N);

// The run state of the cross-entropy search, allocated once for the whole run; it owns
// the instance's edges through its component counter.
struct CrossEntropySearch {
  // N rows of L labels on the V vertices of `edgesByLabel` (moved in by the program).
  CrossEntropySearch(int V, int L, int N, EdgesByLabel edgesByLabel);

  LabelComponents components;
  ProbVector p;
  BitSample sample;
  std::vector<double> scores;
  std::vector<double> work;  // scratch space of the threshold selection
  double bestScore;
  std::vector<int> bestLabels;  // ascending
  std::uint64_t iteration = 0;  // finished iterations
  std::vector<LabelComponents> helpers;  // one per scoring thread besides the caller's
};

// Makes the iterations score their rows on `threads` threads (1 or less: the calling
// thread alone; at most one per row). The results do not depend on the count.
void UseScoringThreads(CrossEntropySearch& search, int threads);

// One iteration: sample, score, threshold, update; advances `iteration` and returns
// gamma.
double RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha, std::mt19937_64& engine,
                                std::uniform_real_distribution<double>& distribution);

// The same iteration with the fast draws; the same state afterwards for the same stream.
// Both overloads keep the sample one bit per entry; the functions above on a
// SampleMatrix do the same steps one byte per entry.
double RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha, BlockEngine& engine);

// The same iteration with the fast draws, asking `deadline` between rows while sampling
// and while scoring. When it is reached the iteration is given up: the probabilities,
// the best row and the iteration count stay as the last whole iteration left them, and
// nothing is returned.
std::optional<double> RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha,
                                               BlockEngine& engine, SearchDeadline& deadline);

// Rows between two readings of the clock within an iteration of L labels: enough rows
// that a reading costs next to nothing against them, few enough to stop promptly.
std::uint64_t RowsPerClockReading(int L);

}  // namespace mlst
