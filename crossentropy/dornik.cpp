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
#include "crossentropy/parameters.h"
#include "frame/options.h"
#include "frame/program.h"
#include "core/stop.h"
#include "frame/threads.h"

namespace mlst {

int DornikMain(int argc, const char* const argv[], const RunClock& clock) {
  DornikParameters parameters;
  CommandLine line(kDornikTitle, DornikTable(), nullptr);
  int threads = 1;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(line.Visible(), [&]() -> std::optional<int> {
    if (const auto answered = line.Parse(argc, argv, DornikTable(), parameters, kDornikUsage)) return answered;
    if (!line.Given("graph")) return Refuse(kNoGraphMessage);
    if (const std::string refused = DornikTable().Problem(parameters, {"seed"}); !refused.empty()) {
      return Refuse(refused);
    }
    // Checked before loading, so that a mistyped value does not cost a long load first.
    const std::optional<int> requested = ParseThreadCount(std::getenv(kThreadsVariable));
    if (!requested) return Refuse(kBadThreadsMessage);
    threads = *requested;
    LoadInstance(line.graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  // Without labels there is nothing to sample, and the default budget would be 0.
  if (L == 0) return Refuse("The instance has no labels.");
  if (!parameters.N) {
    const long long budget = 10LL * L;
    if (budget > INT_MAX) {
      return Refuse("The default budget 10 * (number of labels) is too large; give N.");
    }
    parameters.N = static_cast<int>(budget);
  }
  const int N = *parameters.N;
  const double rho = parameters.rho;
  const double alpha = parameters.alpha;

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  std::cout << "CE N=" << N << " rho=" << rho << " alpha=" << alpha << "\n";
  std::cout << "iteration | gamma | optimal performance found " << std::endl;

  BlockEngine engine;
  if (!SeedRandomSource(engine, parameters.seed.value_or(0))) return 1;

  RequireMemory(CrossEntropySearchBytes(L, N), 1);
  CrossEntropySearch search(V, L, N, std::move(edgesByLabel));
  UseScoringThreads(search, threads);
  SearchDeadline deadline(clock, parameters.t.value_or(0.0), RowsPerClockReading(L));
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
  if (line.Given("outpath")) {
    const std::string error = WriteToFille(bestLabels, elapsed, line.outpath, converged ? 1 : 100);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
