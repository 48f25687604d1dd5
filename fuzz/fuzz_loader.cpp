// Feeds arbitrary bytes to the instance reader and checks what it accepts.
#include <cstddef>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "core/instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mlst;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (DeclaredLabels(text) > kMaxFuzzLabels) return 0;
  std::istringstream in(text);
  EdgesByLabel edgesByLabel;
  int E = 0, V = 0, L = 0;
  const auto error = ParseInstance(in, edgesByLabel, E, V, L);
  if (!error) CheckInstance(edgesByLabel, V, L);
  return 0;
}
