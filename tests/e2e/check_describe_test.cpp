// mlst-check --describe: the counts the loader ends up with, one line, for the tools that
// need V, E and L of an instance without a parser of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

TEST(CheckDescribe, CountsAsTheLoaderReadsThem) {
  const std::string dir = MakeTempDir();
  struct Case {
    std::string content;
    std::string line;
    int status;
  };
  const std::vector<Case> cases{
      {"p 6 2 4\ne 0 1 0\ne 1 2 3\n", "V=6 E=2 L=4\n", 0},
      // The declared E, not the number of edge lines.
      {"c optimum 1\np 3 7 1\ne 0 1 0\ne 1 2 0\n", "V=3 E=7 L=1\n", 0},
      // A second problem line replaces V, E and L.
      {"p 9 9 9\np 3 4 2\ne 0 1 0\n", "V=3 E=4 L=2\n", 0},
      {"p 3 1 2\ne 0 5 1\n", dir + "/instance.txt:2: vertex 5 is outside 0..2\n", 1},
  };
  for (const Case& c : cases) {
    WriteFile(dir + "/instance.txt", c.content);
    const ProcessResult run = RunProgram(MLST_CHECK_PATH, {"--graph", dir + "/instance.txt", "--describe"});
    EXPECT_EQ(run.out, c.line) << c.content;
    EXPECT_EQ(run.status, c.status) << c.content;
    EXPECT_EQ(run.err, "");
  }
  const ProcessResult both =
      RunProgram(MLST_CHECK_PATH, {"--graph", dir + "/instance.txt", "--describe", "--labels", "0"});
  EXPECT_EQ(both.out, "mlst-check: --describe takes no --result or --labels\n");
  EXPECT_EQ(both.status, 2);
}

}  // namespace
