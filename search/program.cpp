#include "search/program.h"

#include <iostream>
#include <optional>

#include "core/instance.h"
#include "core/stop.h"
#include "frame/load.h"
#include "frame/options.h"
#include "frame/report.h"
#include "frame/result_file.h"
#include "search/run.h"

namespace mlst {

namespace {

const char* const kSearchTitle = "* mlst-search: local search for minimum label spanning tree       * ";
const char* const kSearchUsage =
    " (Usage example: mlst-search --graph <path to graph> --t <time limit> --seed <seed> --outpath "
    "<result file>)";

}  // namespace

int SearchMain(int argc, const char* const argv[], const RunClock& clock) {
  SearchRun run;
  CommandLine line(kSearchTitle, SearchTable(), "start from the labels of this result file");
  LoadedInstance instance;
  const std::optional<int> stop = RunStartupSteps(line.Visible(), [&]() -> std::optional<int> {
    if (const auto answered = line.Parse(argc, argv, SearchTable(), run.parameters, kSearchUsage)) return answered;
    if (!line.Given("graph")) return Refuse(kNoGraphMessage);
    if (const std::string refused = Refusal(run); !refused.empty()) return Refuse(refused);
    LoadInstance(line.graph, instance);
    return std::nullopt;
  });
  if (stop) return *stop;
  if (const std::string refused = Refusal(run, &instance); !refused.empty()) return Refuse(refused);

  if (line.Given("init")) {
    try {
      run.start = ReadStartSet(line.init, instance.L);
    } catch (const LabelSetError& error) {
      return Refuse(error.message);
    }
    run.startName = line.init;
    if (const std::string refused = Refusal(run, &instance); !refused.empty()) return Refuse(refused);
  }

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(instance.V, instance.E, instance.L);
  std::cout << "VNS " << SearchTable().ParameterLine(run.parameters) << "\n";
  std::cout << "iteration | labels used | time" << std::endl;

  const auto report = [&](long long iteration, const std::vector<int>& best) {
    std::cout << iteration << ": " << best.size() << " time: " << clock.Elapsed() << std::endl;
  };
  std::vector<int> best;
  try {
    best = Solve(run, instance, clock, StopRequested, report);
  } catch (const std::runtime_error& error) {
    return Refuse(error.what());
  }

  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, best, clock);
  if (line.Given("outpath")) {
    const std::string error = WriteToFille(best, elapsed, line.outpath);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
