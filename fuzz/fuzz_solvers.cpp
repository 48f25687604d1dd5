// Feeds arbitrary bytes to the loader and, for small instances, to bounded runs of the
// three solvers, checking the invariants of every result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/solver_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mlst;
  solver_checks::CheckSolversOn(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
