// AtomicFile holds back SIGINT, SIGTERM and SIGHUP while its temporary file exists, so
// that an interrupted program leaves neither a temporary file nor a partial target.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "frame/atomic_file.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

// Raises signals at an open AtomicFile and tells held ones from delivered ones. The handler counts
// deliveries in this variable, while Pending asks the system which blocked signals wait. Each case
// raises once, then checks before Commit, after Commit and after the object's scope has ended. The
// variable is a volatile sig_atomic_t because a handler may write to little else.
volatile sig_atomic_t delivered = 0;

extern "C" void Count(int) { delivered = delivered + 1; }

bool Pending(int signal) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

TEST(AtomicFileSignals, HeldWhileTheTemporaryFileExists) {
  const std::string dir = MakeTempDir();
  struct Case {
    const char* name;
    std::string path;
    bool held;
  };
  // The order matters: the first row creates result.txt, which the second then replaces.
  const std::vector<Case> cases{
      {"a new regular file", dir + "/result.txt", true},
      {"a regular file replaced", dir + "/result.txt", true},
      {"a device, written in place", "/dev/null", false},
  };
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = Count;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(number, &action, nullptr), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(number));
      delivered = 0;
      {
        AtomicFile file(c.path);
        file.Write("4,0,7\n2.5");
        // An unblocked signal has run its handler by the time raise returns, and a blocked one is
        // pending by then, so the next checks need no waiting.
        ASSERT_EQ(raise(number), 0);
        EXPECT_EQ(delivered, c.held ? 0 : 1);
        EXPECT_EQ(Pending(number), c.held);
        EXPECT_EQ(file.Commit(), "");
        EXPECT_EQ(delivered, c.held ? 0 : 1) << "held until the file is in place";
      }
      EXPECT_EQ(delivered, 1);
      EXPECT_FALSE(Pending(number));
      if (c.held) {
        EXPECT_EQ(ReadFile(c.path), "4,0,7\n2.5");
      }
    }
    signal(number, SIG_DFL);
  }
  // A failed file delivers too, after its temporary file is gone.
  delivered = 0;
  struct sigaction action {};
  action.sa_handler = Count;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &action, nullptr), 0);
  {
    // No Commit follows, so leaving the scope abandons the file.
    AtomicFile file(dir + "/other.txt");
    ASSERT_EQ(raise(SIGTERM), 0);
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/other.txt"));
  // The single entry is result.txt from the cases above.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  signal(SIGTERM, SIG_DFL);
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace mlst
