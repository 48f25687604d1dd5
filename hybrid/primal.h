// The local search of mlst-search as the exact solver's incumbent finder.
#pragma once

#include <cstdint>

#include "exact/exact.h"
#include "core/instance.h"

namespace mlst {

// How long one call searches at most without finding a smaller set: this many
// iterations, or kStallPerLabel per label of its start set (both times the request's
// patience), or as many as it took to find its last smaller set, whichever is most;
// never with patience 0.
constexpr long long kLeastStall = 5000;
constexpr long long kStallPerLabel = 200;

// Each call runs the local search (RunSearch with the program's parameters) from the
// request's start set until it reaches the request's bound, its budget ends, the
// solver's stop says so, or it has stalled (see above); it returns the smallest set
// found. The instance must outlive the finder; `seed` seeds the finder's random engine,
// which the calls draw from in turn.
IncumbentFinder SearchIncumbentFinder(int V, int L, const EdgesByLabel& edgesByLabel, std::uint64_t seed = 1);

}  // namespace mlst
