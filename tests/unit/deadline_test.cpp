// The deadline of a search and the iteration that gives up between rows.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "crossentropy/crossentropy.h"
#include "core/clock.h"
#include "core/deadline.h"

namespace mlst {

namespace {

// A path of 8 vertices whose 7 edges carry labels 0..6, and label 7 on every edge.
EdgesByLabel PathInstance() {
  EdgesByLabel edges(8);
  for (int i = 0; i < 7; ++i) {
    edges[i].emplace_back(i, i + 1);
    edges[7].emplace_back(i, i + 1);
  }
  return edges;
}

TEST(SearchDeadline, ReadsTheClockOnEveryStrideThCall) {
  const RunClock clock;
  struct Case {
    const char* name;
    double limit;
    std::uint64_t stride;
    std::vector<bool> within;  // ReachedWithin on successive calls
    bool after;                // Reached()
  };
  const std::vector<Case> cases{
      {"no limit", 0.0, 1, {false, false, false}, false},
      {"a nan limit is none", std::nan(""), 1, {false, false}, false},
      {"a passed limit, every call", 1e-12, 1, {true, true, true}, true},
      {"a passed limit, every third call", 1e-12, 3, {false, false, true, false, false, true}, true},
      {"a far limit", 1e9, 2, {false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchDeadline deadline(clock, c.limit, c.stride);
    for (std::size_t i = 0; i < c.within.size(); ++i) EXPECT_EQ(deadline.ReachedWithin(), c.within[i]) << i;
    EXPECT_EQ(deadline.Reached(), c.after);
    EXPECT_EQ(deadline.Reached(0.0), c.limit > 0 && 0.0 >= c.limit);
  }
}

TEST(SearchDeadline, RowsPerReadingCoverAtLeast4096Entries) {
  const std::vector<std::pair<int, std::uint64_t>> cases{{1, 4096}, {1000, 5}, {4096, 1}, {5000, 1}, {0, 4096}};
  for (const auto& [L, rows] : cases) EXPECT_EQ(RowsPerClockReading(L), rows) << "L = " << L;
}

// With a deadline that never passes, the iteration draws and decides exactly what the
// whole iteration does; with one that has passed it gives up and changes nothing.
TEST(CrossEntropyIterationWithDeadline, SameDrawsOrNothingChanged) {
  const EdgesByLabel edges = PathInstance();
  const int V = 8, L = 8, N = 40;
  const RunClock clock;
  for (std::uint64_t stride : {1, 7}) {
    SCOPED_TRACE("stride " + std::to_string(stride));
    CrossEntropySearch whole(V, L, N, edges), cut(V, L, N, edges);
    BlockEngine wholeEngine(11), cutEngine(11);
    SearchDeadline never(clock, 0.0, stride);
    for (int iteration = 0; iteration < 5; ++iteration) {
      const double gamma = RunCrossEntropyIteration(whole, 0.1, 0.7, wholeEngine);
      const std::optional<double> cutGamma =
          RunCrossEntropyIteration(cut, 0.1, 0.7, cutEngine, never);
      ASSERT_TRUE(cutGamma);
      EXPECT_EQ(*cutGamma, gamma);
      EXPECT_EQ(cut.p, whole.p);
      EXPECT_EQ(cut.bestScore, whole.bestScore);
      EXPECT_EQ(cut.bestLabels, whole.bestLabels);
      EXPECT_EQ(cut.iteration, whole.iteration);
    }
    const ProbVector p = cut.p;
    const double best = cut.bestScore;
    const std::vector<int> labels = cut.bestLabels;
    SearchDeadline passed(clock, 1e-12, stride);
    EXPECT_FALSE(RunCrossEntropyIteration(cut, 0.1, 0.7, cutEngine, passed));
    EXPECT_EQ(cut.p, p);
    EXPECT_EQ(cut.bestScore, best);
    EXPECT_EQ(cut.bestLabels, labels);
    EXPECT_EQ(cut.iteration, 5u);
  }
}

// Scoring on several threads scores every row while the deadline does not pass, and
// gives up as a whole once it has.
TEST(CrossEntropyIterationWithDeadline, ThreadedScoringGivesUpTogether) {
  const EdgesByLabel edges = PathInstance();
  const int V = 8, L = 8, N = 40;
  CrossEntropySearch search(V, L, N, edges);
  UseScoringThreads(search, 3);
  ASSERT_EQ(search.helpers.size(), 2u);
  BlockEngine engine(5);
  SampleTrajectory(search.p, search.sample, engine);
  std::vector<double> expected(N, -1.0);
  CalculatePerformamce(search.sample, expected, search.components);
  const RunClock clock;
  SearchDeadline never(clock, 0.0);
  std::vector<double> scores(N, -1.0);
  EXPECT_TRUE(CalculatePerformamce(search.sample, scores, search.components, search.helpers, &never));
  EXPECT_EQ(scores, expected);
  SearchDeadline passed(clock, 1e-12);
  EXPECT_FALSE(CalculatePerformamce(search.sample, scores, search.components, search.helpers, &passed));
}

}  // namespace

}  // namespace mlst
