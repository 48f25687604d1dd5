// The instance generator: the planted optimum is the true optimum, the random class has
// the promised shape, and what is written loads back as generated.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "core/components.h"
#include "core/instance.h"
#include "tests/support/process.h"
#include "core/generator.h"
#include "tools/generate/writer.h"

namespace mlst {

namespace {

// Groups the flat edge list by label and keeps the generated order within each label. The result
// has one list per label, empty ones included, so it can be compared directly with what
// ParseInstance fills in.
EdgesByLabel ByLabel(const GeneratedInstance& instance) {
  EdgesByLabel edges(static_cast<std::size_t>(instance.labels));
  for (const GeneratedEdge& edge : instance.edges) edges[edge.label].emplace_back(edge.u, edge.v);
  return edges;
}

// Bit i of the mask selects label i, so mask 5 counts the components left by labels 0 and 2
// together. The shift needs fewer than 33 labels, which holds for each caller here.
int Components(int V, const EdgesByLabel& edges, unsigned mask) {
  std::vector<int> labels;
  for (std::size_t label = 0; label < edges.size(); ++label) {
    if (mask & (1u << label)) labels.push_back(static_cast<int>(label));
  }
  return LabelComponents(V, edges).CountLabels(labels);
}

int PopCount(unsigned mask) {
  int count = 0;
  // Each step clears the lowest set bit, so the loop runs once per set bit: 12 (1100) becomes 8,
  // then 0, giving 2.
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// The error text is dereferenced only when the expectation fails, because the macro skips the
// streamed part on success. The check is an EXPECT, since ASSERT macros can't be used in a
// function that returns a value.
GeneratedInstance Planted(const PlantedOptions& options) {
  GeneratedInstance instance;
  const auto error = GeneratePlanted(options, instance);
  EXPECT_FALSE(error) << *error;
  return instance;
}

GeneratedInstance Random(const RandomOptions& options) {
  GeneratedInstance instance;
  const auto error = GenerateRandom(options, instance);
  EXPECT_FALSE(error) << *error;
  return instance;
}

TEST(UniformBelow, StaysInRangeAndHitsEveryValueEvenly) {
  std::mt19937_64 engine(11);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(UniformBelow(engine, 1), 0u);
  // Near 2^64 the rejection zone is almost half of all outputs.
  const std::uint64_t huge = (std::uint64_t{1} << 63) + 12345;
  // With this many possible values only the range can be checked; evenness is left to the small n
  // below.
  for (int i = 0; i < 1000; ++i) EXPECT_LT(UniformBelow(engine, huge), huge);

  for (std::uint64_t n : {2u, 3u, 7u, 10u}) {
    std::vector<int> counts(n, 0);
    const int draws = 70000;
    for (int i = 0; i < draws; ++i) {
      const std::uint64_t x = UniformBelow(engine, n);
      // Must be fatal and come before the count: a value of n or more would index past the end of
      // counts.
      ASSERT_LT(x, n);
      ++counts[x];
    }
    const double mean = static_cast<double>(draws) / static_cast<double>(n);
    for (std::uint64_t value = 0; value < n; ++value) {
      // The allowance is five times the square root of the mean, slightly more than five standard
      // deviations. For n = 7 the mean is 10000, so each count must lie within 500 of it. The
      // fixed seed makes the outcome repeatable.
      EXPECT_NEAR(counts[value], mean, 5.0 * std::sqrt(mean)) << "n " << n << " value " << value;
    }
  }
}

// A spanning tree on V vertices has V - 1 edges and a label holds B of them, so at least (V - 1) /
// B labels are needed, rounded up. For 12 vertices and B = 2 that is 11 / 2, hence 6; a label
// larger than the whole tree still counts as 1.
TEST(PlantedOptimum, IsTheCeilingOfTheTreeEdgesOverTheLabelSize) {
  EXPECT_EQ(PlantedOptimum(2, 1), 1);
  EXPECT_EQ(PlantedOptimum(11, 2), 5);
  EXPECT_EQ(PlantedOptimum(12, 2), 6);
  EXPECT_EQ(PlantedOptimum(40, 39), 1);
  EXPECT_EQ(PlantedOptimum(40, 100), 1);
}

// Small enough that every label subset can be tried.
struct PlantedCase {
  int vertices;
  // Sets the cost of a case, since the test walks all 2^labels subsets: 4096 per seed for 12
  // labels. It must also be at least the planted optimum, or generation is refused.
  int labels;
  int perLabel;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<<(std::ostream& out, const PlantedCase& c) {
  return out << "V=" << c.vertices << " L=" << c.labels << " B=" << c.perLabel;
}

class PlantedInstances : public ::testing::TestWithParam<PlantedCase> {};

// Proves the optimum from both sides: the tree labels connect the graph with k labels, and an
// exhaustive search finds no smaller set that does.
TEST_P(PlantedInstances, NoSmallerLabelSetConnectsAndTheTreeLabelsDo) {
  const PlantedCase c = GetParam();
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedInstance instance = Planted({c.vertices, c.labels, c.perLabel, seed});
    const int k = static_cast<int>(PlantedOptimum(c.vertices, c.perLabel));
    ASSERT_EQ(instance.optimum, k);
    ASSERT_EQ(instance.vertices, c.vertices);
    ASSERT_EQ(instance.labels, c.labels);

    const EdgesByLabel edges = ByLabel(instance);
    for (int label = 0; label < c.labels; ++label) {
      // The exact size carries the lower bound: if a label held more than B edges, fewer than k
      // labels might connect everything.
      EXPECT_EQ(edges[label].size(), static_cast<std::size_t>(c.perLabel)) << "label " << label;
    }
    for (const GeneratedEdge& edge : instance.edges) {
      ASSERT_NE(edge.u, edge.v);
      ASSERT_GE(std::min(edge.u, edge.v), 0);
      ASSERT_LT(std::max(edge.u, edge.v), c.vertices);
    }

    ASSERT_EQ(instance.treeLabels.size(), static_cast<std::size_t>(k));
    unsigned treeMask = 0;
    // A repeated label would set the same bit twice, so the mask would then have fewer than k
    // bits.
    for (int label : instance.treeLabels) treeMask |= 1u << label;
    EXPECT_EQ(PopCount(treeMask), k) << "tree labels repeat";
    EXPECT_EQ(Components(c.vertices, edges, treeMask), 1);

    // Includes the empty set, which leaves every vertex alone. For V = 9 and B = 3, k is 3: two
    // labels bring at most 6 edges, short of the 8 a tree needs.
    for (unsigned mask = 0; mask < (1u << c.labels); ++mask) {
      if (PopCount(mask) < k) {
        ASSERT_GT(Components(c.vertices, edges, mask), 1) << "labels " << mask << " connect";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SmallCases, PlantedInstances,
    ::testing::Values(PlantedCase{2, 1, 1},    // one edge, one label
                      PlantedCase{2, 4, 3},    // parallel padding on two vertices
                      PlantedCase{7, 6, 2},    // the last tree label is exactly full
                      PlantedCase{9, 5, 3},    // k = 3, one spare label
                      PlantedCase{10, 9, 1},   // one edge per label: k = L = 9
                      PlantedCase{12, 8, 4},   // the last tree label is padded
                      PlantedCase{13, 12, 2},  // many labels, k = 6
                      PlantedCase{8, 5, 20}),  // one label holds the whole tree
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
      // Test names may hold only letters, digits and underscores and must be unique, so the three
      // numbers are joined without separators, as in V9L5B3.
      return "V" + std::to_string(info.param.vertices) + "L" + std::to_string(info.param.labels) + "B" +
             std::to_string(info.param.perLabel);
    });

// Each seed picks 6 tree labels out of 20, since 29 tree edges need 6 labels of 5. A few
// coincidences among the 20 seeds are tolerated.
TEST(PlantedInstances, ChoosesDifferentTreeLabelsForDifferentSeeds) {
  std::set<std::vector<int>> seen;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) seen.insert(Planted({30, 20, 5, seed}).treeLabels);
  EXPECT_GT(seen.size(), 15u);
}

TEST(RandomInstances, EveryPairAtMostOnceInOrderWithLabelsInRange) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const GeneratedInstance instance = Random({60, 7, 0.3, seed, false, 100});
    ASSERT_EQ(instance.vertices, 60);
    ASSERT_EQ(instance.labels, 7);
    ASSERT_EQ(instance.optimum, -1);
    std::pair<int, int> previous{-1, -1};
    for (const GeneratedEdge& edge : instance.edges) {
      ASSERT_LT(edge.u, edge.v) << "seed " << seed;
      ASSERT_GE(edge.u, 0);
      ASSERT_LT(edge.v, 60);
      ASSERT_GE(edge.label, 0);
      ASSERT_LT(edge.label, 7);
      // Strictly increasing pairs prove both the order and the absence of duplicates in one pass;
      // the start value (-1, -1) lies below every valid pair.
      ASSERT_LT(previous, std::make_pair(edge.u, edge.v)) << "seed " << seed;
      previous = {edge.u, edge.v};
    }
  }
}

TEST(RandomInstances, EdgeCountAndLabelsFollowTheDensity) {
  const int n = 400;
  const double pairs = n * (n - 1) / 2.0;
  for (double density : {0.05, 0.2, 0.7}) {
    const GeneratedInstance instance = Random({n, 10, density, 3, false, 100});
    const double mean = pairs * density;
    // The edge count is binomial over all pairs. At density 0.2 the 79800 pairs give a mean of
    // 15960 and a deviation of about 113, so the count may be off by about 565.
    const double sd = std::sqrt(pairs * density * (1 - density));
    EXPECT_NEAR(static_cast<double>(instance.edges.size()), mean, 5 * sd) << "density " << density;

    std::vector<int> perLabel(10, 0);
    for (const GeneratedEdge& edge : instance.edges) ++perLabel[edge.label];
    // Taken from the actual edge count, not the expected one, so that a deviation in the total
    // doesn't count against the labels.
    const double share = static_cast<double>(instance.edges.size()) / 10.0;
    for (int label = 0; label < 10; ++label) {
      EXPECT_NEAR(perLabel[label], share, 5 * std::sqrt(share)) << "density " << density << " label " << label;
    }
  }
}

TEST(RandomInstances, DensityZeroAndOne) {
  EXPECT_TRUE(Random({30, 4, 0.0, 1, false, 100}).edges.empty());
  EXPECT_EQ(Random({30, 4, 1.0, 1, false, 100}).edges.size(), 30u * 29u / 2u);
  // A single vertex has no pairs but is already connected, so asking for a connected instance
  // succeeds without edges.
  EXPECT_TRUE(Random({1, 1, 1.0, 1, true, 100}).edges.empty());
}

TEST(RandomInstances, ConnectedRedrawsUntilConnected) {
  // Mean degree about 3: many first draws leave a vertex alone.
  int disconnectedFirstDraws = 0;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    const GeneratedInstance plain = Random({40, 5, 0.08, seed, false, 100});
    // The mask 0x1f selects all five labels, so this tests the connectivity of the whole graph.
    if (Components(40, ByLabel(plain), 0x1f) > 1) ++disconnectedFirstDraws;
    const GeneratedInstance connected = Random({40, 5, 0.08, seed, true, 1000});
    EXPECT_EQ(Components(40, ByLabel(connected), 0x1f), 1) << "seed " << seed;
  }
  // Without enough disconnected first draws, the check above could pass even if nothing were ever
  // redrawn.
  EXPECT_GT(disconnectedFirstDraws, 5);
}

TEST(RandomInstances, ConnectedGivesUpAfterMaxTries) {
  GeneratedInstance instance;
  // Density 0 can never connect five vertices, so every try fails and the limit alone ends the
  // loop. The second call pins the singular form of the message.
  EXPECT_EQ(GenerateRandom({5, 2, 0.0, 1, true, 3}, instance), "no connected instance in 3 tries");
  EXPECT_EQ(GenerateRandom({5, 2, 0.0, 1, true, 1}, instance), "no connected instance in 1 try");
}

TEST(GeneratorOptions, NonsenseIsRefusedWithOneLine) {
  struct RandomCase {
    RandomOptions options;
    const char* message;
  };
  // Each case breaks one rule, so the message shows which check fired. NaN needs its own case
  // because every ordered comparison with it is false. The last case expects 100000 * 99999 / 2
  // edges, beyond the int range.
  const RandomCase randomCases[] = {
      {{0, 3, 0.5, 1, false, 100}, "--vertices must be at least 1"},
      {{-4, 3, 0.5, 1, false, 100}, "--vertices must be at least 1"},
      {{5, 0, 0.5, 1, false, 100}, "--labels must be at least 1"},
      {{5, 3, -0.1, 1, false, 100}, "--density must lie in [0, 1]"},
      {{5, 3, 1.5, 1, false, 100}, "--density must lie in [0, 1]"},
      {{5, 3, std::nan(""), 1, false, 100}, "--density must lie in [0, 1]"},
      {{5, 3, 0.5, 1, true, 0}, "--max-tries must be at least 1"},
      {{100000, 3, 1.0, 1, false, 100},
       "about 4999950000 edges expected, more than an instance can hold (2147483647)"},
  };
  for (const RandomCase& c : randomCases) {
    GeneratedInstance instance;
    EXPECT_EQ(GenerateRandom(c.options, instance), std::string(c.message));
  }

  struct PlantedCase {
    PlantedOptions options;
    const char* message;
  };
  // The fourth case needs 10 / 2 = 5 labels for its tree and offers 4. In the last one, 100000
  // labels times 100000 edges would overflow a 32-bit product.
  const PlantedCase plantedCases[] = {
      {{1, 3, 2, 1}, "--vertices must be at least 2 with --planted"},
      {{5, 3, 0, 1}, "--per-label must be at least 1"},
      {{5, 0, 2, 1}, "--labels must be at least 1"},
      {{11, 4, 2, 1}, "11 vertices with 2 edges per label need 5 labels, but --labels is 4"},
      {{1000, 100000, 100000, 1}, "10000000000 edges, more than an instance can hold (2147483647)"},
  };
  for (const PlantedCase& c : plantedCases) {
    GeneratedInstance instance;
    EXPECT_EQ(GeneratePlanted(c.options, instance), std::string(c.message));
  }
}

TEST(InstanceText, LoadsBackAsGenerated) {
  const GeneratedInstance instances[] = {Planted({25, 9, 4, 7}), Random({25, 9, 0.3, 7, true, 100})};
  for (const GeneratedInstance& instance : instances) {
    const std::string text = FormatInstance(instance);
    std::istringstream in(text);
    EdgesByLabel loaded;
    // The counts start at -1, which no valid instance has, so a count the parser left unset would
    // show.
    int E = -1, V = -1, L = -1;
    const auto error = ParseInstance(in, loaded, E, V, L);
    ASSERT_FALSE(error) << error->line << ": " << error->message;
    EXPECT_EQ(V, instance.vertices);
    EXPECT_EQ(E, static_cast<int>(instance.edges.size()));
    EXPECT_EQ(L, instance.labels);
    EXPECT_EQ(loaded, ByLabel(instance));
  }
}

TEST(InstanceText, PlantedStartsWithTheOptimumComment) {
  const std::string planted = FormatInstance(Planted({11, 6, 2, 1}));
  // The nested find locates the second newline, so the substring is exactly the first two lines.
  // The header gives vertices, edges and labels: 6 labels of 2 edges make 12.
  EXPECT_EQ(planted.substr(0, planted.find('\n', planted.find('\n') + 1) + 1), "c optimum 5\np 11 12 6\n");
  const std::string random = FormatInstance(Random({4, 2, 0.0, 1, false, 100}));
  EXPECT_EQ(random, "p 4 0 2\n");
}

TEST(InstanceText, SameSeedSameTextOtherSeedOtherText) {
  EXPECT_EQ(FormatInstance(Planted({50, 20, 5, 9})), FormatInstance(Planted({50, 20, 5, 9})));
  EXPECT_NE(FormatInstance(Planted({50, 20, 5, 9})), FormatInstance(Planted({50, 20, 5, 10})));
  EXPECT_EQ(FormatInstance(Random({50, 20, 0.2, 9, true, 100})),
            FormatInstance(Random({50, 20, 0.2, 9, true, 100})));
  EXPECT_NE(FormatInstance(Random({50, 20, 0.2, 9, true, 100})),
            FormatInstance(Random({50, 20, 0.2, 10, true, 100})));
}

TEST(InstanceFile, HoldsTheTextAndReportsWhatCannotBeWritten) {
  // Large enough to need several of the writer's blocks.
  const GeneratedInstance instance = Random({1500, 50, 0.2, 5, false, 100});
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  ASSERT_FALSE(WriteInstanceFile(instance, path));
  const std::string text = FormatInstance(instance);
  EXPECT_GT(text.size(), 2u << 20);
  EXPECT_EQ(ReadFile(path), text);

  const std::string missing = dir + "/no/such/dir.txt";
  EXPECT_EQ(WriteInstanceFile(instance, missing), "cannot write " + missing + ": No such file or directory");

  struct stat status {};
  // On Linux, /dev/full opens normally but refuses every write for lack of space, which exercises
  // failure after a successful open. Where the device doesn't exist, this part is skipped.
  if (stat("/dev/full", &status) == 0) {
    EXPECT_EQ(WriteInstanceFile(instance, "/dev/full"), std::string("cannot write /dev/full: No space left on device"));
    // Cleaning up after a failed write must not delete a target that is a device.
    EXPECT_EQ(stat("/dev/full", &status), 0) << "a device was removed";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace mlst
