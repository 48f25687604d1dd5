// The fast component counts and the fast greedy loop against their straightforward
// counterparts, on many random instances.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <random>

#include "crossentropy/crossentropy.h"
#include "evolutionary/trajectory.h"
#include "greedy/greedy.h"
#include "greedy/reference.h"
#include "core/components.h"

namespace mlst {

namespace {

struct RandomInstance {
  int V = 0;
  EdgesByLabel edges;
};

// Random instances with parallel edges, self-loops and isolated vertices.
RandomInstance MakeInstance(std::mt19937_64& engine, int maxVertices, int maxLabels, int maxEdges) {
  RandomInstance instance;
  instance.V = static_cast<int>(engine() % static_cast<std::uint64_t>(maxVertices + 1));
  const int L = 1 + static_cast<int>(engine() % static_cast<std::uint64_t>(maxLabels));
  instance.edges.resize(L);
  if (instance.V == 0) return instance;
  const int E = static_cast<int>(engine() % static_cast<std::uint64_t>(maxEdges + 1));
  for (int i = 0; i < E; ++i) {
    const int u = static_cast<int>(engine() % static_cast<std::uint64_t>(instance.V));
    // One edge in eight is a self-loop, one in eight repeats the previous pair.
    int v = static_cast<int>(engine() % static_cast<std::uint64_t>(instance.V));
    const auto kind = engine() % 8;
    if (kind == 0) v = u;
    auto& list = instance.edges[engine() % static_cast<std::uint64_t>(L)];
    if (kind == 1 && !list.empty()) {
      list.push_back(list.back());
    } else {
      list.emplace_back(u, v);
    }
  }
  return instance;
}

int BoostComponents(int V, const EdgesByLabel& edges, const std::vector<int>& chosen) {
  boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> graph(V);
  for (int label : chosen) {
    for (const auto& [u, v] : edges[label]) boost::add_edge(u, v, graph);
  }
  if (V == 0) return 0;
  std::vector<int> component(V);
  return boost::connected_components(graph, component.data());
}

TEST(FastComponentCounts, MatchBoostOnRandomGraphs) {
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    std::mt19937_64 engine(seed);
    const RandomInstance instance = MakeInstance(engine, 40, 8, 60);
    const int L = static_cast<int>(instance.edges.size());
    std::vector<int> chosen;
    std::vector<SampleEntry> row(L, 0);
    Trajectory individual(L);
    for (int label = 0; label < L; ++label) {
      if (engine() % 2 == 0) continue;
      chosen.push_back(label);
      row[label] = 1;
      individual.LabelVector[label] = 1;
    }
    const int expected = BoostComponents(instance.V, instance.edges, chosen);

    LabelComponents reused(instance.V, instance.edges);
    individual.CalculatePerformance(reused);
    EXPECT_EQ(individual.ConComp, expected) << "seed " << seed;
    EXPECT_EQ(individual.LabelsUsed, static_cast<int>(chosen.size())) << "seed " << seed;

    // The same counter again, after other work, must not carry anything over.
    const double score = ScoreRow(row, reused);
    const double penalty = static_cast<double>((expected - 1) * L) * std::log(static_cast<double>(L));
    EXPECT_EQ(score, static_cast<double>(chosen.size()) + penalty) << "seed " << seed;
  }
}

TEST(FastComponentCounts, NoVerticesAndOneVertex) {
  const EdgesByLabel none(2);
  for (int V : {0, 1}) {
    Trajectory all(2);
    all.LabelVector = {1, 1};
    all.CalculatePerformance(V, none);
    EXPECT_EQ(all.ConComp, V);
  }
}

// Leaving out the untouched vertices must not change any count, by either renumbering
// (a map of all vertices, or a sorted list when V is far beyond the edges).
TEST(FastComponentCounts, UntouchedVerticesCountedApart) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    std::mt19937_64 engine(seed);
    RandomInstance instance = MakeInstance(engine, 60, 6, 25);
    // Every third instance declares far more vertices than its edges touch.
    if (seed % 3 == 0) instance.V += 1000000;
    const int L = static_cast<int>(instance.edges.size());
    LabelComponents components(instance.V, instance.edges);
    Trajectory individual(L);
    for (int& entry : individual.LabelVector) entry = static_cast<int>(engine() % 2);
    std::vector<int> chosen;
    for (int label = 0; label < L; ++label) {
      if (individual.LabelVector[label] == 1) chosen.push_back(label);
    }
    individual.CalculatePerformance(components);
    EXPECT_EQ(individual.ConComp, BoostComponents(instance.V, instance.edges, chosen)) << "seed " << seed;
    EXPECT_EQ(components.CountLabels(chosen), individual.ConComp) << "seed " << seed;
  }
}

TEST(FastGreedy, ChoosesTheSameLabelsAsTheTrialLoop) {
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 500; ++seed) {
    std::mt19937_64 instanceEngine(seed * 7919);
    const RandomInstance instance = MakeInstance(instanceEngine, 30, 12, 150);
    const int L = static_cast<int>(instance.edges.size());
    if (!LabelsConnectAllVertices(instance.V, L, instance.edges)) continue;
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    std::mt19937_64 fastEngine(seed);
    std::mt19937_64 referenceEngine(seed);
    const auto fast = RunGreedy(instance.V, L, instance.edges, fastEngine, distribution);
    const auto reference = RunGreedyByTrials(instance.V, L, instance.edges, referenceEngine, distribution);
    EXPECT_EQ(fast, reference) << "seed " << seed;
    // Both consumed the same number of draws.
    EXPECT_EQ(fastEngine(), referenceEngine()) << "seed " << seed;
    if (fast.size() > 1) ++compared;
  }
  // The instances must give the loops real work, not just trivial runs.
  EXPECT_GT(compared, 150);
}

TEST(FastGreedy, ManyTiesOnDenseInstances) {
  // Few vertices and many labels with one edge each: almost every step is a tie.
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    std::mt19937_64 engine(seed);
    const int V = 12;
    EdgesByLabel edges(40);
    for (auto& list : edges) {
      list.emplace_back(static_cast<int>(engine() % V), static_cast<int>(engine() % V));
    }
    for (int v = 1; v < V; ++v) edges[engine() % edges.size()].emplace_back(v - 1, v);
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    std::mt19937_64 fastEngine(seed);
    std::mt19937_64 referenceEngine(seed);
    EXPECT_EQ(RunGreedy(V, 40, edges, fastEngine, distribution),
              RunGreedyByTrials(V, 40, edges, referenceEngine, distribution))
        << "seed " << seed;
  }
}

}  // namespace

}  // namespace mlst
