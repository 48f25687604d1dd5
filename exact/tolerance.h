// The one numerical tolerance of the exact solver: LP values within it of an integer
// count as that integer, and a cut counts as violated only by more than it.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace mlst {

constexpr double kTolerance = 1e-6;

// Whether every value of `x` lies within the tolerance of 0 or 1.
inline bool IsIntegralPoint(const std::vector<double>& x) {
  return std::all_of(x.begin(), x.end(),
                     [](double v) { return std::min(std::fabs(v), std::fabs(1.0 - v)) <= kTolerance; });
}

// The least integer that `value` reaches, a value within the tolerance above an integer
// counting as that integer, so that rounding noise proves nothing.
inline double RoundUpWithin(double value) { return std::ceil(value - kTolerance); }

}  // namespace mlst
