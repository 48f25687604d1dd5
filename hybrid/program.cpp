#include "hybrid/program.h"

#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/instance.h"
#include "core/stop.h"
#include "frame/options.h"
#include "frame/program.h"
#include "frame/result_file.h"
#include "frame/solver_program.h"
#include "hybrid/run.h"

namespace mlst {

namespace {

const char* const kExactTitle = "* mlst-exact: proven optima for minimum label spanning tree       * ";
const char* const kExactUsage =
    " (Usage example: mlst-exact --graph <path to graph> --t <time limit> --outpath <result file>)";

}  // namespace

int ExactMain(int argc, const char* const argv[], const RunClock& clock) {
  ExactRun run;
  CommandLine line(kExactTitle, ExactTable(), "result file whose labels are the first incumbent");
  LoadedInstance instance;
  if (const auto stop = StartRun(argc, argv, line, ExactTable(), kExactUsage, run, instance)) return *stop;
  // A result file of a run without a set ("-1") gives no first incumbent.
  if (const auto stop = TakeStartSet(line, ReadResultFile, run, instance)) return *stop;

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(instance.V, instance.E, instance.L);
  const auto progress = [&clock](const BranchAndCutProgress& state) {
    std::cout << "bound: " << state.bound << " best: " << state.best << " (" << state.source
              << ") time: " << clock.Elapsed() << std::endl;
  };
  BranchAndCutResult result;
  try {
    result = Solve(run, instance, clock, {}, progress);
  } catch (const std::runtime_error& error) {
    return Refuse(error.what());
  } catch (const std::length_error&) {
    throw;  // out of memory, for the memory guard
  } catch (const std::logic_error& error) {
    return Refuse(error.what());
  }

  if (result.proven) {
    std::cout << "optimum " << result.labels.size() << "\n";
  } else {
    std::cout << "best " << result.labels.size() << ", lower bound " << result.lowerBound << "\n";
    // (K - B) / K: the share of the set's labels that may be more than the optimum.
    const double size = static_cast<double>(result.labels.size());
    std::ostringstream gap;
    gap << std::fixed << std::setprecision(4) << (size - result.lowerBound) / size;
    std::cout << "relative gap: " << gap.str() << "\n";
  }
  return ReportLabels(line, result.labels, clock) ? StopStatus(0) : 1;
}

}  // namespace mlst
