// When a search must end: its time limit on the run clock, or a stop signal.
#pragma once

#include <cstdint>

#include "core/clock.h"

namespace mlst {

class SearchDeadline {
 public:
  // `limit` in seconds of `clock`; without a positive limit only a signal ends the
  // search. `stride`: how many ReachedWithin calls share one reading of the clock.
  SearchDeadline(const RunClock& clock, double limit, std::uint64_t stride = 1);

  // The test after a whole iteration, on the elapsed time the iteration printed.
  bool Reached(double elapsed) const;
  // The same, reading the clock only when there is a limit.
  bool Reached() const;

  // The test within an iteration, between two of its steps: a signal is seen at once,
  // the clock is read on every stride-th call only, so that the test costs next to
  // nothing against the steps.
  bool ReachedWithin();

 private:
  const RunClock& clock_;
  double limit_;
  std::uint64_t stride_;
  std::uint64_t calls_ = 0;
};

}  // namespace mlst
