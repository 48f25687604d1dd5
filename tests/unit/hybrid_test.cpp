// The exact solver with the local search as its incumbent finder, called directly: on a
// planted instance where the greedy start is far from the optimum, the finder's set
// closes the gap that the counting bound leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// After the root, a run whose best set is large and whose bound is still the counting
// bound gives the finder the time left in one call that never stalls; a run with a small
// best set keeps to stalling calls.
TEST(Hybrid, ALargeSetAtTheCountingBoundGetsTheTimeLeftAfterTheRoot) {
  struct Case {
    const char* name;
    PlantedOptions planted;
    bool longCall;
  };
  const std::vector<Case> cases{
      {"planted optimum 40", {200, 80, 5, 1}, true},
      {"planted optimum 10", {60, 20, 6, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedInstance generated;
    const EdgesByLabel edges = Planted(c.planted, generated);
    std::vector<IncumbentRequest> requests;
    ExactSettings settings;
    settings.seconds = 2.0;
    settings.threads = 2;  // so that the calls outside the tree tell themselves from the tree's
    settings.incumbentFinder = [&](const IncumbentRequest& request) {
      requests.push_back(request);
      return request.start;
    };
    const BranchAndCutResult result = SolveExact(generated.vertices, generated.labels, edges, settings);
    EXPECT_EQ(Components(generated.vertices, edges, result.labels), 1);
    ASSERT_FALSE(requests.empty());
    const auto longCall = std::find_if(requests.begin(), requests.end(),
                                       [](const IncumbentRequest& request) { return request.patience == 0; });
    ASSERT_EQ(longCall != requests.end(), c.longCall);
    if (!c.longCall) continue;
    EXPECT_FALSE(longCall->values.empty()) << "made after the root, with its point";
    EXPECT_GT(longCall->seconds, 0.5);
    EXPECT_LE(longCall->seconds, settings.seconds);
    EXPECT_EQ(longCall->bound, generated.optimum);
    EXPECT_EQ(longCall->threads, 2) << "on the run's threads";
    // Any later call is the tree's: on one thread, at the usual patience.
    for (auto later = std::next(longCall); later != requests.end(); ++later) {
      EXPECT_EQ(later->threads, 1);
      EXPECT_EQ(later->patience, 1);
    }
  }
}

}  // namespace
