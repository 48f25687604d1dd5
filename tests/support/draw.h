// The uniform draw that every solver must make, computed independently of the solvers'
// code, so that tests can predict a seeded run draw by draw.
#pragma once

#include <cmath>
#include <random>

// One draw on [0, 1): the engine's 64-bit output to the nearest double, scaled by
// 2^-64, kept below 1.
inline double ReferenceDraw(std::mt19937_64& engine) {
  const double scaled = static_cast<double>(engine()) * 0x1p-64;
  return scaled < 1.0 ? scaled : std::nextafter(1.0, 0.0);
}
