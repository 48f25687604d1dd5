// PALVO run as a user would: header, progress lines, the summary block and the result
// file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

// A second name for the shared separator, not a copy, so the blocks expected here use the same
// text as the other tests that compare against it.
const std::string& kSeparator = kSeparatorLine;
// Far above the longest search limit used here, 0.2 seconds, so a slow start does not count as a
// hang.
constexpr double kSafetyTimeout = 20.0;

std::string Data(const std::string& name) {
  return std::string(MLST_SOURCE_DIR) + "/tests/data/solvers/" + name;
}

ProcessResult Palvo(const std::vector<std::string>& args) {
  return RunProgram(PALVO_PATH, args, kSafetyTimeout);
}

// These are the three lines that Cut counts as the head. The leading newline is the empty line,
// and the space before the last newline belongs to the compared text.
std::string Head(const std::string& graphLine) {
  return "\n" + graphLine + "\niteration | connected components | labels used - P set size \n";
}

// The lines before the search: the empty line, the graph line and the header.
RunParts Cut(const std::string& out) { return CutRun(out, 3); }

// The value -1 marks a line that could not be read; Parse returns it after recording the failure.
struct Progress {
  long long iteration = -1, components = -1, labels = -1, size = -1;
};

// Parses one progress line, failing the test when its form is wrong.
Progress Parse(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  // The order of the checks matters: the word count guards every index, and a first word longer
  // than one character leaves something before the colon. A population size of 0 is refused, since
  // at least one member is always kept. "0: 1 1 - 2" passes.
  const bool formed = words.size() == 5 && words[0].size() > 1 && words[0].back() == ':' &&
                      IsDecimal(words[0].substr(0, words[0].size() - 1)) && IsDecimal(words[1]) &&
                      IsDecimal(words[2]) && words[3] == "-" && IsDecimal(words[4]) && words[4] != "0";
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function has
  // to return a Progress.
  EXPECT_TRUE(formed) << "progress line: [" << line << "]";
  if (!formed) return {};
  // stoll stops at the first character that is no digit, so "12:" gives 12. Word 3 is the dash,
  // hence the jump to word 4.
  return {std::stoll(words[0]), std::stoll(words[1]), std::stoll(words[2]), std::stoll(words[4])};
}

const std::string kConvergedPath5 = kSeparator + kSeparator +
                                    "# of labels used: (2)\n"
                                    "Labels: {1,3}\n"
                                    "elapsed time: T\n" +
                                    kSeparator;
// Unlike the converged block, this one opens with a single separator and puts another between the
// verdict and the time.
const std::string kFailed = kSeparator + "FAILED TO CONVERGE\n" + kSeparator + "elapsed time: T\n" + kSeparator;

TEST(PalvoRun, ConvergedRunReportsTheBestInIncreasingOrderAndWritesIt) {
  const std::string dir = MakeTempDir();
  const std::string outpath = dir + "/result.txt";
  const ProcessResult result =
      Palvo({"--graph", Data("path5.txt"), "--t", "0.2", "--seed", "5", "--outpath", outpath});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const RunParts parts = Cut(result.out);
  EXPECT_EQ(parts.head, Head("Graph parameters: |V|=5, |E|=7, |Labels|=4"));
  // Labels 1 and 3 are the only connecting pair, and no single label connects.
  if (!parts.progress.empty()) {
    // A run may print no progress at all when its initial individual is already the best, so the
    // last line is checked only if there is one.
    const Progress last = Parse(parts.progress.back());
    EXPECT_EQ(last.components, 1);
    EXPECT_EQ(last.labels, 2);
  }
  EXPECT_EQ(MaskTimes(parts.block), kConvergedPath5);
  const std::string elapsed = ElapsedOf(parts.block);
  // The mask above hides the time, so it is checked apart: the run has to use its whole limit of
  // 0.2 seconds even though the optimum is found early.
  EXPECT_GE(std::strtod(elapsed.c_str(), nullptr), 0.2);
  // The file repeats the elapsed time digit for digit as printed, and has no newline after it.
  EXPECT_EQ(ReadFile(outpath), "1,3\n" + elapsed);
  // The file has to go first, since rmdir removes only an empty directory.
  std::remove(outpath.c_str());
  rmdir(dir.c_str());
}

TEST(PalvoRun, ProgressLinesOnlyWhenTheBestImproves) {
  const std::uint64_t seed = 9;
  const ProcessResult result =
      Palvo({"--graph", Data("random-20-12.txt"), "--t", "0.2", "--seed", std::to_string(seed)});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const RunParts parts = Cut(result.out);
  EXPECT_EQ(parts.head, Head("Graph parameters: |V|=20, |E|=42, |Labels|=12"));
  // With fewer than two lines the comparison of neighbours below would check nothing.
  ASSERT_GE(parts.progress.size(), 2u) << "seed " << seed;
  Progress previous;
  for (std::size_t i = 0; i < parts.progress.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", progress line " + parts.progress[i]);
    const Progress p = Parse(parts.progress[i]);
    // The population starts with one member and grows by at most one per iteration.
    EXPECT_LE(p.size, p.iteration + 2);
    if (i > 0) {
      EXPECT_GT(p.iteration, previous.iteration);
      EXPECT_LE(p.components, previous.components);
      // Components count first and labels only break a tie: going from 3 components with 2 labels
      // to 1 component with 5 labels is an improvement, while equal components need fewer labels.
      EXPECT_TRUE(p.components < previous.components || p.labels < previous.labels)
          << "a line without improvement on [" << parts.progress[i - 1] << "]";
    }
    previous = p;
  }
  // The best's values change only with a progress line, so the report shows the last one.
  if (previous.components <= 1) {
    // At most one component means converged, so the summary has to show the label count of the
    // last line.
    EXPECT_NE(parts.block.find("# of labels used: (" + std::to_string(previous.labels) + ")\n"),
              std::string::npos)
        << parts.block;
  } else {
    EXPECT_EQ(MaskTimes(parts.block), kFailed);
  }
}

struct FailureCase {
  const char* name;
  std::string instance;
  std::string graphLine;
  int components, labels;  // of the best at the end
};

TEST(PalvoRun, RunThatCannotConnectFailsToConverge) {
  const std::vector<FailureCase> cases = {
      {"two labels leave two components at best", "split.txt", "Graph parameters: |V|=4, |E|=3, |Labels|=3", 2,
       2},
      {"a vertex that no edge touches", "untouched-vertex.txt", "Graph parameters: |V|=4, |E|=3, |Labels|=3", 2,
       1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string outpath = dir + "/result.txt";
    const ProcessResult result =
        Palvo({"--graph", Data(c.instance), "--t", "0.1", "--seed", "12", "--outpath", outpath});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const RunParts parts = Cut(result.out);
    EXPECT_EQ(parts.head, Head(c.graphLine));
    // Even when one component is out of reach, the best still moves to the fewest components and
    // then to the fewest labels that give them.
    if (!parts.progress.empty()) {
      const Progress last = Parse(parts.progress.back());
      EXPECT_EQ(last.components, c.components);
      EXPECT_EQ(last.labels, c.labels);
    }
    EXPECT_EQ(MaskTimes(parts.block), kFailed);
    // A run that fails still writes its file, with -1 in place of the label list.
    EXPECT_EQ(ReadFile(outpath), "-1\n" + ElapsedOf(parts.block));
    std::remove(outpath.c_str());
    rmdir(dir.c_str());
  }
}

// With one label every mutation flips it, so the whole run follows from the first draw:
// an initial individual without the label is improved on in iteration 0.
TEST(PalvoRun, OneLabelRunFollowsFromTheInitialDraw) {
  // A seed whose first draw leaves the label out (above 0.5), and one that takes it in.
  std::uint64_t without = 0, with = 0;
  // Zero means "not found yet", which is why the seeds start at 1. The loop ends once both kinds
  // of first draw have turned up.
  for (std::uint64_t seed = 1; without == 0 || with == 0; ++seed) {
    std::mt19937_64 engine(seed);
    // Multiplying by 2^-64 scales the 64-bit draw to the range 0 to 1; a draw of 2^63 gives
    // exactly 0.5 and counts as taking the label in. This has to match how the program uses its
    // first draw, or the two cases swap.
    const bool leftOut = static_cast<double>(engine()) * 0x1p-64 > 0.5;
    std::uint64_t& slot = leftOut ? without : with;
    if (slot == 0) slot = seed;
  }
  const std::string report =
      kSeparator + kSeparator + "# of labels used: (1)\nLabels: {0}\nelapsed time: T\n" + kSeparator;
  const std::string head = Head("Graph parameters: |V|=2, |E|=1, |Labels|=1");
  // In the first case iteration 0 reaches one component with one label, and the size 2 shows that
  // the empty individual stays beside it: it has more components but fewer labels. In the second
  // case the initial individual is already the best, so no line appears.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {without, head + "0: 1 1 - 2\n" + report},
      {with, head + report},
  };
  for (const auto& [seed, expected] : cases) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ProcessResult result =
        Palvo({"--graph", Data("onelabel.txt"), "--t", "0.05", "--seed", std::to_string(seed)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(MaskTimes(result.out), expected);
  }
}

struct NoLabelCase {
  const char* name;
  std::string instance;
  std::string graphLine;
  std::string block;
  std::string firstLine;  // of the result file
};

TEST(PalvoRun, InstanceWithoutLabelsKeepsItsEmptyIndividual) {
  const std::string convergedEmpty =
      kSeparator + kSeparator + "# of labels used: (0)\nLabels: {\nelapsed time: T\n" + kSeparator;
  // Zero components count as connected too, so the instance without vertices converges. The first
  // line of the result file tells the outcomes apart: empty for a converged empty set, -1 for a
  // failure.
  const std::vector<NoLabelCase> cases = {
      {"three vertices stay apart", "nolabels.txt", "Graph parameters: |V|=3, |E|=0, |Labels|=0", kFailed,
       "-1"},
      {"one vertex is connected", "nolabels-one-vertex.txt", "Graph parameters: |V|=1, |E|=0, |Labels|=0",
       convergedEmpty, ""},
      {"no vertex: no component", "nolabels-no-vertex.txt", "Graph parameters: |V|=0, |E|=0, |Labels|=0",
       convergedEmpty, ""},
  };
  for (const NoLabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string outpath = dir + "/result.txt";
    const ProcessResult result =
        Palvo({"--graph", Data(c.instance), "--t", "0.05", "--seed", "1", "--outpath", outpath});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The best never changes, so no progress line is printed.
    EXPECT_EQ(MaskTimes(result.out), Head(c.graphLine) + c.block);
    EXPECT_EQ(ReadFile(outpath), c.firstLine + "\n" + ElapsedOf(result.out));
    std::remove(outpath.c_str());
    rmdir(dir.c_str());
  }
}

TEST(PalvoRun, SameSeedPrintsTheSameProgress) {
  const std::uint64_t seed = 23;
  // The limit is in time, not iterations, so the seed fixes the order of the lines but not how
  // many are printed.
  const std::vector<std::string> args = {"--graph", Data("random-20-12.txt"), "--t", "0.15", "--seed",
                                         std::to_string(seed)};
  const ProcessResult first = Palvo(args);
  const ProcessResult second = Palvo(args);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(first.err + second.err, "");
  const std::vector<std::string> a = Cut(first.out).progress;
  const std::vector<std::string> b = Cut(second.out).progress;
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(a.empty()) << "seed " << seed;
  // The run that reached fewer iterations printed a prefix of the other's lines.
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) EXPECT_EQ(a[i], b[i]) << "seed " << seed << ", line " << i;
}

}  // namespace
