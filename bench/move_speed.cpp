// mlst_move_bench: the local search's drop-and-repair moves, counted from scratch as the
// search has counted them (a union-find of the set without the dropped label, a pass
// over every outside label's edges, a bridge count per accepted move) and kept up to
// date between moves, side by side on the same walk.
//
// Each instance's walk starts as a seeded search does (greedy construction, redundant
// labels dropped, the least-loss label dropped), and takes a number of warm-up moves,
// so that the measured moves are those of the plateaus. Both ways must make the same
// moves with the same draws before their speeds mean anything.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/today_search.h"
#include "core/generator.h"
#include "search/incremental.h"
#include "search/reference.h"
#include "search/search.h"

namespace mlst {

namespace {

constexpr int kTabu = 3;
constexpr int kDraws = 16;
constexpr int kMeasuredMoves = 1000;  // per measured operation

[[noreturn]] void Fail(const std::string& message) {
  std::cout << "mlst_move_bench: " << message << std::endl;
  std::exit(1);
}

struct Instance {
  std::string name;
  int V = 0;
  int L = 0;
  EdgesByLabel edges;
};

Instance Planted(int n, int labels, int perLabel) {
  GeneratedInstance generated;
  if (const auto error = GeneratePlanted({n, labels, perLabel, 1}, generated)) Fail(*error);
  Instance instance{"planted n=" + std::to_string(n) + " L=" + std::to_string(labels) + " b=" +
                        std::to_string(perLabel),
                    generated.vertices, generated.labels, EdgesByLabel(static_cast<std::size_t>(generated.labels))};
  for (const GeneratedEdge& edge : generated.edges) instance.edges[edge.label].emplace_back(edge.u, edge.v);
  return instance;
}

Instance Random(int n, int labels, double density) {
  GeneratedInstance generated;
  if (const auto error = GenerateRandom({n, labels, density, 1, true, 100}, generated)) Fail(*error);
  Instance instance{"random n=" + std::to_string(n) + " l=" + std::to_string(labels) + " d=" +
                        std::to_string(density).substr(0, 4),
                    generated.vertices, generated.labels, EdgesByLabel(static_cast<std::size_t>(generated.labels))};
  for (const GeneratedEdge& edge : generated.edges) instance.edges[edge.label].emplace_back(edge.u, edge.v);
  return instance;
}

// The walk's state between two moves: the set (in its order, which the draws read), its
// component count, the tabu list and the stream.
struct WalkState {
  LabelSet current{0};
  int components = 0;
  std::vector<long long> tabuUntil;
  long long iteration = 0;
  std::mt19937_64 engine;
};

struct Move {
  int out = -1;
  int in = -1;
  int components = 0;
  bool taken = false;
  bool operator==(const Move& other) const {
    return out == other.out && in == other.in && components == other.components && taken == other.taken;
  }
};

// One move of the draw mode, as the search makes it; taken when it adds no component.
// A set that connects is reduced and the walk goes on one label below it, as in the
// search.
template <typename Evaluate, typename Apply, typename Reduce>
Move TakeStep(WalkState& walk, Evaluate evaluate, Apply apply, Reduce reduce) {
  ++walk.iteration;
  const SwapMove move = evaluate(walk);
  const bool taken = move.in >= 0 && move.components <= walk.components;
  if (taken) {
    walk.current.Erase(move.out);
    walk.current.Insert(move.in);
    walk.tabuUntil[move.out] = walk.tabuUntil[move.in] = walk.iteration + kTabu;
    walk.components = move.components;
    apply(move);
    if (walk.components <= 1) {
      std::vector<int> found = walk.current.Members();
      walk.components = reduce(found, walk);
      std::fill(walk.tabuUntil.begin(), walk.tabuUntil.end(), 0);
    }
  }
  return {move.out, move.in, move.components, taken};
}

// The moves counted from scratch.
class Today {
 public:
  explicit Today(const Instance& instance)
      : L_(instance.L), evaluator_(instance.V, instance.edges), bridges_(instance.V, instance.L, instance.edges) {}

  Move Step(WalkState& walk) {
    return TakeStep(
        walk,
        [this](WalkState& state) {
          if (stale_) {
            bridges_.Count(state.current.Members());
            stale_ = false;
          }
          const int out = today::DrawDropCandidate(state.current, bridges_, kDraws, state.tabuUntil,
                                                   state.iteration, state.engine);
          return today::BestRepairAfterDrop(evaluator_, state.current, out, L_, state.tabuUntil, state.iteration,
                                            state.engine);
        },
        [this](const SwapMove&) { stale_ = true; },
        [this](std::vector<int>& found, WalkState& state) {
          today::DropRedundantLabels(evaluator_, bridges_, found, state.engine);
          state.current.Assign(found);
          stale_ = true;
          return today::DropLeastLossLabel(evaluator_, bridges_, state.current, state.engine);
        });
  }
  void Start(const WalkState&) { stale_ = true; }

  MoveEvaluator& Evaluator() { return evaluator_; }
  BridgeCounter& Bridges() { return bridges_; }

 private:
  int L_;
  MoveEvaluator evaluator_;
  BridgeCounter bridges_;
  bool stale_ = true;
};

// The moves kept up to date.
class Incremental {
 public:
  explicit Incremental(const Instance& instance) : L_(instance.L), evaluator_(instance.V, instance.edges) {}

  Move Step(WalkState& walk) {
    return TakeStep(
        walk,
        [this](WalkState& state) {
          const int out =
              DrawDropCandidate(state.current, evaluator_, kDraws, state.tabuUntil, state.iteration, state.engine);
          return BestRepairAfterDrop(evaluator_, out, L_, state.tabuUntil, state.iteration, state.engine);
        },
        [this](const SwapMove& move) {
          evaluator_.Erase(move.out);
          evaluator_.Insert(move.in);
        },
        [this](std::vector<int>& found, WalkState& state) {
          DropRedundantLabels(evaluator_, found, state.engine);
          state.current.Assign(found);
          return DropLeastLossLabel(evaluator_, state.current, state.engine);
        });
  }
  void Start(const WalkState& walk) { evaluator_.Assign(walk.current.Members()); }

 private:
  int L_;
  IncrementalEvaluator evaluator_;
};

// A seeded search's first set below the greedy's, and `warmUp` moves from it.
std::shared_ptr<const WalkState> WarmUp(const Instance& instance, int warmUp) {
  auto walk = std::make_shared<WalkState>();
  walk->engine.seed(1);
  Today scratch(instance);
  std::vector<int> best = ConstructGreedy(instance.V, instance.L, instance.edges, walk->engine);
  today::DropRedundantLabels(scratch.Evaluator(), scratch.Bridges(), best, walk->engine);
  walk->current = LabelSet(instance.L);
  walk->current.Assign(best);
  walk->components = today::DropLeastLossLabel(scratch.Evaluator(), scratch.Bridges(), walk->current, walk->engine);
  walk->tabuUntil.assign(static_cast<std::size_t>(instance.L), 0);
  scratch.Start(*walk);
  int taken = 0;
  for (int move = 0; move < warmUp; ++move) taken += scratch.Step(*walk).taken;
  std::cout << instance.name << ": after " << warmUp << " moves (" << taken << " taken), " << walk->current.Size()
            << " labels, " << walk->components << " components" << std::endl;
  return walk;
}

// An instance, generated, warmed up and checked on the first benchmark that needs it, so
// that a filter leaves out the work of the others.
class Prepared {
 public:
  Prepared(std::function<Instance()> make, int warmUp) : make_(std::move(make)), warmUp_(warmUp) {}

  const Instance& Get() {
    if (!instance_) {
      instance_ = std::make_unique<const Instance>(make_());
      start_ = WarmUp(*instance_, warmUp_);
      Check();
    }
    return *instance_;
  }
  const WalkState& Start() const { return *start_; }

 private:
  void Check() const {
    WalkState a = *start_;
    WalkState b = *start_;
    Today scratch(*instance_);
    Incremental incremental(*instance_);
    incremental.Start(b);
    for (int move = 0; move < kMeasuredMoves; ++move) {
      if (!(scratch.Step(a) == incremental.Step(b))) {
        Fail("the moves differ at move " + std::to_string(move) + " on " + instance_->name);
      }
    }
    if (a.engine() != b.engine() || a.components != b.components) Fail("the walks differ on " + instance_->name);
  }

  std::function<Instance()> make_;
  int warmUp_;
  std::unique_ptr<const Instance> instance_;
  std::shared_ptr<const WalkState> start_;
};

// One way of making the moves, `kMeasuredMoves` of them from the warmed-up walk per
// measured operation.
template <typename Moves>
void RegisterMoves(const std::string& name, const std::shared_ptr<Prepared>& prepared) {
  benchmark::RegisterBenchmark(name.c_str(), [prepared](benchmark::State& state) {
    const Instance& instance = prepared->Get();
    for (auto _ : state) {
      state.PauseTiming();
      WalkState walk = prepared->Start();
      Moves moves(instance);
      moves.Start(walk);
      state.ResumeTiming();
      for (int move = 0; move < kMeasuredMoves; ++move) moves.Step(walk);
      benchmark::DoNotOptimize(walk.components);
    }
    state.counters["moves_per_op"] = kMeasuredMoves;
  })->Unit(benchmark::kMillisecond);
}

void Register(const std::string& name, std::function<Instance()> make, int warmUp) {
  const auto prepared = std::make_shared<Prepared>(std::move(make), warmUp);
  RegisterMoves<Today>("Moves/Today/" + name, prepared);
  RegisterMoves<Incremental>("Moves/Incremental/" + name, prepared);
}

}  // namespace

}  // namespace mlst

int main(int argc, char** argv) {
  using mlst::Planted;
  using mlst::Random;
  using mlst::Register;
  benchmark::Initialize(&argc, argv);
  Register("planted/n:5000/L:2500/b:10", [] { return Planted(5000, 2500, 10); }, 5000);
  Register("planted/n:2000/L:1000/b:10", [] { return Planted(2000, 1000, 10); }, 5000);
  Register("planted/n:20000/L:10000/b:5", [] { return Planted(20000, 10000, 5); }, 2000);
  Register("random/n:1000/l:1000/d:0.01", [] { return Random(1000, 1000, 0.01); }, 5000);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
