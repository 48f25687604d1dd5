// The library's interface over the solvers: its options are checked here and mapped
// onto each solver's own settings, so that the solvers can change without the
// interface changing.
#include "mlst/mlst.h"

#include <CoinError.hpp>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <random>

#include "exact/exact.h"
#include "greedy/greedy.h"
#include "hybrid/primal.h"
#include "search/search.h"
#include "core/clock.h"
#include "core/components.h"
#include "core/label_set.h"
#include "core/stop.h"

namespace mlst {

// The library's own access to an instance's contents.
class InstanceAccess {
 public:
  static const LoadedInstance& Loaded(const Instance& instance) { return *instance.data_; }
};

namespace {

// The programs' messages for the same faults.
const char* const kNotConnectable = "The labels of the instance do not connect all its vertices.";
const char* const kNegativeSeed = "The seed should be positive integer.";

void Require(bool condition, const std::string& message) {
  if (!condition) throw InputError(message);
}

// Seeded as the programs seed their engines, so that a seed gives the program's run.
std::mt19937_64 SeededEngine(int seed) {
  Require(seed >= 0, kNegativeSeed);
  std::mt19937_64 engine;
  if (seed > 0) {
    engine.seed(static_cast<std::uint64_t>(seed));
  } else {
    std::random_device device("default");
    engine.seed(device());
  }
  return engine;
}

void RequireConnectable(const LoadedInstance& data) {
  Require(LabelsConnectAllVertices(data.V, data.L, data.edgesByLabel), kNotConnectable);
}

// Checks a start set given as `init`: its labels in range, none twice, connecting.
void CheckStartSet(const LoadedInstance& data, int labels, const std::vector<int>& start) {
  if (const std::string problem = LabelSetProblem(start, labels); !problem.empty()) throw InputError("init: " + problem);
  Require(LabelComponents(data.V, data.edgesByLabel).CountLabels(start) <= 1,
          "init: the labels of the start set do not connect all vertices");
}

// Calls the user's callback for the solver, which must not see its exceptions: the
// first one is kept, asks the run to stop, and is thrown again once the run is over.
// Failed() may be asked from any thread (the search's walks ask it at once); the calls
// themselves are serialised, so that the user's callback never runs twice at once.
class Callback {
 public:
  Callback(const ProgressCallback& callback, const RunClock& clock) : callback_(callback), clock_(clock) {}

  void operator()(Progress progress) {
    if (!callback_ || failed_.load()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.load()) return;
    progress.seconds = clock_.Elapsed();
    try {
      callback_(progress);
    } catch (...) {
      error_ = std::current_exception();
      failed_.store(true);
    }
  }

  bool Failed() const { return failed_.load(); }

  // Once the run's threads have ended.
  void RethrowIfFailed() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const ProgressCallback& callback_;
  const RunClock& clock_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Whether the run has been asked to stop: by its flag, by a failed callback, or by the
// process-wide stop signal of the programs. Safe from several threads at once: each
// is one atomic load.
bool StopAsked(const StopFlag& stop, const Callback& callback) {
  return stop.Requested() || callback.Failed() || StopRequested();
}

}  // namespace

Instance::Instance(std::shared_ptr<const LoadedInstance> data) : data_(std::move(data)) {}

Instance Instance::FromFile(const std::string& path) {
  auto data = std::make_shared<LoadedInstance>();
  if (const auto error = ReadInstanceFile(path, data->edgesByLabel, data->E, data->V, data->L)) {
    if (error->line == 0) throw InputError("cannot open the instance file " + path);
    throw InputError(path + ":" + std::to_string(error->line) + ": " + error->message);
  }
  Require(data->V > 0, path + ": the instance has no vertices");
  return Instance(std::move(data));
}

Instance::Instance(int vertices, const std::vector<Edge>& edges, int labels) {
  auto data = std::make_shared<LoadedInstance>();
  Require(vertices != 0, "the instance has no vertices");
  if (labels == -1) {
    labels = 0;
    for (const Edge& edge : edges) labels = std::max(labels, edge.label < std::numeric_limits<int>::max() ? edge.label + 1 : edge.label);
  }
  const int declared = static_cast<int>(std::min<std::size_t>(edges.size(), std::numeric_limits<int>::max()));
  InstanceBuilder builder(data->edgesByLabel, data->E, data->V, data->L);
  if (const auto error = builder.Problem(vertices, declared, labels)) throw InputError(*error);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (const auto error = builder.Edge(edges[i].u, edges[i].v, edges[i].label)) {
      throw InputError("edge " + std::to_string(i) + ": " + *error);
    }
  }
  data_ = std::move(data);
}

int Instance::Vertices() const { return data_->V; }

int Instance::Labels() const { return data_->L; }

long long Instance::Edges() const {
  long long count = 0;
  for (const auto& list : data_->edgesByLabel) count += static_cast<long long>(list.size());
  return count;
}

std::vector<Edge> Instance::EdgesOf(int label) const {
  Require(label >= 0 && label < data_->L, "label " + std::to_string(label) + " is outside 0.." +
                                              std::to_string(data_->L - 1));
  std::vector<Edge> edges;
  for (const auto& [u, v] : data_->edgesByLabel[label]) edges.push_back(Edge{u, v, label});
  return edges;
}

bool Instance::Connectable() const {
  return LabelsConnectAllVertices(data_->V, data_->L, data_->edgesByLabel);
}

Result Greedy(const Instance& instance, const GreedyOptions& options) {
  const RunClock clock;
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  std::mt19937_64 engine = SeededEngine(options.seed);
  RequireConnectable(data);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  Result result;
  result.labels = RunGreedy(data.V, data.L, data.edgesByLabel, engine, distribution);
  result.size = static_cast<int>(result.labels.size());
  result.seconds = clock.Elapsed();
  return result;
}

Result Search(const Instance& instance, const SearchOptions& options) {
  const RunClock clock;
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  // Refused in mlst-search's order, with its messages.
  Require(options.seed >= 0, kNegativeSeed);
  Require(options.seconds || options.iterations,
          "Give a time limit (t), an iteration budget (iterations), or both.");
  // Written so that nan is refused too.
  Require(!options.seconds || *options.seconds > 0, "The time limit t should be positive.");
  Require(!options.iterations || *options.iterations > 0, "The iteration budget should be positive integer.");
  Require(!options.target || *options.target >= 0, "The target should be a non-negative integer.");

  // The options given replace the program's defaults, as its command line does.
  SearchParameters parameters;
  const auto take = [](auto& field, const auto& given) {
    if (given) field = *given;
  };
  take(parameters.tabuTenure, options.tabu);
  take(parameters.dropDraws, options.draws);
  take(parameters.fullScanBelow, options.fullScan);
  take(parameters.patiencePerLabel, options.patience);
  take(parameters.minimumPatience, options.minPatience);
  take(parameters.maxShakeShare, options.shake);
  take(parameters.threads, options.threads);
  take(parameters.exchangeEvery, options.exchange);
  take(parameters.adoptBehind, options.adopt);
  if (const std::string problem = ParameterProblem(parameters); !problem.empty()) throw InputError(problem);

  std::mt19937_64 engine = SeededEngine(options.seed);
  RequireConnectable(data);
  if (options.init) CheckStartSet(data, data.L, *options.init);

  Callback callback(options.onImprovement, clock);
  // With several walks the stop is asked from each walk's thread at once.
  std::atomic<bool> stopped{false};
  const auto shouldStop = [&](long long done, int bestSize) {
    if (StopAsked(options.stop, callback)) {
      stopped.store(true);
      return true;
    }
    if (options.target && bestSize <= *options.target) return true;
    if (options.iterations && done >= *options.iterations) return true;
    return options.seconds && clock.Elapsed() >= *options.seconds;
  };
  const auto report = [&](long long iteration, const std::vector<int>& best) {
    callback(Progress{0.0, iteration, static_cast<int>(best.size()), 0, best, {}});
  };
  // No set is known during the construction, so no target can be met there.
  std::vector<int> start =
      options.init ? *options.init
                   : ConstructGreedy(data.V, data.L, data.edgesByLabel, engine,
                                     [&] { return shouldStop(0, std::numeric_limits<int>::max()); });
  Result result;
  result.labels = RunSearch(data.V, data.L, data.edgesByLabel, std::move(start), parameters, engine, shouldStop,
                            report);
  result.size = static_cast<int>(result.labels.size());
  result.seconds = clock.Elapsed();
  result.stopped = stopped.load() || StopAsked(options.stop, callback);
  callback.RethrowIfFailed();
  return result;
}

ExactResult Exact(const Instance& instance, const ExactOptions& options) {
  const RunClock clock;
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  Require(!options.seconds || *options.seconds >= 0.0,
          "The time limit t should be a non-negative number of seconds.");
  Require(options.threads >= 1, "The number of threads should be positive integer.");
  RequireConnectable(data);
  // The exact solver reads the lists that the problem lines declared, as mlst-exact does.
  const int labels = std::min<int>(data.L > 0 ? data.L : 0, static_cast<int>(data.edgesByLabel.size()));
  if (options.init) CheckStartSet(data, labels, *options.init);

  Callback callback(options.onImprovement, clock);
  ExactSettings settings;
  settings.seconds = options.seconds ? *options.seconds : 0.0;
  settings.threads = options.threads;
  settings.verbose = options.verbose;
  settings.incumbent = options.init;
  // The local search finds its incumbents, as in mlst-exact.
  settings.incumbentFinder = SearchIncumbentFinder(data.V, labels, data.edgesByLabel);
  settings.progress = [&callback](const BranchAndCutProgress& state) {
    callback(Progress{0.0, 0, state.best, state.bound, {}, state.source});
  };
  settings.stop = [&]() { return StopAsked(options.stop, callback); };

  BranchAndCutResult solved;
  try {
    solved = SolveExact(data.V, data.L, data.edgesByLabel, settings);
  } catch (const CoinError& error) {
    throw std::runtime_error("CBC failed: " + error.message());
  }
  // Checked apart from the solver, as mlst-exact checks what it prints.
  if (LabelComponents(data.V, data.edgesByLabel).CountLabels(solved.labels) > 1) {
    throw std::logic_error("Internal error: the labels found do not connect all vertices.");
  }
  ExactResult result;
  result.labels = std::move(solved.labels);
  result.size = static_cast<int>(result.labels.size());
  result.bound = solved.lowerBound;
  result.proven = solved.proven;
  result.source = solved.source;
  result.seconds = clock.Elapsed();
  result.stopped = StopAsked(options.stop, callback);
  callback.RethrowIfFailed();
  return result;
}

int Components(const Instance& instance, const std::vector<int>& labels) {
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  for (const int label : labels) {
    if (label >= 0 && label < data.L) continue;
    if (data.L <= 0) throw InputError("label " + std::to_string(label) + " given, but the instance has no labels");
    throw InputError("label " + std::to_string(label) + " is outside 0.." + std::to_string(data.L - 1));
  }
  return LabelComponents(data.V, data.edgesByLabel).CountLabels(labels);
}

}  // namespace mlst
