// Time since the start of a run, from a monotonic clock.
#pragma once

#include <chrono>

namespace mlst {

class RunClock {
 public:
  // Reads the clock; construct it first thing in main.
  RunClock() : start_(std::chrono::steady_clock::now()) {}

  // Seconds since construction, from a fresh reading of the clock. The clock only moves
  // forward, at a steady rate: setting the system's date changes nothing here.
  double Elapsed() const {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    return static_cast<double>(nanoseconds) / 1000000000.0;
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace mlst
