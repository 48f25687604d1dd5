// mlst-exact-bench: times the exact solver on the instance families it is meant to
// prove, and against the compact single-commodity flow model solved by the same CBC.
// Instances come from the generator library that mlst-generate runs, seeds 1..K.
// Not part of the test run: its figures depend on the machine.
//
//   mlst-exact-bench --suite classic   n in {20,30,40,50}, l in {n/4,n/2,n,5n/4},
//                                      d in {0.2,0.5,0.8}: times per class
//   mlst-exact-bench --suite flow      the n = 50 classes, each instance solved by both
//                                      models; the ratio of their times
//   mlst-exact-bench --suite large     n = 100, d = 0.2, l in {25,50,100}
//   mlst-exact-bench --suite planted   planted optima, n from 100 to 1000
//   mlst-exact-bench --suite hard100   n = 100, l in {25,50,100,125}, d in {0.2,0.5,0.8}
//   mlst-exact-bench --suite random200 n = 200, l in {200,250}, d in {0.2,0.5,0.8}
//   mlst-exact-bench --suite root      the n = 100 classes: root bounds of the flow
//                                      model's LP, of the cuts alone, of cuts and
//                                      partition inequalities
//   mlst-exact-bench --suite plantedlarge  planted n in {100,200,500,1000}, b in {2,5,10},
//                                      l in {n, 3n/2}
//   mlst-exact-bench --suite plantedb10  planted n in {500,1000,2000}, b = 10, l in {n, 3n/2}:
//                                      optima that are a spanning tree and one edge
//   mlst-exact-bench --suite random500  n = 500, l in {125,250,500,625}, d in {0.2,0.5,0.8}
//   mlst-exact-bench --suite random1000 n = 1000, l in {250,500,1000}, d in {0.2,0.5,0.8}
//   mlst-exact-bench --suite threads200 the random200 classes on 1 and on 4 threads (on N
//                                      only with --threads N)
//   --instances K (seeds 1..K per class), --limit S (seconds per solve), --filter TEXT
//   (only the classes whose name holds TEXT), --threads N (CBC's threads, default 1),
//   --plain (the model of the first round: no local search, no partition inequalities,
//   no domination, no small-set search)
// The suites from hard100 on print one line per instance: the root bound (the LP value
// at the end of the root cut loop), the final bound and the second it was reached, the
// best set and the second it was found, the seconds, and which primal source found
// the final set.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "exact/exact.h"
#include "exact/flow_model.h"
#include "hybrid/primal.h"
#include "frame/program.h"
#include "frame/tool.h"
#include "core/generator.h"

namespace mlst {

namespace {

struct Instance {
  int V = 0;
  int L = 0;
  EdgesByLabel edges;
  int optimum = -1;  // planted instances only
};

Instance FromGenerated(const GeneratedInstance& generated) {
  Instance instance;
  instance.V = generated.vertices;
  instance.L = generated.labels;
  instance.optimum = generated.optimum;
  instance.edges.resize(generated.labels);
  for (const GeneratedEdge& edge : generated.edges) instance.edges[edge.label].emplace_back(edge.u, edge.v);
  return instance;
}

// Classic random instances are drawn connected, as benchmark sets hold them.
Instance RandomInstance(int n, int l, double d, std::uint64_t seed) {
  GeneratedInstance generated;
  if (const auto error = GenerateRandom({n, l, d, seed, true, 1000}, generated)) {
    std::cout << "mlst-exact-bench: " << *error << std::endl;
    std::exit(1);
  }
  return FromGenerated(generated);
}

Instance PlantedInstance(int n, int l, int b, std::uint64_t seed) {
  GeneratedInstance generated;
  if (const auto error = GeneratePlanted({n, l, b, seed}, generated)) {
    std::cout << "mlst-exact-bench: " << *error << std::endl;
    std::exit(1);
  }
  return FromGenerated(generated);
}

struct Timed {
  double seconds = 0.0;
  int labels = 0;
  int bound = 0;
  bool proven = false;
  double rootBound = 0.0;
  std::string source;
  double boundAt = 0.0;  // seconds until the final bound was reached
  double bestAt = 0.0;   // seconds until the final best set was found
};

// Set by --plain: the solver as the first round ran it.
bool plain = false;
int threads = 1;  // --threads

// The solver as mlst-exact runs it: the local search as its incumbent finder.
Timed RunExact(const Instance& instance, double limit, int threadCount) {
  ExactSettings settings;
  settings.seconds = limit;
  settings.threads = threadCount;
  if (plain) {
    settings.partitions = settings.dominance = settings.smallSets = false;
  } else {
    settings.incumbentFinder = SearchIncumbentFinder(instance.V, instance.L, instance.edges);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // The progress calls never overlap, so these need no lock.
  int lastBound = -1, lastBest = -1;
  double boundAt = 0.0, bestAt = 0.0;
  settings.progress = [&](const BranchAndCutProgress& progress) {
    if (progress.bound != lastBound) lastBound = progress.bound, boundAt = since();
    if (progress.best != lastBest) lastBest = progress.best, bestAt = since();
  };
  const BranchAndCutResult result = SolveExact(instance.V, instance.L, instance.edges, settings);
  const double seconds = since();
  Timed run{seconds, static_cast<int>(result.labels.size()), result.lowerBound, result.proven, result.rootBound,
            result.source};
  run.boundAt = boundAt;
  run.bestAt = bestAt;
  return run;
}

Timed RunExact(const Instance& instance, double limit) {
  return RunExact(instance, limit, threads);
}

std::string filter;  // --filter: only classes whose name holds it

bool Selected(const std::string& name) { return name.find(filter) != std::string::npos; }

// One line per instance and one per class, for the suites that report bounds.
void ReportRun(const std::string& name, int seed, const Timed& run, int optimum) {
  std::cout << std::left << std::setw(26) << name << std::right << " seed " << seed << std::fixed
            << std::setprecision(2) << "  root " << std::setw(7)
            << (run.rootBound > 0.0 ? std::to_string(run.rootBound).substr(0, 6) : std::string("-")) << "  bound "
            << std::setw(4) << run.bound << " at " << std::setw(6) << run.boundAt << " s  best " << std::setw(4)
            << run.labels << " at " << std::setw(6) << run.bestAt << " s  " << std::setprecision(3) << std::setw(8)
            << run.seconds << " s  " << (run.proven ? "proven" : "open  ") << "  by " << run.source
            << std::defaultfloat << std::setprecision(6);
  if (optimum >= 0) std::cout << "  (planted " << optimum << ")";
  if (optimum >= 0 && (run.bound > optimum || run.labels < optimum || (run.proven && run.labels != optimum))) {
    std::cout << "  WRONG";
  }
  std::cout << std::endl;
}

Timed RunFlow(const Instance& instance, double limit) {
  const auto start = std::chrono::steady_clock::now();
  const FlowResult result = SolveFlowModel(instance.V, instance.L, instance.edges, limit);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, static_cast<int>(result.labels.size()), result.lowerBound, result.proven, 0.0, "flow"};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One line per class: its name, then how many of its instances were proven and the
// median and largest time in seconds.
struct ClassLine {
  std::vector<double> times;
  int proven = 0;
  void Add(const Timed& run) {
    times.push_back(run.seconds);
    proven += run.proven ? 1 : 0;
  }
  void Print(const std::string& name) const {
    std::cout << std::left << std::setw(22) << name << std::right << " proven " << proven << "/" << times.size()
              << "  median " << std::fixed << std::setprecision(3) << Median(times) << " s  max "
              << *std::max_element(times.begin(), times.end()) << " s" << std::defaultfloat << std::setprecision(6)
              << std::endl;
  }
};

// Runs the instances of one class, reports each and a summary line.
template <typename Make>
void BoundClass(const std::string& name, int count, double limit, Make make) {
  if (!Selected(name)) return;
  ClassLine line;
  for (int seed = 1; seed <= count; ++seed) {
    const Instance instance = make(seed);
    const Timed run = RunExact(instance, limit);
    ReportRun(name, seed, run, instance.optimum);
    line.Add(run);
  }
  line.Print(name);
}

std::string ClassName(int n, int l, double d) {
  std::ostringstream name;
  name << "n=" << n << " l=" << l << " d=" << d;
  return name.str();
}

void Classic(int count, double limit) {
  std::vector<double> all;
  int proven = 0, overTen = 0;
  for (const int n : {20, 30, 40, 50}) {
    for (const int l : {n / 4, n / 2, n, 5 * n / 4}) {
      for (const double d : {0.2, 0.5, 0.8}) {
        ClassLine line;
        for (int seed = 1; seed <= count; ++seed) {
          const Timed run = RunExact(RandomInstance(n, l, d, seed), limit);
          line.Add(run);
          all.push_back(run.seconds);
          proven += run.proven ? 1 : 0;
          overTen += run.seconds > 10.0 ? 1 : 0;
        }
        line.Print(ClassName(n, l, d));
      }
    }
  }
  std::cout << "all classes: proven " << proven << "/" << all.size() << ", median " << Median(all) << " s, max "
            << *std::max_element(all.begin(), all.end()) << " s, over 10 s: " << overTen << std::endl;
}

void Flow(int count, double limit) {
  double exactTotal = 0.0, flowTotal = 0.0;
  int flowStopped = 0, disagreements = 0;
  const int n = 50;
  for (const int l : {n / 4, n / 2, n, 5 * n / 4}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      std::vector<double> exactTimes, flowTimes;
      for (int seed = 1; seed <= count; ++seed) {
        const Instance instance = RandomInstance(n, l, d, seed);
        const Timed exact = RunExact(instance, limit);
        const Timed flow = RunFlow(instance, limit);
        exactTimes.push_back(exact.seconds);
        flowTimes.push_back(flow.seconds);
        flowStopped += flow.proven ? 0 : 1;
        // Both proven must agree; a stopped flow run must not claim a bound above.
        if ((exact.proven && flow.proven && exact.labels != flow.labels) ||
            (exact.proven && flow.bound > exact.labels)) {
          ++disagreements;
        }
      }
      const double exactSum = std::accumulate(exactTimes.begin(), exactTimes.end(), 0.0);
      const double flowSum = std::accumulate(flowTimes.begin(), flowTimes.end(), 0.0);
      exactTotal += exactSum;
      flowTotal += flowSum;
      std::cout << std::left << std::setw(22) << ClassName(n, l, d) << std::right << std::fixed
                << std::setprecision(3) << " cuts median " << Median(exactTimes) << " s  flow median "
                << Median(flowTimes) << " s  ratio of totals " << std::setprecision(1) << flowSum / exactSum
                << std::defaultfloat << std::setprecision(6) << std::endl;
    }
  }
  std::cout << "n=50 classes: cuts " << exactTotal << " s, flow " << flowTotal << " s, ratio " << flowTotal / exactTotal
            << "; flow runs stopped at " << limit << " s: " << flowStopped << "; disagreements: " << disagreements
            << std::endl;
}

void Large(int count, double limit) {
  for (const int l : {25, 50, 100}) {
    ClassLine line;
    for (int seed = 1; seed <= count; ++seed) {
      const Timed run = RunExact(RandomInstance(100, l, 0.2, seed), limit);
      line.Add(run);
      if (!run.proven) {
        std::cout << "  seed " << seed << ": best " << run.labels << ", lower bound " << run.bound << std::endl;
      }
    }
    line.Print(ClassName(100, l, 0.2));
  }
}

void Planted(int count, double limit) {
  struct Family {
    int n, l, b;
  };
  // l = 0.3 n labels of n / 10 edges each (optimum 10), as the shipped planted examples,
  // then one family with more and smaller labels.
  for (const Family& family : {Family{100, 30, 10}, Family{200, 60, 20}, Family{500, 150, 50},
                                Family{1000, 300, 100}, Family{1000, 500, 50}}) {
    ClassLine line;
    int wrong = 0;
    for (int seed = 1; seed <= count; ++seed) {
      const Instance instance = PlantedInstance(family.n, family.l, family.b, seed);
      const Timed run = RunExact(instance, limit);
      line.Add(run);
      wrong += run.proven && run.labels != instance.optimum ? 1 : 0;
    }
    line.Print("planted n=" + std::to_string(family.n) + " l=" + std::to_string(family.l) +
               " b=" + std::to_string(family.b));
    if (wrong) std::cout << "  optimum missed: " << wrong << std::endl;
  }
}

// The root bound of three models on the n = 100 classes: the flow model's LP
// relaxation, the label-cover model with connectivity cuts alone, and with the
// partition inequalities too (both after the root cut loop), beside the final bound.
void Root(int count, double limit) {
  for (const int l : {25, 50, 100, 125}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      const std::string name = ClassName(100, l, d);
      if (!Selected(name)) continue;
      for (int seed = 1; seed <= count; ++seed) {
        const Instance instance = RandomInstance(100, l, d, seed);
        const double flow = FlowModelLpBound(instance.V, instance.L, instance.edges);
        ExactSettings settings;
        settings.seconds = limit;
        settings.partitions = settings.dominance = false;
        const BranchAndCutResult cuts = SolveExact(instance.V, instance.L, instance.edges, settings);
        settings.partitions = settings.dominance = true;
        const BranchAndCutResult partitions = SolveExact(instance.V, instance.L, instance.edges, settings);
        std::cout << std::left << std::setw(22) << name << std::right << " seed " << seed << std::fixed
                  << std::setprecision(2) << "  flow LP " << std::setw(6) << flow << "  cuts " << std::setw(6)
                  << cuts.rootBound << "  cuts+partitions " << std::setw(6) << partitions.rootBound
                  << "  final bound " << partitions.lowerBound << (partitions.proven ? " (optimum)" : "")
                  << std::defaultfloat << std::setprecision(6) << std::endl;
      }
    }
  }
}

void Hard100(int count, double limit) {
  for (const int l : {25, 50, 100, 125}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      BoundClass(ClassName(100, l, d), count, limit, [&](int seed) { return RandomInstance(100, l, d, seed); });
    }
  }
}

void Random200(int count, double limit) {
  for (const int l : {200, 250}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      BoundClass(ClassName(200, l, d), count, limit, [&](int seed) { return RandomInstance(200, l, d, seed); });
    }
  }
}

void Random500(int count, double limit) {
  for (const int l : {125, 250, 500, 625}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      BoundClass(ClassName(500, l, d), count, limit, [&](int seed) { return RandomInstance(500, l, d, seed); });
    }
  }
}

void Random1000(int count, double limit) {
  for (const int l : {250, 500, 1000}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      BoundClass(ClassName(1000, l, d), count, limit, [&](int seed) { return RandomInstance(1000, l, d, seed); });
    }
  }
}

// The random200 classes on one and on four threads, each instance once on each.
void Threads200(int count, double limit, const std::vector<int>& threadCounts) {
  for (const int l : {200, 250}) {
    for (const double d : {0.2, 0.5, 0.8}) {
      const std::string name = ClassName(200, l, d);
      if (!Selected(name)) continue;
      for (int seed = 1; seed <= count; ++seed) {
        const Instance instance = RandomInstance(200, l, d, seed);
        for (const int threadCount : threadCounts) {
          ReportRun(name + " threads " + std::to_string(threadCount), seed, RunExact(instance, limit, threadCount),
                    instance.optimum);
        }
      }
    }
  }
}

// Planted classes n x b x l for l in {n, 3n/2}, each through BoundClass.
void PlantedClasses(const std::vector<int>& sizes, const std::vector<int>& spreads, int count, double limit) {
  for (const int n : sizes) {
    for (const int b : spreads) {
      for (const int l : {n, 3 * n / 2}) {
        const std::string name =
            "planted n=" + std::to_string(n) + " l=" + std::to_string(l) + " b=" + std::to_string(b);
        BoundClass(name, count, limit, [&](int seed) { return PlantedInstance(n, l, b, seed); });
      }
    }
  }
}

}  // namespace

}  // namespace mlst

int main(int argc, char* argv[]) {
  using namespace mlst;
  return RunTool("mlst-exact-bench", [&] {
    std::string suite;
    int count = 10;
    double limit = 60.0;
    po::options_description options("Options");
    options.add_options()
        ("help", "produce help message")
        ("suite", po::value<std::string>(&suite), "classic, flow, large, planted, hard100, root, random200, plantedlarge, plantedb10, random500, random1000 or threads200")
        ("instances", po::value<int>(&count), "instances per class, seeds 1..K (default 10)")
        ("limit", po::value<double>(&limit), "time limit of each solve in seconds (default 60)")
        ("filter", po::value<std::string>(&filter), "only the classes whose name holds this text")
        ("threads", po::value<int>(&threads), "CBC's threads (default 1; threads200 runs 1 and 4 unless given)")
        ("plain", "the first round's solver: no local search, partition inequalities, domination or small-set search");
    po::variables_map map;
    const ToolCommandLine line{"Usage: mlst-exact-bench --suite NAME [--instances K] [--limit S] [--filter TEXT] [--threads N] [--plain]",
                               options, nullptr, {{"suite", "--suite is required"}}};
    if (const auto answered = ParseToolCommandLine(argc, argv, line, map)) return *answered;
    if (count < 1) throw ToolRefusal{"--instances must be at least 1", 2};
    if (threads < 1) throw ToolRefusal{"--threads must be at least 1", 2};
    plain = map.count("plain") > 0;
    std::cout << "suite " << suite << ", " << count << " instances per class, limit " << limit << " s, " << threads
              << (threads == 1 ? " thread" : " threads") << (plain ? ", plain" : "") << std::endl;
    if (suite == "classic") Classic(count, limit);
    else if (suite == "hard100") Hard100(count, limit);
    else if (suite == "root") Root(count, limit);
    else if (suite == "random200") Random200(count, limit);
    else if (suite == "plantedlarge") PlantedClasses({100, 200, 500, 1000}, {2, 5, 10}, count, limit);
    // b = 10 from n = 500: optima that are a spanning tree and one edge, where the bound
    // reaches the optimum early and the best set is what is missing.
    else if (suite == "plantedb10") PlantedClasses({500, 1000, 2000}, {10}, count, limit);
    else if (suite == "random500") Random500(count, limit);
    else if (suite == "random1000") Random1000(count, limit);
    else if (suite == "threads200") Threads200(count, limit, map.count("threads") ? std::vector<int>{threads} : std::vector<int>{1, 4});
    else if (suite == "flow") Flow(count, limit);
    else if (suite == "large") Large(count, limit);
    else if (suite == "planted") Planted(count, limit);
    else throw ToolRefusal{"unknown suite " + suite, 2};
    return 0;
  });
}
