// Dornik with its rows scored on several threads (MLST_THREADS): the same output as on
// one, and one line with status 1 for a value it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

constexpr double kSafetyTimeout = 20.0;

std::string Source(const std::string& relative) { return std::string(MLST_SOURCE_DIR) + "/" + relative; }

// Runs Dornik with MLST_THREADS set to `threads`, or unset for nullptr.
ProcessResult DornikWithThreads(const char* threads, const std::vector<std::string>& args) {
  if (threads == nullptr) {
    unsetenv("MLST_THREADS");
  } else {
    setenv("MLST_THREADS", threads, 1);
  }
  ProcessResult result = RunProgram(DORNIK_PATH, args, kSafetyTimeout);
  unsetenv("MLST_THREADS");
  return result;
}

TEST(DornikThreads, SameProgressForAnyThreadCount) {
  for (const char* instance : {"examples/random-30-20-0.2.txt", "examples/planted-100-30.txt"}) {
    SCOPED_TRACE(instance);
    const std::vector<std::string> args = {"--graph", Source(instance), "--seed", "3", "--t", "0.4"};
    const ProcessResult one = DornikWithThreads(nullptr, args);
    ASSERT_EQ(one.status, 0);
    const RunParts reference = CutRun(MaskTimes(one.out), 4);
    ASSERT_GT(reference.progress.size(), 5u);
    for (const char* threads : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(std::string("MLST_THREADS=") + threads);
      const ProcessResult several = DornikWithThreads(threads, args);
      EXPECT_EQ(several.status, 0);
      EXPECT_EQ(several.err, "");
      const RunParts parts = CutRun(MaskTimes(several.out), 4);
      EXPECT_EQ(parts.head, reference.head);
      // The runs end at different iterations; the ones both reached must agree.
      const std::size_t common = std::min(parts.progress.size(), reference.progress.size());
      ASSERT_GT(common, 5u);
      for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(parts.progress[i], reference.progress[i]) << "line " << i;
    }
  }
}

TEST(DornikThreads, RefusedValuesEndWithOneLine) {
  const std::string message = "MLST_THREADS should be a whole number from 1 to 1024.\n";
  const std::vector<std::string> run = {"--graph", Source("examples/small.txt"), "--t", "0.1"};
  for (const char* threads : {"0", "1025", "", "-1", "two", "4 ", "1.5"}) {
    SCOPED_TRACE(std::string("MLST_THREADS=\"") + threads + "\"");
    const ProcessResult refused = DornikWithThreads(threads, run);
    EXPECT_EQ(refused.out, message);
    EXPECT_EQ(refused.err, "");
    EXPECT_EQ(refused.status, 1);
  }
  // The options are checked first, and help needs no thread count.
  const ProcessResult noGraph = DornikWithThreads("0", {"--t", "0.1"});
  EXPECT_EQ(noGraph.out, "No input graph was specified\n");
  EXPECT_EQ(noGraph.status, 1);
  const ProcessResult help = DornikWithThreads("0", {"--help"});
  EXPECT_NE(help.out.find("--graph"), std::string::npos);
  EXPECT_EQ(help.out.find("MLST_THREADS"), std::string::npos);
}

}  // namespace
