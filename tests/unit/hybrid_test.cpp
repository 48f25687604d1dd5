// The exact solver with the local search as its incumbent finder, called directly: on a
// planted instance where the greedy start is far from the optimum, the finder's set
// closes the gap that the counting bound leaves.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "exact/exact.h"
#include "hybrid/primal.h"
#include "core/generator.h"

namespace {

using namespace mlst;

// Components of the edges of `labels`, by a union-find of the test's own.
int Components(int V, const EdgesByLabel& edges, const std::vector<int>& labels) {
  std::vector<int> parent(V);
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int v) {
    while (parent[v] != v) v = parent[v];
    return v;
  };
  int components = V;
  for (const int label : labels) {
    for (const auto& [u, v] : edges[label]) {
      const int a = find(u), b = find(v);
      if (a != b) {
        parent[a] = b;
        --components;
      }
    }
  }
  return components;
}

// A planted instance's edges by label.
EdgesByLabel Planted(const PlantedOptions& options, GeneratedInstance& generated) {
  EXPECT_FALSE(GeneratePlanted(options, generated));
  EdgesByLabel edges(generated.labels);
  for (const GeneratedEdge& edge : generated.edges) edges[edge.label].emplace_back(edge.u, edge.v);
  return edges;
}

// On one thread, and on three, whose calls outside the tree run three walks at once.
class HybridThreads : public testing::TestWithParam<int> {};

TEST_P(HybridThreads, TheSearchFindsThePlantedOptimumThatTheGreedyStartMisses) {
  GeneratedInstance generated;
  const EdgesByLabel edges = Planted({500, 500, 5, 1}, generated);
  const int V = generated.vertices, L = generated.labels;

  std::vector<BranchAndCutProgress> states;
  ExactSettings settings;
  settings.threads = GetParam();
  settings.seconds = 30.0;  // a bound, never reached when the search works
  settings.progress = [&](const BranchAndCutProgress& state) { states.push_back(state); };
  settings.incumbentFinder = SearchIncumbentFinder(V, L, edges);
  const BranchAndCutResult result = SolveExact(V, L, edges, settings);

  ASSERT_FALSE(states.empty());
  EXPECT_EQ(std::string(states.front().source), "greedy");
  EXPECT_GE(states.front().best, generated.optimum + 10) << "the greedy start is far from the optimum";
  EXPECT_EQ(states.front().bound, generated.optimum) << "the counting bound is the optimum";
  EXPECT_TRUE(result.proven);
  EXPECT_EQ(static_cast<int>(result.labels.size()), generated.optimum);
  EXPECT_EQ(std::string(result.source), "search");
  EXPECT_EQ(Components(V, edges, result.labels), 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, HybridThreads, testing::Values(1, 3));

// A finder that returns sets which do not connect, or labels out of range, is checked
// and ignored: the answer stays correct.
TEST(Hybrid, SetsFromAFinderAreChecked) {
  GeneratedInstance generated;
  const EdgesByLabel edges = Planted({60, 20, 6, 1}, generated);
  const int V = generated.vertices, L = generated.labels;
  int calls = 0;
  ExactSettings settings;
  settings.incumbentFinder = [&](const IncumbentRequest& request) {
    ++calls;
    EXPECT_EQ(Components(V, edges, request.start), 1);
    return std::vector<int>{0, -3, L + 5};  // far too few labels to connect
  };
  const BranchAndCutResult result = SolveExact(V, L, edges, settings);
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(result.proven);
  EXPECT_EQ(static_cast<int>(result.labels.size()), generated.optimum);
  EXPECT_NE(std::string(result.source), "search");
  EXPECT_EQ(Components(V, edges, result.labels), 1);
}

}  // namespace
