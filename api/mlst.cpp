// The library's interface over the run layer of each solver (greedy/run.h, search/run.h,
// hybrid/run.h): the same checks and the same runs as the programs', with the refusals
// thrown instead of printed.
#include "mlst/mlst.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/clock.h"
#include "core/components.h"
#include "core/label_set.h"
#include "core/memory.h"
#include "core/stop.h"
#include "crossentropy/parameters.h"
#include "evolutionary/parameters.h"
#include "greedy/greedy.h"
#include "greedy/run.h"
#include "hybrid/run.h"
#include "search/run.h"

namespace mlst {

// The library's own access to an instance's contents.
class InstanceAccess {
 public:
  static const LoadedInstance& Loaded(const Instance& instance) { return *instance.data_; }
};

namespace {

void Require(bool condition, const std::string& message) {
  if (!condition) throw InputError(message);
}

// Throws the refusal of a check, when there is one.
void Require(const std::string& refusal) {
  if (!refusal.empty()) throw InputError(refusal);
}

// Labels and vertices beyond what the edges can use only cost memory, so an edge list
// may not ask for many more: at most this many labels above the edges' number, and
// vertices above twice their number.
constexpr long long kUnusedAllowed = 1 << 20;

// Builds the instance, a refusal of the builder thrown as an InputError; running out of
// memory too, with the programs' words, before the allocation that would not fit.
template <typename Build>
std::shared_ptr<const LoadedInstance> Built(Build build) {
  auto data = std::make_shared<LoadedInstance>();
  try {
    build(*data);
  } catch (const std::bad_alloc&) {
    throw InputError(kNotEnoughMemoryMessage);
  } catch (const std::length_error&) {
    throw InputError(kNotEnoughMemoryMessage);
  }
  return data;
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
  return Instance(Built([&](LoadedInstance& data) {
    if (const auto error = ReadInstanceFile(path, data.edgesByLabel, data.E, data.V, data.L)) {
      if (error->line == 0) throw InputError("cannot open the instance file " + path);
      throw InputError(path + ":" + std::to_string(error->line) + ": " + error->message);
    }
    Require(data.V > 0, path + ": the instance has no vertices");
  }));
}

Instance::Instance(int vertices, const std::vector<Edge>& edges, int labels) {
  const long long count = static_cast<long long>(edges.size());
  Require(vertices != 0, "the instance has no vertices");
  const std::string unused = " only cost memory";
  if (vertices > 2 * count + kUnusedAllowed) {
    throw InputError("number of vertices " + std::to_string(vertices) + " is more than " +
                     std::to_string(2 * count + kUnusedAllowed) +
                     ", twice the number of edges plus " + std::to_string(kUnusedAllowed) + ": vertices without edges" +
                     unused);
  }
  if (labels > count + kUnusedAllowed) {
    throw InputError("number of labels " + std::to_string(labels) + " is more than " +
                     std::to_string(count + kUnusedAllowed) + ", the number of edges plus " +
                     std::to_string(kUnusedAllowed) + ": labels without edges" + unused);
  }
  if (labels == -1) {
    labels = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const long long needed = static_cast<long long>(edges[i].label) + 1;
      if (needed > count + kUnusedAllowed) {
        throw InputError("edge " + std::to_string(i) + ": label " + std::to_string(edges[i].label) + " makes " +
                         std::to_string(needed) + " labels, more than " + std::to_string(count + kUnusedAllowed) +
                         ", the number of edges plus " + std::to_string(kUnusedAllowed) + ": labels without edges" +
                         unused);
      }
      labels = std::max(labels, static_cast<int>(needed));
    }
  }
  data_ = Built([&](LoadedInstance& data) {
    const int declared = static_cast<int>(std::min<std::size_t>(edges.size(), std::numeric_limits<int>::max()));
    InstanceBuilder builder(data.edgesByLabel, data.E, data.V, data.L);
    if (const auto error = builder.Problem(vertices, declared, labels)) throw InputError(*error);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (const auto error = builder.Edge(edges[i].u, edges[i].v, edges[i].label)) {
        throw InputError("edge " + std::to_string(i) + ": " + *error);
      }
    }
  });
}

int Instance::Vertices() const { return data_->V; }

int Instance::Labels() const { return data_->L; }

long long Instance::Edges() const {
  long long count = 0;
  for (const auto& list : data_->edgesByLabel) count += static_cast<long long>(list.size());
  return count;
}

std::vector<Edge> Instance::EdgesOf(int label) const {
  Require(LabelSetProblem({label}, data_->L));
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
  GreedyRun run;
  run.parameters = options;
  Require(Refusal(run, &data));
  Result result;
  result.labels = Solve(run, data);
  result.size = static_cast<int>(result.labels.size());
  result.seconds = clock.Elapsed();
  return result;
}

Result Search(const Instance& instance, const SearchOptions& options) {
  const RunClock clock;
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  SearchRun run;
  run.parameters = options;
  run.start = options.init;
  Require(Refusal(run, &data));

  Callback callback(options.onImprovement, clock);
  // With several walks the stop is asked from each walk's thread at once.
  const auto stop = [&]() { return StopAsked(options.stop, callback); };
  const auto report = [&](long long iteration, const std::vector<int>& best) {
    callback(Progress{0.0, iteration, static_cast<int>(best.size()), 0, best, {}});
  };
  Result result;
  result.labels = Solve(run, data, clock, stop, report);
  result.size = static_cast<int>(result.labels.size());
  result.seconds = clock.Elapsed();
  result.stopped = stop();
  callback.RethrowIfFailed();
  return result;
}

ExactResult Exact(const Instance& instance, const ExactOptions& options) {
  const RunClock clock;
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  ExactRun run;
  run.parameters = options;
  run.start = options.init;
  Require(Refusal(run, &data));

  Callback callback(options.onImprovement, clock);
  const auto stop = [&]() { return StopAsked(options.stop, callback); };
  const auto progress = [&callback](const BranchAndCutProgress& state) {
    callback(Progress{0.0, 0, state.best, state.bound, {}, state.source});
  };
  BranchAndCutResult solved = Solve(run, data, clock, stop, progress);
  ExactResult result;
  result.labels = std::move(solved.labels);
  result.size = static_cast<int>(result.labels.size());
  result.bound = solved.lowerBound;
  result.proven = solved.proven;
  result.source = solved.source;
  result.seconds = clock.Elapsed();
  result.stopped = stop();
  callback.RethrowIfFailed();
  return result;
}

int Components(const Instance& instance, const std::vector<int>& labels) {
  const LoadedInstance& data = InstanceAccess::Loaded(instance);
  Require(LabelSetProblem(labels, data.L));
  return LabelComponents(data.V, data.edgesByLabel).CountLabels(labels);
}

std::vector<OptionInfo> Options(const std::string& program) {
  if (program == GreedyTable().program) return GreedyTable().Describe();
  if (program == SearchTable().program) return SearchTable().Describe();
  if (program == ExactTable().program) return ExactTable().Describe();
  if (program == DornikTable().program) return DornikTable().Describe();
  if (program == PalvoTable().program) return PalvoTable().Describe();
  throw InputError("no program " + program + "; the programs are Ruvo, Dornik, PALVO, mlst-search and mlst-exact");
}

}  // namespace mlst
