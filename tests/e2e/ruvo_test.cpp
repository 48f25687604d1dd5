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

// The time is already the masked T, so this compares only with output that went through MaskTimes.
// The labels line comes whole from the caller, because its closing brace is left out when no label
// was chosen.
std::string Block(const std::string& count, const std::string& labels) {
  return kSeparator + "# of labels used: (" + count + ")\n" + labels + "\nelapsed time: T\n" + kSeparator;
}

struct RuvoCase {
  const char* name;
  std::string instance;
  std::string expectedOut;          // times masked
  std::string expectedFirstLine;    // of the result file
};

// No step in these cases ends in a tie, so the expected labels hold for any seed. In the last one,
// label 0 takes the three components left by label 2 down to one, while label 1 would leave two.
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
    // The old text makes leftovers visible: the whole file is compared below, so appending or
    // overwriting only its start would fail.
    WriteFile(result, "old content that must disappear\n");
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", "7", "--outpath", result});
    EXPECT_EQ(MaskTimes(run.out), c.expectedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string file = ReadFile(result);
    // The labels, a newline, then the printed seconds with no newline after them.
    const std::string key = "elapsed time: ";
    // The time differs between runs, so the expected text is cut from the unmasked output of this
    // same run.
    const std::size_t start = run.out.find(key);
    // Without a match the offsets below would be computed from npos, so the case has to stop here.
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = run.out.find('\n', start);
    const std::string printed = run.out.substr(start + key.size(), end - start - key.size());
    EXPECT_EQ(file, c.expectedFirstLine + "\n" + printed);
  }
}

// The two runs are compared with each other, not with a fixed label list. The status and label
// checks keep two equal failures from passing.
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
  // In the first instance both edges join 0 and 1, which leaves vertex 2 alone; the second has two
  // vertices and no edge.
  for (const std::string& content : {std::string("p 3 1 2\ne 0 1 0\ne 0 1 1\n"), std::string("p 2 0 0\n")}) {
    const std::string instance = dir + "/instance.txt";
    WriteFile(instance, content);
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--outpath", result});
    EXPECT_EQ(run.out, "The labels of the instance do not connect all its vertices.\n") << content;
    EXPECT_EQ(run.status, 1);
    // The test itself puts nothing at this path, so any content would come from the run.
    EXPECT_EQ(ReadFile(result), "") << "no result file is written";
  }
}

// Six labels hold the same edge, so all of them tie and the run's one draw U picks tie
// number floor(6 U), in the order that the library's sort leaves six equal counts.
TEST(Ruvo, PositiveSeedFixesTheDraw) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/tests/data/frame/six-ties.txt";
  std::vector<std::pair<int, int>> ties;  // (label, component count)
  for (int label = 0; label < 6; ++label) ties.emplace_back(label, 1);
  // std::sort promises no order for equal elements, so the table is sorted here rather than
  // assumed to be 0 to 5. The comparison must look at the count alone, as a tie-break by label
  // would impose another order.
  std::sort(ties.begin(), ties.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::set<int> reached;
  for (const int seed : {1, 2, 3, 4, 5, 6, 7, 8, 1000, 2147483647}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 engine(static_cast<std::uint64_t>(seed));
    // Scales the 64-bit draw to [0, 1): a draw of 2^63 gives 0.5 and so index 3. Draws close to
    // 2^64 round up to it as doubles and would give 1.0, hence index 6, past the end; the cap
    // keeps the index at 5 or below.
    const double u = std::min(static_cast<double>(engine()) * 0x1p-64, std::nextafter(1.0, 0.0));
    const int label = ties[static_cast<std::size_t>(std::floor(u * 6.0))].first;
    const ProcessResult run = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", std::to_string(seed)});
    EXPECT_EQ(MaskTimes(run.out), Block("1", "Labels: {" + std::to_string(label) + "}"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    reached.insert(label);
  }
  // If all seeds led to one label, the loop would also pass for a program that ignores its seed.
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
  // The second run proves replacement only if the longer label line is really in the file first.
  ASSERT_EQ(ReadFile(result).substr(0, 4), "2,0\n");
  const ProcessResult second = RunProgram(
      RUVO_PATH, {"--graph", std::string(MLST_SOURCE_DIR) + "/tests/data/frame/one-label.txt", "--outpath", result});
  ASSERT_EQ(second.status, 0);
  const std::string key = "elapsed time: ";
  const std::size_t start = second.out.find(key) + key.size();
  EXPECT_EQ(ReadFile(result), "0\n" + second.out.substr(start, second.out.find('\n', start) - start));
  std::filesystem::remove_all(dir);
}

}  // namespace
