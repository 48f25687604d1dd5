// Ruvo end to end: summary block, result file and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Six labels hold the same edge, so all of them tie and the run's one draw U picks tie
// number floor(6 U), in the order that the library's sort leaves six equal counts.
TEST(Ruvo, PositiveSeedFixesTheDraw) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/tests/data/frame/six-ties.txt";
  std::vector<std::pair<int, int>> ties;  // (label, component count)
  for (int label = 0; label < 6; ++label) ties.emplace_back(label, 1);
  std::sort(ties.begin(), ties.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::set<int> reached;
  for (const int seed : {1, 2, 3, 4, 5, 6, 7, 8, 1000, 2147483647}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(static_cast<std::uint64_t>(seed));
    const double u = std::min(static_cast<double>(engine()) * 0x1p-64, std::nextafter(1.0, 0.0));
    const int label = ties[static_cast<std::size_t>(std::floor(u * 6.0))].first;
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", std::to_string(seed)});
    EXPECT_EQ(MaskTimes(run.out), Block("1", "Labels: {" + std::to_string(label) + "}"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    reached.insert(label);
  }
  EXPECT_GE(reached.size(), 3u) << "the seeds should reach several labels";
}

// The second run replaces the first one's record, also when that one was longer.
TEST(Ruvo, SameOutpathTwiceKeepsTheSecondRecord) {
  const std::string dir = MakeTempDir();
  const std::string longer = dir + "/longer.txt";
  WriteFile(longer, "p 6 6 3\ne 0 1 2\ne 2 3 2\ne 4 5 2\ne 1 2 0\ne 3 4 0\ne 0 5 1\n");
  const std::string result = dir + "/result.txt";
  const ProcessResult first = RunProgram(RUVO_PATH, {"--graph", longer, "--outpath", result, "--seed", "3"});
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(ReadFile(result).substr(0, 4), "2,0\n");
  const ProcessResult second = RunProgram(
      RUVO_PATH, {"--graph", std::string(MLST_SOURCE_DIR) + "/tests/data/frame/one-label.txt", "--outpath", result});
  ASSERT_EQ(second.status, 0);
  const std::string key = "elapsed time: ";
  const std::size_t start = second.out.find(key) + key.size();
  EXPECT_EQ(ReadFile(result), "0\n" + second.out.substr(start, second.out.find('\n', start) - start));
  std::filesystem::remove_all(dir);
}

// A malformed file ends the run at loading with its one line: no report, no result file.
TEST(Ruvo, MalformedInstancesNameTheLineAndWriteNothing) {
  std::string twelfth = "p 6 10 5\n";
  for (int i = 0; i < 10; ++i) twelfth += "e " + std::to_string(i % 5) + " 5 " + std::to_string(i % 5) + "\n";
  twelfth += "e 0 1 9\n";
  const std::string tooBig = "' does not fit a 32-bit integer\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {twelfth, ":12: label 9 is outside 0..4\n"},
      {"e 0 1 0\np 2 1 1\n", ":1: edge line comes before the problem line\n"},
      {"c no problem line\n\n", ":2: the file has no problem line\n"},
      {"p 3 1\n", ":1: problem line has fewer than four fields\n"},
      {"p 3 1 1\ne 0 1\n", ":2: edge line has fewer than four fields\n"},
      {"p -3 1 2\n", ":1: number of vertices -3 is negative\n"},
      {"p 3 1 -0.5\np 3 1 -2\n", ":2: number of labels -2 is negative\n"},
      {"p 3 1 2\r\ne 0 1 2\r\n", ":2: label 2 is outside 0..1\n"},
      {"p 3 1 2\ne 0 1 -1\n", ":2: label -1 is outside 0..1\n"},
      {"p 3 1 2\ne 0 3 1\n", ":2: vertex 3 is outside 0..2\n"},
      {"p 3 1 2\ne -1 0 1\n", ":2: vertex -1 is outside 0..2\n"},
      {"p 5 1 1\ne 0 4 0\np 3 0 0\n", ":3: number of vertices 3 leaves out vertex 4 of an earlier edge line\n"},
      {"p 3 1 1\ne 0 1 4294967296\n", ":2: number '4294967296" + tooBig},
      {"p inf 1 1\n", ":1: number 'inf" + tooBig},
      {"p 3 1 1\ne nan 1 0\n", ":2: number 'nan" + tooBig},
  };
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/inst.txt";
  const std::string result = dir + "/result.txt";
  for (const auto& [content, message] : cases) {
    SCOPED_TRACE(content.substr(0, 40));
    WriteFile(instance, content);
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--outpath", result, "--seed", "1"});
    EXPECT_EQ(run.out, instance + message);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(result));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
