// PALVO's parameters and their table (evolutionary/options.inc).
#pragma once

#include <optional>

#include "core/option_table.h"

namespace mlst {

// Expands one option list twice, into struct members with their fallbacks and into table entries,
// so an option added to the list reaches both.
#define MLST_OPTION(name, member, type, fallback, range, noun, help) type member = fallback;
struct PalvoParameters {
#include "evolutionary/options.inc"
};
#undef MLST_OPTION

inline const OptionTable<PalvoParameters>& PalvoTable() {
  using P = PalvoParameters;
  // Built on the first call and shared by later ones.
  static const OptionTable<P> table{"PALVO", true, {
#define MLST_OPTION MLST_TABLE_ENTRY
#include "evolutionary/options.inc"
#undef MLST_OPTION
  }};
  return table;
}

}  // namespace mlst
