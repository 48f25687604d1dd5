// Scoring Dornik's rows on several threads, and the thread count from the environment.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crossentropy/bit_sample.h"
#include "crossentropy/crossentropy.h"
#include "core/components.h"
#include "frame/threads.h"

namespace mlst {

namespace {

// An empty `expected` means the text must be refused, which differs from an unset variable: that
// one is accepted and gives 1.
struct ThreadTextCase {
  const char* text;  // nullptr: the variable is unset
  std::optional<int> expected;
};

TEST(ParseThreadCount, WholeNumbersFromOneToTheLimit) {
  // The limits are tested from both sides: 1 and 1024 pass, 0 and 1025 do not. Leading zeros stay
  // decimal, so "007" is 7, while a sign, a space or trailing text spoils the whole value. The
  // twenty-digit number fits no 64-bit integer, so overflow has to end in a refusal too.
  const std::vector<ThreadTextCase> cases = {
      {nullptr, 1}, {"1", 1},          {"4", 4},          {"007", 7},        {"1024", 1024},
      {"0", {}},    {"1025", {}},      {"", {}},          {"-2", {}},        {"+3", {}},
      {" 4", {}},   {"4 ", {}},        {"4x", {}},        {"2.0", {}},       {"abc", {}},
      {"0x10", {}}, {"99999999999999999999", {}},
  };
  for (const ThreadTextCase& c : cases) {
    // A `std::string` must not be built from a null pointer, so the unset case gets a word of its
    // own. The quotes keep " 4" and "4 " apart in a failure message.
    SCOPED_TRACE(c.text == nullptr ? "unset" : std::string("\"") + c.text + "\"");
    EXPECT_EQ(ParseThreadCount(c.text), c.expected);
  }
}

TEST(LabelComponents, CopiesCountOnTheirOwn) {
  LabelComponents original(5, {{{0, 1}, {1, 2}}, {{2, 3}}, {{3, 4}}});
  LabelComponents copy = original;
  original.Clear();
  original.AddLabel(0);
  copy.Clear();
  copy.AddLabel(1);
  copy.AddLabel(2);
  // Label 0 joins 0, 1 and 2 in the original; labels 1 and 2 join 2, 3 and 4 in the copy. Each
  // leaves 3 components of 5 vertices, where shared state would have merged all three labels into
  // 1.
  EXPECT_EQ(original.Components(), 3);
  EXPECT_EQ(copy.Components(), 3);
  copy.AddLabel(0);
  EXPECT_EQ(copy.Components(), 1);
  EXPECT_EQ(original.Components(), 3);
  EXPECT_EQ(copy.EdgesOf(1), original.EdgesOf(1));
}

TEST(LabelComponents, RestoreReturnsToTheSavedSet) {
  LabelComponents components(6, {{{0, 1}, {1, 2}}, {{2, 3}}, {{4, 5}}, {{3, 4}}});
  components.Clear();
  components.AddLabel(0);
  LabelComponents::Saved saved;
  components.Save(saved);
  // Label 0 joins 0, 1 and 2, leaving 3, 4 and 5 alone: 4 components.
  EXPECT_EQ(components.Components(), 4);
  components.AddLabel(1);
  components.AddLabel(2);
  EXPECT_EQ(components.Components(), 2);
  components.Restore(saved);
  EXPECT_EQ(components.Components(), 4);
  components.AddLabel(3);
  EXPECT_EQ(components.Components(), 3);
  EXPECT_EQ(components.Find(0), components.Find(2));
  // Vertices 2 and 3 were joined by label 1 after the save, so finding them apart shows that merge
  // undone, not just the count put back.
  EXPECT_NE(components.Find(2), components.Find(3));
  EXPECT_EQ(components.Find(3), components.Find(4));
  // Clear forgets the set but not what was saved.
  components.Clear();
  EXPECT_EQ(components.Components(), 6);
  components.Restore(saved);
  EXPECT_EQ(components.Components(), 4);
}

// E random edges, E below maxEdges, with self-loops and parallel edges.
EdgesByLabel RandomEdges(std::mt19937_64& engine, int V, int L, int maxEdges) {
  // `V`, `L` and `maxEdges` must be positive, since each is a divisor. The two endpoint draws may
  // run in either order, which only swaps the ends of an edge and leaves the components alike.
  EdgesByLabel edges(static_cast<std::size_t>(L));
  for (int e = 0, E = static_cast<int>(engine() % static_cast<std::uint64_t>(maxEdges)); e < E; ++e) {
    edges[engine() % static_cast<std::uint64_t>(L)].emplace_back(static_cast<int>(engine() % V),
                                                                 static_cast<int>(engine() % V));
  }
  return edges;
}

// Rows sharing many labels, scored with their common labels added once, against each
// row counted from scratch.
TEST(ScoreRows, CommonLabelsAddedOnceGiveTheSameScores) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(seed);
    const int V = 2 + static_cast<int>(engine() % 60);
    // Up to 140 labels, so a row's bits can spread over three 64-bit words.
    const int L = 1 + static_cast<int>(engine() % 140);
    const int N = 1 + static_cast<int>(engine() % 30);
    const EdgesByLabel edges = RandomEdges(engine, V, L, 200);
    // A third of the labels are in every row, a third in nine rows of ten, the rest in
    // one row of four.
    std::vector<int> kind(static_cast<std::size_t>(L));
    for (int j = 0; j < L; ++j) kind[j] = static_cast<int>(engine() % 3);
    std::vector<bool> always(static_cast<std::size_t>(L));
    // Only kind 0 is certain to be common. Other labels can fill every row by chance, surely so
    // for those set when N is 1, so the check below asks that these labels be present and not that
    // others be absent.
    for (int j = 0; j < L; ++j) always[j] = kind[j] == 0;
    BitSample sample(N, L);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < L; ++j) {
        sample.Set(i, j, kind[j] == 0 || (kind[j] == 1 ? engine() % 10 != 0 : engine() % 4 == 0));
      }
    }
    const std::vector<std::uint64_t> common = CommonLabels(sample);
    for (int j = 0; j < L; ++j) {
      if (always[j]) {
        // Label 70, for example, is bit 6 of word 1.
        ASSERT_TRUE((common[j / 64] >> (j % 64)) & 1) << "label " << j;
      }
    }
    LabelComponents components(V, edges);
    std::vector<double> scores(N, -1.0);
    ScoreRows(sample, common, 0, N, scores, components);
    // The scores are compared exactly, and `components` still carries what `ScoreRows` left in it,
    // so `ScoreRow` must not depend on that state.
    for (int i = 0; i < N; ++i) EXPECT_EQ(scores[i], ScoreRow(sample, i, components)) << "row " << i;
  }
}

TEST(ScoringThreads, SameScoresForEveryThreadCount) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(seed);
    const int V = 2 + static_cast<int>(engine() % 40);
    const int L = 1 + static_cast<int>(engine() % 30);
    // Fewer rows than threads in some cases.
    const int N = 1 + static_cast<int>(engine() % 50);
    const EdgesByLabel edges = RandomEdges(engine, V, L, 120);
    BitSample sample(N, L);
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < L; ++j) sample.Set(i, j, engine() % 3 == 0);
    }
    LabelComponents components(V, edges);
    std::vector<double> expected(N, -1.0);
    CalculatePerformamce(sample, expected, components);
    for (int threads : {1, 2, 3, 4, 7, 64}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      // Adding labels changes a `LabelComponents`, so each helper is a separate copy. There is one
      // fewer than the threads because `components` itself serves too; for one thread the list is
      // empty.
      std::vector<LabelComponents> helpers(static_cast<std::size_t>(threads - 1), components);
      std::vector<double> scores(N, -1.0);
      CalculatePerformamce(sample, scores, components, helpers);
      EXPECT_EQ(scores, expected);
    }
  }
}

TEST(ScoringThreads, SearchesInLockstepWhateverTheCount) {
  const EdgesByLabel edges = {{{0, 1}, {2, 3}}, {{1, 2}}, {{3, 4}, {4, 5}}, {{5, 0}}, {{0, 3}}, {}};
  const int V = 6, L = 6, N = 37;
  CrossEntropySearch single(V, L, N, edges);
  CrossEntropySearch several(V, L, N, edges);
  UseScoringThreads(several, 5);
  EXPECT_EQ(several.helpers.size(), 4u);
  // Equal seeds give both searches the same random stream, so they stay equal only if the thread
  // count does not alter how many numbers are drawn or in what order.
  BlockEngine a(21), b(21);
  for (int iteration = 0; iteration < 40; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    // A difference stops the test at once, as later iterations build on the state that already
    // differs.
    ASSERT_EQ(RunCrossEntropyIteration(single, 0.1, 0.7, a), RunCrossEntropyIteration(several, 0.1, 0.7, b));
    ASSERT_EQ(single.scores, several.scores);
    ASSERT_EQ(single.p, several.p);
    ASSERT_EQ(single.bestLabels, several.bestLabels);
  }
  UseScoringThreads(several, 1);
  EXPECT_TRUE(several.helpers.empty());
  // No more threads than rows.
  UseScoringThreads(several, 1000);
  // With 37 rows, a request for 1000 threads comes down to 37: 36 helpers beside the search's own
  // components.
  EXPECT_EQ(several.helpers.size(), static_cast<std::size_t>(N - 1));
}

}  // namespace

}  // namespace mlst
