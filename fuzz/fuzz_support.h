// What both fuzz targets share: bounds on the inputs they take and the checks of an
// accepted instance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/instance.h"

namespace mlst {

// The fuzzer's memory limit is far below this machine's; larger label counts are the
// loader's memory guard's business, tested elsewhere.
constexpr std::int64_t kMaxFuzzLabels = 1 << 20;

// The sum of the label counts of all problem lines, as the reader would convert them.
inline std::int64_t DeclaredLabels(const std::string& text) {
  std::int64_t total = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("p ", 0) == 0) {
      std::size_t field = 0, at = 0;
      for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        at = line.find(' ', at + (i == 0 ? 0 : 1));
      }
      field = at;
      if (field != std::string::npos) {
        const std::size_t fieldEnd = line.find(' ', field + 1);
        const std::string value = line.substr(field + 1, fieldEnd == std::string::npos ? std::string::npos
                                                                                       : fieldEnd - field - 1);
        int labels = 0;
        if (ConvertField(value.data(), value.data() + value.size(), labels) && labels > 0) total += labels;
      }
    }
    start = end + 1;
  }
  return total;
}

// Aborts (a finding) when an accepted instance breaks what the solvers rely on.
inline void CheckInstance(const EdgesByLabel& edgesByLabel, int V, int L) {
  if (V < 0 || L < 0 || edgesByLabel.size() < static_cast<std::size_t>(L)) std::abort();
  for (const auto& edges : edgesByLabel) {
    for (const auto& [u, v] : edges) {
      if (u < 0 || v < 0 || u >= V || v >= V) std::abort();
    }
  }
}

}  // namespace mlst
