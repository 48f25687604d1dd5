// What the programs over a solver's run layer (Ruvo, mlst-search, mlst-exact) do alike
// before and after their solve: the start-up checks and loading, the start set of
// --init, the summary and the result file. A run type `Run` has `parameters` and a
// Refusal(run, instance) beside it, as greedy/run.h, search/run.h and hybrid/run.h give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/instance.h"
#include "core/option_table.h"
#include "frame/load.h"
#include "frame/options.h"
#include "frame/program.h"
#include "frame/result_file.h"

namespace mlst {

// Parses the command line into run.parameters, refuses the run's options and then a
// missing --graph, loads the instance and refuses the run on it. Returns the status to
// end with after help, a refusal or a failure of the guard; nothing to go on.
template <typename Run, typename P>
std::optional<int> StartRun(int argc, const char* const argv[], CommandLine& line, const OptionTable<P>& table,
                            const std::string& usage, Run& run, LoadedInstance& instance) {
  const std::optional<int> stop = RunStartupSteps(line.Visible(), [&]() -> std::optional<int> {
    if (const auto answered = line.Parse(argc, argv, table, run.parameters, usage)) return answered;
    if (const std::string refused = Refusal(run); !refused.empty()) return Refuse(refused);
    if (!line.Given("graph")) return Refuse(kNoGraphMessage);
    LoadInstance(line.graph, instance);
    return std::nullopt;
  });
  if (stop) return stop;
  if (const std::string refused = Refusal(run, &instance); !refused.empty()) return Refuse(refused);
  return std::nullopt;
}

// When --init was given: run.start from `read(path, L)` (ReadStartSet, or ReadResultFile
// for a program that takes a file without a set), named by its path in the run's
// refusals, and the run checked again. Returns the status of a refusal; nothing to go on.
template <typename Run, typename Read>
std::optional<int> TakeStartSet(const CommandLine& line, Read read, Run& run, const LoadedInstance& instance) {
  if (!line.Given("init")) return std::nullopt;
  try {
    run.start = read(line.init, instance.L);
  } catch (const LabelSetError& error) {
    return Refuse(error.message);
  }
  run.startName = line.init;
  if (const std::string refused = Refusal(run, &instance); !refused.empty()) return Refuse(refused);
  return std::nullopt;
}

// The summary block in Ruvo's layout, then the result file at --outpath when given.
// Returns false after the line that says why the file could not be written.
bool ReportLabels(const CommandLine& line, const std::vector<int>& labels, const RunClock& clock);

}  // namespace mlst
