// mlst_bench: every hot path measured side by side with the straightforward way of doing
// the same work, in one run, followed by a table of the ratios and their targets.
//
// The straightforward ways are written here, not taken from the solvers, except for the
// first-built greedy loop, which the greedy solver keeps as its reference.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/search_speed.h"
#include "bench/today.h"
#include "crossentropy/crossentropy.h"
#include "evolutionary/trajectory.h"
#include "greedy/greedy.h"
#include "greedy/reference.h"
#include "core/components.h"
#include "core/instance.h"
#include "core/generator.h"
#include "tools/generate/writer.h"

namespace mlst {

namespace {

// ---------------------------------------------------------------------------------------
// Instances

constexpr std::uint64_t kInstanceSeed = 1;

// Edges are grouped by label: edges[label] lists the endpoint pairs carrying that label. The
// registered benchmarks capture an Instance by reference, so it has to stay alive until they have
// run, not just until they are registered.
struct Instance {
  int V = 0;
  int L = 0;
  int E = 0;
  EdgesByLabel edges;
};

// The fixed seed makes the same arguments give the same instance in every run. A refused set of
// parameters ends the program with status 1, so callers get no half-built instance.
Instance MakeRandomInstance(int n, int l, double d) {
  GeneratedInstance generated;
  if (const auto error = GenerateRandom({n, l, d, kInstanceSeed, false, 100}, generated)) {
    std::cout << "mlst_bench: " << *error << std::endl;
    std::exit(1);
  }
  Instance instance;
  instance.V = n;
  instance.L = l;
  instance.E = static_cast<int>(generated.edges.size());
  // One list per label, sized before the loop below indexes it. A label without edges keeps an
  // empty list.
  instance.edges.resize(static_cast<std::size_t>(l));
  for (const GeneratedEdge& edge : generated.edges) instance.edges[edge.label].emplace_back(edge.u, edge.v);
  return instance;
}

// The size part of a benchmark name, e.g. "n:1000/l:1000/d:0.2".
std::string Describe(int n, int l, double d) {
  // The text serves as a key as well as a title: it is part of the registered benchmark names, and
  // PrintTable looks the results up under the same text.
  std::ostringstream text;
  text << "n:" << n << "/l:" << l << "/d:" << d;
  return text.str();
}

// ---------------------------------------------------------------------------------------
// One label-set evaluation

using FreshGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

// The straightforward evaluation: a new graph of the chosen labels' edges, searched once.
int FreshGraphComponents(int V, const EdgesByLabel& edges, const std::vector<SampleEntry>& row) {
  // The graph is built and freed in each call, and that cost is part of what the straightforward
  // way is measured for. All V vertices exist from the start, so a vertex that no chosen label
  // touches counts as a component of its own.
  FreshGraph graph(static_cast<std::size_t>(V));
  for (std::size_t label = 0; label < row.size(); ++label) {
    if (row[label] != 1) continue;
    for (const auto& [u, v] : edges[label]) boost::add_edge(u, v, graph);
  }
  // connected_components needs somewhere to write each vertex's component number; only the count
  // it returns is used.
  std::vector<int> component(static_cast<std::size_t>(V));
  return static_cast<int>(boost::connected_components(graph, component.data()));
}

// The score is the number of labels used plus (components - 1) * L * ln(L), so a connected choice
// scores just its label count. With L = 1000, 500 labels and 3 components it is 500 + 2000 *
// 6.9078, about 14315.5. RegisterEvaluation compares this with ScoreRow by exact equality, so even
// a reordering of the arithmetic that rounds differently would end the program there.
double ScoreFromComponents(int used, int components, int L) {
  // The cast comes before the multiplication, so the product with L is formed in 64 bits.
  const double penalty = static_cast<double>((static_cast<std::int64_t>(components) - 1) * L);
  return static_cast<double>(used) + penalty * std::log(static_cast<double>(L));
}

// Marks L / 2 different labels with 1, rounded down, so L = 5 gives two. The labels are shuffled
// and the first half of the order is taken, which fixes the count exactly, where a coin toss per
// label would let it vary from row to row.
std::vector<SampleEntry> HalfTheLabels(int L, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::vector<SampleEntry> row(static_cast<std::size_t>(L), 0);
  std::vector<int> order(static_cast<std::size_t>(L));
  for (int i = 0; i < L; ++i) order[i] = i;
  // Swaps from the back: position i trades places with a drawn position, and the bound i + 1 lets
  // it also stay where it is.
  for (int i = L - 1; i > 0; --i) std::swap(order[i], order[UniformBelow(engine, static_cast<std::uint64_t>(i) + 1)]);
  for (int i = 0; i < L / 2; ++i) row[order[i]] = 1;
  return row;
}

// Distinct rows, one per measured evaluation in turn: one row scored again and again
// would sit in the cache and train the branch predictor, and look faster than a search
// ever sees.
constexpr std::size_t kDistinctRows = 64;

// Checks that the ways of evaluating a row agree, then registers one benchmark for each of them on
// the same rows. The lambdas run long after this function has returned, so they share ownership of
// the rows, while the instance is only referenced and must be kept by the caller.
void RegisterEvaluation(const Instance& instance, const std::string& size) {
  auto rows = std::make_shared<std::vector<std::vector<SampleEntry>>>();
  auto used = std::make_shared<std::vector<int>>();
  for (std::size_t k = 0; k < kDistinctRows; ++k) {
    // Row k is drawn with seed 7 + k, so the rows differ from each other but are the same in every
    // run.
    rows->push_back(HalfTheLabels(instance.L, 7 + k));
    int chosen = 0;
    // Entries are 0 or 1, so their sum is the number of chosen labels. It is kept so that the
    // fresh-graph benchmark need not count them inside its timed loop.
    for (SampleEntry entry : rows->back()) chosen += entry;
    used->push_back(chosen);
  }

  // The ways must agree before their speeds mean anything.
  LabelComponents check(instance.V, instance.edges);
  DisjointSetsCounter today(instance.V, instance.edges);
  for (std::size_t k = 0; k < kDistinctRows; ++k) {
    const auto& row = (*rows)[k];
    const double fast = ScoreRow(row, check);
    const double fresh = ScoreFromComponents((*used)[k], FreshGraphComponents(instance.V, instance.edges, row), instance.L);
    const double sets = ScoreFromComponents((*used)[k], today.CountRow(row).components, instance.L);
    // The comparison is exact on purpose: the ways have to arrive at the same component count and
    // the same rounding. It happens at registration, so it runs even for benchmarks that a filter
    // later leaves out.
    if (fast != fresh || fast != sets) {
      std::cout << "mlst_bench: row scores differ at " << size << ": " << fast << " vs " << fresh << " and " << sets
                << std::endl;
      std::exit(1);
    }
  }

  benchmark::RegisterBenchmark(("Evaluation/ScoreRow/" + size).c_str(), [&instance, rows](benchmark::State& state) {
    // Built before the timed loop, so the ratio covers evaluations only and not the setup of the
    // counter.
    LabelComponents components(instance.V, instance.edges);
    std::size_t k = 0;
    for (auto _ : state) {
      // Without DoNotOptimize the compiler could drop the evaluation, since nothing else reads its
      // result.
      benchmark::DoNotOptimize(ScoreRow((*rows)[k], components));
      k = (k + 1) % kDistinctRows;
    }
  })->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark(("Evaluation/Trajectory/" + size).c_str(), [&instance, rows](benchmark::State& state) {
    LabelComponents components(instance.V, instance.edges);
    // Each row gets its own Trajectory, filled before the timing starts. The loop then measures
    // CalculatePerformance alone, without copying a label vector in.
    std::vector<Trajectory> individuals;
    for (const auto& row : *rows) {
      individuals.emplace_back(instance.L);
      for (int label = 0; label < instance.L; ++label) individuals.back().LabelVector[label] = row[label];
    }
    std::size_t k = 0;
    for (auto _ : state) {
      individuals[k].CalculatePerformance(components);
      benchmark::DoNotOptimize(individuals[k].ConComp);
      k = (k + 1) % kDistinctRows;
    }
  })->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark(("Evaluation/DisjointSets/" + size).c_str(), [&instance, rows](benchmark::State& state) {
    DisjointSetsCounter counter(instance.V, instance.edges);
    std::size_t k = 0;
    for (auto _ : state) {
      // Only the component count is taken here; the score formula is not applied in this loop.
      benchmark::DoNotOptimize(counter.CountRow((*rows)[k]).components);
      k = (k + 1) % kDistinctRows;
    }
  })->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark(("Evaluation/FreshBoostGraph/" + size).c_str(),
                               [&instance, rows, used](benchmark::State& state) {
                                 std::size_t k = 0;
                                 for (auto _ : state) {
                                   // Building the graph, searching it and freeing it all fall
                                   // inside the timed loop.
                                   const int components = FreshGraphComponents(instance.V, instance.edges, (*rows)[k]);
                                   benchmark::DoNotOptimize(ScoreFromComponents((*used)[k], components, instance.L));
                                   k = (k + 1) % kDistinctRows;
                                 }
                               })
      ->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------------------
// A whole greedy run

constexpr std::uint64_t kGreedySeed = 1;

using GreedyLoop = std::vector<int> (*)(int, int, const EdgesByLabel&, std::mt19937_64&,
                                        std::uniform_real_distribution<double>&);

// A new engine with the same seed for each call gives every iteration, and both greedy loops, the
// same random state to start from. The comparison of labels in RegisterGreedy relies on this.
std::vector<int> RunGreedyLoop(GreedyLoop loop, const Instance& instance) {
  std::mt19937_64 engine(kGreedySeed);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  return loop(instance.V, instance.L, instance.edges, engine, distribution);
}

// Benchmarks given the same `expected` vector check each other: the first one to run fills it and
// the later ones must choose the same labels in the same order. An `iterations` of 0 leaves the
// number of iterations to the benchmark library.
void RegisterGreedy(const std::string& name, GreedyLoop loop, const Instance& instance,
                    std::shared_ptr<std::vector<int>> expected, int iterations) {
  auto* bench = benchmark::RegisterBenchmark(name.c_str(), [loop, &instance, expected](benchmark::State& state) {
    std::vector<int> labels;
    for (auto _ : state) {
      labels = RunGreedyLoop(loop, instance);
      benchmark::DoNotOptimize(labels.data());
    }
    // An empty vector means that nothing has been recorded yet. The library may call this function
    // several times while it looks for an iteration count, and those calls are compared with the
    // first one too.
    if (expected->empty()) *expected = labels;
    // A run marked this way is not kept by CollectingReporter, so a disagreement removes the ratio
    // from the table instead of printing a meaningless one.
    if (labels != *expected) state.SkipWithError("the two greedy loops chose different labels");
    // PrintTable reads this counter by name for the huge instance and dereferences it without a
    // test, so it must be set on every run.
    state.counters["labels"] = static_cast<double>(labels.size());
  });
  bench->Unit(benchmark::kMillisecond);
  if (iterations > 0) bench->Iterations(iterations);
}

// ---------------------------------------------------------------------------------------
// Loading an instance file

// The straightforward loader: one getline, one split and one strtod per field.
void LoadBySplit(const std::string& path, EdgesByLabel& edges, int& E, int& V, int& L) {
  // Does no checking of labels or numbers, and is meant for the generated file only. The problem
  // line has to come before the edge lines, because it creates the lists they are stored in.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    split(line, ' ', fields);
    // Lines with fewer than four fields are skipped, and so are longer ones that start with
    // neither p nor e.
    if (fields.size() < 4) continue;
    const int a = static_cast<int>(std::strtod(fields[1].c_str(), nullptr));
    const int b = static_cast<int>(std::strtod(fields[2].c_str(), nullptr));
    const int c = static_cast<int>(std::strtod(fields[3].c_str(), nullptr));
    if (fields[0] == "p") {
      V = a;
      E = b;
      L = c;
      // Adds L lists to whatever is there, so `edges` must arrive empty for label c to sit at
      // index c.
      edges.resize(edges.size() + static_cast<std::size_t>(L));
    } else if (fields[0] == "e") {
      // For example, "e 3 7 2" appends the pair (3, 7) to the list of label 2.
      edges[c].emplace_back(a, b);
    }
  }
}

// Gives ParseInstance the signature of Loader. The three counts go in the order E, V, L, all as
// int references, so the compiler would not notice a swap.
void LoadByParseInstance(const std::string& path, EdgesByLabel& edges, int& E, int& V, int& L) {
  std::ifstream in(path, std::ios::binary);
  if (const auto error = ParseInstance(in, edges, E, V, L)) {
    std::cout << "mlst_bench: " << path << ":" << error->line << ": " << error->message << std::endl;
    std::exit(1);
  }
}

using Loader = void (*)(const std::string&, EdgesByLabel&, int&, int&, int&);

void RegisterLoader(const std::string& name, Loader loader, const std::string& path, std::int64_t bytes) {
  benchmark::RegisterBenchmark(name.c_str(), [loader, path, bytes](benchmark::State& state) {
    for (auto _ : state) {
      // Each iteration loads into empty containers, so growing them is part of the time, as it is
      // in a real load; so is freeing them.
      EdgesByLabel edges;
      int E = 0, V = 0, L = 0;
      loader(path, edges, E, V, L);
      benchmark::DoNotOptimize(edges.data());
    }
    // The total over all iterations, from which the library derives the bytes_per_second counter
    // that PrintTable compares.
    state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
  })->Unit(benchmark::kMillisecond)->Iterations(3);
}

// ---------------------------------------------------------------------------------------
// One Dornik iteration

constexpr double kRho = 0.1;
constexpr double kAlpha = 0.7;

// Every measured iteration is the first of a run, so that both ways score the same rows.
template <typename Score>
void DornikIteration(benchmark::State& state, const Instance& instance, Score score) {
  // Ten rows per label, so 10000 rows for L = 1000. The matrices are allocated once, before the
  // timed loop.
  const int N = 10 * instance.L;
  TodayCrossEntropy run(instance.V, instance.L, N);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  for (auto _ : state) {
    // Resetting the engine, the probabilities and the best score makes every iteration draw the
    // same rows. Sampling, gamma and the update are timed as well and cost both ways the same, so
    // the ratio here is lower than for the scoring alone.
    std::mt19937_64 engine(1);
    run.p.assign(run.p.size(), 0.5);
    run.bestScore = InitialBestScore(instance.V, instance.L);
    SampleTrajectory(run.p, run.sample, engine, distribution);
    // The scores must be filled in before GetGamma and UdateProbabilities, which both read them.
    score(run.sample, run.scores);
    const double gamma = GetGamma(run.scores, run.work, kRho);
    UdateProbabilities(run.sample, run.scores, gamma, kAlpha, run.p, run.bestScore, run.bestLabels);
    benchmark::DoNotOptimize(run.p.data());
  }
  state.counters["N"] = N;
}

void RegisterDornikIteration(const Instance& instance, const std::string& size) {
  benchmark::RegisterBenchmark(("DornikIteration/Fast/" + size).c_str(), [&instance](benchmark::State& state) {
    LabelComponents components(instance.V, instance.edges);
    DornikIteration(state, instance, [&](const SampleMatrix& sample, std::vector<double>& scores) {
      CalculatePerformamce(sample, scores, components);
    });
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("DornikIteration/FreshBoostGraph/" + size).c_str(), [&instance](benchmark::State& state) {
    DornikIteration(state, instance, [&](const SampleMatrix& sample, std::vector<double>& scores) {
      for (std::size_t i = 0; i < sample.size(); ++i) {
        int used = 0;
        for (SampleEntry entry : sample[i]) used += entry;
        // One graph per row makes 10000 graphs in a single iteration at L = 1000, which is why
        // this benchmark is held to one iteration.
        scores[i] = ScoreFromComponents(used, FreshGraphComponents(instance.V, instance.edges, sample[i]), instance.L);
      }
    });
  })->Unit(benchmark::kMillisecond)->Iterations(1);
}

// ---------------------------------------------------------------------------------------
// Peak memory of a Dornik run

// Runs the built Dornik on `path` for one second and returns the child's peak resident
// set in bytes, or nothing when it could not be run.
std::optional<std::int64_t> DornikPeakResidentBytes(const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The child's input and output go to /dev/null, so that its own report does not mix with the
    // table.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // execl returns only when it fails, so the line after it is reached only if the program could
    // not be started.
    execl(DORNIK_PATH, DORNIK_PATH, "--graph", path.c_str(), "--t", "1", "--seed", "1", static_cast<char*>(nullptr));
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit would
    // run and flush a second time. The non-zero status makes the parent return nothing.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest of
  // all children waited for. A child that was killed by a signal or ended with an error gives no
  // figure.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB on Linux
}

void RegisterDornikMemory(const std::string& path, int L) {
  benchmark::RegisterBenchmark("DornikPeakMemory/L:5000", [path, L](benchmark::State& state) {
    std::optional<std::int64_t> peak;
    for (auto _ : state) peak = DornikPeakResidentBytes(path);
    if (!peak) {
      state.SkipWithError("Dornik could not be run");
      return;
    }
    state.counters["peak_MiB"] = static_cast<double>(*peak) / (1 << 20);
    // The size of a sample matrix with one byte per entry and 10 * L rows: for L = 5000 that is
    // 250,000,000 bytes, about 238 MiB. PrintTable sets the measured peak beside it.
    state.counters["NxL_MiB"] = 10.0 * L * L / (1 << 20);
  })->Unit(benchmark::kSecond)->Iterations(1);
}

// ---------------------------------------------------------------------------------------
// Collecting the results and printing the ratios

// Keeps every run while the console reporter prints it as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved report stays plain text.
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by the registered name, without suffixes such as "/iterations:1". With
    // --benchmark_repetitions the median stands for the name; the other aggregates and
    // the single repetitions are only printed.
    for (const Run& run : runs) {
      // Failed runs are still printed by the base class below, but the table never sees them.
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = run;
      } else if (medians_.count(name) == 0) {
        // Of several repetitions the last one stays until the median arrives. Once a median is
        // known, a later single run no longer replaces it.
        results_[name] = run;
      }
    }
    for (const auto& [name, run] : medians_) results_[name] = run;
    ConsoleReporter::ReportRuns(runs);
  }

  // Real seconds per iteration of the named benchmark.
  std::optional<double> Seconds(const std::string& name) const {
    const auto found = results_.find(name);
    if (found == results_.end()) return std::nullopt;
    // The adjusted time is per iteration in the benchmark's own unit, so it is divided by the
    // units per second: 250 microseconds become 250 / 1e6 = 0.00025 s. This lets benchmarks
    // registered with different units be compared.
    return found->second.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(found->second.time_unit);
  }

  // Returns nothing both when the benchmark has no kept run and when that run lacks the counter.
  std::optional<double> Counter(const std::string& name, const std::string& counter) const {
    const auto found = results_.find(name);
    if (found == results_.end()) return std::nullopt;
    const auto value = found->second.counters.find(counter);
    if (value == found->second.counters.end()) return std::nullopt;
    return value->second.value;
  }

 private:
  std::map<std::string, Run> results_;
  std::map<std::string, Run> medians_;
};

// Formatting in a separate stream keeps std::fixed and the precision from sticking to std::cout.
std::string Fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintRatio(const CollectingReporter& results, const std::string& what, const std::string& fast,
                const std::string& straightforward, double target) {
  const auto a = results.Seconds(fast);
  const auto b = results.Seconds(straightforward);
  if (!a || !b) return;
  const double ratio = *b / *a;
  std::cout << "  " << std::left << std::setw(58) << what << std::right << std::setw(9) << Fixed(ratio, 1)
            << " times";
  // The verdict uses the unrounded ratio: 14.96 is shown as 15.0 but still counts as missed
  // against a target of 15.
  if (target > 0) std::cout << "   (target >= " << target << ": " << Verdict(ratio >= target) << ")";
  std::cout << "\n";
}

// What main passes on to PrintTable. The strings are the size parts of benchmark names, and
// loaderFile too is such a description, not a path. The two SpeedInstance members point at the
// edges of main's instances.
struct Sizes {
  std::string evalLarge, evalSmall, greedy, greedyHuge, dornik, loaderFile;
  SpeedInstance speedLarge, speedSmall;
  int threads = 1;
  double loaderMiB = 0;
  double generateSeconds = 0;
};

// Names are put together here a second time and must match the registered ones to the letter. A
// mismatch raises no error; the row just disappears from the table.
void PrintTable(const CollectingReporter& r, const Sizes& sizes) {
  std::cout << "\nfast vs straightforward, from this run (real time per operation):\n";
  PrintRatio(r, "evaluation " + sizes.evalLarge + ", Dornik row score", "Evaluation/ScoreRow/" + sizes.evalLarge,
             "Evaluation/FreshBoostGraph/" + sizes.evalLarge, 15);
  PrintRatio(r, "evaluation " + sizes.evalLarge + ", CalculatePerformance",
             "Evaluation/Trajectory/" + sizes.evalLarge, "Evaluation/FreshBoostGraph/" + sizes.evalLarge, 15);
  PrintRatio(r, "evaluation " + sizes.evalSmall + ", Dornik row score", "Evaluation/ScoreRow/" + sizes.evalSmall,
             "Evaluation/FreshBoostGraph/" + sizes.evalSmall, 0);
  PrintRatio(r, "evaluation " + sizes.evalSmall + ", CalculatePerformance",
             "Evaluation/Trajectory/" + sizes.evalSmall, "Evaluation/FreshBoostGraph/" + sizes.evalSmall, 0);
  PrintRatio(r, "greedy run " + sizes.greedy + " vs first-built trial loop", "Greedy/RunGreedy/" + sizes.greedy,
             "Greedy/RunGreedyByTrials/" + sizes.greedy, 20);
  PrintRatio(r, "Dornik iteration " + sizes.dornik + " vs fresh graphs", "DornikIteration/Fast/" + sizes.dornik,
             "DornikIteration/FreshBoostGraph/" + sizes.dornik, 0);

  std::cout << "\nfast vs today's way, from this run (real time per operation):\n";
  for (const std::string& size : {sizes.evalLarge, sizes.evalSmall}) {
    PrintRatio(r, "evaluation " + size + ", flat union-find vs disjoint_sets", "Evaluation/ScoreRow/" + size,
               "Evaluation/DisjointSets/" + size, 0);
  }
  PrintSearchSpeed(
      [&r](const std::string& what, const std::string& fast, const std::string& today, double target) {
        PrintRatio(r, what, fast, today, target);
      },
      sizes.speedLarge, sizes.speedSmall, sizes.threads);

  const auto parse = r.Counter("Load/ParseInstance", "bytes_per_second");
  const auto naive = r.Counter("Load/GetlineSplitStrtod", "bytes_per_second");
  if (parse && naive) {
    // These are rates, where larger is faster, so the fast way is the numerator here, the other
    // way round from PrintRatio.
    const double ratio = *parse / *naive;
    std::cout << "  " << std::left << std::setw(58)
              << ("loader, " + Fixed(sizes.loaderMiB, 1) + " MiB: " + Fixed(*parse / (1 << 20), 0) + " vs " +
                  Fixed(*naive / (1 << 20), 0) + " MiB/s")
              << std::right << std::setw(9) << Fixed(ratio, 1) << " times   (target >= 3: " << Verdict(ratio >= 3)
              << ")\n";
  }

  std::cout << "\nalone:\n";
  if (const auto seconds = r.Seconds("Greedy/RunGreedy/" + sizes.greedyHuge)) {
    std::cout << "  greedy run " << sizes.greedyHuge << ": " << Fixed(*seconds, 2) << " s, "
              << *r.Counter("Greedy/RunGreedy/" + sizes.greedyHuge, "labels") << " labels\n";
  }
  if (const auto seconds = r.Seconds("DornikIteration/Fast/" + sizes.dornik)) {
    std::cout << "  Dornik iteration " << sizes.dornik << ", N=10*l: " << Fixed(*seconds * 1000, 1) << " ms\n";
  }
  const auto peak = r.Counter("DornikPeakMemory/L:5000", "peak_MiB");
  const auto sample = r.Counter("DornikPeakMemory/L:5000", "NxL_MiB");
  const auto bytes = r.Counter("ByteSamplePeakMemory/L:5000", "peak_MiB");
  if (peak && sample) {
    // The limit of 64 MiB lies well below the 238 MiB of N x L bytes, so a run that held the whole
    // sample at one byte per entry could not meet it.
    std::cout << "  Dornik peak memory, l=5000, N=50000: " << Fixed(*peak, 0) << " MiB (target <= 64: "
              << Verdict(*peak <= 64) << "); N x L bytes = " << Fixed(*sample, 0) << " MiB";
    if (bytes) std::cout << "; a process holding today's byte sample alone: " << Fixed(*bytes, 0) << " MiB";
    std::cout << "\n";
  }
  std::cout << "  generating the " << Fixed(sizes.loaderMiB, 1) << " MiB file (" << sizes.loaderFile
            << "): " << Fixed(sizes.generateSeconds, 2) << " s\n";
}

// Returns -1 when the file cannot be examined, which main's minimum size check then turns away.
std::int64_t FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Writes a generated instance into `dir`; returns its path.
std::string WriteGenerated(const std::string& dir, const std::string& name, const GeneratedInstance& instance) {
  const std::string path = dir + "/" + name;
  if (const auto error = WriteInstanceFile(instance, path)) {
    std::cout << "mlst_bench: " << *error << std::endl;
    std::exit(1);
  }
  return path;
}

GeneratedInstance GenerateOrExit(const RandomOptions& options) {
  GeneratedInstance instance;
  if (const auto error = GenerateRandom(options, instance)) {
    std::cout << "mlst_bench: " << *error << std::endl;
    std::exit(1);
  }
  return instance;
}

}  // namespace

}  // namespace mlst

// Instances and files are prepared and cross-checked first, then all benchmarks are registered,
// run and summarised. Registration only stores the lambdas, so the instances and the temporary
// files have to outlast RunSpecifiedBenchmarks.
int main(int argc, char** argv) {
  using namespace mlst;
  // Initialize takes the library's own flags out of argv; whatever is left is unknown and ends the
  // program before any instance is generated.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string pattern = (std::filesystem::temp_directory_path() / "mlst-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable string
  // and `dir` can be copied from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cout << "mlst_bench: cannot create a temporary directory" << std::endl;
    return 1;
  }
  const std::string dir = pattern;

  Sizes sizes;
  // These texts are not derived from the instances built below, so the numbers in both places must
  // be changed together.
  sizes.evalLarge = Describe(1000, 1000, 0.2);
  sizes.evalSmall = Describe(200, 200, 0.5);
  sizes.greedy = sizes.evalLarge;
  sizes.greedyHuge = Describe(10000, 10000, 0.01);
  sizes.dornik = sizes.evalLarge;

  const Instance large = MakeRandomInstance(1000, 1000, 0.2);
  const Instance small = MakeRandomInstance(200, 200, 0.5);
  const Instance huge = MakeRandomInstance(10000, 10000, 0.01);

  RegisterEvaluation(large, sizes.evalLarge);
  RegisterEvaluation(small, sizes.evalSmall);

  // Shared by the two loops on the large instance, so that they are checked against each other.
  // The huge instance has no reference run and gets a vector of its own.
  auto greedyLabels = std::make_shared<std::vector<int>>();
  RegisterGreedy("Greedy/RunGreedy/" + sizes.greedy, RunGreedy, large, greedyLabels, 0);
  RegisterGreedy("Greedy/RunGreedyByTrials/" + sizes.greedy, RunGreedyByTrials, large, greedyLabels, 1);
  RegisterGreedy("Greedy/RunGreedy/" + sizes.greedyHuge, RunGreedy, huge, std::make_shared<std::vector<int>>(), 1);

  // At least 50 MiB of edge lines.
  const RandomOptions loaderOptions{4500, 1000, 0.4, kInstanceSeed, false, 100};
  sizes.loaderFile = Describe(loaderOptions.vertices, loaderOptions.labels, loaderOptions.density);
  const auto started = std::chrono::steady_clock::now();
  const std::string loaderPath = WriteGenerated(dir, "load.txt", GenerateOrExit(loaderOptions));
  // Covers both generating the instance and writing the file.
  sizes.generateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::int64_t loaderBytes = FileSize(loaderPath);
  sizes.loaderMiB = static_cast<double>(loaderBytes) / (1 << 20);
  if (loaderBytes < (std::int64_t{50} << 20)) {
    std::cout << "mlst_bench: the loader file has only " << loaderBytes << " bytes" << std::endl;
    return 1;
  }
  {
    // The inner scope frees both copies before the benchmarks run. The comparison includes the
    // order of the edges within each label.
    EdgesByLabel a, b;
    int E1 = 0, V1 = 0, L1 = 0, E2 = 0, V2 = 0, L2 = 0;
    LoadByParseInstance(loaderPath, a, E1, V1, L1);
    LoadBySplit(loaderPath, b, E2, V2, L2);
    if (a != b || E1 != E2 || V1 != V2 || L1 != L2) {
      std::cout << "mlst_bench: the two loaders read different instances" << std::endl;
      return 1;
    }
  }
  RegisterLoader("Load/ParseInstance", LoadByParseInstance, loaderPath, loaderBytes);
  RegisterLoader("Load/GetlineSplitStrtod", LoadBySplit, loaderPath, loaderBytes);

  RegisterDornikIteration(large, sizes.dornik);

  sizes.speedLarge = {large.V, large.L, &large.edges, sizes.evalLarge};
  sizes.speedSmall = {small.V, small.L, &small.edges, sizes.evalSmall};
  sizes.threads = 4;
  RegisterSearchSpeed(sizes.speedLarge, sizes.speedSmall, sizes.threads);

  const int memoryLabels = 5000;
  const std::string memoryPath =
      WriteGenerated(dir, "dornik-5000.txt", GenerateOrExit({1000, memoryLabels, 0.1, kInstanceSeed, false, 100}));
  RegisterDornikMemory(memoryPath, memoryLabels);
  // The same 50000 rows of 5000 labels that the Dornik run is measured against.
  RegisterByteSampleMemory(10 * memoryLabels, memoryLabels);

  CollectingReporter reporter;
  reporter.SetOutputStream(&std::cout);
  // Errors go to the same stream as the results, so a saved report has them in their place.
  reporter.SetErrorStream(&std::cout);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, sizes);

  // Only now may the files go: the loader and Dornik benchmarks open them while they run.
  std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return 0;
}
