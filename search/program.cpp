/*
 * Runs the search program from command line to exit status. Arguments, instance and optional start
 * set come first, and either step can end the run early with a status of its own. The search then
 * prints a progress line whenever it calls the report callback, and its best labels go to the
 * final report. The caller's clock serves the search, the progress lines and that report alike.
 */
#include "search/program.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/instance.h"
#include "core/stop.h"
#include "frame/options.h"
#include "frame/program.h"
#include "frame/result_file.h"
#include "frame/solver_program.h"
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
  if (const auto stop = StartRun(argc, argv, line, SearchTable(), kSearchUsage, run, instance)) return *stop;
  if (const auto stop = TakeStartSet(line, ReadStartSet, run, instance)) return *stop;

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
    // Only runtime errors are turned into a refusal here; std::bad_alloc is not one of them and
    // passes on to the caller.
    best = Solve(run, instance, clock, StopRequested, report);
  } catch (const std::runtime_error& error) {
    return Refuse(error.what());
  }

  // A report that fails gives status 1, even when a signal ended the search.
  return ReportLabels(line, best, clock) ? StopStatus(0) : 1;
}

}  // namespace mlst
