#include "exact/exact.h"

// CbcModel.hpp first: the other CBC headers rely on its declarations.
#include <CbcModel.hpp>
#include <CbcCutGenerator.hpp>
#include <CbcEventHandler.hpp>
#include <CbcHeuristic.hpp>
#include <CglCutGenerator.hpp>
#include <ClpEventHandler.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <utility>

#include "exact/cbc_setup.h"
#include "exact/domination.h"
#include "exact/model.h"
#include "exact/separation.h"
#include "greedy/greedy.h"
#include "core/stop.h"

namespace mlst {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The root cut loop before CBC: at most this many passes, and once the point is
// fractional it stops when kStallPasses passes in a row raised the value by less
// than kStallGain.
constexpr int kRootCutPasses = 1000;
constexpr int kStallPasses = 5;
constexpr double kStallGain = 1e-3;

// The labels at value 1/2 or more of a point of the model.
std::vector<char> ChosenLabels(const double* x, int labels) {
  std::vector<char> chosen(labels, 0);
  for (int label = 0; label < labels; ++label) chosen[label] = x[label] > 0.5 ? 1 : 0;
  return chosen;
}

std::vector<int> LabelList(const std::vector<char>& chosen) {
  std::vector<int> labels;
  for (int label = 0; label < static_cast<int>(chosen.size()); ++label) {
    if (chosen[label]) labels.push_back(label);
  }
  return labels;
}

// What the search has established, shared by the model's threads: the best connecting
// set, the best bound, the deadline, and the reports of their changes.
class SearchRecord : public std::enable_shared_from_this<SearchRecord> {
 public:
  SearchRecord(std::vector<int> best, const char* source, int bound, std::optional<SteadyClock::time_point> deadline,
               std::function<void(const BranchAndCutProgress&)> progress, std::function<bool()> stop = {})
      : best_(std::move(best)),
        source_(source),
        bound_(bound),
        start_(SteadyClock::now()),
        deadline_(deadline),
        progress_(std::move(progress)),
        stop_(std::move(stop)) {
    Report();
  }

  // Keeps `labels` (checked to connect), found by `source`, when it beats the best set.
  void Offer(std::vector<int> labels, const char* source) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (labels.size() >= best_.size()) return;
    best_ = std::move(labels);
    source_ = source;
    Report();
  }

  // Raises the bound to ceil(value) when that is higher; a value within a tolerance
  // above an integer counts as that integer, so that rounding noise proves nothing.
  // Ignored once the current run has refused a solution.
  void RaiseBound(double value) {
    if (!std::isfinite(value)) return;
    const double rounded = std::ceil(value - 1e-6);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (refused_) return;
    RaiseLocked(rounded);
  }

  // RaiseBound for a bound that CBC read off its tree: taken only when the time is not
  // up once the value is in hand. From the deadline on, LP solves are cut short (see
  // LpDeadline) and CBC closes a node whose LP stopped as if it were infeasible, so
  // its bounds from then on prove nothing; both the deadline and a stop request stay
  // passed once passed, so a value read before this test was read before they were.
  void RaiseBoundInTime(double value) {
    if (!TimeIsUp()) RaiseBound(value);
  }

  // Notes that CBC was refused a disconnected solution, with the cuts that remove it.
  // CBC may then close the node of that solution as solved, so the run's bounds from
  // here on prove nothing.
  void Refuse(std::vector<LabelCut> cuts) {
    const std::lock_guard<std::mutex> lock(mutex_);
    refused_ = true;
    for (LabelCut& cut : cuts) refusedCuts_.push_back(std::move(cut));
  }

  // Keeps cuts found during a run, for the next run should there be one.
  void Keep(const std::vector<LabelCut>& cuts) {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_.insert(cuts.begin(), cuts.end());
  }

  // Starts a run: returns an empty list when the previous run refused nothing, else
  // the cuts of its refused solutions and those it found; trusts bounds again.
  std::vector<LabelCut> StartRun() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LabelCut> cuts = std::exchange(refusedCuts_, {});
    if (refused_) cuts.insert(cuts.end(), kept_.begin(), kept_.end());
    kept_.clear();
    refused_ = false;
    return cuts;
  }

  bool Refused() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }

  // The time limit has passed, or a stop signal asked the run to end as if it had.
  bool TimeIsUp() const {
    return StopRequested() || (stop_ && stop_()) || (deadline_ && SteadyClock::now() >= *deadline_);
  }

  std::vector<int> Best() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return best_;
  }

  int Bound() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bound_;
  }

  const char* Source() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return source_;
  }

  bool Closed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bound_ >= static_cast<int>(best_.size());
  }

  // Seconds since the solver started, and until the deadline (a day without one).
  double Elapsed() const { return std::chrono::duration<double>(SteadyClock::now() - start_).count(); }
  double Remaining() const {
    if (!deadline_) return 86400.0;
    return std::chrono::duration<double>(*deadline_ - SteadyClock::now()).count();
  }

 private:
  void RaiseLocked(double rounded) {
    const int best = static_cast<int>(best_.size());
    const int bound = rounded >= best ? best : static_cast<int>(rounded);
    if (bound <= bound_) return;
    bound_ = bound;
    Report();
  }

  void Report() {
    if (progress_) progress_(BranchAndCutProgress{bound_, static_cast<int>(best_.size()), source_});
  }

  std::mutex mutex_;
  std::vector<int> best_;
  const char* source_;
  int bound_;
  bool refused_ = false;
  std::vector<LabelCut> refusedCuts_;
  std::set<LabelCut> kept_;
  const SteadyClock::time_point start_;
  const std::optional<SteadyClock::time_point> deadline_;
  const std::function<void(const BranchAndCutProgress&)> progress_;
  const std::function<bool()> stop_;
};

// The settings' incumbent finder, on model columns: maps sets and points to the
// instance's labels and back, keeps the calls in the tree within their share of the
// time, and offers what it finds, once checked, to the record. One call at a time.
class PrimalSearch {
 public:
  // `original[c]`: the instance label of column c; `columnOf[label]`: the column that
  // stands for an instance label (its own or its dominator's), -1 for none.
  PrimalSearch(const ExactSettings& settings, std::vector<int> original, std::vector<int> columnOf,
               std::shared_ptr<const CutGraph> graph, std::shared_ptr<SearchRecord> record)
      : finder_(settings.incumbentFinder),
        share_(settings.finderShare),
        original_(std::move(original)),
        columnOf_(std::move(columnOf)),
        cuts_(std::move(graph)),
        record_(std::move(record)) {}

  bool Active() const { return static_cast<bool>(finder_); }

  // Seconds that a call in the tree may take now: the calls' share of the time so far
  // less what they took. Zero while another call runs.
  double Allowance() {
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return 0.0;
    return std::max(0.0, share_ * record_->Elapsed() - spent_);
  }

  // One call of the finder from `start` (columns, a connecting set), with the point `x`
  // (per column; empty for none) and at most `seconds`. Returns false, without a call,
  // when another call is running.
  bool Improve(const std::vector<int>& start, const std::vector<double>& x, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !finder_ || record_->Closed() || record_->TimeIsUp()) return false;
    IncumbentRequest request;
    for (const int c : start) request.start.push_back(original_[c]);
    std::sort(request.start.begin(), request.start.end());
    if (!x.empty()) {
      request.values.assign(columnOf_.size(), 0.0);
      for (std::size_t label = 0; label < columnOf_.size(); ++label) {
        if (columnOf_[label] >= 0 && original_[columnOf_[label]] == static_cast<int>(label)) {
          request.values[label] = x[columnOf_[label]];
        }
      }
    }
    request.bound = record_->Bound();
    request.seconds = std::max(0.0, std::min(seconds, record_->Remaining()));
    const std::shared_ptr<SearchRecord> record = record_;
    request.stop = [record] { return record->TimeIsUp() || record->Closed(); };
    const auto began = SteadyClock::now();
    const std::vector<int> found = finder_(request);
    spent_ += std::chrono::duration<double>(SteadyClock::now() - began).count();
    std::vector<char> chosen(cuts_.Graph().Labels(), 0);
    for (const int label : found) {
      if (label >= 0 && label < static_cast<int>(columnOf_.size()) && columnOf_[label] >= 0) {
        chosen[columnOf_[label]] = 1;
      }
    }
    if (cuts_.Components(chosen) <= 1) record_->Offer(LabelList(chosen), "search");
    return true;
  }

  // Calls the finder from `start`, then from the best set again as long as each call
  // found a smaller best set, within `seconds` in all.
  void ImproveWhileGaining(std::vector<int> start, const std::vector<double>& x, double seconds) {
    const auto began = SteadyClock::now();
    for (;;) {
      const std::size_t before = record_->Best().size();
      const double left = seconds - std::chrono::duration<double>(SteadyClock::now() - began).count();
      if (left <= 0.0 || !Improve(start, x, left) || record_->Best().size() >= before) return;
      start = record_->Best();
    }
  }

 private:
  const IncumbentFinder finder_;
  const double share_;
  const std::vector<int> original_;
  const std::vector<int> columnOf_;
  CutFinder cuts_;
  const std::shared_ptr<SearchRecord> record_;
  std::mutex mutex_;
  double spent_ = 0.0;
};

// Seconds for the finder's calls outside the tree, before and after the root cut loop:
// 30% of the time left, at most kFinderCallSeconds (the finder ends sooner when it
// stops improving).
constexpr double kFinderCallSeconds = 30.0;
// A call in the tree is worth its set-up only with this many seconds of allowance.
constexpr double kLeastTreeCall = 0.02;

double OutsideCallSeconds(SearchRecord& record) {
  return std::min(kFinderCallSeconds, 0.3 * record.Remaining());
}

// Adds the violated connectivity cuts of each point that CBC asks about, fractional
// or integral; at integral points (CBC calls it at every solution) it is exact, so a
// disconnected candidate always gets a cut that removes it. Partition inequalities
// join them when the settings ask for them.
class ConnectivityCutGenerator : public CglCutGenerator {
 public:
  // `global`: the cuts are marked valid in every node, which they are.
  // The record keeps the cuts for a restart.
  ConnectivityCutGenerator(std::shared_ptr<const CutGraph> graph, bool global, bool partitions,
                           std::shared_ptr<SearchRecord> record)
      : graph_(graph), finder_(std::move(graph)), global_(global), partitions_(partitions), record_(std::move(record)) {}
  ConnectivityCutGenerator(const ConnectivityCutGenerator& other)
      : CglCutGenerator(other),
        graph_(other.graph_),
        finder_(other.graph_),
        global_(other.global_),
        partitions_(other.partitions_),
        record_(other.record_) {}
  ConnectivityCutGenerator& operator=(const ConnectivityCutGenerator&) = delete;

  CglCutGenerator* clone() const override { return new ConnectivityCutGenerator(*this); }

  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                    const CglTreeInfo = CglTreeInfo()) override {
    const double* solution = si.getColSolution();
    const std::vector<double> x(solution, solution + graph_->Labels());
    const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder_, x);
    record_->Keep(cuts);
    for (const LabelCut& cut : cuts) {
      const std::vector<double> ones(cut.size(), 1.0);
      Insert(cs, static_cast<int>(cut.size()), cut.data(), ones.data(), 1.0);
    }
    if (!partitions_) return;
    for (const PartitionCut& cut : SeparatePartitionInequalities(*graph_, x)) {
      Insert(cs, static_cast<int>(cut.labels.size()), cut.labels.data(), cut.coefficients.data(), cut.rhs);
    }
  }

 private:
  void Insert(OsiCuts& cs, int size, const int* labels, const double* coefficients, double rhs) const {
    OsiRowCut row;
    row.setRow(size, labels, coefficients);
    row.setLb(rhs);
    row.setUb(COIN_DBL_MAX);
    row.setGloballyValid(global_);
    cs.insert(row);
  }

  std::shared_ptr<const CutGraph> graph_;
  CutFinder finder_;
  bool global_;
  bool partitions_;
  std::shared_ptr<SearchRecord> record_;
};

// Rounds the LP point of a node to a connecting label set (CutFinder's rounding), so
// that the search finds sets that meet the bound without waiting for integral nodes.
class RoundingHeuristic : public CbcHeuristic {
 public:
  RoundingHeuristic(CbcModel& model, std::shared_ptr<const CutGraph> graph, std::shared_ptr<SearchRecord> record,
                    std::shared_ptr<PrimalSearch> primal)
      : CbcHeuristic(model),
        graph_(graph),
        finder_(std::move(graph)),
        record_(std::move(record)),
        primal_(std::move(primal)) {
    setHeuristicName("connecting rounding");
  }
  RoundingHeuristic(const RoundingHeuristic& other)
      : CbcHeuristic(other),
        graph_(other.graph_),
        finder_(other.graph_),
        record_(other.record_),
        primal_(other.primal_),
        fromBest_(other.fromBest_) {}
  RoundingHeuristic& operator=(const RoundingHeuristic&) = delete;

  CbcHeuristic* clone() const override { return new RoundingHeuristic(*this); }
  void resetModel(CbcModel* model) override { model_ = model; }

  // Returns 1 with a set in `newSolution` when it has fewer labels than
  // `objectiveValue`, the value to beat; 0 otherwise.
  int solution(double& objectiveValue, double* newSolution) override {
    const OsiSolverInterface* solver = model_->solver();
    const int labels = graph_->Labels();
    if (!solver->isProvenOptimal() || solver->getNumCols() != labels) return 0;
    const double* point = solver->getColSolution();
    const std::vector<double> x(point, point + labels);
    const std::vector<int> rounded = finder_.RoundToConnectedSet(x);
    record_->Offer(rounded, "rounding");
    // While its share of the time allows, the finder improves the rounded set and the
    // best set in turn: the LP point leads it to new regions, the best set is where
    // the last call stopped.
    if (primal_->Active() && primal_->Allowance() >= kLeastTreeCall) {
      primal_->Improve(fromBest_ ? record_->Best() : rounded, x, primal_->Allowance());
      fromBest_ = !fromBest_;
    }
    // The record's best: this rounding, the finder's set, or a set found elsewhere.
    const std::vector<int> set = record_->Best();
    if (static_cast<double>(set.size()) > objectiveValue - 0.5) return 0;
    std::fill(newSolution, newSolution + labels, 0.0);
    for (const int label : set) newSolution[label] = 1.0;
    objectiveValue = static_cast<double>(set.size());
    return 1;
  }

 private:
  std::shared_ptr<const CutGraph> graph_;
  CutFinder finder_;
  std::shared_ptr<SearchRecord> record_;
  std::shared_ptr<PrimalSearch> primal_;
  bool fromBest_ = false;
};

// Sees every solution before CBC accepts it and refuses one whose labels do not
// connect the graph, whatever proposed it; records the connecting ones and the bound,
// and stops the search at the deadline.
class IncumbentGuard : public CbcEventHandler {
 public:
  IncumbentGuard(std::shared_ptr<const CutGraph> graph, std::shared_ptr<SearchRecord> record)
      : graph_(graph), finder_(std::move(graph)), record_(std::move(record)) {}
  IncumbentGuard(const IncumbentGuard& other)
      : CbcEventHandler(other), graph_(other.graph_), finder_(other.graph_), record_(other.record_) {}
  IncumbentGuard& operator=(const IncumbentGuard&) = delete;

  CbcEventHandler* clone() const override { return new IncumbentGuard(*this); }

  CbcAction event(CbcEvent whichEvent) override {
    if (whichEvent == beforeSolution1 || whichEvent == beforeSolution2) {
      const double* solution = model_->bestSolution();
      if (!solution) return noAction;
      const std::vector<char> chosen = ChosenLabels(solution, graph_->Labels());
      if (finder_.Components(chosen) <= 1) {
        record_->Offer(LabelList(chosen), "cbc");
        return noAction;
      }
      // The integral point of a node: CBC asks the cut generator, whose cuts remove
      // it, and keeps the node open.
      if (whichEvent == beforeSolution1) return addCuts;
      // A solution from elsewhere (strong branching, a root that CBC took as solved):
      // refused, but CBC may have closed a node for it.
      record_->Refuse(finder_.ComponentCuts(chosen));
      return killSolution;
    }
    if (whichEvent == node || whichEvent == treeStatus) {
      record_->RaiseBoundInTime(model_->getBestPossibleObjValue());
      if (record_->TimeIsUp()) return stop;
    }
    return noAction;
  }

  CbcAction event(CbcEvent whichEvent, void*) override { return event(whichEvent); }

 private:
  std::shared_ptr<const CutGraph> graph_;
  CutFinder finder_;
  std::shared_ptr<SearchRecord> record_;
};

// Ends an LP solve of Clp, with status "stopped by event", once the search's time is up
// (its deadline on the steady clock, or a stop signal), so that one long LP cannot
// outlast the limit. Clp's own wall-clock limit is not used: it reads the calendar
// clock, which can jump, while the record trusts CBC's bounds up to the steady
// deadline only. Copies of the solver (CBC's threads) carry copies of the handler.
class LpDeadline : public ClpEventHandler {
 public:
  explicit LpDeadline(std::shared_ptr<const SearchRecord> record) : record_(std::move(record)) {}
  ClpEventHandler* clone() const override { return new LpDeadline(*this); }

  int event(Event whichEvent) override { return whichEvent == endOfIteration && record_->TimeIsUp() ? 0 : -1; }

 private:
  std::shared_ptr<const SearchRecord> record_;
};

// The greedy run's labels, from a fixed seed so that runs repeat.
std::vector<int> GreedyLabels(int V, int L, const EdgesByLabel& edgesByLabel) {
  std::mt19937_64 engine(1);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  return RunGreedy(V, L, edgesByLabel, engine, distribution);
}

// Seconds until the deadline (at least a little), or 0 without one.
double RemainingSeconds(const std::optional<SteadyClock::time_point>& deadline) {
  if (!deadline) return 0.0;
  return std::max(1e-3, std::chrono::duration<double>(*deadline - SteadyClock::now()).count());
}

// The last LP optimum of the root cut loop.
struct RootPoint {
  std::vector<double> x;  // empty when no LP was solved to optimality
  double value = 0.0;
};

// The root cut loop, on the LP relaxation alone: solves it, adds the violated cuts of
// its optimum to `rows`, and repeats. CBC takes an integral LP optimum at its root as
// solved without asking the cut generators, so its root must not be a disconnected
// integral point; an integral connected optimum solves the instance here.
RootPoint RunRootCutLoop(const std::shared_ptr<const CutGraph>& graph, StartingRows& rows,
                         const ExactSettings& settings, SearchRecord& record) {
  const int labels = graph->Labels();
  CutFinder finder(graph);
  OsiClpSolverInterface lp;
  BuildLabelCoverModel(labels, rows, lp);
  lp.messageHandler()->setLogLevel(settings.verbose ? 1 : 0);
  const LpDeadline deadline(record.shared_from_this());
  lp.getModelPtr()->passInEventHandler(&deadline);
  lp.initialSolve();
  RootPoint root;
  double stallFrom = -COIN_DBL_MAX;
  int stalled = 0;
  for (int pass = 0; pass < kRootCutPasses && lp.isProvenOptimal() && !record.TimeIsUp(); ++pass) {
    const double value = lp.getObjValue();
    record.RaiseBound(value);
    const double* solution = lp.getColSolution();
    root.x.assign(solution, solution + labels);
    root.value = value;
    const std::vector<double>& x = root.x;
    record.Offer(finder.RoundToConnectedSet(x), "rounding");
    if (record.Closed()) return root;
    const std::vector<LabelCut> cuts = SeparateConnectivityCuts(finder, x);
    const std::vector<PartitionCut> partitions =
        settings.partitions ? SeparatePartitionInequalities(*graph, x) : std::vector<PartitionCut>{};
    if (cuts.empty() && partitions.empty()) {
      const std::vector<char> chosen = ChosenLabels(solution, labels);
      if (finder.Components(chosen) <= 1 && std::fabs(value - std::round(value)) < 1e-6) {
        record.Offer(LabelList(chosen), "rounding");
      }
      return root;
    }
    bool integral = true;
    for (const double v : x) integral = integral && std::min(std::fabs(v), std::fabs(1.0 - v)) <= 1e-6;
    if (!integral) {
      if (value >= stallFrom + kStallGain) {
        stallFrom = value;
        stalled = 0;
      } else if (++stalled >= kStallPasses) {
        return root;
      }
    }
    for (const LabelCut& cut : cuts) {
      const std::vector<double> ones(cut.size(), 1.0);
      lp.addRow(static_cast<int>(cut.size()), cut.data(), ones.data(), 1.0, COIN_DBL_MAX);
      rows.cuts.push_back(cut);
    }
    for (const PartitionCut& cut : partitions) {
      lp.addRow(static_cast<int>(cut.labels.size()), cut.labels.data(), cut.coefficients.data(), cut.rhs,
                COIN_DBL_MAX);
      rows.partitions.push_back(cut);
    }
    lp.resolve();
  }
  return root;
}

// One branch and cut in CBC on the model with `rows`, from the record's best set; the
// record collects what it finds and proves.
// Returns the number of nodes of its tree.
int RunBranchAndCut(const std::shared_ptr<const CutGraph>& graph, const StartingRows& rows,
                    const ExactSettings& settings, double seconds, SearchRecord& record,
                    const std::shared_ptr<PrimalSearch>& primal) {
  const int labels = graph->Labels();
  OsiClpSolverInterface solver;
  BuildLabelCoverModel(labels, rows, solver);
  const LpDeadline lpDeadline(record.shared_from_this());
  solver.getModelPtr()->passInEventHandler(&lpDeadline);
  CbcModel model(solver);
  ConfigureCbcModel(model, settings.verbose, settings.threads, seconds);
  // Global: a connectivity cut holds in every node. CBC 2.10's threaded search fails
  // an assertion on its pool of global cuts, so with threads they stay local to the
  // node where they were found (and are found again where needed).
  const bool global = settings.threads <= 1;
  ConnectivityCutGenerator generator(graph, global, settings.partitions, record.shared_from_this());
  model.addCutGenerator(&generator, 1, "connectivity", true, true, false, 1);
  model.cutGenerator(0)->setGlobalCuts(global);
  // "Must call again": CBC asks only such generators about a node's integral point,
  // and keeps the node open when they cut it off (the guard's answer addCuts below).
  model.cutGenerator(0)->setMustCallAgain(true);
  RoundingHeuristic rounding(model, graph, record.shared_from_this(), primal);
  model.addHeuristic(&rounding);
  const IncumbentGuard guard(graph, record.shared_from_this());
  model.passInEventHandler(&guard);
  // The objective counts labels, so only a set with one label fewer is worth finding.
  model.setCutoffIncrement(1.0 - 1e-4);
  const std::vector<int> best = record.Best();
  std::vector<double> incumbent(labels, 0.0);
  for (const int label : best) incumbent[label] = 1.0;
  model.setBestSolution(incumbent.data(), labels, static_cast<double>(best.size()));

  model.initialSolve();
  model.branchAndBound();

  if (const double* solution = model.bestSolution()) {
    const std::vector<char> chosen = ChosenLabels(solution, labels);
    CutFinder finder(graph);
    if (finder.Components(chosen) <= 1) record.Offer(LabelList(chosen), "cbc");
  }
  // CBC calls its search finished when a root LP was cut short at the deadline (it
  // takes the root for infeasible); RaiseBoundInTime trusts only what came before it.
  const bool finished = model.status() == 0 && (model.isProvenOptimal() || model.isProvenInfeasible());
  record.RaiseBoundInTime(finished ? static_cast<double>(record.Best().size()) : model.getBestPossibleObjValue());
  return model.getNodeCount();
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
  // Labels without an edge between two vertices never help, nor do dominated ones: the
  // model leaves them out, so that a huge label count with few edges costs nothing.
  // Model column c stands for the instance's label original[c]; an instance label
  // that is left out maps to the column of the label that dominates it.
  const int instanceLabels = static_cast<int>(std::min<std::size_t>(L > 0 ? L : 0, edgesByLabel.size()));
  std::vector<int> properLabels;
  EdgesByLabel proper;
  for (int label = 0; label < instanceLabels; ++label) {
    const auto& edges = edgesByLabel[label];
    if (std::none_of(edges.begin(), edges.end(), [](const auto& edge) { return edge.first != edge.second; })) continue;
    properLabels.push_back(label);
    proper.push_back(edges);
  }
  std::vector<int> stand(proper.size());
  std::iota(stand.begin(), stand.end(), 0);
  if (settings.dominance) stand = DominatingLabels(V, proper);
  std::vector<int> original;
  std::vector<int> columnOfProper(proper.size(), -1);
  EdgesByLabel useful;
  for (std::size_t p = 0; p < proper.size(); ++p) {
    if (stand[p] != static_cast<int>(p)) continue;
    columnOfProper[p] = static_cast<int>(original.size());
    original.push_back(properLabels[p]);
    useful.push_back(proper[p]);
  }
  std::vector<int> column(instanceLabels, -1);
  for (std::size_t p = 0; p < proper.size(); ++p) column[properLabels[p]] = columnOfProper[stand[p]];
  // Columns of an instance label list, in its order, each once.
  const auto toColumns = [&](const std::vector<int>& labelList) {
    std::vector<int> columns;
    std::vector<char> seen(original.size(), 0);
    for (const int label : labelList) {
      if (label < 0 || label >= instanceLabels || column[label] < 0 || seen[column[label]]) continue;
      seen[column[label]] = 1;
      columns.push_back(column[label]);
    }
    return columns;
  };
  const auto graph = std::make_shared<const CutGraph>(V, static_cast<int>(useful.size()), useful);
  const int labels = graph->Labels();
  CutFinder finder(graph);

  std::vector<int> greedy;
  if (settings.greedyStart) {
    greedy = toColumns(GreedyLabels(V, L, edgesByLabel));
  } else {
    greedy.resize(labels);
    std::iota(greedy.begin(), greedy.end(), 0);
  }
  std::vector<int> best = greedy;
  const char* source = settings.greedyStart ? "greedy" : "all labels";
  if (settings.incumbent) {
    std::vector<char> chosen(labels, 0);
    for (const int c : toColumns(*settings.incumbent)) chosen[c] = 1;
    const std::vector<int> incumbent = LabelList(chosen);
    if (incumbent.size() < best.size() && finder.Components(chosen) <= 1) {
      best = incumbent;
      source = "init";
    }
  }
  std::sort(best.begin(), best.end());
  const auto toLabels = [&](const std::vector<int>& columns) {
    std::vector<int> labelList;
    for (const int c : columns) labelList.push_back(original[c]);
    return labelList;  // ascending, as `original` is
  };

  StartingRows rows = StartingCuts(finder, settings.greedyStart ? greedy : std::vector<int>{});
  if (!settings.partitions) rows.partitions.clear();
  std::optional<SteadyClock::time_point> deadline;
  // A budget beyond a few years (infinity included) is no budget.
  if (settings.seconds > 0.0 && settings.seconds < 1e8) {
    deadline = start + std::chrono::duration_cast<SteadyClock::duration>(
                           std::chrono::duration<double>(settings.seconds));
  }
  const auto record = std::make_shared<SearchRecord>(best, source, std::min<int>(rows.lowerBound, best.size()),
                                                     deadline, settings.progress, settings.stop);
  BranchAndCutResult result;
  result.modelLabels = labels;
  const auto finish = [&] {
    result.labels = toLabels(record->Best());
    result.lowerBound = record->Bound();
    result.proven = result.lowerBound >= static_cast<int>(result.labels.size());
    result.source = record->Source();
    return result;
  };
  if (record->Closed()) return finish();

  const auto primal = std::make_shared<PrimalSearch>(settings, original, column, graph, record);
  if (primal->Active()) primal->ImproveWhileGaining(record->Best(), {}, OutsideCallSeconds(*record));

  // A run that had to refuse a solution proves nothing; the next one starts with the
  // refused solutions' cuts, so that it cannot meet them again.
  StartingRows runRows = rows;
  if (!record->Closed()) {
    const RootPoint root = RunRootCutLoop(graph, runRows, settings, *record);
    result.rootBound = root.value;
    if (primal->Active() && !root.x.empty()) {
      primal->ImproveWhileGaining(finder.RoundToConnectedSet(root.x), root.x, OutsideCallSeconds(*record));
    }
  }
  while (!record->TimeIsUp() && !record->Closed()) {
    ++result.runs;
    result.nodes = RunBranchAndCut(graph, runRows, settings, RemainingSeconds(deadline), *record, primal);
    std::vector<LabelCut> refused = record->StartRun();
    if (refused.empty()) break;
    runRows.cuts.insert(runRows.cuts.end(), refused.begin(), refused.end());
  }
  return finish();
}

}  // namespace mlst
