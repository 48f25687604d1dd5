/*
 * Carries one search from the command line to its report. The startup steps either yield an exit
 * status, which ends the run, or leave the parameters and the loaded instance behind. One random
 * engine then feeds the initial individual and every iteration, while the search state holds what
 * passes between them. Once the deadline is reached, the best individual becomes a list of label
 * numbers for the summary and, if requested, the output file.
 */
#include "evolutionary/palvo.h"

#include <cstdint>
#include <iostream>
#include <optional>
#include <utility>

#include "evolutionary/evolutionary.h"
#include "core/deadline.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/report.h"
#include "evolutionary/parameters.h"
#include "frame/options.h"
#include "frame/program.h"
#include "core/stop.h"

namespace mlst {

int PalvoMain(int argc, const char* const argv[], const RunClock& clock) {
  PalvoParameters parameters;
  CommandLine line(kPalvoTitle, PalvoTable(), nullptr);
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(line.Visible(), [&]() -> std::optional<int> {
    if (const auto answered = line.Parse(argc, argv, PalvoTable(), parameters, kPalvoUsage)) return answered;
    if (!line.Given("graph")) return Refuse(kNoGraphMessage);
    if (const std::string refused = PalvoTable().Problem(parameters); !refused.empty()) return Refuse(refused);
    // Loads only after the options have passed their checks; the nullopt below lets the run go on.
    LoadInstance(line.graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  std::cout << "iteration | connected components | labels used - P set size " << std::endl;

  BlockEngine engine;
  if (!SeedRandomSource(engine, parameters.seed.value_or(0))) return 1;

  // Uses the engine's first L outputs, ahead of any iteration; edgesByLabel is moved from here and
  // must not be read later.
  EvolutionarySearch search(V, std::move(edgesByLabel), DrawInitialIndividual(L, engine));
  const SearchDeadline deadline(clock, parameters.t.value_or(0.0));
  while (true) {
    // Progress lines number the iterations from 0.
    if (RunEvolutionaryIteration(search, engine)) {
      std::cout << search.iteration - 1 << ": " << search.best.ConComp << " " << search.best.LabelsUsed
                << " - " << search.population.size() << std::endl;
    }
    // Asked after the iteration, so at least one runs even when the time is already up.
    if (deadline.Reached()) break;
  }

  const Trajectory& best = search.best;
  std::vector<int> labels;
  for (std::size_t i = 0; i < best.LabelVector.size(); ++i) {
    if (best.LabelVector[i] == 1) labels.push_back(static_cast<int>(i));
  }
  const bool converged = best.ConComp <= 1;
  const double elapsed = PrintSummary(std::cout, ReportStyle::Evolutionary, converged, labels, clock);
  if (line.Given("outpath")) {
    const std::string error = WriteToFille(labels, elapsed, line.outpath, best.ConComp);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
