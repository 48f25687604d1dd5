// Ruvo end to end: summary block, result file and repeatability.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

const std::string kSeparator = "----------------------\n";

std::string Block(const std::string& count, const std::string& labels) {
  return kSeparator + "# of labels used: (" + count + ")\n" + labels + "\nelapsed time: T\n" + kSeparator;
}

struct RuvoCase {
  const char* name;
  std::string instance;
  std::string expectedOut;          // times masked
  std::string expectedFirstLine;    // of the result file
};

TEST(Ruvo, ReportsAndResultFiles) {
  const std::vector<RuvoCase> cases{
      {"one vertex: connected before any label", "p 1 0 2\n", Block("0", "Labels: {"), ""},
      {"no vertices", "p 0 0 0\n", Block("0", "Labels: {"), ""},
      {"one label connects alone", "p 4 5 3\ne 0 1 1\ne 1 2 1\ne 2 3 1\ne 0 1 0\ne 2 3 2\n",
       Block("1", "Labels: {1}"), "1"},
      // Label 2 merges three components, then label 0 (two) beats label 1 (one).
      {"choice order, not sorted", "p 6 6 3\ne 0 1 2\ne 2 3 2\ne 4 5 2\ne 1 2 0\ne 3 4 0\ne 0 5 1\n",
       Block("2", "Labels: {2,0}"), "2,0"},
  };
  const std::string dir = MakeTempDir();
  for (const RuvoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance = dir + "/instance.txt";
    const std::string result = dir + "/result.txt";
    WriteFile(instance, c.instance);
    WriteFile(result, "old content that must disappear\n");
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", "7", "--outpath", result});
    EXPECT_EQ(MaskTimes(run.out), c.expectedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string file = ReadFile(result);
    // The labels, a newline, then the printed seconds with no newline after them.
    const std::string key = "elapsed time: ";
    const std::size_t start = run.out.find(key);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = run.out.find('\n', start);
    const std::string printed = run.out.substr(start + key.size(), end - start - key.size());
    EXPECT_EQ(file, c.expectedFirstLine + "\n" + printed);
  }
}

TEST(Ruvo, SameSeedSameLabelsInTheSameOrder) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/planted-100-30.txt";
  for (const char* seed : {"1", "12345"}) {
    const ProcessResult first = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", seed});
    const ProcessResult second = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", seed});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(MaskTimes(first.out), MaskTimes(second.out)) << "seed " << seed;
    EXPECT_NE(first.out.find("Labels: {"), std::string::npos);
  }
}

TEST(Ruvo, UnconnectableInstancesAreRefused) {
  const std::string dir = MakeTempDir();
  const std::string result = dir + "/result.txt";
  for (const std::string& content : {std::string("p 3 1 2\ne 0 1 0\ne 0 1 1\n"), std::string("p 2 0 0\n")}) {
    const std::string instance = dir + "/instance.txt";
    WriteFile(instance, content);
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--outpath", result});
    EXPECT_EQ(run.out, "The labels of the instance do not connect all its vertices.\n") << content;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(result), "") << "no result file is written";
  }
}

}  // namespace
