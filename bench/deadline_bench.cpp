// What checking the deadline between rows costs: one Dornik iteration as a whole against
// the same iteration, with the same draws, asking a deadline that never passes between
// every two rows. Both score the same rows, so the difference is the check alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "crossentropy/crossentropy.h"
#include "core/clock.h"
#include "core/deadline.h"
#include "core/generator.h"

namespace mlst {

namespace {

struct Instance {
  int V = 0;
  int L = 0;
  EdgesByLabel edges;
};

Instance MakeInstance(int n, int l, double d) {
  GeneratedInstance generated;
  if (const auto error = GenerateRandom({n, l, d, 1, false, 100}, generated)) {
    std::cout << "mlst_deadline_bench: " << *error << std::endl;
    std::exit(1);
  }
  Instance instance{generated.vertices, generated.labels, EdgesByLabel(static_cast<std::size_t>(generated.labels))};
  for (const GeneratedEdge& edge : generated.edges) instance.edges[edge.label].emplace_back(edge.u, edge.v);
  return instance;
}

template <typename Iterate>
void Iteration(benchmark::State& state, int n, int l, double d, Iterate iterate) {
  static const Instance instance = MakeInstance(n, l, d);
  const int N = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CrossEntropySearch search(instance.V, instance.L, N, instance.edges);
    BlockEngine engine(1);
    state.ResumeTiming();
    iterate(search, instance, engine);
    benchmark::DoNotOptimize(search.p.data());
  }
}

void Whole(benchmark::State& state) {
  Iteration(state, 1000, 1000, 0.2, [](CrossEntropySearch& search, const Instance&, BlockEngine& engine) {
    RunCrossEntropyIteration(search, 0.1, 0.7, engine);
  });
}

void BetweenRows(benchmark::State& state) {
  const RunClock clock;
  Iteration(state, 1000, 1000, 0.2, [&](CrossEntropySearch& search, const Instance& instance, BlockEngine& engine) {
    SearchDeadline deadline(clock, 1e9, RowsPerClockReading(instance.L));
    if (!RunCrossEntropyIteration(search, 0.1, 0.7, engine, deadline)) {
      std::abort();
    }
  });
}

}  // namespace

BENCHMARK(Whole)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BetweenRows)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace mlst

BENCHMARK_MAIN();
