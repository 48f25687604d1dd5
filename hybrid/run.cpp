/*
 * Refuses or carries out one run of the exact solver. Refusal checks the options, then the
 * instance's connectability, then the start set, and returns the first problem as text; Solve
 * expects that text to have been empty. Solve turns the run into solver settings, adds the local
 * search as incumbent finder, and puts the labels that come back through the same component count
 * that Refusal applies to a start set.
 */
#include "hybrid/run.h"

#include <CoinError.hpp>
#include <algorithm>
#include <stdexcept>

#include "core/components.h"
#include "core/label_set.h"
#include "greedy/greedy.h"
#include "greedy/run.h"
#include "hybrid/primal.h"

namespace mlst {

namespace {

// The exact solver reads the lists that the problem lines declared.
int ModelLabels(const LoadedInstance& instance) {
  // L = 10 with 8 lists gives 8 and a negative L gives 0, so a label below the result has a list.
  return std::min<int>(instance.L > 0 ? instance.L : 0, static_cast<int>(instance.edgesByLabel.size()));
}

bool Connects(const LoadedInstance& instance, const std::vector<int>& labels) {
  return LabelComponents(instance.V, instance.edgesByLabel).CountLabels(labels) <= 1;
}

}  // namespace

std::string Refusal(const ExactRun& run, const LoadedInstance* instance) {
  if (std::string problem = ExactTable().Problem(run.parameters); !problem.empty()) return problem;
  if (instance == nullptr) return "";
  if (!LabelsConnectAllVertices(instance->V, instance->L, instance->edgesByLabel)) return kNotConnectableMessage;
  if (run.start) {
    // The labels' own validity comes first, because Connects takes them as they are.
    if (std::string problem = LabelSetProblem(*run.start, ModelLabels(*instance)); !problem.empty()) {
      return run.startName + ": " + problem;
    }
    if (!Connects(*instance, *run.start)) {
      return run.startName + ": the labels of the start set do not connect all vertices";
    }
  }
  return "";
}

BranchAndCutResult Solve(const ExactRun& run, const LoadedInstance& instance, const RunClock& clock,
                         const std::function<bool()>& stop,
                         const std::function<void(const BranchAndCutProgress&)>& progress) {
  const ExactParameters& parameters = run.parameters;
  ExactSettings settings;
  // The limit counts from the clock's start, so that a program's load counts too; a
  // limit already passed still gives the solver a moment, not no limit.
  const double limit = parameters.t.value_or(0.0);
  // Zero means no limit here: t = 10 with 3 s elapsed leaves 7, while 12 s elapsed gives -2, which
  // the next line raises to 1e-9.
  settings.seconds = limit > 0.0 ? limit - clock.Elapsed() : 0.0;
  if (limit > 0.0 && settings.seconds <= 0.0) settings.seconds = 1e-9;
  settings.threads = parameters.threads;
  settings.verbose = parameters.verbose;
  settings.incumbent = run.start;
  settings.progress = progress;
  settings.stop = stop;
  settings.incumbentFinder = SearchIncumbentFinder(instance.V, ModelLabels(instance), instance.edgesByLabel);
  BranchAndCutResult result;
  try {
    result = SolveExact(instance.V, instance.L, instance.edgesByLabel, settings);
  } catch (const CoinError& error) {
    // CoinError is not a std::exception, so it is translated for callers that catch the standard
    // types.
    throw std::runtime_error("CBC failed: " + error.message());
  }
  if (!Connects(instance, result.labels)) {
    throw std::logic_error("Internal error: the labels found do not connect all vertices.");
  }
  return result;
}

}  // namespace mlst
