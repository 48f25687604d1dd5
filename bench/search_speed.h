// The searches' hot paths well into a run, each beside today's way in the same run:
// inclusion draws, Dornik iterations (one thread and several), PALVO iterations and the
// memory of Dornik's sample.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/instance.h"

namespace mlst {

struct SpeedInstance {
  int V = 0;
  int L = 0;
  const EdgesByLabel* edges = nullptr;
  std::string size;  // e.g. "n:1000/l:1000/d:0.2"
};

// Registers the draw benchmarks and, for each instance, a Dornik iteration both ways
// after 100 and after 200 iterations of a seeded run; `threads` > 1 adds the fast
// iteration on that many threads for `large`. PALVO's iterations run on `large` after
// 2000 iterations. The warm-up runs happen here, before registration, whatever the
// benchmark filter.
void RegisterSearchSpeed(const SpeedInstance& large, const SpeedInstance& small, int threads);

// Registers the peak memory of a process holding today's byte sample for N x L entries.
void RegisterByteSampleMemory(int N, int L);

// Prints one line per figure through `ratio(what, fast, today, target)`.
using PrintRatioFunction =
    std::function<void(const std::string&, const std::string&, const std::string&, double)>;
void PrintSearchSpeed(const PrintRatioFunction& ratio, const SpeedInstance& large, const SpeedInstance& small,
                      int threads);

}  // namespace mlst
