// A run of the greedy as the programs and the library make it: its description, the
// one check that refuses it, and the run itself.
#pragma once

#include <string>
#include <vector>

#include "core/instance.h"
#include "core/option_table.h"

namespace mlst {

inline const OptionTable<GreedyParameters>& GreedyTable() {
  using P = GreedyParameters;
  static const OptionTable<P> table{"Ruvo", true, {
#define MLST_OPTION MLST_TABLE_ENTRY
#include "mlst/options/greedy.inc"
#undef MLST_OPTION
  }};
  return table;
}

struct GreedyRun {
  GreedyParameters parameters;
};

// The line that refuses the run, empty when it can go: its options, and with an
// instance whether the instance's labels can connect its vertices at all.
std::string Refusal(const GreedyRun& run, const LoadedInstance* instance = nullptr);

// The labels in order of choice; the run must not be refused. Throws
// std::runtime_error when the random device cannot be read.
std::vector<int> Solve(const GreedyRun& run, const LoadedInstance& instance);

// The words of a refused instance, the same for every solver.
extern const char* const kNotConnectableMessage;

}  // namespace mlst
