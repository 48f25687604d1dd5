/*
 * Ends a search on a stop request or a positive time limit, testing the request first so that it
 * counts even without a limit.
 */
#include "core/deadline.h"

#include "core/stop.h"

namespace mlst {

SearchDeadline::SearchDeadline(const RunClock& clock, double limit, std::uint64_t stride)
    : clock_(clock), limit_(limit), stride_(stride > 0 ? stride : 1) {}

bool SearchDeadline::Reached(double elapsed) const {
  return StopRequested() || (limit_ > 0 && elapsed >= limit_);
}

bool SearchDeadline::Reached() const { return StopRequested() || (limit_ > 0 && clock_.Elapsed() >= limit_); }

bool SearchDeadline::ReachedWithin() {
  if (StopRequested()) return true;
  if (!(limit_ > 0)) return false;
  // With stride 100, calls 1 to 99 skip the clock and call 100 reads it.
  if (++calls_ < stride_) return false;
  calls_ = 0;
  return clock_.Elapsed() >= limit_;
}

}  // namespace mlst
