/*
 * Checks a local search run and carries it out. Refusal tests the options before the graph and
 * returns the first problem as text; Solve repeats none of these checks, so it relies on an empty
 * answer having come first. Solve shares one random engine and one stop rule between the greedy
 * construction and RunSearch.
 */
#include "search/run.h"

#include <limits>
#include <random>
#include <stdexcept>

#include "core/components.h"
#include "core/label_set.h"
#include "core/seed.h"
#include "greedy/greedy.h"
#include "greedy/run.h"

namespace mlst {

std::string Refusal(const SearchRun& run, const LoadedInstance* instance) {
  const SearchParameters& parameters = run.parameters;
  if (std::string problem = SearchTable().Problem(parameters, {"seed"}); !problem.empty()) return problem;
  if (!parameters.t && !parameters.iterations) return "Give a time limit (t), an iteration budget (iterations), or both.";
  // Without an instance, an empty answer vouches for the options alone.
  if (instance == nullptr) return "";
  if (!LabelsConnectAllVertices(instance->V, instance->L, instance->edgesByLabel)) return kNotConnectableMessage;
  if (run.start) {
    // Comes before the count, so that a label out of range is named and never reaches it.
    if (std::string problem = LabelSetProblem(*run.start, instance->L); !problem.empty()) {
      return run.startName + ": " + problem;
    }
    if (LabelComponents(instance->V, instance->edgesByLabel).CountLabels(*run.start) > 1) {
      return run.startName + ": the labels of the start set do not connect all vertices";
    }
  }
  return "";
}

std::vector<int> Solve(const SearchRun& run, const LoadedInstance& instance, const RunClock& clock,
                       const std::function<bool()>& stop, const ImprovementHook& onImprovement) {
  const SearchParameters& parameters = run.parameters;
  std::mt19937_64 engine;
  if (!SeedEngine(engine, parameters.seed.value_or(0))) throw std::runtime_error(kNoRandomDeviceMessage);
  // The first of the limits given that is reached ends the run, or a stop.
  const auto shouldStop = [&](long long done, int bestSize) {
    if (stop && stop()) return true;
    if (parameters.target && bestSize <= *parameters.target) return true;
    // `done` is the asking walk's own count: with a budget of 1000 and 4 threads, each walk may
    // make 1000 iterations.
    if (parameters.iterations && done >= *parameters.iterations) return true;
    // The clock is the caller's, so time spent before the search, construction included, counts
    // against t.
    return parameters.t && clock.Elapsed() >= *parameters.t;
  };
  // No set is known during the construction, so no target can be met there.
  std::vector<int> start = run.start ? *run.start
                                     : ConstructGreedy(instance.V, instance.L, instance.edgesByLabel, engine, [&] {
                                         // With 0 iterations done, a positive budget cannot end
                                         // the construction either; `stop` and t can.
                                         return shouldStop(0, std::numeric_limits<int>::max());
                                       });
  return RunSearch(instance.V, instance.L, instance.edgesByLabel, std::move(start), parameters, engine, shouldStop,
                   onImprovement);
}

}  // namespace mlst
