// The exact solver called directly: separation on hand-made points, the counting bound,
// hand-checked optima, and a seeded comparison against enumeration of all label sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "exact/domination.h"
#include "exact/exact.h"
#include "exact/flow_model.h"
#include "exact/separation.h"
#include "tests/support/brute_force.h"
#include "core/generator.h"

namespace {

using namespace mlst;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

unsigned MaskOf(const std::vector<int>& labels) {
  unsigned mask = 0;
  for (const int label : labels) mask |= 1u << label;
  return mask;
}

// ---------------------------------------------------------------------------------------
// Separation

// Four vertices: label 0 joins 0-1, label 1 joins 2-3, label 2 joins 1-2, label 3 joins
// 0-3 and has a self-loop on 3. Labels 0 and 1 leave {0,1} and {2,3}, whose cut is {2,3}.
CutGraph FourVertices() {
  return CutGraph(4, 4, EdgesByLabel{{{0, 1}}, {{2, 3}}, {{1, 2}}, {{0, 3}, {3, 3}}});
}

struct SeparationCase {
  const char* name;
  std::vector<double> x;
  std::vector<LabelCut> expected;  // in the order found
};

TEST(Separation, CutsOfHandMadePoints) {
  const std::vector<SeparationCase> cases{
      {"integral, two components: both sides give the same cut once", {1, 1, 0, 0}, {{2, 3}}},
      {"integral and connected: no cut", {1, 1, 1, 0}, {}},
      {"integral, nothing chosen: a cut around every vertex", {0, 0, 0, 0},
       {{0, 3}, {0, 2}, {1, 2}, {1, 3}}},
      {"fractional, connected support, labels at 1/2 or more disconnected, cut at 0.6",
       {1, 1, 0.3, 0.3}, {{2, 3}}},
      {"fractional, the same cut at exactly 1 is not violated", {1, 1, 0.5, 0.5}, {}},
      {"fractional, disconnected support: the cut at value 0", {0.7, 0.7, 0, 0}, {{2, 3}}},
      {"fractional, support cuts before the ones at 1/2",
       {0.6, 0.2, 0.2, 0},
       // Support {0,1,2}: components {0,1,2,3}? no: 0-1, 2-3, 1-2 connect all. At 1/2 only
       // label 0: {0,1}, {2}, {3}, with cuts {2,3} (0.2), {1,2} (0.4), {1,3} (0.2).
       {{2, 3}, {1, 2}, {1, 3}}},
  };
  const auto graph = std::make_shared<const CutGraph>(FourVertices());
  CutFinder finder(graph);
  for (const SeparationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder, c.x);
    EXPECT_EQ(cuts, c.expected);
    for (const LabelCut& cut : cuts) EXPECT_LT(CutValue(cut, c.x), 1.0);
  }
}

// Every integral point whose labels leave the graph disconnected must be cut off, on
// random graphs and every label set of them.
TEST(Separation, EveryDisconnectedIntegralPointIsCut) {
  std::mt19937_64 engine(20261222);
  for (int round = 0; round < 50; ++round) {
    const int V = 2 + static_cast<int>(engine() % 7);
    const int L = 1 + static_cast<int>(engine() % 6);
    EdgesByLabel edges(L);
    const int E = static_cast<int>(engine() % 14);
    for (int e = 0; e < E; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    CutFinder finder(std::make_shared<const CutGraph>(V, L, edges));
    for (unsigned mask = 0; mask < (1u << L); ++mask) {
      std::vector<double> x(L);
      for (int label = 0; label < L; ++label) x[label] = mask >> label & 1u;
      const bool connected = ComponentsOfMask(V, edges, mask) == 1;
      const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder, x);
      EXPECT_EQ(cuts.empty(), connected) << "round " << round << " mask " << mask;
      for (const LabelCut& cut : cuts) EXPECT_EQ(CutValue(cut, x), 0.0) << "round " << round << " mask " << mask;
    }
  }
}

// A triangle with one label per edge: at x = 1/2 on every label each vertex cut holds
// with equality, while the partition into the three vertices needs 2 merges and gets
// 3/2. Two labels at 1 merge all three.
TEST(Separation, PartitionInequalitiesOfHandMadePoints) {
  const CutGraph triangle(3, 3, EdgesByLabel{{{0, 1}}, {{1, 2}}, {{0, 2}}});
  struct Case {
    const char* name;
    std::vector<double> x;
    std::size_t violated;
  };
  const std::vector<Case> cases{
      {"all at 1/2: cut off", {0.5, 0.5, 0.5}, 1},
      {"two labels: satisfied", {1, 1, 0}, 0},
      {"all at 2/3: exactly 2, satisfied", {2.0 / 3, 2.0 / 3, 2.0 / 3}, 0},
  };
  CutFinder finder(std::make_shared<const CutGraph>(triangle));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SeparateConnectivityCuts(finder, c.x).empty()) << "no cut sees it";
    const std::vector<PartitionCut> cuts = SeparatePartitionInequalities(triangle, c.x);
    ASSERT_EQ(cuts.size(), c.violated);
    for (const PartitionCut& cut : cuts) {
      EXPECT_EQ(cut.labels, (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(cut.coefficients, (std::vector<double>{1, 1, 1}));
      EXPECT_EQ(cut.rhs, 2.0);
      EXPECT_LT(PartitionValue(cut, c.x), cut.rhs);
    }
  }
  // Parts {0,1} and {2}: label 0 merges nothing, labels 1 and 2 one each.
  const PartitionCut two = PartitionInequality(triangle, {0, 0, 1}, 2);
  EXPECT_EQ(two.labels, (std::vector<int>{1, 2}));
  EXPECT_EQ(two.coefficients, (std::vector<double>{1, 1}));
  EXPECT_EQ(two.rhs, 1.0);
}

// Every partition inequality separated from random fractional points holds for every
// connecting label set, found by enumeration.
TEST(Separation, PartitionInequalitiesHoldForEveryConnectingSet) {
  std::mt19937_64 engine(404);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    const int V = 2 + static_cast<int>(engine() % 7);
    const int L = 1 + static_cast<int>(engine() % 8);
    EdgesByLabel edges(L);
    const int E = static_cast<int>(engine() % (3 * V)) + 1;
    for (int e = 0; e < E; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    const CutGraph graph(V, L, edges);
    std::vector<double> x(L);
    for (double& v : x) v = engine() % 3 == 0 ? std::round(value(engine)) : value(engine);
    for (const PartitionCut& cut : SeparatePartitionInequalities(graph, x)) {
      EXPECT_LT(PartitionValue(cut, x), cut.rhs) << "round " << round;
      for (unsigned mask = 0; mask < (1u << L); ++mask) {
        if (ComponentsOfMask(V, edges, mask) != 1) continue;
        std::vector<double> point(L);
        for (int label = 0; label < L; ++label) point[label] = mask >> label & 1u;
        EXPECT_GE(PartitionValue(cut, point), cut.rhs) << "round " << round << " mask " << mask;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 200);
}

struct BoundCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  int expected;
};

TEST(Separation, CountingBound) {
  const std::vector<BoundCase> cases{
      {"one vertex needs nothing", 1, {{}}, 0},
      {"a path of 5 edges, labels of 2, 2 and 1 edges: 3 labels", 6,
       {{{0, 1}, {1, 2}}, {{2, 3}, {3, 4}}, {{4, 5}}}, 3},
      {"a spanning label alone", 4, {{{0, 1}}, {{0, 1}, {1, 2}, {2, 3}}}, 1},
      // Label 0 has 4 edges but joins only 3 vertices into one: they merge 2 components.
      {"a label's cycle and parallel edges merge less than their edge count", 5,
       {{{0, 1}, {1, 2}, {2, 0}, {0, 1}}, {{3, 4}}, {{2, 3}}}, 3},
      {"self-loops merge nothing", 3, {{{0, 0}, {1, 1}, {2, 2}, {0, 0}}, {{0, 1}}, {{1, 2}}}, 2},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SimpleLowerBound(CutGraph(c.V, static_cast<int>(c.edges.size()), c.edges)), c.expected);
  }
}

// ---------------------------------------------------------------------------------------
// Label domination

struct DominationCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  std::vector<int> stand;
};

TEST(Domination, HandMadeFixtures) {
  const std::vector<DominationCase> cases{
      {"an edge inside a larger label", 3, {{{0, 1}, {1, 2}}, {{1, 0}}}, {0, 0}},
      {"an edge joined by a path of one label", 3, {{{0, 1}, {1, 2}}, {{0, 2}}}, {0, 0}},
      {"equal labels: the lower one stays", 3, {{{1, 2}}, {{0, 1}}, {{2, 1}, {1, 2}}}, {0, 1, 0}},
      {"a chain of three: all stand for the largest", 4,
       {{{0, 1}}, {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}, {2, 3}}}, {2, 2, 2}},
      {"only self-loops: dominated by any proper label", 2, {{{0, 0}}, {{0, 1}}}, {1, 1}},
      // Must not: 0-2 is joined by labels 0 and 2 together, by neither alone.
      {"joined by two labels together only", 3, {{{0, 1}}, {{0, 2}}, {{1, 2}}}, {0, 1, 2}},
      // Must not: each label has an edge that the other does not join.
      {"overlapping labels", 4, {{{0, 1}, {1, 2}}, {{1, 2}, {2, 3}}}, {0, 1}},
  };
  for (const DominationCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DominatingLabels(c.V, c.edges), c.stand);
  }
}

// On random multigraphs: every label that is left out is dominated by the label that
// stands for it (checked by components), and the kept labels alone still reach the
// optimum of all labels.
TEST(Domination, KeepsAnOptimumOnTinyInstances) {
  std::mt19937_64 engine(31);
  int removed = 0;
  for (int round = 0; round < 300; ++round) {
    const int V = 2 + static_cast<int>(engine() % 7);
    const int L = 1 + static_cast<int>(engine() % 10);
    EdgesByLabel edges(L);
    const int E = static_cast<int>(engine() % (2 * V + 1)) + 1;
    for (int e = 0; e < E; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<int> stand = DominatingLabels(V, edges);
    ASSERT_EQ(static_cast<int>(stand.size()), L);
    EdgesByLabel kept(L);
    for (int label = 0; label < L; ++label) {
      ASSERT_EQ(stand[stand[label]], stand[label]) << "label " << label << " stands for a kept label";
      if (stand[label] == label) {
        kept[label] = edges[label];
        continue;
      }
      ++removed;
      // Adding the dominated label to its dominator joins nothing new.
      const unsigned both = (1u << label) | (1u << stand[label]);
      EXPECT_EQ(ComponentsOfMask(V, edges, both), ComponentsOfMask(V, edges, 1u << stand[label]));
    }
    EXPECT_EQ(BruteForceOptimum(V, kept), BruteForceOptimum(V, edges));
  }
  EXPECT_GT(removed, 100);
}

// ---------------------------------------------------------------------------------------
// Solving

struct OptimumCase {
  const char* name;
  int V;
  EdgesByLabel edges;
  int optimum;
};

std::vector<OptimumCase> HandCheckedCases() {
  return {
      {"no vertices", 0, {}, 0},
      {"one vertex, one useless label", 1, {{{0, 0}}}, 0},
      // A tree whose 6 edges carry labels 0,1,0,2,1,2: every label is needed.
      {"a tree", 7, {{{0, 1}, {1, 3}}, {{0, 2}, {2, 5}}, {{1, 4}, {2, 6}}}, 3},
      {"a cycle of 6 with one label per edge: all but one", 6,
       {{{0, 1}}, {{1, 2}}, {{2, 3}}, {{3, 4}}, {{4, 5}}, {{5, 0}}}, 5},
      // Every spoke 0-i carries labels i-1 and 4 in parallel: label 4 alone suffices.
      {"a star of parallel labels", 5,
       {{{0, 1}}, {{0, 2}}, {{0, 3}}, {{0, 4}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}}, 1},
      // Labels 0, 1 and 3 have no edge between two vertices; the answer must still
      // name the instance's labels 2 and 4.
      {"labels without a proper edge around the useful ones", 4,
       {{}, {{0, 0}, {1, 1}}, {{0, 1}, {1, 2}}, {}, {{2, 3}, {3, 3}}}, 2},
      // Greedy takes label 1 first (4 merges: 0,2,3,4,5 in one), and then needs two
      // more for 1 and 6; labels 0 (0,1,3,4) and 2 (3,6 and 0,2 and 3,5) connect all.
      {"greedy needs 3, the optimum skips the largest label", 7,
       {{{3, 4}, {1, 3}, {1, 0}}, {{2, 4}, {4, 0}, {5, 3}, {5, 4}}, {{6, 3}, {0, 2}, {3, 5}}, {{5, 6}}}, 2},
  };
}

TEST(Exact, HandCheckedOptima) {
  for (const OptimumCase& c : HandCheckedCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BruteForceOptimum(c.V, c.edges), c.optimum);
    const BranchAndCutResult result = SolveExact(c.V, static_cast<int>(c.edges.size()), c.edges, ExactSettings{});
    EXPECT_TRUE(result.proven);
    EXPECT_EQ(static_cast<int>(result.labels.size()), c.optimum);
    EXPECT_EQ(result.lowerBound, c.optimum);
    EXPECT_TRUE(c.V <= 1 || ComponentsOfMask(c.V, c.edges, MaskOf(result.labels)) == 1);
    EXPECT_TRUE(std::is_sorted(result.labels.begin(), result.labels.end()));
  }
}

// Random multigraphs with self-loops and parallel edges; those whose labels connect
// them are solved and compared with enumeration, once as a user runs it and once
// without the greedy start, so that the branch and cut itself has to find the optimum.
TEST(Exact, AgreesWithEnumerationOnTinyInstances) {
  const std::uint64_t seed = 12;
  std::mt19937_64 engine(seed);
  int solved = 0;
  int searched = 0;  // runs whose first state left a gap for the search to close
  for (int round = 0; solved < 300; ++round) {
    const int V = 1 + static_cast<int>(engine() % 12);
    const int L = 1 + static_cast<int>(engine() % 12);
    const int E = static_cast<int>(engine() % (3 * V + 1)) + V;
    EdgesByLabel edges(L);
    for (int e = 0; e < E; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    const int optimum = BruteForceOptimum(V, edges);
    if (optimum < 0) continue;
    ++solved;
    // From greedy, from all labels, and from all labels on two threads (where CBC's
    // cuts stay local to their nodes).
    for (const int variant : {0, 1, 2}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " variant " +
                   std::to_string(variant));
      ExactSettings settings;
      settings.greedyStart = variant == 0;
      settings.threads = variant == 2 ? 2 : 1;
      std::vector<BranchAndCutProgress> states;
      settings.progress = [&](const BranchAndCutProgress& state) { states.push_back(state); };
      const BranchAndCutResult result = SolveExact(V, L, edges, settings);
      ASSERT_TRUE(result.proven);
      ASSERT_EQ(static_cast<int>(result.labels.size()), optimum);
      ASSERT_EQ(ComponentsOfMask(V, edges, MaskOf(result.labels)), V <= 0 ? 0 : 1);
      ASSERT_FALSE(states.empty());
      if (states.front().bound < states.front().best) ++searched;
    }
  }
  // Instances that the starting bound and incumbent settle alone would test little.
  EXPECT_GT(searched, 300);
}

// The progress states never have the bound above the best set, the bound never falls
// and the best set never grows; a set handed in that beats the greedy run is used.
TEST(Exact, ProgressIsMonotoneAndTheIncumbentIsUsed) {
  const OptimumCase c = HandCheckedCases().back();
  ExactSettings settings;
  settings.incumbent = std::vector<int>{2, 0};
  std::vector<BranchAndCutProgress> states;
  settings.progress = [&](const BranchAndCutProgress& state) { states.push_back(state); };
  const BranchAndCutResult result = SolveExact(c.V, static_cast<int>(c.edges.size()), c.edges, settings);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().best, 2);
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_LE(states[i].bound, states[i].best);
    if (i > 0) {
      EXPECT_GE(states[i].bound, states[i - 1].bound);
      EXPECT_LE(states[i].best, states[i - 1].best);
    }
  }
  EXPECT_EQ(states.back().bound, 2);
  EXPECT_EQ(result.labels, (std::vector<int>{0, 2}));
}

// The solver alone (no incumbent finder) on planted instances that its time limit stops
// while CBC works on its root: the bound stays at the planted optimum, the set is
// checked, and the result is proven only when the set is the planted optimum. Once CBC
// took its root LP, cut short at the limit, for an infeasible root and the run claimed
// the incumbent optimal.
TEST(Exact, ATimeLimitDuringTheRootProvesNothing) {
  // One instance under the sanitizers, where each takes four times as long. On most
  // seeds the root cut loop alone outlasts the limit (its degenerate LPs take seconds);
  // on these it ends within a third of it.
  const std::vector<std::uint64_t> seeds = kSanitized ? std::vector<std::uint64_t>{22} : std::vector<std::uint64_t>{22, 41};
  for (const std::uint64_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GeneratedInstance generated;
    ASSERT_FALSE(GeneratePlanted({1000, 1000, 5, seed}, generated));
    EdgesByLabel edges(generated.labels);
    for (const GeneratedEdge& edge : generated.edges) edges[edge.label].emplace_back(edge.u, edge.v);
    // Long enough for the root cut loop to end before the limit, also under the
    // sanitizers, and short enough for CBC's root to be cut by it. On a loaded machine
    // the loop may outlast the limit: then the same run with twice the limit, so that
    // the limit still falls in CBC's part at some load; every run is checked.
    int cbcRuns = 0;
    for (double seconds = kSanitized ? 4.0 : 1.0; seconds <= 32.0 && cbcRuns == 0; seconds *= 2) {
      SCOPED_TRACE("limit " + std::to_string(seconds));
      ExactSettings settings;
      settings.seconds = seconds;
      // The model of the run that failed: without the partition inequalities its root
      // cut loop ends in time for CBC to start.
      settings.partitions = settings.dominance = false;
      std::vector<BranchAndCutProgress> states;
      settings.progress = [&](const BranchAndCutProgress& state) { states.push_back(state); };
      const BranchAndCutResult result = SolveExact(generated.vertices, generated.labels, edges, settings);
      for (const BranchAndCutProgress& state : states) EXPECT_LE(state.bound, generated.optimum);
      EXPECT_LE(result.lowerBound, generated.optimum);
      EXPECT_GE(static_cast<int>(result.labels.size()), generated.optimum);
      EXPECT_EQ(result.proven, static_cast<int>(result.labels.size()) == generated.optimum);
      cbcRuns = result.runs;
    }
    EXPECT_GE(cbcRuns, 1) << "the limit never fell in the branch and cut";
  }
}

// The baseline model of the benchmark must agree too, or its timings compare nothing.
TEST(FlowModel, AgreesWithEnumeration) {
  std::mt19937_64 engine(7);
  int solved = 0;
  for (int round = 0; solved < 40; ++round) {
    const int V = 1 + static_cast<int>(engine() % 8);
    const int L = 1 + static_cast<int>(engine() % 8);
    EdgesByLabel edges(L);
    for (int e = 0; e < 3 * V; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    const int optimum = BruteForceOptimum(V, edges);
    if (optimum < 0) continue;
    ++solved;
    SCOPED_TRACE("round " + std::to_string(round));
    const FlowResult result = SolveFlowModel(V, L, edges, 0.0);
    ASSERT_TRUE(result.proven);
    ASSERT_EQ(static_cast<int>(result.labels.size()), optimum);
    ASSERT_EQ(ComponentsOfMask(V, edges, MaskOf(result.labels)), V <= 0 ? 0 : 1);
  }
}

// Instances big enough for search trees, against the flow model (another formulation,
// no shared cut code); from all labels, so that CBC's tree has the work to do.
TEST(Exact, AgreesWithTheFlowModelWhereTreesGrow) {
  std::mt19937_64 engine(2026);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  int withTree = 0;
  for (int round = 0; round < 8; ++round) {
    const int V = 20, L = 20;
    EdgesByLabel edges(L);
    for (int u = 0; u < V; ++u) {
      for (int v = u + 1; v < V; ++v) {
        if (coin(engine) < 0.3) edges[engine() % L].emplace_back(u, v);
      }
    }
    if (ComponentsOfMask(V, edges, (1u << L) - 1) != 1) continue;
    SCOPED_TRACE("round " + std::to_string(round));
    const FlowResult flow = SolveFlowModel(V, L, edges, 0.0);
    ASSERT_TRUE(flow.proven);
    // Without the partition inequalities (and domination) the bound is weak enough
    // here for CBC to branch, and without the small-set search it is left to CBC's
    // tree to raise; with them, the default, it is checked all the same.
    for (const int variant : {0, 1, 2}) {
      ExactSettings settings;
      settings.greedyStart = false;
      settings.threads = variant == 1 ? 2 : 1;
      settings.partitions = settings.dominance = settings.smallSets = variant == 2;
      const BranchAndCutResult result = SolveExact(V, L, edges, settings);
      ASSERT_TRUE(result.proven);
      ASSERT_EQ(result.labels.size(), flow.labels.size());
      ASSERT_EQ(ComponentsOfMask(V, edges, MaskOf(result.labels)), 1);
      if (result.nodes > 0) ++withTree;
    }
  }
  EXPECT_GT(withTree, 2);
}

}  // namespace
