// A run of the exact solver as mlst-exact and the library make it: its description, the
// one check that refuses it, and the run with the local search as incumbent finder, a
// stop and a progress callback. Here, above exact/ and search/, because it joins them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/instance.h"
#include "core/option_table.h"
#include "exact/exact.h"

namespace mlst {

inline const OptionTable<ExactParameters>& ExactTable() {
  using P = ExactParameters;
  static const OptionTable<P> table{"mlst-exact", false, {
#define MLST_OPTION MLST_TABLE_ENTRY
#include "mlst/options/exact.inc"
#undef MLST_OPTION
  }};
  return table;
}

struct ExactRun {
  ExactParameters parameters;
  std::optional<std::vector<int>> start;  // a connecting set as the first incumbent
  std::string startName = "init";         // how the refusals of the start set name it
};

// The line that refuses the run, empty when it can go: its options, and with an instance
// its connectability and the start set, as for the search.
std::string Refusal(const ExactRun& run, const LoadedInstance* instance = nullptr);

// Solves the instance within the run's time limit on `clock`, or until `stop`; the run
// must not be refused. The labels returned have been checked apart from the solver;
// throws std::runtime_error when CBC fails ("CBC failed: ...") and std::logic_error when
// they do not connect ("Internal error: ...").
BranchAndCutResult Solve(const ExactRun& run, const LoadedInstance& instance, const RunClock& clock,
                         const std::function<bool()>& stop,
                         const std::function<void(const BranchAndCutProgress&)>& progress);

}  // namespace mlst
