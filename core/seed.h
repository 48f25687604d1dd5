// Seeding a run's random engine: from the system's random device, then from the run's
// seed when it is positive, so that a seed repeats a run and no seed (or 0) draws one.
#pragma once

#include <random>

#include "core/draws.h"

namespace mlst {

// Seeds `engine`; returns false, with the engine unseeded, when the random device
// cannot be read (kNoRandomDeviceMessage says so).
bool SeedEngine(std::mt19937_64& engine, int seed);

// The same for the block engine, which then gives the same stream.
bool SeedEngine(BlockEngine& engine, int seed);

extern const char* const kNoRandomDeviceMessage;

}  // namespace mlst
