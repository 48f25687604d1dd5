// The fast draws against the straightforward ones: the block engine against
// std::mt19937_64, the integer inclusion test against std::uniform_real_distribution,
// and whole sampling and mutation steps of both searches in lockstep.
#include "core/draws.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "crossentropy/crossentropy.h"
#include "evolutionary/evolutionary.h"

namespace mlst {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A generator that returns one fixed output, to see what the distribution makes of it.
struct FixedOutput {
  using result_type = std::uint64_t;
  // The range 0 to kMax tells the distribution that one call yields 64 random bits, more than the
  // 53 a double holds, so a single output decides the draw.
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return kMax; }
  result_type operator()() { return value; }
  result_type value;
};

// The reference conversion: a fresh distribution turns the given output x into a draw in [0, 1),
// so CanonicalDraw and InclusionLimit can be checked one output at a time.
double LibraryDraw(std::uint64_t x) {
  FixedOutput output{x};
  return std::uniform_real_distribution<double>(0.0, 1.0)(output);
}

// Both engines at the same place of the same stream: the next outputs agree. Advances both.
void ExpectInStep(BlockEngine& fast, std::mt19937_64& reference) {
  // The position is checked through outputs, not through engine state. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(fast(), reference()) << "output " << k << " after the step";
}

TEST(BlockEngine, GivesTheStreamOfStdMt19937_64) {
  const std::vector<std::uint64_t> seeds = {0, 1, 2, 5489, 31337, 1ull << 32, kMax - 1, kMax};
  for (std::uint64_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BlockEngine fast(seed);
    std::mt19937_64 reference(seed);
    // Single outputs and spans of every length around the block size, across blocks.
    std::size_t span = 1;
    for (int round = 0; round < 60; ++round) {
      std::vector<std::uint64_t> taken;
      // Take may hand out a span in several pieces, each a pointer and a count. The pieces must be
      // non-empty, in stream order, and add up to exactly span; the ASSERT inside leaves only the
      // lambda.
      fast.Take(span, [&](const std::uint64_t* outputs, std::size_t count) {
        ASSERT_GT(count, 0u);
        taken.insert(taken.end(), outputs, outputs + count);
      });
      ASSERT_EQ(taken.size(), span);
      for (std::size_t k = 0; k < span; ++k) ASSERT_EQ(taken[k], reference()) << "round " << round << " output " << k;
      // A single output after the span shows that Take left the engine right behind the last
      // output it handed out.
      ASSERT_EQ(fast(), reference()) << "round " << round;
      // From 1 the lengths run 10, 73, 514, 101 and then return to 10. With the single output per
      // round such a cycle uses 702 outputs, so spans start at shifting places of the stream.
      span = (span * 7 + 3) % 700;
    }
  }
  BlockEngine unseeded;
  std::mt19937_64 defaultReference;
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(unseeded(), defaultReference());
  // Reseeding restarts the stream, whatever was consumed.
  unseeded.seed(9);
  defaultReference.seed(9);
  ExpectInStep(unseeded, defaultReference);
}

TEST(CanonicalDraw, IsWhatTheDistributionMakesOfAnOutput) {
  // Values where fitting 64 bits into a 53-bit double has to round. Above 2^63 neighbouring
  // doubles are 2048 apart, so 2^63 + 1024 lies halfway between two; near the top, kMax - 1023 is
  // 2^64 - 1024, halfway to 2^64, and kMax - 1024 is just below that midpoint.
  std::vector<std::uint64_t> outputs = {0, 1, 2, 1ull << 11, (1ull << 11) + 1, 1ull << 63, (1ull << 63) + 1024,
                                        kMax - 2047, kMax - 2048, kMax - 1024, kMax - 1023, kMax - 1, kMax};
  std::mt19937_64 engine(17);
  // The shift leaves outputs of at most 64 down to 1 bits, so small draws are covered as well as
  // large ones; k % 64 keeps it under the width of the type, from which on a shift is undefined.
  for (int k = 0; k < 10000; ++k) outputs.push_back(engine() >> (k % 64));
  for (std::uint64_t x : outputs) {
    ASSERT_EQ(CanonicalDraw(x), LibraryDraw(x)) << "output " << x;
    ASSERT_LT(CanonicalDraw(x), 1.0);
  }
  // The outputs that round to 1 become the largest double below 1.
  EXPECT_EQ(CanonicalDraw(kMax), std::nextafter(1.0, 0.0));
}

// InclusionLimit(p) is the largest output whose draw is still at most p. Draws never fall as the
// output grows, so checking the limit and the output after it settles the boundary for the whole
// range.
TEST(InclusionLimit, SeparatesPassingFromFailingOutputs) {
  const double belowOne = std::nextafter(1.0, 0.0);
  // The smallest draw above 0 is 2^-64, made by output 1. Smaller positive values, denormals among
  // them, therefore let only output 0 through, while 2^-64 itself lets output 1 through too.
  // Values from belowOne upwards let all outputs through.
  std::vector<double> probabilities = {0.0,
                                       -0.0,
                                       std::numeric_limits<double>::denorm_min(),
                                       DBL_MIN / 4,
                                       DBL_MIN,
                                       1e-300,
                                       0x1p-64,
                                       std::nextafter(0x1p-64, 0.0),
                                       std::nextafter(0x1p-64, 1.0),
                                       0x1p-63,
                                       1.0 / 3,
                                       0.5,
                                       std::nextafter(0.5, 0.0),
                                       std::nextafter(0.5, 1.0),
                                       1.0 / 1000,
                                       1.0 / 5000,
                                       0.7,
                                       std::nextafter(belowOne, 0.0),
                                       belowOne,
                                       1.0,
                                       1.5,
                                       std::numeric_limits<double>::infinity()};
  std::mt19937_64 engine(3);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k = 0; k < 2000; ++k) probabilities.push_back(uniform(engine));
  // Probabilities equal to a possible draw, where the boundary is tightest.
  for (int k = 0; k < 2000; ++k) probabilities.push_back(CanonicalDraw(engine() >> (k % 64)));
  for (double p : probabilities) {
    SCOPED_TRACE("p = " + std::to_string(p) + " (" + std::to_string(std::signbit(p)) + ")");
    ASSERT_TRUE(AnyDrawPasses(p));
    const std::uint64_t limit = InclusionLimit(p);
    ASSERT_LE(LibraryDraw(limit), p);
    // kMax + 1 would wrap to 0, whose draw passes, so the upper side is checked only where a
    // larger output exists.
    if (limit != kMax) {
      ASSERT_GT(LibraryDraw(limit + 1), p) << "limit " << limit;
    }
  }
  EXPECT_EQ(InclusionLimit(0.0), 0u);
  EXPECT_EQ(InclusionLimit(belowOne), kMax);
  EXPECT_EQ(InclusionLimit(1.0), kMax);
  EXPECT_LT(InclusionLimit(std::nextafter(belowOne, 0.0)), kMax);
  // A limit of 0 is ambiguous by itself: for p = 0.0 output 0 passes, for negative and NaN values
  // nothing does. AnyDrawPasses tells the two apart, so the limit means something only when it
  // returns true.
  for (double p : {-1.0, -DBL_MIN, std::nan(""), -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(AnyDrawPasses(p)) << p;
    EXPECT_EQ(InclusionLimit(p), 0u) << p;
  }
}

// Probability vectors as the search makes them: anywhere in [0, 1], with exact 0 and 1,
// values near both ends and denormals.
ProbVector MakeProbabilities(std::mt19937_64& engine, std::size_t L) {
  const double special[] = {0.0, 1.0, std::nextafter(1.0, 0.0), 1.0 - 1e-12, 1e-310, 0.5, 1e-20};
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  ProbVector p(L);
  // About one value in three comes from the special list, the rest from the uniform distribution.
  // The number of engine outputs used varies with the values, so the callers keep this engine
  // apart from the sampling engines.
  for (double& value : p) value = engine() % 3 == 0 ? special[engine() % 7] : uniform(engine);
  return p;
}

SampleMatrix ToBytes(const BitSample& sample) {
  SampleMatrix bytes(sample.Rows(), std::vector<SampleEntry>(sample.Columns(), 0));
  for (std::size_t i = 0; i < sample.Rows(); ++i) {
    for (std::size_t j = 0; j < sample.Columns(); ++j) bytes[i][j] = sample.Get(i, j) ? 1 : 0;
  }
  return bytes;
}

// Three samplers start from one seed: the bit sample with integer draws, the bit sample with the
// distribution, and the byte sample with the distribution as reference. Equal entries alone are
// not enough; a later iteration agrees only if the engines also stop at the same place.
TEST(FastSampling, SameEntriesAndAdvanceAsTheDistribution) {
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 setup(seed);
    // Row lengths below, at and across word and block boundaries.
    const int L = 1 + static_cast<int>(setup() % 400);
    const int N = 1 + static_cast<int>(setup() % 40);
    const ProbVector p = MakeProbabilities(setup, static_cast<std::size_t>(L));
    BitSample fast(N, L);
    BitSample converted(N, L);
    SampleMatrix reference(N, std::vector<SampleEntry>(L, 7));
    BlockEngine fastEngine(seed);
    std::mt19937_64 convertedEngine(seed);
    std::mt19937_64 referenceEngine(seed);
    // Start inside a block, as later iterations do.
    for (std::uint64_t k = 0; k < seed % 400; ++k) {
      ASSERT_EQ(fastEngine(), referenceEngine());
      convertedEngine();
    }
    SampleTrajectory(p, fast, fastEngine);
    SampleTrajectory(p, converted, convertedEngine, distribution);
    SampleTrajectory(p, reference, referenceEngine, distribution);
    ASSERT_EQ(ToBytes(fast), reference);
    ASSERT_EQ(ToBytes(converted), reference);
    ASSERT_TRUE(convertedEngine == referenceEngine);
    ExpectInStep(fastEngine, referenceEngine);
  }
}

TEST(FastSampling, NegativeAndNaNProbabilitiesIncludeNothing) {
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  const ProbVector p = {0.5, -0.25, std::nan(""), 1.0, 0.0};
  BitSample fast(30, 5);
  // Filled with ones so that the zeros expected in columns 1 and 2 must be written. A comparison
  // with NaN is false, so no draw passes there, yet each such column still uses its output, or the
  // engines would be out of step at the end.
  SampleMatrix reference(30, std::vector<SampleEntry>(p.size(), 1));
  BlockEngine fastEngine(4);
  std::mt19937_64 referenceEngine(4);
  SampleTrajectory(p, fast, fastEngine);
  SampleTrajectory(p, reference, referenceEngine, distribution);
  EXPECT_EQ(ToBytes(fast), reference);
  for (const auto& row : reference) {
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 1);
  }
  ExpectInStep(fastEngine, referenceEngine);
}

TEST(FastSampling, ColumnsBeyondTheProbabilitiesKeepTheirBits) {
  BitSample sample(3, 70);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 70; ++j) sample.Set(i, j, (i + j) % 3 == 0);
  }
  const BitSample before = sample;
  BlockEngine engine(8);
  // Only 66 probabilities for 70 columns: columns 0 to 65 become ones, and 66 to 69 keep the
  // pattern, which in row 0 is set, clear, clear, set.
  SampleTrajectory(ProbVector(66, 1.0), sample, engine);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 70; ++j) {
      EXPECT_EQ(sample.Get(i, j), j < 66 ? true : before.Get(i, j)) << "row " << i << " column " << j;
    }
  }
}

// Random instances with parallel edges and self-loops; about one in four cannot be connected.
EdgesByLabel MakeInstance(std::mt19937_64& engine, int V, int L) {
  EdgesByLabel edges(static_cast<std::size_t>(L));
  // Between 0 and 3V edges. V and L must be at least 1, since both serve as divisors of %; the
  // callers add 1 to their remainders for that.
  const int E = static_cast<int>(engine() % static_cast<std::uint64_t>(3 * V + 1));
  for (int i = 0; i < E; ++i) {
    const int u = static_cast<int>(engine() % static_cast<std::uint64_t>(V));
    const int v = static_cast<int>(engine() % static_cast<std::uint64_t>(V));
    edges[engine() % static_cast<std::uint64_t>(L)].emplace_back(u, v);
  }
  return edges;
}

// The search on the bit sample with the fast draws against the same steps on the byte
// sample with the distribution's draws.
TEST(FastCrossEntropy, IterationsInLockstepWithTheByteSample) {
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 setup(seed);
    const int V = 1 + static_cast<int>(setup() % 25);
    const int L = 1 + static_cast<int>(setup() % 150);
    const int N = 1 + static_cast<int>(setup() % 60);
    const EdgesByLabel edges = MakeInstance(setup, V, L);
    CrossEntropySearch fast(V, L, N, edges);
    BlockEngine fastEngine(seed);
    // The bit sample with the distribution's draws, too.
    CrossEntropySearch converted(V, L, N, edges);
    std::mt19937_64 convertedEngine(seed);

    // The reference search is spelled out step by step in local variables; it must start as
    // CrossEntropySearch does, with InitProbVector and InitialBestScore, for the first iteration
    // to agree.
    ProbVector p = InitProbVector(L);
    SampleMatrix sample(N, std::vector<SampleEntry>(L, 0));
    std::vector<double> scores(N), work(N);
    double bestScore = InitialBestScore(V, L);
    std::vector<int> bestLabels;
    std::mt19937_64 referenceEngine(seed);
    // Enough iterations for probabilities to reach 1 exactly and to come near 0.
    for (int iteration = 0; iteration < 150; ++iteration) {
      SCOPED_TRACE("iteration " + std::to_string(iteration));
      const double gamma = RunCrossEntropyIteration(fast, 0.1, 0.7, fastEngine);
      SampleTrajectory(p, sample, referenceEngine, distribution);
      CalculatePerformamce(sample, scores, edges, V, 0);
      const double referenceGamma = GetGamma(scores, work, 0.1);
      UdateProbabilities(sample, scores, referenceGamma, 0.7, p, bestScore, bestLabels);
      // The doubles are compared exactly, without tolerance. A last-bit difference in p could turn
      // a later inclusion around, after which the two runs would no longer hold the same samples.
      ASSERT_EQ(gamma, referenceGamma);
      ASSERT_EQ(RunCrossEntropyIteration(converted, 0.1, 0.7, convertedEngine, distribution), referenceGamma);
      ASSERT_TRUE(converted.sample == fast.sample);
      ASSERT_EQ(converted.p, fast.p);
      ASSERT_EQ(ToBytes(fast.sample), sample);
      ASSERT_EQ(fast.scores, scores);
      ASSERT_EQ(fast.p, p);
      ASSERT_EQ(fast.bestScore, bestScore);
      ASSERT_EQ(fast.bestLabels, bestLabels);
    }
    ExpectInStep(fastEngine, referenceEngine);
  }
}

// An individual as text, such as 1,2:0110 for one component, two labels and the entries, so a
// mismatch is readable.
std::string Describe(const Trajectory& individual) {
  std::string text = std::to_string(individual.ConComp) + "," + std::to_string(individual.LabelsUsed) + ":";
  for (int entry : individual.LabelVector) text += std::to_string(entry);
  return text;
}

std::vector<std::string> Describe(const Population& population) {
  std::vector<std::string> members;
  for (const Trajectory& member : population) members.push_back(Describe(member));
  return members;
}

TEST(FastEvolutionary, IterationsInLockstepWithTheDistribution) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 setup(seed);
    const int V = 1 + static_cast<int>(setup() % 25);
    const int L = 1 + static_cast<int>(setup() % 16);
    const EdgesByLabel edges = MakeInstance(setup, V, L);
    BlockEngine fastEngine(seed);
    std::mt19937_64 referenceEngine(seed);
    EvolutionarySearch fast(V, edges, DrawInitialIndividual(L, fastEngine));
    EvolutionarySearch reference(V, edges, DrawInitialIndividual(L, referenceEngine));
    ASSERT_EQ(Describe(fast.population), Describe(reference.population));
    for (int iteration = 0; iteration < 500; ++iteration) {
      SCOPED_TRACE("iteration " + std::to_string(iteration));
      const bool improved = RunEvolutionaryIteration(fast, fastEngine);
      ASSERT_EQ(improved, RunEvolutionaryIteration(reference, referenceEngine));
      ASSERT_EQ(Describe(fast.population), Describe(reference.population));
      ASSERT_EQ(Describe(fast.best), Describe(reference.best));
      // The child is compared even when it was not admitted; a wrong flip in a rejected child
      // would leave no mark on the population.
      ASSERT_EQ(Describe(fast.child), Describe(reference.child));
      ASSERT_EQ(fast.reportedComponents, reference.reportedComponents);
      ASSERT_EQ(fast.reportedLabels, reference.reportedLabels);
      ASSERT_EQ(fast.iteration, reference.iteration);
    }
    ExpectInStep(fastEngine, referenceEngine);
  }
}

}  // namespace

}  // namespace mlst
