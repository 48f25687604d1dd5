// Wall-clock time since the start of a run.
#pragma once

#include <chrono>

class RunClock {
 public:
  // Reads the system clock; construct it first thing in main.
  RunClock() : start_(std::chrono::system_clock::now()) {}

  // Seconds since construction, from a fresh reading of the clock.
  double Elapsed() const {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_)
            .count();
    return static_cast<double>(nanoseconds) / 1000000000.0;
  }

 private:
  std::chrono::system_clock::time_point start_;
};
