// The pieces of greedy covering: the label graph with its add and remove, component
// counting, the choice among the best trials and the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "greedy/greedy.h"
#include "greedy/reference.h"
#include "tests/support/draw.h"

namespace mlst {

namespace {

using Edges = std::vector<std::pair<int, int>>;

// The edges of the graph by handle, in the edge list's order.
std::vector<LabelGraph::edge_descriptor> EdgeHandles(const LabelGraph& graph) {
  const auto [begin, end] = boost::edges(graph);
  return std::vector<LabelGraph::edge_descriptor>(begin, end);
}

TEST(CreateEmptyGraph, VerticesWithoutEdges) {
  for (const int n : {-3, 0, 1, 5}) {
    const LabelGraph graph = CreateEmptyGraph(n);
    EXPECT_EQ(boost::num_vertices(graph), static_cast<std::size_t>(std::max(n, 0))) << "n = " << n;
    EXPECT_EQ(boost::num_edges(graph), 0u) << "n = " << n;
    EXPECT_EQ(ConnectedComponents(graph, n), std::max(n, 0)) << "n = " << n;
  }
}

TEST(CreateLabelList, AscendingLabels) {
  EXPECT_EQ(CreateLabelList(-2), CandidateList{});
  EXPECT_EQ(CreateLabelList(0), CandidateList{});
  EXPECT_EQ(CreateLabelList(4), (CandidateList{0, 1, 2, 3}));
}

// A trial adds a candidate's edges and removes them again; whatever the chosen labels
// already put between the same two vertices must stay, handle for handle.
TEST(GraphRemoveEdgesByLabel, LeavesOtherLabelsEdgesInPlace) {
  struct Case {
    const char* name;
    Edges chosen;     // label 0, added for good
    Edges candidate;  // label 1, added and removed
    int componentsBefore;
    int componentsWithCandidate;
  };
  const std::vector<Case> cases{
      {"parallel edge", {{0, 1}}, {{0, 1}}, 3, 3},
      {"parallel edge written the other way", {{0, 1}}, {{1, 0}}, 3, 3},
      {"parallel edge among others", {{0, 1}}, {{1, 2}, {0, 1}}, 3, 2},
      {"same pair twice in the candidate", {{0, 1}}, {{0, 1}, {0, 1}}, 3, 3},
      {"same pair twice, both ways, next to a chosen one", {{0, 1}, {1, 2}}, {{1, 0}, {0, 1}, {2, 1}}, 2, 2},
      {"self-loop on a chosen self-loop", {{2, 2}}, {{2, 2}}, 4, 4},
      {"self-loop twice next to a chosen edge", {{0, 1}, {1, 1}}, {{1, 1}, {1, 1}, {0, 1}}, 3, 3},
      {"candidate without edges", {{0, 1}}, {}, 3, 3},
      {"nothing chosen yet", {}, {{0, 1}, {0, 1}, {2, 3}}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EdgesByLabel edgesByLabel{c.chosen, c.candidate};
    LabelGraph graph = CreateEmptyGraph(4);
    GraphAddEdgesByLabel(graph, 0, edgesByLabel);
    const auto before = EdgeHandles(graph);
    ASSERT_EQ(before.size(), c.chosen.size());
    EXPECT_EQ(ConnectedComponents(graph, 4), c.componentsBefore);

    GraphAddEdgesByLabel(graph, 1, edgesByLabel);
    EXPECT_EQ(boost::num_edges(graph), c.chosen.size() + c.candidate.size());
    EXPECT_EQ(ConnectedComponents(graph, 4), c.componentsWithCandidate);

    GraphRemoveEdgesByLabel(graph, 1, edgesByLabel);
    EXPECT_EQ(EdgeHandles(graph), before);
    EXPECT_EQ(boost::num_vertices(graph), 4u);
    EXPECT_EQ(ConnectedComponents(graph, 4), c.componentsBefore);
    // The remaining edges join what they joined before.
    for (std::size_t i = 0; i < before.size(); ++i) {
      const auto [u, v] = c.chosen[i];
      const auto source = static_cast<int>(boost::source(before[i], graph));
      const auto target = static_cast<int>(boost::target(before[i], graph));
      EXPECT_TRUE((source == u && target == v) || (source == v && target == u)) << "edge " << i;
    }
  }
}

// An endpoint beyond the vertex set grows it, and the count covers the added vertices.
TEST(GraphAddEdgesByLabel, GrowsTheVertexSetForLargeEndpoints) {
  const EdgesByLabel edgesByLabel{{{0, 5}}, {{1, 2}}};
  LabelGraph graph = CreateEmptyGraph(3);
  GraphAddEdgesByLabel(graph, 0, edgesByLabel);
  EXPECT_EQ(boost::num_vertices(graph), 6u);
  EXPECT_EQ(ConnectedComponents(graph, 3), 5);  // {0,5} {1} {2} {3} {4}
  GraphAddEdgesByLabel(graph, 1, edgesByLabel);
  EXPECT_EQ(ConnectedComponents(graph, 3), 4);
  GraphRemoveEdgesByLabel(graph, 0, EdgesByLabel{{}, {{1, 2}}});  // no edge of its own: nothing removed
  EXPECT_EQ(boost::num_edges(graph), 2u);
  GraphRemoveEdgesByLabel(graph, 1, edgesByLabel);
  EXPECT_EQ(boost::num_vertices(graph), 6u);  // never reduced
  EXPECT_EQ(ConnectedComponents(graph, 3), 5);
}

struct Trials {
  CandidateList candidates;
  std::vector<TrialRecord> records;
};

// One candidate per count, labelled 0, 1, 2, ... in list order.
Trials MakeTrials(const std::vector<int>& counts) {
  Trials trials;
  trials.candidates = CreateLabelList(static_cast<int>(counts.size()));
  auto position = trials.candidates.begin();
  for (const int count : counts) trials.records.emplace_back(position++, count);
  return trials;
}

// The labels that share the smallest count, in the order in which the library's sort
// leaves them: that order decides which label a draw picks.
std::vector<int> TiesAfterSort(std::vector<TrialRecord> records) {
  std::sort(records.begin(), records.end(), sortbysec);
  std::vector<int> ties;
  for (const TrialRecord& record : records) {
    if (record.second != records.front().second) break;
    ties.push_back(*record.first);
  }
  return ties;
}

TEST(SelectBestLabel, OneDrawPicksTieNumberFloorOfUTimesK) {
  const std::vector<std::vector<int>> countLists{
      {2, 2, 3},
      {3, 2, 2},
      {5, 2, 9, 2, 3, 2},
      {4, 4, 4, 4},
      {7},
      {0, -1, 5, -1},
      // Long enough that the sort does not keep equal counts in list order.
      {6, 3, 9, 3, 8, 3, 7, 3, 5, 3, 4, 3, 6, 3, 9, 3, 8, 3, 3, 3, 7, 3, 5, 3, 4, 3, 6, 3, 9, 3, 8, 3, 3, 3},
  };
  for (const auto& counts : countLists) {
    Trials trials = MakeTrials(counts);
    const std::vector<int> ties = TiesAfterSort(trials.records);
    std::vector<bool> picked(ties.size(), false);
    for (std::uint64_t seed = 1; seed <= 256; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(counts.size()) + " trials");
      Trials fresh = MakeTrials(counts);
      std::mt19937_64 engine(seed);
      std::mt19937_64 copy = engine;
      const double u = ReferenceDraw(copy);
      const auto index = static_cast<std::size_t>(std::floor(u * static_cast<double>(ties.size())));
      std::uniform_real_distribution<double> distribution(0.0, 1.0);
      const auto chosen = SelectBestLabel(fresh.records, engine, distribution);
      EXPECT_EQ(*chosen, ties[index]) << "u = " << u;
      EXPECT_TRUE(engine == copy) << "exactly one engine output is used";
      // The list is left sorted by count.
      EXPECT_TRUE(std::is_sorted(fresh.records.begin(), fresh.records.end(), sortbysec));
      picked[index] = true;
    }
    // The seeds reach every tie, so each position of the mapping was checked.
    EXPECT_EQ(std::count(picked.begin(), picked.end(), true), static_cast<long>(ties.size()));
  }
}

TEST(SelectBestLabel, ThreeCandidatesWithCountsTwoTwoThree) {
  // Only the two 2s are ties; a draw below 0.5 picks the one the sort put first.
  bool sawLow = false, sawHigh = false;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Trials trials = MakeTrials({2, 2, 3});
    const std::vector<int> ties = TiesAfterSort(trials.records);
    ASSERT_EQ(ties.size(), 2u);
    std::mt19937_64 engine(seed);
    std::mt19937_64 copy = engine;
    const bool low = ReferenceDraw(copy) < 0.5;
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    EXPECT_EQ(*SelectBestLabel(trials.records, engine, distribution), low ? ties[0] : ties[1]);
    EXPECT_NE(*SelectBestLabel(trials.records, engine, distribution), 2);
    (low ? sawLow : sawHigh) = true;
  }
  EXPECT_TRUE(sawLow && sawHigh);
}

TEST(SelectBestLabel, RefusesAnEmptyTrialList) {
  std::vector<TrialRecord> none;
  std::mt19937_64 engine(1);
  const std::mt19937_64 before = engine;
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  EXPECT_THROW(SelectBestLabel(none, engine, distribution), std::invalid_argument);
  EXPECT_TRUE(engine == before) << "no draw without a trial";
}

TEST(ConnectedComponents, IsolatedVerticesCountAsComponents) {
  const EdgesByLabel edgesByLabel{{{0, 1}, {1, 2}}, {{3, 3}}, {{4, 0}, {2, 4}}};
  LabelGraph graph = CreateEmptyGraph(6);
  EXPECT_EQ(ConnectedComponents(graph, 6), 6);
  GraphAddEdgesByLabel(graph, 1, edgesByLabel);  // a self-loop joins nothing
  EXPECT_EQ(ConnectedComponents(graph, 6), 6);
  GraphAddEdgesByLabel(graph, 0, edgesByLabel);
  EXPECT_EQ(ConnectedComponents(graph, 6), 4);
  GraphAddEdgesByLabel(graph, 2, edgesByLabel);  // one edge inside a component
  EXPECT_EQ(ConnectedComponents(graph, 6), 3);
}

struct GreedyCase {
  const char* name;
  int V, L;
  EdgesByLabel edges;
  std::vector<std::vector<int>> accepted;  // the label lists, in order of choice, that the draws may give
};

TEST(RunGreedy, LabelsInOrderOfChoiceOneDrawPerChoice) {
  const std::vector<GreedyCase> cases{
      {"no vertex", 0, 2, {{}, {}}, {{}}},
      {"one vertex", 1, 1, {{{0, 0}}}, {{}}},
      {"one label connects everything", 4, 3, {{{0, 1}}, {{0, 1}, {1, 2}, {3, 2}}, {{2, 3}}}, {{1}}},
      // Label 2 leaves 3 components, then label 1 joins the rest; neither step has a tie.
      {"choice order not sorted", 6, 3, {{{0, 5}}, {{4, 5}, {3, 4}}, {{0, 1}, {1, 2}, {2, 3}}}, {{2, 1}}},
      {"label without edges never beats one that lowers the count", 3, 3, {{}, {{0, 1}}, {{1, 2}}},
       {{1, 2}, {2, 1}}},
  };
  for (const GreedyCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint64_t seed : {1u, 2u, 3u, 99u}) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      std::mt19937_64 engine(seed);
      std::mt19937_64 copy = engine;
      std::uniform_real_distribution<double> distribution(0.0, 1.0);
      const std::vector<int> labels = RunGreedy(c.V, c.L, c.edges, engine, distribution);
      EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), labels), c.accepted.end())
          << ::testing::PrintToString(labels);
      copy.discard(labels.size());
      EXPECT_TRUE(engine == copy) << "one draw per chosen label";
    }
  }
}

// Every candidate gives one component: the label is the draw's pick among all of them.
TEST(RunGreedy, TiedLabelsFollowTheDraw) {
  const EdgesByLabel edges{{{0, 1}}, {{1, 0}}, {{0, 1}, {0, 0}}};
  for (std::uint64_t seed = 1; seed <= 32; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(seed);
    std::mt19937_64 copy = engine;
    std::vector<TrialRecord> records;
    CandidateList candidates = CreateLabelList(3);
    for (auto position = candidates.begin(); position != candidates.end(); ++position) {
      records.emplace_back(position, 1);
    }
    const std::vector<int> ties = TiesAfterSort(records);
    const int expected = ties[static_cast<std::size_t>(std::floor(ReferenceDraw(copy) * 3.0))];
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    EXPECT_EQ(RunGreedy(2, 3, edges, engine, distribution), std::vector<int>{expected});
    EXPECT_TRUE(engine == copy);
  }
}

// Labels that cannot connect the graph: the loop ends when the candidates run out
// instead of choosing among no trials.
TEST(RunGreedy, EndsWhenTheCandidatesRunOut) {
  std::mt19937_64 engine(5);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  EXPECT_EQ(RunGreedy(2, 0, {}, engine, distribution), std::vector<int>{});
  EXPECT_EQ(RunGreedy(4, 1, {{{0, 1}}}, engine, distribution), std::vector<int>{0});
  const std::vector<int> both = RunGreedy(4, 2, {{{0, 1}}, {{2, 3}}}, engine, distribution);
  EXPECT_EQ(both.size(), 2u);
}

TEST(LabelsConnectAllVertices, UnionOfAllLabels) {
  struct Case {
    const char* name;
    int V, L;
    EdgesByLabel edges;
    bool connects;
  };
  const std::vector<Case> cases{
      {"no vertex", 0, 0, {}, true},
      {"one vertex without labels", 1, 0, {}, true},
      {"two vertices without labels", 2, 0, {}, false},
      {"labels together connect", 4, 3, {{{0, 1}}, {{2, 3}}, {{1, 2}}}, true},
      {"one vertex left out", 4, 2, {{{0, 1}, {1, 2}}, {{2, 0}, {1, 1}}}, false},
      {"enough edges, two components", 4, 2, {{{0, 1}, {1, 0}}, {{2, 3}, {3, 2}}}, false},
      // Lists of an earlier problem line beyond the final L are not candidates.
      {"only labels below L count", 3, 1, {{{0, 1}}, {{1, 2}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelsConnectAllVertices(c.V, c.L, c.edges), c.connects) << c.name;
  }
}

}  // namespace

}  // namespace mlst
