#include "greedy/ruvo.h"

#include <iostream>
#include <optional>

#include "core/instance.h"
#include "frame/load.h"
#include "frame/options.h"
#include "frame/report.h"
#include "greedy/run.h"

namespace mlst {

int RuvoMain(int argc, const char* const argv[], const RunClock& clock) {
  GreedyRun run;
  CommandLine line(kRuvoTitle, GreedyTable(), nullptr);
  LoadedInstance instance;
  const std::optional<int> stop = RunStartupSteps(line.Visible(), [&]() -> std::optional<int> {
    if (const auto answered = line.Parse(argc, argv, GreedyTable(), run.parameters, kRuvoUsage)) return answered;
    if (const std::string refused = Refusal(run); !refused.empty()) return Refuse(refused);
    if (!line.Given("graph")) return Refuse(kNoGraphMessage);
    LoadInstance(line.graph, instance);
    return std::nullopt;
  });
  if (stop) return *stop;
  if (const std::string refused = Refusal(run, &instance); !refused.empty()) return Refuse(refused);

  std::vector<int> labels;
  try {
    labels = Solve(run, instance);
  } catch (const std::runtime_error& error) {
    return Refuse(error.what());
  }

  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, labels, clock);
  if (line.Given("outpath")) {
    const std::string error = WriteToFille(labels, elapsed, line.outpath);
    if (!error.empty()) return Refuse(error);
  }
  return 0;
}

}  // namespace mlst
