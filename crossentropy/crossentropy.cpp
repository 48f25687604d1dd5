#include "crossentropy/crossentropy.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/memory.h"

namespace mlst {

ProbVector InitProbVector(int L) { return ProbVector(L > 0 ? static_cast<std::size_t>(L) : 0, 0.5); }

void SampleTrajectory(const ProbVector& p, SampleMatrix& sample, std::mt19937_64& engine,
                      std::uniform_real_distribution<double>& distribution) {
  if (sample.empty() || sample.front().empty()) return;
  const std::size_t columns = std::min(sample.front().size(), p.size());
  for (auto& row : sample) {
    for (std::size_t j = 0; j < columns; ++j) row[j] = distribution(engine) <= p[j] ? 1 : 0;
  }
}

double ScoreRow(const std::vector<SampleEntry>& row, LabelComponents& components) {
  const LabelSetCount count = components.CountRow(row);
  const auto L = static_cast<std::int64_t>(components.Labels());
  const std::int64_t penalty = (static_cast<std::int64_t>(count.components) - 1) * L;
  return static_cast<double>(count.labels) + static_cast<double>(penalty) * std::log(static_cast<double>(L));
}

void CalculatePerformamce(const SampleMatrix& sample, std::vector<double>& scores, LabelComponents& components) {
  const std::size_t rows = std::min(sample.size(), scores.size());
  for (std::size_t i = 0; i < rows; ++i) scores[i] = ScoreRow(sample[i], components);
}

void CalculatePerformamce(const SampleMatrix& sample, std::vector<double>& scores,
                          const EdgesByLabel& edgesByLabel, int V, int /*E*/) {
  LabelComponents components(V, edgesByLabel);
  CalculatePerformamce(sample, scores, components);
}

double GetGamma(const std::vector<double>& scores, std::vector<double>& work, double rho) {
  const std::size_t n = std::min(scores.size(), work.size());
  if (n == 0) return 0.0;
  std::copy(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(n), work.begin());
  // The driver keeps rho inside (0, 1); the clamp keeps the conversion defined anyway.
  const double position = std::floor(rho * static_cast<double>(n));
  std::size_t idx = 0;
  if (position >= static_cast<double>(n)) {
    idx = n - 1;
  } else if (position > 0.0) {
    idx = static_cast<std::size_t>(position);
  }
  const auto nth = work.begin() + static_cast<std::ptrdiff_t>(idx);
  std::nth_element(work.begin(), nth, work.begin() + static_cast<std::ptrdiff_t>(n));
  return *nth;
}

void UdateProbabilities(const SampleMatrix& sample, const std::vector<double>& scores, double gamma,
                        double alpha, ProbVector& p, double& bestScore, std::vector<int>& bestLabels) {
  const std::size_t L = p.size();
  std::vector<double> sums(L, 0.0);
  double elite = 0.0;
  const std::size_t rows = std::min(sample.size(), scores.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const auto& row = sample[i];
    const std::size_t columns = std::min(L, row.size());
    if (scores[i] <= gamma) {
      elite += 1.0;
      for (std::size_t j = 0; j < columns; ++j) sums[j] += static_cast<double>(row[j]);
    }
    if (scores[i] < bestScore) {
      bestScore = scores[i];
      bestLabels.clear();
      for (std::size_t j = 0; j < columns; ++j) {
        if (row[j] == 1) bestLabels.push_back(static_cast<int>(j));
      }
    }
  }
  // Without an elite row (no rows at all) the probabilities stay as they are.
  if (elite == 0.0) return;
  const double keep = 1.0 - alpha;
  for (std::size_t j = 0; j < L; ++j) p[j] = (sums[j] / elite) * alpha + p[j] * keep;
}

double InitialBestScore(int V, int L) {
  const std::int64_t product = static_cast<std::int64_t>(L) * V;
  return static_cast<double>(product) * std::log(static_cast<double>(L)) + L;
}

std::uint64_t CrossEntropySearchBytes(int L, int N) {
  const std::uint64_t labels = L > 0 ? static_cast<std::uint64_t>(L) : 0;
  const std::uint64_t rows = N > 0 ? static_cast<std::uint64_t>(N) : 0;
  // Per row its score and scratch value; per label the probability, the update's sum,
  // the draw limit, a decision byte and room in the best set.
  return BitSample::Bytes(N, L) + rows * 2 * sizeof(double) +
         labels * (3 * sizeof(double) + sizeof(int) + 1);
}

CrossEntropySearch::CrossEntropySearch(int V, int L, int N, EdgesByLabel edgesByLabel)
    : components(V, std::move(edgesByLabel)),
      p(InitProbVector(L)),
      sample(N, L),
      scores(sample.Rows(), 0.0),
      work(sample.Rows(), 0.0),
      bestScore(InitialBestScore(V, L)) {}

void UseScoringThreads(CrossEntropySearch& search, int threads) {
  // More threads than rows would have nothing to score.
  const std::size_t rows = search.sample.Rows();
  std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads - 1) : 0;
  if (rows > 0 && helpers > rows - 1) helpers = rows - 1;
  // Each helper holds a union-find and, while scoring, a saved copy of it.
  const auto vertices = static_cast<std::uint64_t>(search.components.TouchedVertices());
  RequireMemory(static_cast<std::uint64_t>(helpers) * 2 * vertices, sizeof(int));
  search.helpers.assign(helpers, search.components);
}

namespace {

// The steps of an iteration after sampling; returns gamma, or nothing when `deadline`
// (when there is one) was reached between rows and the iteration given up.
std::optional<double> ScoreAndUpdate(CrossEntropySearch& search, double rho, double alpha,
                                     SearchDeadline* deadline) {
  if (!CalculatePerformamce(search.sample, search.scores, search.components, search.helpers, deadline)) {
    return std::nullopt;
  }
  const double gamma = GetGamma(search.scores, search.work, rho);
  UdateProbabilities(search.sample, search.scores, gamma, alpha, search.p, search.bestScore,
                     search.bestLabels);
  ++search.iteration;
  return gamma;
}

}  // namespace

double RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha, std::mt19937_64& engine,
                                std::uniform_real_distribution<double>& distribution) {
  SampleTrajectory(search.p, search.sample, engine, distribution);
  return *ScoreAndUpdate(search, rho, alpha, nullptr);
}

double RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha, BlockEngine& engine) {
  SampleTrajectory(search.p, search.sample, engine);
  return *ScoreAndUpdate(search, rho, alpha, nullptr);
}

std::optional<double> RunCrossEntropyIteration(CrossEntropySearch& search, double rho, double alpha,
                                               BlockEngine& engine, SearchDeadline& deadline) {
  if (!SampleTrajectory(search.p, search.sample, engine, &deadline)) return std::nullopt;
  return ScoreAndUpdate(search, rho, alpha, &deadline);
}

std::uint64_t RowsPerClockReading(int L) {
  // A reading costs about as much as drawing a few entries; one per 4096 entries or
  // more keeps it far below the cost of the rows.
  constexpr std::uint64_t kEntriesPerReading = 4096;
  const std::uint64_t columns = L > 0 ? static_cast<std::uint64_t>(L) : 1;
  return (kEntriesPerReading + columns - 1) / columns;
}

}  // namespace mlst
