// Sampling, scoring, threshold and update of the cross-entropy search.
#include "crossentropy/crossentropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/draw.h"

namespace mlst {

namespace {

// Four vertices; labels 0 and 1 together connect them, label 2 has no edges.
const EdgesByLabel kPath = {{{0, 1}, {1, 2}}, {{2, 3}}, {}};

// One sample row with the instance it is scored on. row has one entry per label, so its length
// equals edges.size(), the L of the formula; c is the number of components left once the edges of
// the chosen labels are joined.
struct ScoreCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  std::vector<SampleEntry> row;
  double expected;  // used + (c - 1) * L * ln L, written out per case
};

// Each case is scored as a sample of one row. For {1, 0, 0} on kPath, label 0 joins 0-1-2 and
// leaves vertex 3 alone, so c = 2 and the score is 1 + 1 * 3 ln 3. With V = 0 the factor c - 1 is
// -1, which makes the penalty negative.
TEST(CalculatePerformamce, ScoresLabelCountPlusComponentPenalty) {
  const std::vector<ScoreCase> cases = {
      {"empty row: V isolated vertices", 4, kPath, {0, 0, 0}, 0 + (4 - 1) * 3 * std::log(3.0)},
      {"labels without edges", 4, kPath, {0, 0, 1}, 1 + (4 - 1) * 3 * std::log(3.0)},
      {"row leaving two components", 4, kPath, {1, 0, 0}, 1 + (2 - 1) * 3 * std::log(3.0)},
      {"connecting row", 4, kPath, {1, 1, 0}, 2 + (1 - 1) * 3 * std::log(3.0)},
      {"connecting row with a label without edges", 4, kPath, {1, 1, 1}, 3},
      {"L = 1, connecting", 3, {{{0, 1}, {1, 2}}}, {1}, 1 + (1 - 1) * 1 * std::log(1.0)},
      {"L = 1, empty row costs nothing", 3, {{{0, 1}, {1, 2}}}, {0}, 0 + (3 - 1) * 1 * std::log(1.0)},
      {"L = 1, disconnected", 3, {{{0, 1}}}, {1}, 1 + (2 - 1) * 1 * std::log(1.0)},
      {"L = 2, one extra component", 3, {{{0, 1}}, {{1, 2}}}, {1, 0}, 1 + (2 - 1) * 2 * std::log(2.0)},
      {"L = 2, empty row", 3, {{{0, 1}}, {{1, 2}}}, {0, 0}, 0 + (3 - 1) * 2 * std::log(2.0)},
      {"V = 0, empty row", 0, {{}, {}}, {0, 0}, 0 + (0 - 1) * 2 * std::log(2.0)},
      {"V = 0, labels chosen", 0, {{}, {}}, {1, 1}, 2 + (0 - 1) * 2 * std::log(2.0)},
      {"V = 1, labels chosen", 1, {{{0, 0}}, {}, {}}, {1, 0, 1}, 2},
      {"V = 1, empty row", 1, {{{0, 0}}, {}, {}}, {0, 0, 0}, 0},
      {"parallel edges and self-loops join nothing new", 4,
       {{{0, 1}, {0, 1}, {1, 0}}, {{2, 2}, {3, 3}}, {{1, 2}, {1, 2}}}, {1, 1, 0},
       2 + (3 - 1) * 3 * std::log(3.0)},
      {"parallel edges and self-loops with a joining label", 4,
       {{{0, 1}, {0, 1}, {1, 0}}, {{2, 2}, {3, 3}}, {{1, 2}, {1, 2}}}, {1, 1, 1},
       3 + (2 - 1) * 3 * std::log(3.0)},
      {"penalty product beyond 32 bits", 70000, EdgesByLabel(40000), std::vector<SampleEntry>(40000, 0),
       0 + (70000.0 - 1) * 40000 * std::log(40000.0)},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleMatrix sample = {c.row};
    // The starting value matches no expected score, so a case fails if the slot is left alone or
    // added to instead of assigned.
    std::vector<double> scores = {-1234.5};
    // E is accepted and not read.
    CalculatePerformamce(sample, scores, c.edges, c.V, -7);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_DOUBLE_EQ(scores[0], c.expected);
  }
}

TEST(CalculatePerformamce, ScoresEveryRowInOrderWithoutResizing) {
  // Rows after a connecting row must start from isolated vertices again.
  const SampleMatrix sample = {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}};
  // One slot more than there are rows: the sixth must keep its 99, which shows that the number of
  // rows, not the size of scores, bounds the writing.
  std::vector<double> scores(6, 99.0);
  CalculatePerformamce(sample, scores, kPath, 4, 0);
  // L ln L for the three labels of kPath, the price of each component beyond the first. Row 3
  // picks labels 1 and 2: only the edge 2-3 joins, three components remain, and the score is 2
  // plus two penalties.
  const double penalty = 3 * std::log(3.0);
  ASSERT_EQ(scores.size(), 6u);
  EXPECT_DOUBLE_EQ(scores[0], 2);
  EXPECT_DOUBLE_EQ(scores[1], 0 + 3 * penalty);
  EXPECT_DOUBLE_EQ(scores[2], 1 + 1 * penalty);
  EXPECT_DOUBLE_EQ(scores[3], 2 + 2 * penalty);
  EXPECT_DOUBLE_EQ(scores[4], 2);
  EXPECT_EQ(scores[5], 99.0);
}

TEST(SampleTrajectory, DrawsRowMajorOneOutputPerEntryAndIncludesEqualDraws) {
  const std::size_t rows = 4, columns = 5;
  std::mt19937_64 engine(2024);
  std::mt19937_64 reference = engine;
  // Probabilities equal to the first row's draws: that row is all ones only when a
  // draw equal to its probability counts as included.
  std::vector<double> draws;
  for (std::size_t k = 0; k < rows * columns; ++k) draws.push_back(ReferenceDraw(reference));
  const ProbVector p(draws.begin(), draws.begin() + static_cast<std::ptrdiff_t>(columns));

  SampleMatrix sample(rows, std::vector<SampleEntry>(columns, 7));
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  SampleTrajectory(p, sample, engine, distribution);

  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      SCOPED_TRACE("row " + std::to_string(i) + " column " + std::to_string(j));
      // Row-major order puts the draw for row 2, column 3 at 2 * 5 + 3 = 13; filling column by
      // column would pair the entries with other draws.
      const SampleEntry expected = draws[i * columns + j] <= p[j] ? 1 : 0;
      EXPECT_EQ(sample[i][j], expected);
    }
  }
  EXPECT_EQ(sample[0], std::vector<SampleEntry>(columns, 1));
  EXPECT_TRUE(engine == reference) << "the engine must advance by exactly rows x columns outputs";
}

TEST(SampleTrajectory, CertainColumnsAndExactAdvance) {
  const std::uint64_t seed = 77;
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  // Draws lie in [0, 1), so probability 1 passes on each of them. Probability 0 would still pass
  // on a draw of exactly 0, since equality includes; the zeros expected here hold for the draws of
  // this fixed seed.
  const ProbVector p = {1.0, 0.0, 1.0, 0.0};
  // Start from the opposite of what the draws must give, so every entry is rewritten.
  SampleMatrix sample(50, std::vector<SampleEntry>{0, 1, 0, 1});
  SampleTrajectory(p, sample, engine, distribution);
  for (std::size_t i = 0; i < sample.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " row " + std::to_string(i));
    EXPECT_EQ(sample[i], (std::vector<SampleEntry>{1, 0, 1, 0}));
  }
  std::mt19937_64 reference(seed);
  reference.discard(50 * 4);
  EXPECT_TRUE(engine == reference);
}

TEST(SampleTrajectory, EmptyMatrixDrawsNothing) {
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  const std::mt19937_64 untouched(5);
  const ProbVector p = {0.5, 0.5};

  std::mt19937_64 engine = untouched;
  SampleMatrix noRows;
  SampleTrajectory(p, noRows, engine, distribution);
  EXPECT_TRUE(noRows.empty());
  EXPECT_TRUE(engine == untouched);

  SampleMatrix noColumns(3);
  SampleTrajectory(ProbVector{}, noColumns, engine, distribution);
  EXPECT_EQ(noColumns, SampleMatrix(3));
  EXPECT_TRUE(engine == untouched);
}

struct GammaCase {
  const char* name;
  std::vector<double> scores;
  double rho;
  double expected;
};

// The threshold is the score at zero-based index floor(rho * n) of the ascending order. For five
// scores and rho 0.39 the product 1.95 gives index 1, hence 2 out of {1, 2, 3, 4, 5}; rounding to
// nearest would give 3.
TEST(GetGamma, SelectsTheScoreAtFloorOfRhoTimesN) {
  std::vector<double> ascending;
  // The values run from 40 down to 1, so reading the input in place would give 36 at index 4,
  // while the ascending order has 5 there.
  for (int i = 40; i >= 1; --i) ascending.push_back(i);
  const std::vector<GammaCase> cases = {
      {"rho below 1/n gives the lowest", {5, 1, 4, 2, 3}, 0.1, 1},
      {"the index is rounded down, not to nearest", {5, 1, 4, 2, 3}, 0.39, 2},
      {"middle", {5, 1, 4, 2, 3}, 0.5, 3},
      {"rho near 1 gives the highest", {5, 1, 4, 2, 3}, 0.99, 5},
      {"equal scores are counted separately", {2, 7, 2, 1, 2}, 0.7, 2},
      {"the value after a run of equal scores", {2, 7, 2, 1, 2}, 0.8, 7},
      {"a single score", {4.5}, 0.5, 4.5},
      {"default rho on 10 x L rows: index L", ascending, 0.1, 5},
  };
  for (const GammaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> before = c.scores;
    std::vector<double> scores = c.scores;
    // Leftovers of an earlier iteration must not leak into the result.
    std::vector<double> work(scores.size(), -100.0);
    EXPECT_EQ(GetGamma(scores, work, c.rho), c.expected);
    EXPECT_EQ(scores, before) << "the scores must keep their row order";
    // work has to end up holding the scores themselves, in whatever order the selection leaves
    // them; the four-iterator form also compares the lengths.
    EXPECT_TRUE(std::is_permutation(work.begin(), work.end(), before.begin(), before.end()));
  }
}

// An elite of one row makes each label's share either 0 or 1. The new value is share * 0.7 + old *
// 0.3, so p goes from {0.5, 0.5, 0.2, 0.9} to about {0.85, 0.15, 0.76, 0.27}.
TEST(UdateProbabilities, SingleRowIsTheWholeElite) {
  const SampleMatrix sample = {{1, 0, 1, 0}};
  const std::vector<double> scores = {7.0};
  ProbVector p = {0.5, 0.5, 0.2, 0.9};
  double best = 10.0;
  std::vector<int> bestLabels;
  UdateProbabilities(sample, scores, 7.0, 0.7, p, best, bestLabels);
  EXPECT_DOUBLE_EQ(p[0], (1.0 / 1.0) * 0.7 + 0.5 * (1 - 0.7));
  EXPECT_DOUBLE_EQ(p[1], (0.0 / 1.0) * 0.7 + 0.5 * (1 - 0.7));
  EXPECT_DOUBLE_EQ(p[2], (1.0 / 1.0) * 0.7 + 0.2 * (1 - 0.7));
  EXPECT_DOUBLE_EQ(p[3], (0.0 / 1.0) * 0.7 + 0.9 * (1 - 0.7));
  EXPECT_EQ(best, 7.0);
  EXPECT_EQ(bestLabels, (std::vector<int>{0, 2}));
}

TEST(UdateProbabilities, EveryRowAtGammaIsElite) {
  // Rows 0, 2 and 4 share the threshold score; row 3 lies above it.
  const SampleMatrix sample = {{1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {1, 0, 1}, {0, 1, 0}};
  const std::vector<double> scores = {3, 2, 3, 5, 3};
  ProbVector p = {0.5, 0.2, 0.8};
  double best = 100.0;
  std::vector<int> bestLabels;
  UdateProbabilities(sample, scores, 3.0, 0.6, p, best, bestLabels);
  // Four elite rows: label sums 2, 4 and 1.
  EXPECT_DOUBLE_EQ(p[0], (2.0 / 4.0) * 0.6 + 0.5 * (1 - 0.6));
  EXPECT_DOUBLE_EQ(p[1], (4.0 / 4.0) * 0.6 + 0.2 * (1 - 0.6));
  EXPECT_DOUBLE_EQ(p[2], (1.0 / 4.0) * 0.6 + 0.8 * (1 - 0.6));
  // The best follows the lowest score of the sample, row 1 with 2, and not the threshold 3.
  EXPECT_EQ(best, 2.0);
  EXPECT_EQ(bestLabels, (std::vector<int>{1}));
}

TEST(UdateProbabilities, BestChangesOnlyOnStrictImprovement) {
  double best = 9.0;
  std::vector<int> bestLabels = {7, 7};  // replaced as a whole, not appended to
  ProbVector p = {0.5, 0.5, 0.5};

  // Rows 1 and 2 tie for the lowest score: the earlier row stays.
  UdateProbabilities({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {4, 2, 2}, 2.0, 0.7, p, best, bestLabels);
  EXPECT_EQ(best, 2.0);
  EXPECT_EQ(bestLabels, (std::vector<int>{1}));

  // A later iteration: an equal score keeps the earlier set, a lower one replaces it.
  UdateProbabilities({{1, 1, 1}, {1, 0, 1}, {0, 0, 0}}, {2, 1.5, 1.5}, 1.5, 0.7, p, best, bestLabels);
  EXPECT_EQ(best, 1.5);
  EXPECT_EQ(bestLabels, (std::vector<int>{0, 2}));

  UdateProbabilities({{1, 1, 0}}, {1.5}, 1.5, 0.7, p, best, bestLabels);
  EXPECT_EQ(best, 1.5);
  EXPECT_EQ(bestLabels, (std::vector<int>{0, 2}));
}

TEST(InitialBestScore, IsLTimesVTimesLnLPlusL) {
  // The start value tops what a row can score when L is at least 2: c is at most V and at most L
  // labels are used, so a row stays at least L ln L below it. For L = 1 it is 1, which a row with
  // the label chosen can only tie when V is positive.
  EXPECT_DOUBLE_EQ(InitialBestScore(5, 4), 4 * 5 * std::log(4.0) + 4);
  EXPECT_DOUBLE_EQ(InitialBestScore(3, 1), 1.0);  // ln 1 is 0
  EXPECT_DOUBLE_EQ(InitialBestScore(0, 3), 3.0);
  // The product 30000 * 100000 is 3,000,000,000, above the largest 32-bit int, so it has to be
  // formed in floating point or a wider type.
  EXPECT_DOUBLE_EQ(InitialBestScore(100000, 30000), 30000.0 * 100000 * std::log(30000.0) + 30000);
}

TEST(InitProbVector, HalfForEveryLabel) {
  EXPECT_EQ(InitProbVector(3), (ProbVector{0.5, 0.5, 0.5}));
  EXPECT_EQ(InitProbVector(1), (ProbVector{0.5}));
  EXPECT_TRUE(InitProbVector(0).empty());
  // A negative count must be caught before it becomes an unsigned size, where -4 would turn into a
  // huge length.
  EXPECT_TRUE(InitProbVector(-4).empty());
}

}  // namespace

}  // namespace mlst
