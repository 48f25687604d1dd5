#include "exact/exact.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <utility>

#include "exact/branch_and_cut.h"
#include "exact/column_map.h"
#include "exact/enumeration.h"
#include "exact/greedy_start.h"
#include "exact/incumbent_calls.h"
#include "exact/model.h"
#include "exact/reduction.h"
#include "exact/root_loop.h"
#include "exact/separation.h"
#include "exact/state.h"

namespace mlst {

namespace {

// Seconds until the deadline (at least a little), or 0 without one.
double RemainingSeconds(const std::optional<SteadyClock::time_point>& deadline) {
  if (!deadline) return 0.0;
  return std::max(1e-3, std::chrono::duration<double>(*deadline - SteadyClock::now()).count());
}

}  // namespace

BranchAndCutResult SolveExact(int V, int L, const EdgesByLabel& edgesByLabel, const ExactSettings& settings) {
  const auto start = SteadyClock::now();
  if (V <= 1) {  // connected without any label
    if (settings.progress) settings.progress(BranchAndCutProgress{0, 0, "greedy"});
    BranchAndCutResult result{{}, 0, true};
    result.source = "greedy";
    return result;
  }
  std::optional<SteadyClock::time_point> deadline;
  // A budget beyond a few years (infinity included) is no budget.
  if (settings.seconds > 0.0 && settings.seconds < 1e8) {
    deadline = start + std::chrono::duration_cast<SteadyClock::duration>(
                           std::chrono::duration<double>(settings.seconds));
  }
  // Every step before the tree asks it too, so that a limit or a stop holds at any size;
  // each step cut short leaves what it has, which is sound, and the next ones are left
  // out.
  const StopRule timeIsUp(deadline, settings.stop);
  const std::function<bool()> stop = [&timeIsUp] { return timeIsUp(); };
  ReducedLabels reduced = ReduceLabels(V, L, edgesByLabel, settings.dominance, stop);
  const auto columns = std::make_shared<const ColumnMap>(std::move(reduced.columns));
  const auto graph = std::make_shared<const CutGraph>(V, columns->Columns(), reduced.edges);
  reduced.edges = EdgesByLabel();
  const int labels = graph->Labels();
  CutFinder finder(graph);
  // Known in one pass over the edges, so known whenever the run ends.
  const int countingBound = SimpleLowerBound(*graph);

  // The first incumbent: the greedy run's set (its columns in the order it chose them,
  // which the starting cuts follow), or every column; a set handed in when it is
  // smaller and connects.
  std::vector<int> greedy;
  bool greedyStopped = false;
  if (settings.greedyStart) {
    GreedyStart run = RunGreedyStart(*graph, stop);
    greedy = std::move(run.columns);
    greedyStopped = run.stopped;
  } else {
    greedy.resize(labels);
    std::iota(greedy.begin(), greedy.end(), 0);
  }
  std::vector<int> best = greedy;
  const char* source = settings.greedyStart ? "greedy" : "all labels";
  if (settings.incumbent) {
    const std::vector<char> chosen = columns->ChosenColumns(*settings.incumbent);
    const std::vector<int> incumbent = ChosenList(chosen);
    if (incumbent.size() < best.size() && finder.Components(chosen) <= 1) {
      best = incumbent;
      source = "init";
    }
  }
  std::sort(best.begin(), best.end());
  const auto state = std::make_shared<BranchAndCutState>(best, source, std::min<int>(countingBound, best.size()),
                                                         deadline, settings.progress, settings.stop);
  BranchAndCutResult result;
  result.modelLabels = labels;
  const auto finish = [&] {
    result.labels = columns->ToLabels(state->Best());
    result.lowerBound = state->Bound();
    result.proven = result.lowerBound >= static_cast<int>(result.labels.size());
    result.source = state->Source();
    return result;
  };
  if (state->Closed() || state->TimeIsUp()) return finish();

  // A stopped greedy run's order is not a greedy one: its prefixes would give no cuts
  // worth their time.
  StartingRows rows =
      StartingCuts(finder, settings.greedyStart && !greedyStopped ? greedy : std::vector<int>{}, stop);
  if (!settings.partitions) rows.partitions.clear();
  if (state->TimeIsUp()) return finish();

  const auto finderCalls = std::make_shared<IncumbentFinderCalls>(settings, columns, graph, state);
  if (finderCalls->Active()) finderCalls->ImproveWhileGaining(state->Best(), {}, OutsideCallSeconds(*state));

  // A run that had to refuse a solution proves nothing; the next one starts with the
  // refused solutions' cuts, so that it cannot meet them again.
  if (!state->Closed() && !state->TimeIsUp()) {
    const RootPoint root = RunRootCutLoop(graph, rows, settings, *state);
    result.rootBound = root.value;
    if (finderCalls->FinderTakesTheRest(countingBound)) {
      finderCalls->ImproveToTheEnd(root.x);
    } else if (finderCalls->Active() && !root.x.empty()) {
      finderCalls->ImproveWhileGaining(finder.RoundToConnectedSet(root.x, stop), root.x, OutsideCallSeconds(*state));
    }
  }
  // The small-set search gets a quarter of the time left, at most 30 s; once it has proven
  // a bound, up to half the time left and 300 s. Where it settles the next k it ends
  // sooner; where it cannot, the tree rarely moves that bound either.
  if (settings.smallSets && !state->Closed() && !state->TimeIsUp()) {
    const double left = state->Remaining();
    RaiseBoundBySmallSets(graph, *state, std::min(30.0, 0.25 * left), std::min(300.0, 0.5 * left),
                          std::max(1, settings.threads));
  }
  while (!state->TimeIsUp() && !state->Closed()) {
    ++result.runs;
    result.nodes = RunBranchAndCut(graph, rows, settings, RemainingSeconds(deadline), *state, finderCalls);
    std::vector<LabelCut> refused = state->StartRun();
    if (refused.empty()) break;
    rows.cuts.insert(rows.cuts.end(), refused.begin(), refused.end());
  }
  return finish();
}

}  // namespace mlst
