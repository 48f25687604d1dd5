// The exact solver's greedy start and its rounding, against the plain loops they must
// agree with (every column counted at every choice; every column tried by counting the
// components of the rest) on random graphs, and under a stop at every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "exact/greedy_start.h"
#include "exact/rounding.h"
#include "exact/separation.h"
#include "tests/support/brute_force.h"

namespace {

using namespace mlst;

// Random graphs whose columns connect the vertices: a path of random columns, then
// random edges (self-loops and repeats included).
std::vector<EdgesByLabel> RandomGraphs(int vertices, int columns, int extraEdges, int count) {
  std::vector<EdgesByLabel> graphs;
  std::mt19937 engine(7);
  for (int g = 0; g < count; ++g) {
    EdgesByLabel edges(columns);
    std::uniform_int_distribution<int> column(0, columns - 1), vertex(0, vertices - 1);
    for (int v = 1; v < vertices; ++v) edges[column(engine)].emplace_back(v - 1, v);
    for (int e = 0; e < extraEdges; ++e) edges[column(engine)].emplace_back(vertex(engine), vertex(engine));
    graphs.push_back(edges);
  }
  return graphs;
}

int Components(const CutGraph& graph, const std::vector<int>& columns) {
  unsigned mask = 0;
  for (const int column : columns) mask |= 1u << column;
  return ComponentsOfMask(graph.vertices, graph.edgesByLabel, mask);
}

// The greedy by its definition: every column counted at every choice, the lowest of the
// largest counts taken.
std::vector<int> PlainGreedy(const CutGraph& graph) {
  std::vector<int> chosen;
  while (Components(graph, chosen) > 1) {
    int best = -1, bestComponents = 0;
    for (int column = 0; column < graph.Labels(); ++column) {
      if (std::find(chosen.begin(), chosen.end(), column) != chosen.end()) continue;
      std::vector<int> with = chosen;
      with.push_back(column);
      const int components = Components(graph, with);
      if (best < 0 || components < bestComponents) best = column, bestComponents = components;
    }
    chosen.push_back(best);
  }
  return chosen;
}

// Rounding by its definition: columns by decreasing value until they connect, then,
// lowest value first, each dropped whose removal keeps the rest connecting.
std::vector<int> PlainRounding(const CutGraph& graph, const std::vector<double>& x) {
  std::vector<int> order(graph.Labels());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return x[a] > x[b]; });
  std::vector<int> taken;
  for (const int column : order) {
    if (Components(graph, taken) <= 1) break;
    taken.push_back(column);
  }
  const std::vector<int> tried(taken.rbegin(), taken.rend());
  for (const int column : tried) {
    std::vector<int> without = taken;
    without.erase(std::find(without.begin(), without.end(), column));
    if (Components(graph, without) <= 1) taken = without;
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

TEST(GreedyStart, ChoosesAsThePlainGreedyDoes) {
  int graphsSeen = 0;
  for (const auto& [vertices, columns, extra] : {std::tuple{6, 5, 4}, std::tuple{12, 14, 20}, std::tuple{20, 24, 50}}) {
    for (const EdgesByLabel& edges : RandomGraphs(vertices, columns, extra, 30)) {
      const CutGraph graph(vertices, columns, edges);
      const GreedyStart start = RunGreedyStart(graph, {});
      EXPECT_FALSE(start.stopped);
      EXPECT_EQ(start.columns, PlainGreedy(graph));
      ++graphsSeen;
    }
  }
  EXPECT_EQ(graphsSeen, 90);
}

// A stop at the n-th question, for every n up to the end of the run: the columns connect
// the vertices, each once.
TEST(GreedyStart, AStopAtAnyPointLeavesAConnectingSet) {
  for (const EdgesByLabel& edges : RandomGraphs(20, 24, 50, 10)) {
    const CutGraph graph(20, 24, edges);
    const std::vector<int> plain = PlainGreedy(graph);
    for (int stopAt = 1;; ++stopAt) {
      int asked = 0;
      const GreedyStart start = RunGreedyStart(graph, [&] { return ++asked >= stopAt; });
      EXPECT_EQ(Components(graph, start.columns), 1);
      std::vector<int> sorted = start.columns;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
      if (!start.stopped) {
        EXPECT_EQ(start.columns, plain);
        break;
      }
      // The choices made before the stop are the plain greedy's first ones; the columns
      // that complete them come in increasing order.
      const std::size_t same =
          std::mismatch(start.columns.begin(), start.columns.end(), plain.begin(), plain.end()).first -
          start.columns.begin();
      EXPECT_TRUE(std::is_sorted(start.columns.begin() + same, start.columns.end()));
    }
  }
}

TEST(Rounding, KeepsWhatThePlainRoundingKeeps) {
  std::mt19937 engine(3);
  std::uniform_int_distribution<int> tenths(0, 10);
  int points = 0;
  for (const auto& [vertices, columns, extra] : {std::tuple{6, 5, 4}, std::tuple{12, 14, 20}, std::tuple{20, 24, 50}}) {
    for (const EdgesByLabel& edges : RandomGraphs(vertices, columns, extra, 30)) {
      const auto graph = std::make_shared<const CutGraph>(vertices, columns, edges);
      std::vector<double> x(columns);
      // Values in tenths, so that ties are common.
      for (double& value : x) value = tenths(engine) / 10.0;
      const std::vector<int> rounded = RoundToConnectingColumns(*graph, x, {});
      EXPECT_EQ(rounded, PlainRounding(*graph, x));
      EXPECT_EQ(rounded, CutFinder(graph).RoundToConnectedSet(x));
      ++points;
    }
  }
  EXPECT_EQ(points, 90);
}

// A stop at the n-th question leaves a connecting set that holds the plain rounding's.
TEST(Rounding, AStopAtAnyPointLeavesAConnectingSet) {
  for (const EdgesByLabel& edges : RandomGraphs(20, 24, 50, 10)) {
    const CutGraph graph(20, 24, edges);
    std::vector<double> x(24);
    for (int column = 0; column < 24; ++column) x[column] = (column * 7 % 11) / 10.0;
    const std::vector<int> plain = PlainRounding(graph, x);
    for (int stopAt = 1;; ++stopAt) {
      int asked = 0;
      bool stopped = false;
      const std::vector<int> rounded = RoundToConnectingColumns(graph, x, [&] { return stopped = ++asked >= stopAt; });
      EXPECT_EQ(Components(graph, rounded), 1);
      EXPECT_TRUE(std::includes(rounded.begin(), rounded.end(), plain.begin(), plain.end()));
      if (!stopped) {
        EXPECT_EQ(rounded, plain);
        break;
      }
    }
  }
}

}  // namespace
