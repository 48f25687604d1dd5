// The stop on a signal. In a file of its own: the handlers and the recorded signal stay
// for the rest of the process.
#include <gtest/gtest.h>
#include <signal.h>

#include "shared/clock.h"
#include "shared/deadline.h"
#include "shared/stop.h"

namespace {

TEST(StopSignals, FirstSignalIsRecordedAndGivesTheStatus) {
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(StopStatus(0), 0);
  InstallStopHandlers();
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(StopSignal(), SIGTERM);
  EXPECT_EQ(StopStatus(0), 128 + SIGTERM);
  EXPECT_EQ(StopStatus(1), 128 + SIGTERM);
  // The handler ran once: the default action is back for the next signal.
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  // A stop makes every deadline pass at once.
  const RunClock clock;
  SearchDeadline deadline(clock, 0.0, 1000);
  EXPECT_TRUE(deadline.ReachedWithin());
  EXPECT_TRUE(deadline.Reached());
}

}  // namespace
