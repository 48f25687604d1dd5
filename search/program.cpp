#include "search/program.h"

#include <iostream>
#include <limits>
#include <optional>

#include "greedy/greedy.h"
#include "search/search.h"
#include "core/components.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/report.h"
#include "frame/result_file.h"
#include "frame/program.h"
#include "core/stop.h"

namespace mlst {

namespace {

const char* const kSearchTitle = "* mlst-search: local search for minimum label spanning tree       * ";
const char* const kSearchUsage =
    " (Usage example: mlst-search --graph <path to graph> --t <time limit> --seed <seed> --outpath "
    "<result file>)";

// When the run ends: the first of the limits given that is reached, or a stop signal.
struct StopRule {
  double seconds = -1.0;         // time limit, <= 0 for none
  long long iterations = -1;     // iteration budget, < 0 for none
  long long target = -1;         // label count that is enough, < 0 for none

  bool ShouldStop(long long done, int bestSize, double elapsed) const {
    if (StopRequested()) return true;
    if (target >= 0 && bestSize <= target) return true;
    if (iterations >= 0 && done >= iterations) return true;
    return seconds > 0 && elapsed >= seconds;
  }
};

}  // namespace

int SearchMain(int argc, const char* const argv[], const RunClock& clock) {
  std::string graph;
  StopRule rule;
  int seed = -1;
  std::string outpath;
  std::string init;
  SearchParameters parameters;

  po::options_description options = MakeOptionsDescription(kSearchTitle);
  options.add_options()
      ("help", "produce help message")
      ("graph", po::value<std::string>(&graph), "input graph instance file")
      ("t", po::value<double>(&rule.seconds), "time limit in seconds")
      ("iterations", po::value<long long>(&rule.iterations), "iteration budget (repeatable with a seed)")
      ("seed", po::value<int>(&seed), "random number generator seed (default is none)")
      ("outpath", po::value<std::string>(&outpath), "output file (optional)")
      ("init", po::value<std::string>(&init), "start from the labels of this result file")
      ("target", po::value<long long>(&rule.target), "stop once a set of at most this many labels is found")
      ("tabu", po::value<int>(&parameters.tabuTenure),
       "iterations a label that changed side may not change back (default 3)")
      ("draws", po::value<int>(&parameters.dropDraws),
       "labels drawn per move; the one with the fewest bridges is dropped (default 16)")
      ("full-scan", po::value<long long>(&parameters.fullScanBelow),
       "size x (V + E) up to which every move scans all swaps (default 60000)")
      ("patience", po::value<int>(&parameters.patiencePerLabel),
       "iterations per label without progress before a shake (default 4)")
      ("min-patience", po::value<int>(&parameters.minimumPatience), "the least patience in iterations (default 200)")
      ("shake", po::value<double>(&parameters.maxShakeShare),
       "largest share of the set a shake replaces, in (0, 1] (default 0.1)")
      ("threads", po::value<int>(&parameters.threads), "walks searching side by side, one thread each (default 1)")
      ("exchange", po::value<long long>(&parameters.exchangeEvery),
       "iterations of each walk between exchanges of the best set (default 200)")
      ("adopt", po::value<int>(&parameters.adoptBehind),
       "labels a walk may lag behind the best set before it takes it over, 0 never (default 0)");

  bool hasOutpath = false;
  bool hasInit = false;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(options, [&]() -> std::optional<int> {
    po::variables_map map;
    ParseCommandLine(argc, argv, options, map);
    if (map.count("help") || map.empty()) return PrintHelp(options, kSearchUsage);
    if (!map.count("graph")) return Refuse("No input graph was specified");
    if (map.count("seed") && seed < 0) return Refuse("The seed should be positive integer.");
    if (!map.count("t") && !map.count("iterations")) {
      return Refuse("Give a time limit --t, an iteration budget --iterations, or both.");
    }
    // Written so that nan is refused too.
    if (map.count("t") && !(rule.seconds > 0)) return Refuse("The time limit t should be positive.");
    if (map.count("iterations") && rule.iterations <= 0) {
      return Refuse("The iteration budget should be positive integer.");
    }
    if (map.count("target") && rule.target < 0) return Refuse("The target should be a non-negative integer.");
    if (const std::string problem = ParameterProblem(parameters); !problem.empty()) return Refuse(problem);
    hasOutpath = map.count("outpath") > 0;
    hasInit = map.count("init") > 0;
    LoadInstance(graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  if (!LabelsConnectAllVertices(V, L, edgesByLabel)) {
    return Refuse("The labels of the instance do not connect all its vertices.");
  }
  std::vector<int> start;
  if (hasInit) {
    try {
      start = ReadStartSet(init, L);
    } catch (const LabelSetError& error) {
      return Refuse(error.message);
    }
    if (LabelComponents(V, edgesByLabel).CountLabels(start) > 1) {
      return Refuse(init + ": the labels of the initial result do not connect all vertices");
    }
  }

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  PrintParameters(std::cout, parameters);
  std::cout << "iteration | labels used | time" << std::endl;

  std::mt19937_64 engine;
  if (!SeedRandomSource(engine, seed)) return 1;
  const auto shouldStop = [&](long long done, int bestSize) {
    return rule.ShouldStop(done, bestSize, clock.Elapsed());
  };
  // No set is known during the construction, so no target can be met there.
  if (!hasInit) {
    start = ConstructGreedy(V, L, edgesByLabel, engine, [&] { return shouldStop(0, std::numeric_limits<int>::max()); });
  }
  const auto report = [&](long long iteration, const std::vector<int>& best) {
    std::cout << iteration << ": " << best.size() << " time: " << clock.Elapsed() << std::endl;
  };
  const std::vector<int> best = RunSearch(V, L, edgesByLabel, start, parameters, engine, shouldStop, report);

  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, best, clock);
  if (hasOutpath) {
    const std::string error = WriteToFille(best, elapsed, outpath);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
