#include "crossentropy/dornik.h"

#include <climits>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <optional>
#include <utility>

#include "crossentropy/crossentropy.h"
#include "core/instance.h"
#include "frame/load.h"
#include "core/memory.h"
#include "frame/report.h"
#include "frame/program.h"
#include "core/stop.h"
#include "frame/threads.h"

namespace mlst {

namespace {

// Written so that nan is outside too.
bool InsideOpenUnitInterval(double value) { return value > 0.0 && value < 1.0; }

}  // namespace

int DornikMain(int argc, const char* const argv[], const RunClock& clock) {
  std::string graph;
  int N = 1000;
  double t = -5.0;
  double rho = 0.1;
  double alpha = 0.7;
  int seed = -1;
  std::string outpath;

  po::options_description options = MakeOptionsDescription(kDornikTitle);
  options.add_options()
      ("help", "produce help message")
      ("graph", po::value<std::string>(&graph), "input graph instance file")
      ("N", po::value<int>(&N), "cross-entropy budget ( default is 10* (number of labels) )")
      ("t", po::value<double>(&t), "time limit in seconds")
      ("rho", po::value<double>(&rho), "cross-entropy rarity parameter (default is 0.05)")
      ("alpha", po::value<double>(&alpha), "cross-entropy smoothing (default is 0.7)")
      ("seed", po::value<int>(&seed), "random number generator seed (default is none)")
      ("outpath", po::value<std::string>(&outpath), "output file (optional)");

  bool hasOutpath = false;
  bool hasN = false;
  int threads = 1;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(options, [&]() -> std::optional<int> {
    po::variables_map map;
    ParseCommandLine(argc, argv, options, map);
    if (map.count("help") || map.empty()) return PrintHelp(options, kDornikUsage);
    if (const auto refused = RefuseMissingGraph(map)) return refused;
    if (const auto refused = RefuseNegativeSeed(map, seed)) return refused;
    hasN = map.count("N") > 0;
    if (hasN && N <= 0) return Refuse("The budget parameter N should be positive integer.");
    if (map.count("rho") && !InsideOpenUnitInterval(rho)) {
      return Refuse("The rarity parameter rho should be in the (0,1) range.");
    }
    if (map.count("alpha") && !InsideOpenUnitInterval(alpha)) {
      return Refuse("The smoothing parameter alpha should be in the (0,1) range.");
    }
    hasOutpath = map.count("outpath") > 0;
    // Checked before loading, so that a mistyped value does not cost a long load first.
    const std::optional<int> requested = ParseThreadCount(std::getenv(kThreadsVariable));
    if (!requested) return Refuse(kBadThreadsMessage);
    threads = *requested;
    LoadInstance(graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  // Without labels there is nothing to sample, and the default budget would be 0.
  if (L == 0) return Refuse("The instance has no labels.");
  if (!hasN) {
    const long long budget = 10LL * L;
    if (budget > INT_MAX) {
      return Refuse("The default budget 10 * (number of labels) is too large; give N.");
    }
    N = static_cast<int>(budget);
  }

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  std::cout << "CE N=" << N << " rho=" << rho << " alpha=" << alpha << "\n";
  std::cout << "iteration | gamma | optimal performance found " << std::endl;

  BlockEngine engine;
  if (!SeedRandomSource(engine, seed)) return 1;

  RequireMemory(CrossEntropySearchBytes(L, N), 1);
  CrossEntropySearch search(V, L, N, std::move(edgesByLabel));
  UseScoringThreads(search, threads);
  SearchDeadline deadline(clock, t, RowsPerClockReading(L));
  while (true) {
    // The first iteration always completes, so that every run reports one; later ones
    // are given up between rows once the deadline has passed.
    const std::optional<double> gamma = search.iteration == 0
                                            ? RunCrossEntropyIteration(search, rho, alpha, engine)
                                            : RunCrossEntropyIteration(search, rho, alpha, engine, deadline);
    if (!gamma) break;
    const double elapsed = clock.Elapsed();
    std::cout << search.iteration << ": " << *gamma << " " << search.bestScore << " time: " << elapsed
              << std::endl;
    if (deadline.Reached(elapsed)) break;
  }

  // With one or two labels a low score does not prove connectivity, so count instead;
  // for more labels the two tests agree.
  const bool converged = search.components.CountLabels(search.bestLabels) <= 1;
  const std::vector<int>& bestLabels = search.bestLabels;

  const double elapsed = PrintSummary(std::cout, ReportStyle::CrossEntropy, converged, bestLabels, clock);
  if (hasOutpath) {
    const std::string error = WriteToFille(bestLabels, elapsed, outpath, converged ? 1 : 100);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
