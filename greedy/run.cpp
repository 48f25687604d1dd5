/*
 * Checks a greedy run's options and instance, then seeds an engine and chooses the labels; Refusal
 * has to come first, because Solve repeats none of its checks.
 */
#include "greedy/run.h"

#include <random>
#include <stdexcept>

#include "core/seed.h"
#include "greedy/greedy.h"

namespace mlst {

const char* const kNotConnectableMessage = "The labels of the instance do not connect all its vertices.";

std::string Refusal(const GreedyRun& run, const LoadedInstance* instance) {
  // An option problem wins over an instance problem: connectivity is tested only once the options
  // pass.
  if (std::string problem = GreedyTable().Problem(run.parameters); !problem.empty()) return problem;
  // Checked before any draw, so that the loop always has a candidate to choose.
  if (instance != nullptr && !LabelsConnectAllVertices(instance->V, instance->L, instance->edgesByLabel)) {
    return kNotConnectableMessage;
  }
  return "";
}

std::vector<int> Solve(const GreedyRun& run, const LoadedInstance& instance) {
  std::mt19937_64 engine;
  // A run without a seed passes 0, exactly as an explicit seed of 0 does.
  if (!SeedEngine(engine, run.parameters.seed.value_or(0))) throw std::runtime_error(kNoRandomDeviceMessage);
  std::uniform_real_distribution<double> distribution(0.0, 1.0);
  return RunGreedy(instance.V, instance.L, instance.edgesByLabel, engine, distribution);
}

}  // namespace mlst
