// The search for small connecting sets and the bounds it proves, against hand-made
// graphs and every label set of small random instances.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "core/generator.h"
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

// The branching over the labels leaving one component, each sibling without the ones
// before it: graphs whose every smallest set holds two labels of that component, so
// that a sibling left without its later siblings, or marks of tried labels that outlive
// their node, lose the set. The optimum is checked by brute force; k = optimum - 1 must
// be proven to have no set, k = optimum must give a set that connects.
TEST(SmallSets, BranchesKeepTheLaterSiblings) {
  // Vertex 1 is left only by labels 1 and 3 (the first of the vertices with the fewest
  // labels), and every connecting set of three labels holds both; the other labels
  // leave vertex 3 or join 2 and 4.
  const EdgesByLabel both{{{0, 3}, {2, 4}}, {{1, 0}}, {{4, 2}}, {{0, 3}, {1, 2}}, {{2, 4}}};
  // The same with a path 4-5-6-7 whose edges come in two equal labels each: three more
  // labels, so that the branch at vertex 1 is taken with six labels to go, on the
  // graphs contracted level by level rather than by the bitsets of the last few.
  EdgesByLabel padded = both;
  for (int v = 4; v < 7; ++v) {
    padded.push_back({{v, v + 1}});
    padded.push_back({{v + 1, v}});
  }
  // Four vertices in a cycle of single-edge labels 3-0, 3-1, 0-2 and 1-2, where a pair
  // touches every vertex without connecting them.
  const EdgesByLabel cycle{{{3, 0}}, {{3, 1}}, {{0, 2}}, {{1, 2}}};
  struct Case {
    const char* name;
    int V;
    EdgesByLabel edges;
    int optimum;
  };
  const std::vector<Case> cases{
      {"two labels of the branch in every set", 5, both, 3},
      {"the same six labels deep", 8, padded, 6},
      {"pairs that touch everything", 4, cycle, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BruteForceOptimum(c.V, c.edges), c.optimum);
    const CutGraph graph(c.V, static_cast<int>(c.edges.size()), c.edges);
    EXPECT_EQ(SearchSmallConnectingSet(graph, c.optimum - 1, {}).outcome, SmallSetSearch::kNoSet);
    const SmallSetSearch found = SearchSmallConnectingSet(graph, c.optimum, {});
    ASSERT_EQ(found.outcome, SmallSetSearch::kFound);
    EXPECT_EQ(static_cast<int>(found.labels.size()), c.optimum);
    EXPECT_EQ(ComponentsOfMask(c.V, c.edges, MaskOf(found.labels)), 1);
  }
}

// The labels whose rank with the largest ranks of the others cannot make the merges
// still needed are left out, on contracted graphs and on bitsets: a vertex left only by
// such a label refutes the root at once, while a label whose rank makes the need exactly
// stays and completes the set.
TEST(SmallSets, LabelsTooSmallForTheMergesLeft) {
  // Five vertices, two labels: four merges needed. Labels 0 and 1 merge two each, label
  // 2, the only one at vertex 4, one.
  const EdgesByLabel tooSmall{{{0, 1}, {1, 2}}, {{2, 3}, {1, 3}}, {{3, 4}}};
  // Label 0 merges three (a path through 0..3), label 1 the one left at vertex 4, label
  // 2 one that repeats a merge of label 0.
  const EdgesByLabel exactly{{{0, 1}, {1, 2}, {2, 3}}, {{3, 4}}, {{0, 2}}};
  struct Case {
    const char* name;
    EdgesByLabel edges;
    SmallSetSearch::Outcome outcome;
    std::int64_t nodes;  // 0: any
  };
  const std::vector<Case> cases{
      {"a vertex left only by a label too small: the root refutes", tooSmall, SmallSetSearch::kNoSet, 1},
      {"a label that makes the need exactly stays", exactly, SmallSetSearch::kFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CutGraph graph(5, static_cast<int>(c.edges.size()), c.edges);
    ASSERT_EQ(BruteForceOptimum(5, c.edges), c.outcome == SmallSetSearch::kFound ? 2 : 3);
    for (const int bitsetLabels : {0, kBitsetLabels}) {
      SCOPED_TRACE(bitsetLabels);
      const SmallSetSearch search = SearchSmallConnectingSet(graph, 2, {}, bitsetLabels);
      ASSERT_EQ(search.outcome, c.outcome);
      if (c.nodes > 0) {
        EXPECT_EQ(search.nodes, c.nodes);
      }
      if (c.outcome == SmallSetSearch::kFound) {
        EXPECT_EQ(search.labels, (std::vector<int>{0, 1}));
        EXPECT_EQ(ComponentsOfMask(5, c.edges, MaskOf(search.labels)), 1);
      }
    }
  }
}

// Families of random small instances, each compared with brute force around its
// optimum, with the search on contracted graphs only, as it runs (an optimum of six and
// more starts on contracted graphs) and on bitsets only: the dense ones, the sparse ones,
// the ones with many edges per label that meet components one label touches without
// joining them, and larger ones, whose bitset search tries and gives back many labels.
TEST(SmallSets, AgreeWithBruteForceAroundTheOptimum) {
  struct Family {
    const char* name;
    int minV, maxV;        // vertices
    int minL, maxL;        // labels
    int minEdges, maxEdges;  // per label
    int rounds;
  };
  const std::vector<Family> families{
      {"dense", 6, 10, 6, 12, 3, 8, 150},
      {"sparse", 9, 14, 9, 15, 1, 2, 150},
      {"many edges, few vertices", 5, 8, 5, 12, 4, 10, 150},
      {"larger", 5, 34, 14, 22, 1, 12, 80},

  };
  std::mt19937_64 engine(3031);
  int deep = 0;
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    int compared = 0;
    for (int round = 0; round < family.rounds; ++round) {
      const auto draw = [&](int low, int high) { return low + static_cast<int>(engine() % (high - low + 1)); };
      const int V = draw(family.minV, family.maxV);
      const int L = draw(family.minL, family.maxL);
      EdgesByLabel edges(L);
      for (auto& label : edges) {
        for (int e = draw(family.minEdges, family.maxEdges); e > 0; --e) label.emplace_back(engine() % V, engine() % V);
      }
      const int optimum = BruteForceOptimum(V, edges);
      if (optimum < 0) continue;
      ++compared;
      if (optimum >= 6) ++deep;
      const CutGraph graph(V, L, edges);
      // Contracted graphs all the way, the default, and bitsets from the root; the first
      // two also with the root's branches shared out among three threads.
      const std::pair<int, int> ways[] = {{0, 1}, {kBitsetLabels, 1}, {1000, 1}, {0, 3}, {kBitsetLabels, 3}};
      for (const auto& [bitsetLabels, threads] : ways) {
        for (int k = std::max(0, optimum - 2); k <= optimum + 1; ++k) {
          const SmallSetSearch search = SearchSmallConnectingSet(graph, k, {}, bitsetLabels, threads);
          ASSERT_EQ(search.outcome, k >= optimum ? SmallSetSearch::kFound : SmallSetSearch::kNoSet)
              << "round " << round << " k " << k << " optimum " << optimum << " bitsets from " << bitsetLabels
              << " threads " << threads;
          if (k >= optimum) {
            EXPECT_LE(static_cast<int>(search.labels.size()), k);
            EXPECT_EQ(ComponentsOfMask(V, edges, MaskOf(search.labels)), 1) << "round " << round;
          }
        }
      }
    }
    EXPECT_GT(compared, family.rounds / 2);
  }
  EXPECT_GT(deep, 30);
}

// A random graph of 40 vertices and 40 labels (the generator's, density 0.2) with k = 8:
// the proof looks at thousands of sets, so a stop that answers true at its third
// question ends the search unproven.
TEST(SmallSets, AStopEndsTheSearchWithoutAProof) {
  GeneratedInstance generated;
  ASSERT_FALSE(GenerateRandom({40, 40, 0.2, 1, true, 1000}, generated));
  EdgesByLabel edges(generated.labels);
  for (const GeneratedEdge& edge : generated.edges) edges[edge.label].emplace_back(edge.u, edge.v);
  const CutGraph graph(40, 40, edges);
  int asked = 0;
  const SmallSetSearch stopped = SearchSmallConnectingSet(graph, 8, [&] { return ++asked >= 3; });
  EXPECT_EQ(stopped.outcome, SmallSetSearch::kStopped);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(stopped.labels.empty());
  // Without the stop the same search ends with its proof, after many more sets.
  const SmallSetSearch proof = SearchSmallConnectingSet(graph, 8, {});
  EXPECT_EQ(proof.outcome, SmallSetSearch::kNoSet);
  EXPECT_GT(proof.nodes, 10 * stopped.nodes);
  // On four threads: a stop on any of them proves nothing, and without one the proof
  // looks at the same sets in all, each branch once, the root once per thread.
  std::atomic<int> shared{0};
  const SmallSetSearch stoppedOnFour =
      SearchSmallConnectingSet(graph, 8, [&] { return ++shared >= 3; }, kBitsetLabels, 4);
  EXPECT_EQ(stoppedOnFour.outcome, SmallSetSearch::kStopped);
  EXPECT_TRUE(stoppedOnFour.labels.empty());
  const SmallSetSearch proofOnFour = SearchSmallConnectingSet(graph, 8, {}, kBitsetLabels, 4);
  EXPECT_EQ(proofOnFour.outcome, SmallSetSearch::kNoSet);
  EXPECT_EQ(proofOnFour.nodes, proof.nodes + 3);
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
