/*
 * Registers benchmarks that set the search's sampling, cross-entropy and PALVO iterations beside
 * the versions from bench/today.h, and reports their ratios. Registering already does real work:
 * it warms each search up, keeps the state as a snapshot and runs both ways from it, ending the
 * process if their results differ. The measured loops go back to that snapshot and the same random
 * stream on every pass, so each pass repeats the same work. Results are looked up by benchmark
 * name, so the names built for registering and for printing have to stay in step.
 */
#include "bench/search_speed.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "bench/today.h"
#include "crossentropy/crossentropy.h"
#include "evolutionary/evolutionary.h"
#include "core/draws.h"

namespace mlst {

namespace {

constexpr double kRho = 0.1;
constexpr double kAlpha = 0.7;
// Dornik is measured after 100 iterations, where a seeded run on n=l=1000 is still
// choosing among many labels, and after 200, where its probabilities have settled on
// 0 and 1 (the steady state, which such a run reaches at about 140 iterations).
const std::vector<int> kWarmUpIterations = {100, 200};
constexpr int kWarmUpThreads = 4;       // the warm-up's results do not depend on it
// Also enters the count of draws that WarmUpPalvo skips in the second engine, so both follow a
// change here.
constexpr int kPalvoWarmUp = 2000;
constexpr int kPalvoBatch = 1000;  // PALVO iterations per measured operation
// Differs from the warm-up's seed 1, so a measured Dornik iteration does not repeat the draws that
// shaped its snapshot.
constexpr std::uint64_t kMeasuredSeed = 2;
constexpr std::size_t kDrawRows = 1000;  // rows per measured sampling call

// Called during registration, before the pair of benchmarks that disagreed is registered, so no
// speed is reported for ways that do different work.
[[noreturn]] void Fail(const std::string& message) {
  std::cout << "mlst_bench: " << message << std::endl;
  std::exit(1);
}

// ---------------------------------------------------------------------------------------
// One inclusion draw

ProbVector SpreadProbabilities(int L) {
  // A fixed seed gives the same mix of likely and unlikely labels in every run, which keeps the
  // draw timings comparable.
  std::mt19937_64 engine(5);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  ProbVector p(static_cast<std::size_t>(L));
  for (double& value : p) value = uniform(engine);
  return p;
}

// The three benchmarks share one probability vector through a shared_ptr, because their bodies run
// after this function has returned.
void RegisterDraws(int L) {
  const auto p = std::make_shared<ProbVector>(SpreadProbabilities(L));
  benchmark::RegisterBenchmark("Draw/Distribution", [p](benchmark::State& state) {
    SampleMatrix rows(kDrawRows, std::vector<SampleEntry>(p->size(), 0));
    std::mt19937_64 engine(1);
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    for (auto _ : state) {
      SampleTrajectory(*p, rows, engine, distribution);
      benchmark::DoNotOptimize(rows[0].data());
    }
    // One item is one inclusion draw: with 1000 labels, a pass over the 1000 rows counts 1,000,000
    // items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDrawRows * p->size()));
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Draw/StdEngineLimit", [p](benchmark::State& state) {
    // The limits are found before the timed loop here, so this benchmark times just the engine and
    // the integer comparison, whereas the block engine's version below pays for its limits in
    // every call.
    std::vector<std::uint64_t> limits;
    for (double value : *p) limits.push_back(InclusionLimit(value));
    SampleMatrix rows(kDrawRows, std::vector<SampleEntry>(p->size(), 0));
    std::mt19937_64 engine(1);
    for (auto _ : state) {
      for (auto& row : rows) {
        for (std::size_t j = 0; j < row.size(); ++j) row[j] = engine() <= limits[j];
      }
      benchmark::DoNotOptimize(rows[0].data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDrawRows * p->size()));
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Draw/BlockEngineLimit", [p](benchmark::State& state) {
    // The limits are found once per call, as in the search.
    BitSample rows(static_cast<int>(kDrawRows), static_cast<int>(p->size()));
    BlockEngine engine(1);
    for (auto _ : state) {
      SampleTrajectory(*p, rows, engine);
      benchmark::DoNotOptimize(rows.Row(0));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDrawRows * p->size()));
  })->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------------------
// Dornik at the steady state

// The probabilities and best row after the warm-up, from which every measured
// iteration starts.
struct DornikSnapshot {
  ProbVector p;
  double bestScore = 0;
  std::vector<int> bestLabels;
};

// The seeded run's state after each number of iterations in kWarmUpIterations.
std::vector<DornikSnapshot> WarmUpDornik(const SpeedInstance& instance, int N) {
  CrossEntropySearch search(instance.V, instance.L, N, *instance.edges);
  UseScoringThreads(search, kWarmUpThreads);
  BlockEngine engine(1);
  std::vector<DornikSnapshot> snapshots;
  // Snapshots are taken in the order of the iterations, and RegisterDornik pairs them with
  // kWarmUpIterations by index. The list therefore has to be ascending, with its largest value
  // last, as that value also ends the run.
  for (int i = 1; i <= kWarmUpIterations.back(); ++i) {
    RunCrossEntropyIteration(search, kRho, kAlpha, engine);
    for (int point : kWarmUpIterations) {
      if (point == i) snapshots.push_back({search.p, search.bestScore, search.bestLabels});
    }
  }
  return snapshots;
}

// Puts back just these three fields; the rest of the search keeps what the previous pass left in
// it. State that an iteration comes to read from the one before has to be added to the snapshot
// and to both overloads.
void Restore(const DornikSnapshot& snapshot, CrossEntropySearch& search) {
  search.p = snapshot.p;
  search.bestScore = snapshot.bestScore;
  search.bestLabels = snapshot.bestLabels;
}

void Restore(const DornikSnapshot& snapshot, TodayCrossEntropy& run) {
  run.p = snapshot.p;
  run.bestScore = snapshot.bestScore;
  run.bestLabels = snapshot.bestLabels;
}

// For each warm-up point, checks one iteration of both ways against each other, then registers
// them from that same snapshot. With L = 1000, an iteration draws N = 10,000 rows.
void RegisterDornik(const SpeedInstance& instance, int threads) {
  const int N = 10 * instance.L;
  const std::vector<DornikSnapshot> snapshots = WarmUpDornik(instance, N);
  for (std::size_t point = 0; point < snapshots.size(); ++point) {
    // Shared by the benchmark bodies, which outlive the local vector of snapshots.
    const auto snapshot = std::make_shared<DornikSnapshot>(snapshots[point]);
    const std::string after = "DornikAfter" + std::to_string(kWarmUpIterations[point]) + "/";

    // Both ways from the snapshot with the same stream must agree before their speeds mean anything.
    CrossEntropySearch check(instance.V, instance.L, N, *instance.edges);
    Restore(*snapshot, check);
    // Both engines get the same seed, and the comparison relies on BlockEngine giving the same
    // numbers as std::mt19937_64 in the same order.
    BlockEngine fastEngine(kMeasuredSeed);
    const double fastGamma = RunCrossEntropyIteration(check, kRho, kAlpha, fastEngine);
    TodayCrossEntropy today(instance.V, instance.L, N);
    Restore(*snapshot, today);
    DisjointSetsCounter counter(instance.V, *instance.edges);
    std::mt19937_64 engine(kMeasuredSeed);
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    const double todayGamma = TodayCrossEntropyIteration(today, counter, kRho, kAlpha, engine, distribution);
    // The doubles are compared exactly, so even a difference in the last bit fails. A change to
    // the order of the floating-point sums in one way has to be matched in the other.
    if (fastGamma != todayGamma || check.scores != today.scores || check.p != today.p) {
      Fail("Dornik iterations differ at " + after + instance.size);
    }

    // Builds a benchmark body for a given number of threads. Everything is captured by value,
    // since the body runs when this function's locals are gone.
    const auto fast = [instance, snapshot, N](int count) {
      return [instance, snapshot, N, count](benchmark::State& state) {
        CrossEntropySearch search(instance.V, instance.L, N, *instance.edges);
        UseScoringThreads(search, count);
        for (auto _ : state) {
          // Restoring and seeding are inside the timed loop, here and in the Today benchmark, so
          // both carry that cost; building the search and its threads is outside it.
          Restore(*snapshot, search);
          BlockEngine engine(kMeasuredSeed);
          benchmark::DoNotOptimize(RunCrossEntropyIteration(search, kRho, kAlpha, engine));
        }
        state.counters["threads"] = count;
      };
    };
    // Measured in wall-clock time: the library's default CPU time covers the main thread and would
    // miss work done by scoring threads. The single-threaded runs use it too, so that the ratios
    // compare like with like.
    benchmark::RegisterBenchmark((after + "Fast/" + instance.size).c_str(), fast(1))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // With one thread this would only repeat the Fast benchmark. PrintSearchSpeed has the same
    // condition, so it asks for this name only when it exists.
    if (threads > 1) {
      benchmark::RegisterBenchmark((after + "FastThreads/" + instance.size).c_str(), fast(threads))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark((after + "Today/" + instance.size).c_str(),
                                 [instance, snapshot, N](benchmark::State& state) {
                                   TodayCrossEntropy run(instance.V, instance.L, N);
                                   DisjointSetsCounter counter(instance.V, *instance.edges);
                                   std::uniform_real_distribution<double> distribution(0.0, 1.0);
                                   for (auto _ : state) {
                                     Restore(*snapshot, run);
                                     std::mt19937_64 engine(kMeasuredSeed);
                                     benchmark::DoNotOptimize(TodayCrossEntropyIteration(
                                         run, counter, kRho, kAlpha, engine, distribution));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// ---------------------------------------------------------------------------------------
// PALVO at the steady state

struct PalvoSnapshot {
  // Held by pointer so that the snapshot can exist first: the search needs an initial individual,
  // which is drawn from the snapshot's own engine.
  std::unique_ptr<EvolutionarySearch> search;
  BlockEngine fastEngine;
  std::mt19937_64 todayEngine;
};

// Only the fast way runs the warm-up. The engine for the other way is moved to the same place by
// counting draws, which saves running the slower iterations.
std::shared_ptr<PalvoSnapshot> WarmUpPalvo(const SpeedInstance& instance) {
  auto snapshot = std::make_shared<PalvoSnapshot>();
  snapshot->fastEngine.seed(1);
  snapshot->search = std::make_unique<EvolutionarySearch>(
      instance.V, *instance.edges, DrawInitialIndividual(instance.L, snapshot->fastEngine));
  for (int i = 0; i < kPalvoWarmUp; ++i) RunEvolutionaryIteration(*snapshot->search, snapshot->fastEngine);
  // The same place of the same stream: the initial individual, then a parent draw and
  // one draw per label in every iteration.
  snapshot->todayEngine.seed(1);
  // With L = 1000 this skips 1000 + 2000 * 1001 = 2,003,000 numbers. The count has to follow any
  // change in how many draws an iteration takes, or the check in RegisterPalvo fails. The casts
  // keep the product out of int range limits.
  snapshot->todayEngine.discard(static_cast<unsigned long long>(instance.L) +
                                static_cast<unsigned long long>(kPalvoWarmUp) * (1 + instance.L));
  return snapshot;
}

void RegisterPalvo(const SpeedInstance& instance) {
  const auto snapshot = WarmUpPalvo(instance);
  {
    // Works on copies, so that the check leaves the snapshot at the warmed-up state from which the
    // measured loops start.
    EvolutionarySearch fast = *snapshot->search;
    EvolutionarySearch today = *snapshot->search;
    BlockEngine fastEngine = snapshot->fastEngine;
    std::mt19937_64 todayEngine = snapshot->todayEngine;
    DisjointSetsCounter counter(instance.V, *instance.edges);
    for (int i = 0; i < kPalvoBatch; ++i) {
      const bool a = RunEvolutionaryIteration(fast, fastEngine);
      if (a != TodayEvolutionaryIteration(today, counter, todayEngine)) Fail("PALVO iterations differ");
    }
    // The sizes are compared first, which keeps the index within both populations; the loop then
    // stops at the first individual that differs.
    bool same = fast.population.size() == today.population.size();
    for (std::size_t k = 0; same && k < fast.population.size(); ++k) {
      same = fast.population[k].LabelVector == today.population[k].LabelVector &&
             fast.population[k].ConComp == today.population[k].ConComp;
    }
    // Drawing one more number from each engine shows whether both ways have used up the same
    // amount of the stream, which equal populations alone would not reveal.
    if (!same || fastEngine() != todayEngine()) Fail("PALVO populations differ at " + instance.size);
  }
  benchmark::RegisterBenchmark(("PalvoSteady/Fast/" + instance.size).c_str(), [snapshot](benchmark::State& state) {
    for (auto _ : state) {
      // An iteration changes both the population and the engine, so each pass needs fresh copies.
      // The copying is timed, in both ways alike, and is spread over the batch.
      EvolutionarySearch search = *snapshot->search;
      BlockEngine engine = snapshot->fastEngine;
      for (int i = 0; i < kPalvoBatch; ++i) RunEvolutionaryIteration(search, engine);
      benchmark::DoNotOptimize(search.population.data());
    }
    // The reported time is for the whole batch: 5 ms per operation means 5 microseconds per PALVO
    // iteration.
    state.counters["iterations_per_op"] = kPalvoBatch;
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark(("PalvoSteady/Today/" + instance.size).c_str(),
                               [snapshot, instance](benchmark::State& state) {
                                 DisjointSetsCounter counter(instance.V, *instance.edges);
                                 for (auto _ : state) {
                                   EvolutionarySearch search = *snapshot->search;
                                   std::mt19937_64 engine = snapshot->todayEngine;
                                   for (int i = 0; i < kPalvoBatch; ++i) {
                                     TodayEvolutionaryIteration(search, counter, engine);
                                   }
                                   benchmark::DoNotOptimize(search.population.data());
                                 }
                                 state.counters["iterations_per_op"] = kPalvoBatch;
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

// The small instance is registered with one thread whatever the caller asks for, which matches
// PrintSearchSpeed: it prints a thread ratio for the large one only.
void RegisterSearchSpeed(const SpeedInstance& large, const SpeedInstance& small, int threads) {
  RegisterDraws(large.L);
  RegisterDornik(large, threads);
  RegisterDornik(small, 1);
  RegisterPalvo(large);
}

// Allocates the sample in a forked child and reads the child's peak resident memory from wait4, so
// that peaks reached earlier by the benchmark process itself are not taken for the sample's.
void RegisterByteSampleMemory(int N, int L) {
  benchmark::RegisterBenchmark("ByteSamplePeakMemory/L:5000", [N, L](benchmark::State& state) {
    long peak = -1;
    for (auto _ : state) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Value-initialised, so every page is touched, as sampling would.
        SampleMatrix sample(static_cast<std::size_t>(N), std::vector<SampleEntry>(static_cast<std::size_t>(L), 0));
        // Leaves through _exit so that the child neither runs the parent's exit handlers nor
        // flushes its copy of the parent's buffered output.
        _exit(sample.back().back() == 0 ? 0 : 1);
      }
      int status = 0;
      rusage usage{};
      // Accepts a figure only from a child that exited normally with 0. If fork fails, or the
      // child is ended by a signal, as when an uncaught allocation failure aborts it, peak stays
      // at -1.
      if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        peak = usage.ru_maxrss;
      }
    }
    if (peak < 0) {
      state.SkipWithError("the byte sample could not be allocated");
      return;
    }
    // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB: 51,200 becomes 50.
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
  })->Unit(benchmark::kSecond)->Iterations(1);
}

void PrintSearchSpeed(const PrintRatioFunction& ratio, const SpeedInstance& large, const SpeedInstance& small,
                      int threads) {
  ratio("one inclusion draw: block engine and limit vs distribution", "Draw/BlockEngineLimit", "Draw/Distribution",
        0);
  ratio("one inclusion draw: std::mt19937_64 and limit vs distribution", "Draw/StdEngineLimit", "Draw/Distribution",
        0);
  // Rebuilds the names from the same list of warm-up points that RegisterDornik used, so a point
  // added there is printed without a change here.
  for (int point : kWarmUpIterations) {
    const std::string after = "DornikAfter" + std::to_string(point) + "/";
    const std::string when = "Dornik iteration after " + std::to_string(point) + ", ";
    ratio(when + large.size, after + "Fast/" + large.size, after + "Today/" + large.size, 2);
    ratio(when + small.size, after + "Fast/" + small.size, after + "Today/" + small.size, 2.5);
    if (threads > 1) {
      ratio(when + large.size + ", " + std::to_string(threads) + " threads vs 1", after + "FastThreads/" + large.size,
            after + "Fast/" + large.size, 2.5);
    }
  }
  ratio("PALVO steady iterations " + large.size, "PalvoSteady/Fast/" + large.size, "PalvoSteady/Today/" + large.size,
        3);
}

}  // namespace mlst
