/*
 * Both engine types go through one template, so they share its steps and its failure result.
 */
#include "core/seed.h"

#include <cstdint>
#include <exception>

namespace mlst {

const char* const kNoRandomDeviceMessage = "The random device of the system could not be read.";

namespace {

template <typename Engine>
bool Seed(Engine& engine, int seed) {
  try {
    // The device is read even when a positive seed then replaces its value, so a failure returns
    // false either way.
    std::random_device device("default");
    engine.seed(device());
  } catch (const std::exception&) {
    return false;
  }
  if (seed > 0) engine.seed(static_cast<std::uint64_t>(seed));
  return true;
}

}  // namespace

bool SeedEngine(std::mt19937_64& engine, int seed) { return Seed(engine, seed); }

bool SeedEngine(BlockEngine& engine, int seed) { return Seed(engine, seed); }

}  // namespace mlst
