// The exact solver's steps called on their own, without SolveExact: the state that holds
// its proofs, the label reduction and its column map, the incumbent finder's calls, and
// each callback that CBC calls, driven directly on a model of a hand-made graph.
#include <gtest/gtest.h>

#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "exact/callbacks.h"
#include "exact/incumbent_calls.h"
#include "exact/model.h"
#include "exact/reduction.h"
#include "exact/separation.h"
#include "exact/state.h"
#include "tests/support/brute_force.h"

namespace {

using namespace mlst;

// Four vertices: label 0 joins 0-1, label 1 joins 2-3, label 2 joins 1-2, label 3 joins
// 0-3 and has a self-loop on 3. Any three labels connect; {0, 1} leaves {0,1} and {2,3}.
EdgesByLabel FourVertexEdges() { return {{{0, 1}}, {{2, 3}}, {{1, 2}}, {{0, 3}, {3, 3}}}; }

std::shared_ptr<const CutGraph> FourVertices() { return std::make_shared<const CutGraph>(4, 4, FourVertexEdges()); }

unsigned MaskOf(const std::vector<int>& labels) {
  unsigned mask = 0;
  for (const int label : labels) mask |= 1u << label;
  return mask;
}

// A state from all four labels with bound 0; `stop` answers the state's stop.
std::shared_ptr<BranchAndCutState> AllLabelsState(std::vector<BranchAndCutProgress>* states = nullptr,
                                                  std::function<bool()> stop = {}) {
  std::function<void(const BranchAndCutProgress&)> progress;
  if (states) progress = [states](const BranchAndCutProgress& state) { states->push_back(state); };
  return std::make_shared<BranchAndCutState>(std::vector<int>{0, 1, 2, 3}, "all labels", 0, std::nullopt, progress,
                                             std::move(stop));
}

// The label-cover model of `graph` with its starting rows, its LP solved unless asked not to.
void SolvedModel(const CutGraph& graph, OsiClpSolverInterface& solver, bool solve = true) {
  CutFinder finder(std::make_shared<const CutGraph>(graph));
  BuildLabelCoverModel(graph.Labels(), StartingCuts(finder, {}), solver);
  solver.messageHandler()->setLogLevel(0);
  if (solve) solver.initialSolve();
}

// ---------------------------------------------------------------------------------------
// The state: what it takes as a bound and as a best set.

TEST(BranchAndCutState, BoundsAndSetsItTakes) {
  struct Case {
    const char* name;
    double value;      // offered with RaiseBound
    bool refuseFirst;  // a refused solution before it
    bool timeIsUp;     // offered with RaiseBoundInTime after the stop
    int bound;         // the bound afterwards (the best set has 4 labels)
  };
  const std::vector<Case> cases{
      {"rounded up", 2.3, false, false, 3},
      {"noise above an integer is that integer", 2.0000004, false, false, 2},
      {"just beyond the tolerance rounds up", 2.00001, false, false, 3},
      {"never above the best set", 9.5, false, false, 4},
      {"infinity proves nothing", std::numeric_limits<double>::infinity(), false, false, 0},
      {"after a refused solution nothing", 3.0, true, false, 0},
      {"once the time is up nothing from the tree", 3.0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool stopped = false;
    std::vector<BranchAndCutProgress> states;
    const auto state = AllLabelsState(&states, [&stopped] { return stopped; });
    if (c.refuseFirst) state->Refuse({{2, 3}});
    if (c.timeIsUp) {
      stopped = true;
      EXPECT_TRUE(state->TimeIsUp());
      state->RaiseBoundInTime(c.value);
    } else {
      state->RaiseBound(c.value);
    }
    EXPECT_EQ(state->Bound(), c.bound);
    EXPECT_EQ(state->Closed(), c.bound == 4);
    // One report at the start, one more only when the bound rose.
    ASSERT_EQ(states.size(), c.bound > 0 ? 2u : 1u);
    EXPECT_EQ(states.back().bound, c.bound);
  }
  // A best set is taken only when smaller, with its source; a restart trusts bounds again
  // and hands back the refused solutions' cuts and the cuts kept during the run.
  const auto state = AllLabelsState();
  state->Offer({0, 1, 2}, "rounding");
  state->Offer({1, 2, 3}, "cbc");
  EXPECT_EQ(state->Best(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::string(state->Source()), "rounding");
  state->Keep({{0, 2}});
  EXPECT_TRUE(state->StartRun().empty()) << "nothing refused: the run's cuts are not needed again";
  state->Keep({{0, 2}});
  state->Refuse({{2, 3}});
  EXPECT_TRUE(state->Refused());
  EXPECT_EQ(state->StartRun(), (std::vector<LabelCut>{{2, 3}, {0, 2}}));
  EXPECT_FALSE(state->Refused());
  state->RaiseBound(3.0);
  EXPECT_TRUE(state->Closed());
}

// ---------------------------------------------------------------------------------------
// The label reduction and its column map.

TEST(ColumnMap, MapsLabelsLeftOutToTheirStandIns) {
  // Label 0 only a self-loop; label 1 joins 0-1; label 2 joins 0-1 too (equal to 1,
  // left out for it); label 3 joins 1-2; label 4 has no edge at all.
  const EdgesByLabel edges{{{0, 0}}, {{0, 1}}, {{1, 0}}, {{1, 2}}, {}};
  const ReducedLabels reduced = ReduceLabels(3, 5, edges, true);
  const ColumnMap& map = reduced.columns;
  ASSERT_EQ(map.Columns(), 2);
  EXPECT_EQ(map.InstanceLabels(), 5);
  EXPECT_EQ(reduced.edges, (EdgesByLabel{{{0, 1}}, {{1, 2}}}));
  struct Case {
    std::vector<int> labels;
    std::vector<int> columns;
  };
  const std::vector<Case> cases{
      {{3, 1}, {1, 0}},             // in their order
      {{2, 1, 3}, {0, 1}},          // 2 stands in column 0 as 1 does: once
      {{0, 4, -1, 5, 99}, {}},      // no column, or outside the instance
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.ToColumns(c.labels), c.columns);
    std::vector<char> chosen(2, 0);
    for (const int column : c.columns) chosen[column] = 1;
    EXPECT_EQ(map.ChosenColumns(c.labels), chosen);
  }
  EXPECT_EQ(map.ToLabels({1, 0}), (std::vector<int>{1, 3}));
  EXPECT_EQ(map.ToLabelValues({0.25, 0.75}), (std::vector<double>{0, 0.25, 0, 0.75, 0}));
  // Without domination only the labels without a proper edge go, and a label count
  // below the lists' leaves the rest out.
  const ReducedLabels all = ReduceLabels(3, 4, edges, false);
  EXPECT_EQ(all.columns.Columns(), 3);
  EXPECT_EQ(all.columns.InstanceLabels(), 4);
  EXPECT_EQ(all.columns.ToColumns({0, 1, 2, 3, 4}), (std::vector<int>{0, 1, 2}));
}

// ---------------------------------------------------------------------------------------
// The incumbent finder's calls: instance labels out, columns back, every set checked.

TEST(IncumbentFinderCalls, MapsRequestsToInstanceLabelsAndChecksWhatComesBack) {
  // The four-vertex graph between a self-loop label and a copy of its label 2: instance
  // labels 1..4 are columns 0..3, label 0 has none, and label 5 is left out for label 3,
  // whose edge it repeats.
  EdgesByLabel edges = FourVertexEdges();
  edges.insert(edges.begin(), EdgesByLabel::value_type{{3, 3}});
  edges.push_back({{2, 1}});
  ReducedLabels reduced = ReduceLabels(4, 6, edges, true);
  ASSERT_EQ(reduced.columns.ToColumns({0, 1, 2, 3, 4, 5}), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(reduced.columns.ToColumns({5}), (std::vector<int>{2}));
  const auto columns = std::make_shared<const ColumnMap>(reduced.columns);
  const auto graph = std::make_shared<const CutGraph>(4, 4, reduced.edges);
  const auto state = AllLabelsState();

  struct Case {
    const char* name;
    std::vector<int> answer;  // instance labels
    std::vector<int> best;    // columns afterwards
  };
  const std::vector<Case> cases{
      {"a set that does not connect is ignored", {1, 2}, {0, 1, 2, 3}},
      {"labels outside the instance are dropped, the rest checked", {-1, 1, 7, 2, 0}, {0, 1, 2, 3}},
      {"a left-out label counts as the label it stands for", {1, 2, 5}, {0, 1, 2}},
  };
  ExactSettings settings;
  std::vector<IncumbentRequest> requests;
  std::vector<int> answer;
  settings.incumbentFinder = [&](const IncumbentRequest& request) {
    requests.push_back(request);
    return answer;
  };
  IncumbentFinderCalls calls(settings, columns, graph, state);
  ASSERT_TRUE(calls.Active());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    ASSERT_TRUE(calls.Improve({3, 0, 1}, {0.5, 1.0, 0.25, 0.0}, 5.0));
    EXPECT_EQ(state->Best(), c.best);
    EXPECT_EQ(ComponentsOfMask(4, graph->edgesByLabel, MaskOf(state->Best())), 1);
  }
  EXPECT_EQ(std::string(state->Source()), "search");
  ASSERT_EQ(requests.size(), cases.size());
  // Columns 3, 0, 1 are instance labels 4, 1, 2; the point is per instance label, 0 on
  // the labels left out.
  EXPECT_EQ(requests.front().start, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(requests.front().values, (std::vector<double>{0, 0.5, 1.0, 0.25, 0.0, 0}));
  EXPECT_EQ(requests.back().bound, 0);
  EXPECT_EQ(requests.front().seconds, 5.0);
  EXPECT_FALSE(requests.front().stop());
  EXPECT_EQ(requests.front().threads, 1) << "the tree's calls run on the thread that makes them";
  // Without a point the request has no values; once the state is closed no call is made.
  ASSERT_TRUE(calls.Improve({0, 1, 3}, {}, 5.0));
  EXPECT_TRUE(requests.back().values.empty());
  state->RaiseBound(3.0);
  EXPECT_TRUE(requests.back().stop()) << "a closed state ends a running call";
  EXPECT_FALSE(calls.Improve({0, 1, 3}, {}, 5.0));
  EXPECT_EQ(requests.size(), cases.size() + 1);
}

// A path on 41 vertices, label i its edge i-(i+1); label 40 holds the first two edges
// (so that 39 labels connect), label 41 all of them. Its columns are its labels.
struct PathOf41 {
  static constexpr int V = 41;
  EdgesByLabel edges = EdgesByLabel(42);
  std::vector<int> path = std::vector<int>(40);  // labels 0..39
  std::vector<int> shorter{40};                  // labels 40 and 2..39
  std::shared_ptr<const ColumnMap> columns;
  std::shared_ptr<const CutGraph> graph;

  PathOf41() {
    for (int i = 0; i + 1 < V; ++i) {
      edges[i] = {{i, i + 1}};
      edges[41].emplace_back(i, i + 1);
    }
    edges[40] = {{0, 1}, {1, 2}};
    std::iota(path.begin(), path.end(), 0);
    for (int i = 2; i < 40; ++i) shorter.push_back(i);
    ReducedLabels reduced = ReduceLabels(V, 42, edges, false);
    std::vector<int> all(42);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(reduced.columns.ToColumns(all), all) << "columns are the labels";
    columns = std::make_shared<const ColumnMap>(reduced.columns);
    graph = std::make_shared<const CutGraph>(V, 42, reduced.edges);
  }
};

// The calls outside the tree: on the run's threads, repeated while they find smaller sets,
// and from a large best set also while they find nothing, each with twice the patience,
// up to the most.
TEST(IncumbentFinderCalls, OutsideTheTreeCallsFromLargeSetsGrowMorePatient) {
  const PathOf41 fixture;
  const std::vector<int> growing{1, 2, 4, 8, 16, 32, 64, kMostPatience};
  std::vector<int> afterGain{1};
  afterGain.insert(afterGain.end(), growing.begin(), growing.end());
  struct Case {
    const char* name;
    std::vector<int> best;                  // the state's best set, and the first start
    std::vector<std::vector<int>> answers;  // the finder's answers in turn, then its start
    std::vector<int> patience;              // of each call, in order
  };
  const std::vector<Case> cases{
      {"a large set: the calls go on, ever more patient", fixture.path, {}, growing},
      {"a smaller set found: the same patience again, then more", fixture.path, {fixture.shorter}, afterGain},
      {"a small set: one call, at the usual patience", {41}, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<BranchAndCutState>(c.best, "test", 0, std::nullopt, nullptr, nullptr);
    std::vector<int> patience;
    ExactSettings settings;
    settings.threads = 3;
    settings.incumbentFinder = [&](const IncumbentRequest& request) {
      EXPECT_EQ(request.threads, 3) << "outside the tree a call has the run's threads";
      patience.push_back(request.patience);
      const std::size_t call = patience.size() - 1;
      return call < c.answers.size() ? c.answers[call] : request.start;
    };
    IncumbentFinderCalls calls(settings, fixture.columns, fixture.graph, state);
    calls.ImproveWhileGaining(c.best, {}, 1e6);
    EXPECT_EQ(patience, c.patience);
    EXPECT_EQ(state->Best().size(), c.answers.empty() ? c.best.size() : c.answers.back().size());
  }
}

// After the root, from a large best set with the bound still at the counting bound, the
// finder takes the time left in one call that never stalls; what it reports on the way is
// taken at once, once checked.
TEST(IncumbentFinderCalls, ALargeSetAtTheCountingBoundGetsTheTimeLeft) {
  const PathOf41 fixture;
  struct Case {
    const char* name;
    std::vector<int> best;
    int bound;          // the state's
    int countingBound;  // the instance's
    bool finder;
    bool takesTheRest;
  };
  const std::vector<Case> cases{
      {"a large set, the bound at the counting bound", fixture.path, 1, 1, true, true},
      {"a large set, the bound above the counting bound", fixture.path, 2, 1, true, false},
      {"a small set", {41}, 1, 1, true, false},
      {"no finder", fixture.path, 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<BranchAndCutState>(c.best, "test", c.bound, std::nullopt, nullptr, nullptr);
    ExactSettings settings;
    if (c.finder) settings.incumbentFinder = [](const IncumbentRequest& request) { return request.start; };
    const IncumbentFinderCalls calls(settings, fixture.columns, fixture.graph, state);
    EXPECT_EQ(calls.FinderTakesTheRest(c.countingBound), c.takesTheRest);
  }

  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "with a time limit of 10 s" : "without a time limit");
    std::optional<SteadyClock::time_point> deadline;
    if (limited) deadline = SteadyClock::now() + std::chrono::seconds(10);
    const auto state = std::make_shared<BranchAndCutState>(fixture.path, "test", 1, deadline, nullptr, nullptr);
    std::vector<IncumbentRequest> requests;
    ExactSettings settings;
    settings.threads = 3;
    settings.incumbentFinder = [&](const IncumbentRequest& request) {
      requests.push_back(request);
      EXPECT_TRUE(request.found);
      request.found({0, 1});  // does not connect: ignored
      EXPECT_EQ(state->Best(), fixture.path);
      request.found(fixture.shorter);
      EXPECT_EQ(state->Best().size(), fixture.shorter.size()) << "taken during the call";
      return request.start;
    };
    IncumbentFinderCalls calls(settings, fixture.columns, fixture.graph, state);
    calls.ImproveToTheEnd({});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, fixture.path);
    EXPECT_EQ(requests[0].patience, 0) << "the call never stalls";
    EXPECT_EQ(requests[0].threads, 3);
    if (limited) {
      EXPECT_GT(requests[0].seconds, 9.0);
      EXPECT_LE(requests[0].seconds, 10.0);
    } else {
      EXPECT_EQ(requests[0].seconds, kLongestWalkSeconds) << "a run without a limit still reaches the tree";
    }
    EXPECT_EQ(state->Best().size(), fixture.shorter.size()) << "the smaller set stays, not the call's answer";
    EXPECT_EQ(std::string(state->Source()), "search");
  }
}

// ---------------------------------------------------------------------------------------
// The callbacks.

// The guard's answer to each solution CBC is about to accept, and what the state keeps.
TEST(IncumbentGuard, RefusesWhatDoesNotConnectAndStopsWhenTheTimeIsUp) {
  struct Case {
    const char* name;
    CbcEventHandler::CbcEvent event;
    std::vector<double> solution;
    CbcEventHandler::CbcAction action;
    std::vector<int> best;  // the state's best set afterwards
    bool refused;
  };
  const std::vector<Case> cases{
      {"a connecting solution is taken", CbcEventHandler::beforeSolution2, {1, 0, 1, 1}, CbcEventHandler::noAction,
       {0, 2, 3}, false},
      {"a node's integral point that does not connect gets cuts", CbcEventHandler::beforeSolution1, {1, 1, 0, 0},
       CbcEventHandler::addCuts, {0, 1, 2, 3}, false},
      {"any other that does not connect is killed", CbcEventHandler::beforeSolution2, {1, 1, 0, 0},
       CbcEventHandler::killSolution, {0, 1, 2, 3}, true},
      {"values below 1/2 choose nothing", CbcEventHandler::beforeSolution2, {0.9, 0.4, 0.6, 0.7},
       CbcEventHandler::noAction, {0, 2, 3}, false},
  };
  const auto graph = FourVertices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OsiClpSolverInterface solver;
    SolvedModel(*graph, solver);
    CbcModel model(solver);
    model.setBestSolution(c.solution.data(), 4, 3.0);
    const auto state = AllLabelsState();
    IncumbentGuard guard(graph, state);
    guard.setModel(&model);
    EXPECT_EQ(guard.event(c.event), c.action);
    EXPECT_EQ(state->Best(), c.best);
    EXPECT_EQ(state->Refused(), c.refused);
    if (c.best.size() < 4) {
      EXPECT_EQ(std::string(state->Source()), "cbc");
    }
    // A refused solution's cuts come back for the next run, and each one cuts it off.
    const std::vector<LabelCut> cuts = state->StartRun();
    EXPECT_EQ(cuts.empty(), !c.refused);
    for (const LabelCut& cut : cuts) EXPECT_EQ(CutValue(cut, c.solution), 0.0);
  }
  // At a node: once the time is up the search stops and CBC's value proves nothing;
  // in time the search goes on and the value is a bound. Outside a search CBC's value is
  // its initial one, above any set, so the bound it gives is the best set's size.
  bool stopped = true;
  OsiClpSolverInterface solver;
  SolvedModel(*graph, solver);
  CbcModel model(solver);
  ASSERT_GE(model.getBestPossibleObjValue(), 4.0);
  const auto state = AllLabelsState(nullptr, [&stopped] { return stopped; });
  IncumbentGuard guard(graph, state);
  guard.setModel(&model);
  EXPECT_EQ(guard.event(CbcEventHandler::node), CbcEventHandler::stop);
  EXPECT_EQ(guard.event(CbcEventHandler::treeStatus), CbcEventHandler::stop);
  EXPECT_EQ(state->Bound(), 0);
  stopped = false;
  EXPECT_EQ(guard.event(CbcEventHandler::node), CbcEventHandler::noAction);
  EXPECT_EQ(state->Bound(), 4);
  stopped = true;
  // The LP's handler ends a solve at its next iteration from then on, and only then.
  LpDeadline deadline(state);
  EXPECT_EQ(deadline.event(ClpEventHandler::endOfIteration), 0);
  EXPECT_EQ(deadline.event(ClpEventHandler::endOfFactorization), -1);
  stopped = false;
  EXPECT_EQ(deadline.event(ClpEventHandler::endOfIteration), -1);
}

// The rows the generator hands CBC for a point: the violated cuts, then the violated
// partition inequalities when asked for, valid everywhere or locally as asked.
TEST(ConnectivityCutGenerator, RowsOfViolatedCutsAndInequalities) {
  struct Row {
    std::vector<int> columns;
    std::vector<double> coefficients;
    double lower;
  };
  struct Case {
    const char* name;
    std::shared_ptr<const CutGraph> graph;
    std::vector<double> x;
    bool global;
    bool partitions;
    std::vector<Row> rows;
    std::size_t connectivity;  // the first rows that are connectivity cuts
  };
  const auto triangle = std::make_shared<const CutGraph>(3, 3, EdgesByLabel{{{0, 1}}, {{1, 2}}, {{0, 2}}});
  const std::vector<Case> cases{
      // The partition into the two components gives the cut's inequality again.
      {"a disconnected integral point: its cut, then its partition", FourVertices(), {1, 1, 0, 0}, true, true,
       {{{2, 3}, {1, 1}, 1.0}, {{2, 3}, {1, 1}, 1.0}}, 1},
      {"a connecting point: nothing", FourVertices(), {1, 0, 1, 1}, true, true, {}, 0},
      {"local cuts with threads", FourVertices(), {1, 1, 0, 0}, false, false, {{{2, 3}, {1, 1}, 1.0}}, 1},
      {"no cut sees it, the partition inequality does", triangle, {0.5, 0.5, 0.5}, true, true,
       {{{0, 1, 2}, {1, 1, 1}, 2.0}}, 0},
      {"the same without partition inequalities", triangle, {0.5, 0.5, 0.5}, true, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OsiClpSolverInterface solver;
    SolvedModel(*c.graph, solver);
    solver.setColSolution(c.x.data());
    const auto state = AllLabelsState();
    ConnectivityCutGenerator generator(c.graph, c.global, c.partitions, state);
    // A copy, as CBC makes per thread, must cut the same.
    const std::unique_ptr<CglCutGenerator> copy(generator.clone());
    for (CglCutGenerator* cutter : {static_cast<CglCutGenerator*>(&generator), copy.get()}) {
      OsiCuts cuts;
      cutter->generateCuts(solver, cuts);
      ASSERT_EQ(cuts.sizeRowCuts(), static_cast<int>(c.rows.size()));
      for (int i = 0; i < cuts.sizeRowCuts(); ++i) {
        const OsiRowCut& cut = cuts.rowCut(i);
        const CoinPackedVector& row = cut.row();
        EXPECT_EQ(std::vector<int>(row.getIndices(), row.getIndices() + row.getNumElements()), c.rows[i].columns);
        EXPECT_EQ(std::vector<double>(row.getElements(), row.getElements() + row.getNumElements()),
                  c.rows[i].coefficients);
        EXPECT_EQ(cut.lb(), c.rows[i].lower);
        EXPECT_GE(cut.ub(), COIN_DBL_MAX);
        EXPECT_EQ(cut.globallyValid(), c.global);
        EXPECT_LT(cut.row().dotProduct(c.x.data()), cut.lb()) << "violated by the point";
      }
    }
    // The connectivity cuts are kept for a restart after a refused solution.
    state->Refuse({});
    const std::vector<LabelCut> kept = state->StartRun();
    ASSERT_EQ(kept.size(), c.connectivity);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], c.rows[i].columns);
  }
}

// The heuristic hands CBC the best set known once it beats CBC's value, and nothing
// before its LP is solved; with time to spare the incumbent finder is called from the
// rounded point and from the best set in turn.
TEST(RoundingHeuristic, HandsOverTheBestSetWhenItBeatsCbcs) {
  const auto graph = FourVertices();
  const auto columns = std::make_shared<const ColumnMap>(ReduceLabels(4, 4, FourVertexEdges(), false).columns);
  struct Case {
    const char* name;
    bool solved;      // the model's LP solved
    bool finder;      // an incumbent finder, which answers its start set
    double toBeat;    // CBC's objective value
    int found;        // the heuristic's answer
  };
  const std::vector<Case> cases{
      {"the rounded LP point beats all labels", true, false, 4.0, 1},
      {"nothing beats a set of the same size", true, false, 3.0, 0},
      {"no LP point before the LP is solved", false, false, 4.0, 0},
      {"the finder is called and the best set handed over", true, true, 4.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OsiClpSolverInterface solver;
    SolvedModel(*graph, solver, c.solved);
    CbcModel model(solver);
    const auto state = AllLabelsState();
    ExactSettings settings;
    std::vector<IncumbentRequest> requests;
    if (c.finder) {
      settings.finderShare = 1e12;  // any time at all is enough for a call
      settings.incumbentFinder = [&requests](const IncumbentRequest& request) {
        requests.push_back(request);
        return request.start;
      };
    }
    // With the finder the best set is another optimum than the rounded point's (every
    // three labels of the four connect), so that the calls' start sets tell them apart.
    std::vector<int> rounded;
    if (c.finder) {
      const double* x = model.solver()->getColSolution();
      rounded = CutFinder(graph).RoundToConnectedSet(std::vector<double>(x, x + 4));
      ASSERT_EQ(rounded.size(), 3u);
      std::vector<int> other{0, 1, 2};
      if (other == rounded) other = {1, 2, 3};
      state->Offer(other, "cbc");
    }
    RoundingHeuristic heuristic(model, graph, state,
                                std::make_shared<IncumbentFinderCalls>(settings, columns, graph, state));
    double value = c.toBeat;
    std::vector<double> set(4, -1.0);
    ASSERT_EQ(heuristic.solution(value, set.data()), c.found);
    if (c.found == 0) {
      EXPECT_EQ(value, c.toBeat);
      EXPECT_TRUE(std::all_of(set.begin(), set.end(), [](double v) { return v == -1.0; })) << "left untouched";
      continue;
    }
    std::vector<int> handed;
    for (int column = 0; column < 4; ++column) {
      EXPECT_TRUE(set[column] == 0.0 || set[column] == 1.0);
      if (set[column] == 1.0) handed.push_back(column);
    }
    EXPECT_EQ(value, static_cast<double>(handed.size()));
    EXPECT_EQ(handed, state->Best());
    EXPECT_EQ(handed.size(), 3u) << "the optimum: the LP's value is 3";
    EXPECT_EQ(ComponentsOfMask(4, graph->edgesByLabel, MaskOf(handed)), 1);
    if (!c.finder) continue;
    // The first call starts from the rounded point with the LP's values, the next one
    // from the best set.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, rounded);
    const double* x = model.solver()->getColSolution();
    EXPECT_EQ(requests[0].values, std::vector<double>(x, x + 4));
    value = 3.0;
    EXPECT_EQ(heuristic.solution(value, set.data()), 0);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].start, handed);
    EXPECT_NE(requests[1].start, rounded);
  }
}

}  // namespace
