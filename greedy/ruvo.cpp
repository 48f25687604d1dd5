#include "greedy/ruvo.h"

#include <iostream>
#include <optional>

#include "greedy/greedy.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/report.h"
#include "frame/program.h"

namespace mlst {

int RuvoMain(int argc, const char* const argv[], const RunClock& clock) {
  std::string graph;
  int seed = -1;
  std::string outpath;

  po::options_description options = MakeOptionsDescription(kRuvoTitle);
  options.add_options()
      ("help", "produce help message")
      ("graph", po::value<std::string>(&graph), "input graph instance file")
      ("seed", po::value<int>(&seed), "random number generator seed (default is none)")
      ("outpath", po::value<std::string>(&outpath), "output file (optional)");

  bool hasOutpath = false;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(options, [&]() -> std::optional<int> {
    po::variables_map map;
    ParseCommandLine(argc, argv, options, map);
    if (map.count("help") || map.empty()) return PrintHelp(options, kRuvoUsage);
    hasOutpath = map.count("outpath") > 0;
    if (const auto refused = RefuseNegativeSeed(map, seed)) return refused;
    if (const auto refused = RefuseMissingGraph(map)) return refused;
    LoadInstance(graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  // Checked before any draw, so that the loop always has a candidate to choose.
  if (!LabelsConnectAllVertices(V, L, edgesByLabel)) {
    return Refuse("The labels of the instance do not connect all its vertices.");
  }

  std::mt19937_64 engine;
  if (!SeedRandomSource(engine, seed)) return 1;
  std::uniform_real_distribution<double> distribution(0.0, 1.0);

  const std::vector<int> labels = RunGreedy(V, L, edgesByLabel, engine, distribution);

  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, labels, clock);
  if (hasOutpath) {
    const std::string error = WriteToFille(labels, elapsed, outpath);
    if (!error.empty()) return Refuse(error);
  }
  return 0;
}

}  // namespace mlst
