// The search for small connecting sets and the bounds it proves, against hand-made
// graphs and every label set of small random instances.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "exact/enumeration.h"
#include "exact/separation.h"
#include "exact/state.h"
#include "tests/support/brute_force.h"

namespace {

using namespace mlst;

unsigned MaskOf(const std::vector<int>& labels) {
  unsigned mask = 0;
  for (const int label : labels) mask |= 1u << label;
  return mask;
}

// Four vertices: label 0 joins 0-1, label 1 joins 2-3, label 2 joins 1-2, label 3 joins
// 0-3 and has a self-loop on 3: any three labels connect, no two do. Label 4 of the
// second graph is a path through all four vertices.
TEST(SmallSets, HandMadeGraphs) {
  const EdgesByLabel four{{{0, 1}}, {{2, 3}}, {{1, 2}}, {{0, 3}, {3, 3}}};
  EdgesByLabel withPath = four;
  withPath.push_back({{3, 1}, {1, 0}, {0, 2}});
  // Vertex 3 has no edge: nothing connects.
  const EdgesByLabel isolated{{{0, 1}}, {{1, 2}}, {{0, 2}}};
  struct Case {
    const char* name;
    int V;
    EdgesByLabel edges;
    int k;
    SmallSetSearch::Outcome outcome;
    std::size_t size;  // of the set found
  };
  const std::vector<Case> cases{
      {"no two of four labels connect", 4, four, 2, SmallSetSearch::kNoSet, 0},
      {"three do", 4, four, 3, SmallSetSearch::kFound, 3},
      {"and so do four", 4, four, 4, SmallSetSearch::kFound, 3},
      {"one path label connects", 4, withPath, 1, SmallSetSearch::kFound, 1},
      {"no label at all never connects", 4, withPath, 0, SmallSetSearch::kNoSet, 0},
      {"an isolated vertex: no set", 4, isolated, 3, SmallSetSearch::kNoSet, 0},
      {"one vertex: the empty set", 1, {}, 0, SmallSetSearch::kFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CutGraph graph(c.V, static_cast<int>(c.edges.size()), c.edges);
    const SmallSetSearch search = SearchSmallConnectingSet(graph, c.k, {});
    ASSERT_EQ(search.outcome, c.outcome);
    EXPECT_EQ(search.labels.size(), c.size);
    if (c.outcome == SmallSetSearch::kFound) {
      EXPECT_EQ(ComponentsOfMask(c.V, c.edges, MaskOf(search.labels)), c.V > 0 ? 1 : 0);
    }
  }
}

// On random small instances the search finds a set of at most k labels exactly when the
// brute-force optimum is at most k, and the set it finds connects.
TEST(SmallSets, AgreeWithBruteForce) {
  std::mt19937_64 engine(3030);
  int proofs = 0, found = 0;
  for (int round = 0; round < 400; ++round) {
    const int V = 2 + static_cast<int>(engine() % 8);
    const int L = 1 + static_cast<int>(engine() % 10);
    EdgesByLabel edges(L);
    const int E = 1 + static_cast<int>(engine() % (4 * V));
    for (int e = 0; e < E; ++e) edges[engine() % L].emplace_back(engine() % V, engine() % V);
    const int optimum = BruteForceOptimum(V, edges);
    const CutGraph graph(V, L, edges);
    for (int k = 0; k <= L; ++k) {
      const SmallSetSearch search = SearchSmallConnectingSet(graph, k, {});
      const bool exists = optimum >= 0 && optimum <= k;
      ASSERT_EQ(search.outcome, exists ? SmallSetSearch::kFound : SmallSetSearch::kNoSet)
          << "round " << round << " k " << k << " optimum " << optimum;
      if (exists) {
        EXPECT_LE(static_cast<int>(search.labels.size()), k);
        EXPECT_EQ(ComponentsOfMask(V, edges, MaskOf(search.labels)), 1) << "round " << round;
        ++found;
      } else {
        ++proofs;
      }
    }
  }
  EXPECT_GT(proofs, 300);
  EXPECT_GT(found, 300);
}

// Sixty labels of three random edges on vertices 0..10 of twelve and k = 5: vertex 11
// has no edge, but the ranks do not show it, so the search has far more than a few
// thousand sets to look at, and a stop that answers true ends it unproven.
TEST(SmallSets, AStopEndsTheSearchWithoutAProof) {
  std::mt19937_64 engine(7);
  EdgesByLabel edges(60);
  for (auto& label : edges) {
    for (int e = 0; e < 3; ++e) label.emplace_back(engine() % 11, engine() % 11);
  }
  const CutGraph graph(12, 60, edges);
  int asked = 0;
  const SmallSetSearch stopped = SearchSmallConnectingSet(graph, 5, [&] { return ++asked > 0; });
  EXPECT_EQ(stopped.outcome, SmallSetSearch::kStopped);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(stopped.labels.empty());
  // Without the stop the same search ends with its proof.
  EXPECT_EQ(SearchSmallConnectingSet(graph, 5, {}).outcome, SmallSetSearch::kNoSet);
}

// The bounds the state takes from the search: the optimum 3 of the four-vertex graph,
// proven and met by the set the search finds, or nothing when there is no time.
TEST(SmallSets, RaiseTheStatesBound) {
  const auto graph = std::make_shared<const CutGraph>(
      4, 4, EdgesByLabel{{{0, 1}}, {{2, 3}}, {{1, 2}}, {{0, 3}, {3, 3}}});
  struct Case {
    const char* name;
    double seconds;
    int bound;
    std::size_t best;
  };
  for (const Case& c : std::vector<Case>{{"time enough: proven", 10.0, 3, 3}, {"no time: nothing", 0.0, 1, 4}}) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<BranchAndCutState>(std::vector<int>{0, 1, 2, 3}, "all labels", 1,
                                                           std::nullopt, nullptr);
    RaiseBoundBySmallSets(graph, *state, c.seconds, c.seconds);
    EXPECT_EQ(state->Bound(), c.bound);
    EXPECT_EQ(state->Best().size(), c.best);
    if (c.best == 3) {
      EXPECT_STREQ(state->Source(), "enumeration");
      EXPECT_TRUE(state->Closed());
    }
  }
}

}  // namespace
