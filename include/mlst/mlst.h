// The minimum label spanning tree solvers as a library.
//
// An instance is an undirected multigraph on the vertices 0..V-1 whose edges each carry
// a label 0..L-1; a label set is feasible when the edges of its labels connect all V
// vertices. This header is the whole interface: an instance (from a file or from a list
// of edges), three solvers (the greedy of Ruvo, the local search of mlst-search, the
// exact solver of mlst-exact) and the component count of a label set (the checker).
//
//   #include <mlst/mlst.h>
//
//   mlst::Instance instance = mlst::Instance::FromFile("inst.txt");
//   mlst::SearchOptions options;
//   options.t = 2.0;
//   options.seed = 1;
//   mlst::Result result = mlst::Search(instance, options);
//   // result.labels connect all vertices: mlst::Components(instance, result.labels) == 1
//
// Errors are exceptions: mlst::InputError (a std::invalid_argument) for an instance, a
// label set or an option that cannot be taken, with one line that says why;
// std::bad_alloc for an instance that does not fit in memory. Nothing is printed and the
// process never exits. Instances are immutable and may be shared by runs on several
// threads; each run uses its own options.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#define MLST_API __attribute__((visibility("default")))

namespace mlst {

// An instance, a label set or an option that cannot be taken. The message is the one
// line the programs print for the same input, for example
// "inst.txt:12: label 9 is outside 0..4" or "edge 3: vertex 7 is outside 0..4".
class MLST_API InputError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An undirected edge between vertices u and v with a label.
struct Edge {
  int u = 0;
  int v = 0;
  int label = 0;
};

struct LoadedInstance;

class MLST_API Instance {
 public:
  // Reads an instance file in the package's format ("p V E L" and "e u v l" lines).
  // Throws InputError with the loader's reason ("cannot open the instance file PATH",
  // "PATH:LINE: what is wrong") and for an instance without vertices.
  static Instance FromFile(const std::string& path);

  // An instance on `vertices` vertices with `edges`; `labels` is L, or -1 for one more
  // than the largest label of the edges. Throws InputError for no vertices, an endpoint
  // outside 0..vertices-1, a label outside 0..L-1 (negative ones included) or a
  // negative `labels` other than -1, naming the edge by its position in the list.
  Instance(int vertices, const std::vector<Edge>& edges, int labels = -1);

  int Vertices() const;
  int Labels() const;
  // The number of edges read (a file's problem line may declare another count).
  long long Edges() const;
  // The edges of one label (0..Labels()-1, else InputError), as (u, v, label).
  std::vector<Edge> EdgesOf(int label) const;
  // Whether all labels together connect the vertices, i.e. whether a solver can run.
  bool Connectable() const;

 private:
  friend class InstanceAccess;
  explicit Instance(std::shared_ptr<const LoadedInstance> data);
  std::shared_ptr<const LoadedInstance> data_;
};

// A stop request that another thread (or a signal handler's thread, or a callback) can
// give while a run goes on. Copies share one flag, so a copy kept by the caller stops
// the run whose options hold another copy. The run ends at its next check with the
// best set it holds, as if its time limit had been reached there.
class MLST_API StopFlag {
 public:
  StopFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void Request() const { flag_->store(true); }
  bool Requested() const { return flag_->load(); }
  // Clears the request, so that the flag can serve the next run.
  void Reset() const { flag_->store(false); }
  const std::atomic<bool>& Flag() const { return *flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// One improvement during a run.
struct Progress {
  double seconds = 0.0;    // since the run started
  long long iteration = 0;  // the search's iteration (0 for its start set); 0 for the exact solver
  int size = 0;            // labels of the best connecting set known
  int bound = 0;           // the exact solver's lower bound proven so far; 0 for the search
  // The best connecting set (the search); empty for the exact solver, which reports
  // its sizes only (its set is in the result).
  std::vector<int> labels;
  // The exact solver's source of its best set (as ExactResult::source); empty for the search.
  std::string source;
};

// Called on the thread that runs the solver (for the exact solver with several
// threads, and for the search with several walks, calls never overlap). An exception thrown by the callback stops the run and
// is thrown again by the solver's function once the run has ended.
using ProgressCallback = std::function<void(const Progress&)>;

// Each solver's parameters, declared in include/mlst/options/*.inc: one line per option,
// named as the program's command-line option (--t is `t`, --full-scan `fullScan`), its
// initialiser the program's default; an empty optional is an option not given. Each
// solver refuses a value out of range with the program's message.
#define MLST_OPTION(name, member, type, fallback, range, noun, help) type member = fallback;

// Ruvo's greedy: adds the label whose edges leave the fewest components, ties drawn at
// random, until the graph is connected. A seed > 0 repeats a run; none or 0 draws one
// from the system's random device.
struct GreedyParameters {
#include "mlst/options/greedy.inc"
};

// mlst-search's local search. At least one of `t` and `iterations` is required; the run
// ends at the first limit reached, at the target, at the lower bound (which proves the
// set optimal) or at a stop request. With several threads a seed still repeats a run
// with an iteration budget.
struct SearchParameters {
#include "mlst/options/search.inc"
};

// mlst-exact's branch and cut in COIN-OR CBC; no time limit (or 0) runs to the proof.
struct ExactParameters {
#include "mlst/options/exact.inc"
};

#undef MLST_OPTION

struct GreedyOptions : GreedyParameters {};

struct SearchOptions : SearchParameters {
  std::optional<std::vector<int>> init;  // a connecting start set (--init); else the greedy's
  ProgressCallback onImprovement;        // the start set (iteration 0), then every smaller set
  StopFlag stop;                         // may be checked from all threads at once
};

struct ExactOptions : ExactParameters {
  std::optional<std::vector<int>> init;  // a connecting set as the first incumbent when it beats the greedy's
  ProgressCallback onImprovement;        // each new bound or best size, the first before the search
  StopFlag stop;
};

// One option of a program, as its --list-options prints it.
struct OptionInfo {
  std::string name;          // the command line's, without the dashes
  std::string type;          // "int", "real", "string" or "flag"
  std::string defaultValue;  // as JSON: 3, 0.1, false; null when the option has none
  std::string range;         // ">= 0", "(0, 1]", "1..1024"; empty for any value
  std::string help;
};

// The options of a solver program: "Ruvo", "Dornik", "PALVO", "mlst-search" or
// "mlst-exact" (InputError for another name).
MLST_API std::vector<OptionInfo> Options(const std::string& program);

struct Result {
  std::vector<int> labels;  // a connecting set: ascending, the greedy's in order of choice
  int size = 0;             // labels.size()
  double seconds = 0.0;     // the run's elapsed time
  bool stopped = false;     // a stop request (or a callback's exception) ended the run
};

struct ExactResult : Result {
  int bound = 0;        // no connecting set has fewer labels
  bool proven = false;  // the labels are optimal: bound == size
  // What found the labels: "greedy" (the greedy start), "init" (the start set given),
  // "search" (the local search as incumbent finder), "rounding" (an LP point rounded
  // to a connecting set), "cbc" (an integral point of CBC's search tree) or "enumeration" (the
  // search over small label sets).
  std::string source;
};

// Each solver throws InputError when the instance's labels cannot connect all its
// vertices ("The labels of the instance do not connect all its vertices.") and for
// options out of range, with the programs' messages.
MLST_API Result Greedy(const Instance& instance, const GreedyOptions& options = {});
MLST_API Result Search(const Instance& instance, const SearchOptions& options);
MLST_API ExactResult Exact(const Instance& instance, const ExactOptions& options = {});

// The number of components of the vertices with the edges of `labels` (1: the set is
// feasible); repeated labels add nothing. Throws InputError for a label outside 0..L-1.
MLST_API int Components(const Instance& instance, const std::vector<int>& labels);

}  // namespace mlst
