// A run of the local search as mlst-search and the library make it: its description
// (parameters, limits, seed, start set), the one check that refuses it, and the run
// with a stop and an improvement callback.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/instance.h"
#include "core/option_table.h"
#include "search/search.h"

namespace mlst {

inline const OptionTable<SearchParameters>& SearchTable() {
  using P = SearchParameters;
  static const OptionTable<P> table{"mlst-search", false, {
#define MLST_OPTION MLST_TABLE_ENTRY
#include "mlst/options/search.inc"
#undef MLST_OPTION
  }};
  return table;
}

struct SearchRun {
  SearchParameters parameters;
  std::optional<std::vector<int>> start;  // a connecting set to start from; else the greedy's
  std::string startName = "init";         // how the refusals of the start set name it
};

// The line that refuses the run, empty when it can go: its options, the limits, and with
// an instance its connectability and the start set ("<startName>: label 9 is outside
// 0..4", "<startName>: the labels of the start set do not connect all vertices").
std::string Refusal(const SearchRun& run, const LoadedInstance* instance = nullptr);

// The greedy start (unless the run has a start set), then the search, until a limit of
// the run on `clock`, its target, the lower bound, or `stop` (asked from every walk's
// thread at once) ends it; returns the smallest connecting set found. The run must not
// be refused. `onImprovement` as for RunSearch. Throws std::runtime_error when the
// random device cannot be read.
std::vector<int> Solve(const SearchRun& run, const LoadedInstance& instance, const RunClock& clock,
                       const std::function<bool()>& stop, const ImprovementHook& onImprovement);

}  // namespace mlst
