/*
 * Lets StartRun fill the run and the instance, solves, then reports the labels, turning each
 * outcome into an exit status.
 */
#include "greedy/ruvo.h"

#include <stdexcept>
#include <vector>

#include "core/instance.h"
#include "frame/options.h"
#include "frame/program.h"
#include "frame/solver_program.h"
#include "greedy/run.h"

namespace mlst {

int RuvoMain(int argc, const char* const argv[], const RunClock& clock) {
  GreedyRun run;
  CommandLine line(kRuvoTitle, GreedyTable(), nullptr);
  LoadedInstance instance;
  if (const auto stop = StartRun(argc, argv, line, GreedyTable(), kRuvoUsage, run, instance)) return *stop;

  std::vector<int> labels;
  try {
    labels = Solve(run, instance);
  } catch (const std::runtime_error& error) {
    // Solve throws this when the engine cannot be seeded; exceptions of unrelated types pass on to
    // the caller.
    return Refuse(error.what());
  }
  return ReportLabels(line, labels, clock) ? 0 : 1;
}

}  // namespace mlst
