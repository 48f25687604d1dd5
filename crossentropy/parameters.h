// Dornik's parameters and their table (crossentropy/options.inc).
#pragma once

#include <optional>

#include "core/option_table.h"

namespace mlst {

// Expands each entry of the list into a member initialized with its fallback, ignoring the other
// arguments.
#define MLST_OPTION(name, member, type, fallback, range, noun, help) type member = fallback;
struct DornikParameters {
#include "crossentropy/options.inc"
};
#undef MLST_OPTION

inline const OptionTable<DornikParameters>& DornikTable() {
  using P = DornikParameters;
  // Built once, on the first call, from the same list as the struct's members.
  static const OptionTable<P> table{"Dornik", true, {
#define MLST_OPTION MLST_TABLE_ENTRY
#include "crossentropy/options.inc"
#undef MLST_OPTION
  }};
  return table;
}

}  // namespace mlst
