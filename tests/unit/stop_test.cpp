// The stop on a signal. In a file of its own: the handlers and the recorded signal stay
// for the rest of the process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/deadline.h"
#include "core/stop.h"

namespace mlst {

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

// A search's threads (Dornik's scoring threads, CBC's) poll the flag; the handler may
// run on any one of them, and each sees the stop.
TEST(StopSignals, EveryThreadSeesAStopHandledOnAnother) {
  if (StopRequested()) GTEST_SKIP() << "a signal of an earlier test in this process is recorded";
  InstallStopHandlers();
  constexpr int kThreads = 4;
  std::atomic<int> running{0}, stopped{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ++running;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!StopRequested() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      if (StopRequested()) ++stopped;
    });
  }
  while (running < kThreads) std::this_thread::yield();
  ASSERT_EQ(pthread_kill(threads.back().native_handle(), SIGINT), 0);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stopped, kThreads);
  EXPECT_EQ(StopSignal(), SIGINT);
  EXPECT_EQ(StopStatus(0), 130);
}

}  // namespace

}  // namespace mlst
