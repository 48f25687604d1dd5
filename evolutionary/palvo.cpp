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
#include "frame/program.h"
#include "core/stop.h"

namespace mlst {

int PalvoMain(int argc, const char* const argv[], const RunClock& clock) {
  std::string graph;
  double t = -5.0;
  int seed = -1;
  std::string outpath;

  po::options_description options = MakeOptionsDescription(kPalvoTitle);
  options.add_options()
      ("help", "produce help message")
      ("graph", po::value<std::string>(&graph), "input graph instance file")
      ("t", po::value<double>(&t), "time limit in seconds")
      ("seed", po::value<int>(&seed), "random number generator seed (default is none)")
      ("outpath", po::value<std::string>(&outpath), "output file (optional)");

  bool hasOutpath = false;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(options, [&]() -> std::optional<int> {
    po::variables_map map;
    ParseCommandLine(argc, argv, options, map);
    if (map.count("help") || map.empty()) return PrintHelp(options, kPalvoUsage);
    hasOutpath = map.count("outpath") > 0;
    if (const auto refused = RefuseMissingGraph(map)) return refused;
    if (const auto refused = RefuseNegativeSeed(map, seed)) return refused;
    LoadInstance(graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  std::cout << "iteration | connected components | labels used - P set size " << std::endl;

  BlockEngine engine;
  if (!SeedRandomSource(engine, seed)) return 1;

  EvolutionarySearch search(V, std::move(edgesByLabel), DrawInitialIndividual(L, engine));
  const SearchDeadline deadline(clock, t);
  while (true) {
    // Progress lines number the iterations from 0.
    if (RunEvolutionaryIteration(search, engine)) {
      std::cout << search.iteration - 1 << ": " << search.best.ConComp << " " << search.best.LabelsUsed
                << " - " << search.population.size() << std::endl;
    }
    if (deadline.Reached()) break;
  }

  const Trajectory& best = search.best;
  std::vector<int> labels;
  for (std::size_t i = 0; i < best.LabelVector.size(); ++i) {
    if (best.LabelVector[i] == 1) labels.push_back(static_cast<int>(i));
  }
  const bool converged = best.ConComp <= 1;
  const double elapsed = PrintSummary(std::cout, ReportStyle::Evolutionary, converged, labels, clock);
  if (hasOutpath) {
    const std::string error = WriteToFille(labels, elapsed, outpath, best.ConComp);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
