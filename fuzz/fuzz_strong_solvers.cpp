// Runs the local search and the exact solver on tiny instances decoded from the bytes
// and checks every answer against brute force (see strong_solver_checks.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/strong_solver_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  strong_checks::CheckStrongSolversOn(data, size);
  return 0;
}
