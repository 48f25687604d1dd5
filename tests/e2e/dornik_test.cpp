// Dornik run as a user would: parameter lines, progress lines, the summary block and the
// result file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

// Expected blocks are built from this text, and two tests use its length to compare just the start
// of a block.
const std::string& kSeparator = kSeparatorLine;
// Far above the --t values passed through Dornik, which are at most 0.2, so a normal run ends by
// its own limit and only a hanging one gets this far.
constexpr double kSafetyTimeout = 20.0;

std::string Data(const std::string& name) {
  return std::string(MLST_SOURCE_DIR) + "/tests/data/solvers/" + name;
}

ProcessResult Dornik(const std::vector<std::string>& args) {
  return RunProgram(DORNIK_PATH, args, kSafetyTimeout);
}

// Whether `text` is how the stream's default format (%g, six digits) prints its value.
bool IsDefaultFormat(const std::string& text) {
  // An empty text holds no number, so it is turned away before strtod, which would stop at once on
  // the terminator and report 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5s" leaves end on the 's' and fails
  // here.
  if (*end != '\0') return false;
  char printed[64];
  std::snprintf(printed, sizeof printed, "%g", value);
  // Printing the parsed value again catches every other spelling: "0.20" comes back as "0.2" and
  // "0.1234567" as "0.123457", and neither equals its source.
  return text == printed;
}

// The lines before the search: the empty line, the graph line, the parameter line and the header.
RunParts Cut(const std::string& out) { return CutRun(out, 4); }

// The fields stay as printed text, so the tests can check their format and compare two runs
// character by character; numbers are made with strtod where an order is tested.
struct Progress {
  std::string iteration, gamma, best, time;
};

// Parses one progress line, failing the test when its form is wrong.
Progress Parse(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  // The count comes first because the later conditions index words[0] to words[4]. A line such as
  // "3: 2 2 time: 0.01" passes and yields iteration "3", gamma "2", best "2" and time "0.01"; the
  // size test on the first word demands something before the colon.
  const bool formed = words.size() == 5 && words[0].size() > 1 && words[0].back() == ':' &&
                      IsDecimal(words[0].substr(0, words[0].size() - 1)) && !words[1].empty() &&
                      !words[2].empty() && words[3] == "time:" && !words[4].empty();
  // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be used in a
  // function that returns Progress.
  EXPECT_TRUE(formed) << "progress line: [" << line << "]";
  if (!formed) return {};
  return {words[0].substr(0, words[0].size() - 1), words[1], words[2], words[4]};
}

// A malformed line still adds an entry, one of empty strings, so index i here is index i in
// `lines`. The progress test relies on that to show the raw line beside a failure.
std::vector<Progress> ParseAll(const std::vector<std::string>& lines) {
  std::vector<Progress> parsed;
  for (const std::string& line : lines) parsed.push_back(Parse(line));
  return parsed;
}

// Produces the same four lines that Cut splits off, the leading "\n" being the empty one. The
// space before the last newline is part of the expected output.
std::string Head(const std::string& graphLine, const std::string& parameterLine) {
  return "\n" + graphLine + "\n" + parameterLine + "\niteration | gamma | optimal performance found \n";
}

// `options` are appended to the arguments common to the cases, and `head` is the whole text
// expected before the first progress line.
struct HeadCase {
  const char* name;
  std::string instance;
  std::vector<std::string> options;
  std::string head;
};

TEST(DornikRun, PrintsGraphAndParameterLines) {
  const std::string path5 = "Graph parameters: |V|=5, |E|=7, |Labels|=4";
  // path5.txt has four labels, so its default N is 10 x 4 = 40, and twelve labels give 120. The
  // last case passes one option as two arguments and one joined with '=', so both spellings are
  // covered.
  const std::vector<HeadCase> cases = {
      {"defaults: N = 10 x L, rho 0.1, alpha 0.7", "path5.txt", {}, Head(path5, "CE N=40 rho=0.1 alpha=0.7")},
      {"defaults on twelve labels", "random-20-12.txt", {},
       Head("Graph parameters: |V|=20, |E|=42, |Labels|=12", "CE N=120 rho=0.1 alpha=0.7")},
      {"given values", "path5.txt", {"--N", "25", "--rho", "0.25", "--alpha", "0.5"},
       Head(path5, "CE N=25 rho=0.25 alpha=0.5")},
      {"six significant digits", "path5.txt", {"--rho", "0.123456789", "--alpha=0.99"},
       Head(path5, "CE N=40 rho=0.123457 alpha=0.99")},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--graph", Data(c.instance), "--t", "0.05", "--seed", "3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult result = Dornik(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const RunParts parts = Cut(result.out);
    EXPECT_EQ(parts.head, c.head);
    // ASSERT, since front() on an empty vector would be undefined behaviour.
    ASSERT_FALSE(parts.progress.empty());
    EXPECT_EQ(Parse(parts.progress.front()).iteration, "1");
  }
}

TEST(DornikRun, ProgressLinesCountIterationsAndStopAfterTheTimeLimit) {
  // The same limit as the "0.2" in the arguments below; the two must change together.
  const double limit = 0.2;
  const ProcessResult result = Dornik({"--graph", Data("random-20-12.txt"), "--t", "0.2", "--seed", "9"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const RunParts parts = Cut(result.out);
  const std::vector<Progress> progress = ParseAll(parts.progress);
  ASSERT_FALSE(progress.empty());
  double previousBest = 0, previousTime = 0;
  for (std::size_t i = 0; i < progress.size(); ++i) {
    const Progress& p = progress[i];
    SCOPED_TRACE("progress line " + parts.progress[i]);
    // Iterations are numbered from 1 without gaps, so the entry at index 0 must read "1".
    EXPECT_EQ(p.iteration, std::to_string(i + 1));
    EXPECT_TRUE(IsDefaultFormat(p.gamma));
    EXPECT_TRUE(IsDefaultFormat(p.best));
    EXPECT_TRUE(IsDefaultFormat(p.time));
    const double gamma = std::strtod(p.gamma.c_str(), nullptr);
    const double best = std::strtod(p.best.c_str(), nullptr);
    const double time = std::strtod(p.time.c_str(), nullptr);
    // The update sees every row of the iteration, the row at gamma among them.
    EXPECT_LE(best, gamma);
    // The first line has no predecessor, so the zeros set before the loop are never compared.
    // Equal values pass: an iteration may bring no better score, and six digits can hide a small
    // step in time.
    if (i > 0) {
      EXPECT_LE(best, previousBest);
      EXPECT_GE(time, previousTime);
    }
    // The stop test follows the line: only the last line may show the limit reached.
    // It need not: an iteration cut short at the limit prints no line.
    if (i + 1 < progress.size()) {
      // Less or equal, because of rounding: a time of 0.19999996 is below the limit but prints as
      // "0.2".
      EXPECT_LE(time, limit);
    }
    // When the last line shows, say, 0.198, the run must have stopped in an iteration that printed
    // nothing, so the elapsed time in the closing block has to prove that the limit was reached.
    if (i + 1 == progress.size() && time < limit) {
      EXPECT_GE(std::strtod(ElapsedOf(parts.block).c_str(), nullptr), limit) << "stopped before the limit";
    }
    previousBest = best;
    previousTime = time;
  }
  EXPECT_EQ(parts.block.substr(0, kSeparator.size()), kSeparator);
}

// `block` has its times replaced by T, because they differ from run to run; the test checks the
// real elapsed time on its own.
struct ConvergedCase {
  const char* name;
  std::string instance;
  std::string head;
  std::string bestScore;  // the best score of the last progress line
  std::string block;      // times masked
  std::string firstLine;  // of the result file
};

TEST(DornikRun, ConvergedRunReportsTheBestSetAndWritesIt) {
  // Both best scores equal the number of labels used: 2 for {1,3} and 0 for the empty set.
  const std::vector<ConvergedCase> cases = {
      {"labels 1 and 3 are the only connecting pair, and no single label connects", "path5.txt",
       Head("Graph parameters: |V|=5, |E|=7, |Labels|=4", "CE N=40 rho=0.1 alpha=0.7"), "2",
       kSeparator + kSeparator + "# of labels used: (2)\nLabels: {1,3}\nelapsed time: T\n" + kSeparator,
       "1,3"},
      {"one vertex is connected by the empty set", "one-vertex.txt",
       Head("Graph parameters: |V|=1, |E|=0, |Labels|=2", "CE N=20 rho=0.1 alpha=0.7"), "0",
       kSeparator + kSeparator + "# of labels used: (0)\nLabels: {\nelapsed time: T\n" + kSeparator, ""},
  };
  for (const ConvergedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string outpath = dir + "/result.txt";
    const ProcessResult result =
        Dornik({"--graph", Data(c.instance), "--t", "0.2", "--seed", "5", "--outpath", outpath});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const RunParts parts = Cut(result.out);
    EXPECT_EQ(parts.head, c.head);
    ASSERT_FALSE(parts.progress.empty());
    EXPECT_EQ(Parse(parts.progress.back()).best, c.bestScore);
    EXPECT_EQ(MaskTimes(parts.block), c.block);
    const std::string elapsed = ElapsedOf(parts.block);
    EXPECT_TRUE(IsDefaultFormat(elapsed)) << elapsed;
    // A converged run still searches until its limit, so the elapsed time may not be below the
    // value of --t.
    EXPECT_GE(std::strtod(elapsed.c_str(), nullptr), 0.2);
    // The second line repeats the block's elapsed time character for character, with no newline
    // after it. For the empty set the first line is empty, so the file starts with a newline.
    EXPECT_EQ(ReadFile(outpath), c.firstLine + "\n" + elapsed);
    // rmdir removes only empty directories, so the result file has to go first.
    std::remove(outpath.c_str());
    rmdir(dir.c_str());
  }
}

struct FailureCase {
  const char* name;
  std::string instance;
  std::string graphLine;
  std::string bestScore;  // the best score of the last progress line
};

TEST(DornikRun, RunWhoseBestSetDoesNotConnectFailsToConverge) {
  // The notes beside the scores add a term in L ln L to the number of labels. With L = 3 it is 3 x
  // 1.098612 = 3.29584, which gives 5.29584 for two labels and 4.29584 for one. With L = 1 the
  // logarithm is 0, so the term vanishes and the empty set scores 0 without connecting the two
  // vertices.
  const std::vector<FailureCase> cases = {
      {"labels that cannot connect the graph", "split.txt",
       "Graph parameters: |V|=4, |E|=3, |Labels|=3", "5.29584"},  // 2 + 1 x 3 ln 3
      {"a vertex that no edge touches", "untouched-vertex.txt",
       "Graph parameters: |V|=4, |E|=3, |Labels|=3", "4.29584"},  // 1 + 1 x 3 ln 3
      {"two labels: the empty set scores below L yet leaves two components", "twolabels.txt",
       "Graph parameters: |V|=2, |E|=2, |Labels|=2", "1.38629"},  // 0 + 1 x 2 ln 2
      {"one label: the empty set scores 0 and stays best", "onelabel.txt",
       "Graph parameters: |V|=2, |E|=1, |Labels|=1", "0"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string outpath = dir + "/result.txt";
    const ProcessResult result =
        Dornik({"--graph", Data(c.instance), "--t", "0.1", "--seed", "12", "--outpath", outpath});
    // Failing to converge is a normal outcome with status 0; it shows in the block's text and in
    // the -1 of the result file.
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const RunParts parts = Cut(result.out);
    ASSERT_FALSE(parts.progress.empty());
    EXPECT_EQ(Parse(parts.progress.back()).best, c.bestScore);
    // One separator stands before the message, where a converged run prints two before its label
    // count.
    EXPECT_EQ(MaskTimes(parts.block), kSeparator + "FAILED TO CONVERGE\n\nelapsed time: T\n" + kSeparator);
    const std::string elapsed = ElapsedOf(parts.block);
    EXPECT_TRUE(IsDefaultFormat(elapsed)) << elapsed;
    EXPECT_EQ(ReadFile(outpath), "-1\n" + elapsed);
    std::remove(outpath.c_str());
    rmdir(dir.c_str());
  }
}

TEST(DornikRun, InstanceWithoutLabelsIsRefused) {
  const std::string dir = MakeTempDir();
  const std::string outpath = dir + "/result.txt";
  const ProcessResult result =
      Dornik({"--graph", Data("nolabels.txt"), "--t", "0.1", "--outpath", outpath});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  // The whole output is compared, so the refusal must come before the graph and parameter lines.
  EXPECT_EQ(result.out, "The instance has no labels.\n");
  struct stat info;
  // stat returns 0 only when it finds the path, so a nonzero result means that no file was
  // created.
  EXPECT_NE(stat(outpath.c_str(), &info), 0) << "no result file for a refused run";
  std::remove(outpath.c_str());
  rmdir(dir.c_str());
}

TEST(DornikRun, NanRarityOrSmoothingIsRefused) {
  const std::string rhoMessage = "The rarity parameter rho should be in the (0,1) range.\n";
  const std::string alphaMessage = "The smoothing parameter alpha should be in the (0,1) range.\n";
  // Comparisons with NaN are false, so a range test written as "too low or too high" would let it
  // through. The last case gives a valid rho, so that only alpha can cause the refusal.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--rho", "nan"}, rhoMessage},
      {{"--alpha", "nan"}, alphaMessage},
      {{"--rho", "0.5", "--alpha", "nan"}, alphaMessage},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = {"--graph", Data("path5.txt"), "--t", "0.05"};
    args.insert(args.end(), options.begin(), options.end());
    const ProcessResult result = Dornik(args);
    SCOPED_TRACE(options.front() + " " + options.back());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, message);
  }
}

TEST(DornikRun, NanTimeLimitNeverEndsTheSearch) {
  // No elapsed time compares as having reached NaN, so the run has to be stopped from outside.
  // RunProgram is called directly to do so after 0.3 instead of kSafetyTimeout. With SIGTERM being
  // 15, the expected status is 143.
  const ProcessResult result = RunProgram(DORNIK_PATH, {"--graph", Data("path5.txt"), "--t", "nan"}, 0.3);
  EXPECT_EQ(result.status, 128 + SIGTERM) << "the run ended by itself";
  EXPECT_EQ(result.err, "");
  const RunParts parts = Cut(result.out);
  EXPECT_EQ(parts.head, Head("Graph parameters: |V|=5, |E|=7, |Labels|=4", "CE N=40 rho=0.1 alpha=0.7"));
  EXPECT_FALSE(parts.progress.empty());
  EXPECT_EQ(parts.block.substr(0, kSeparator.size()), kSeparator) << "the stop reports the best set";
}

TEST(DornikRun, SameSeedDrawsTheSameIterations) {
  const std::vector<std::string> args = {"--graph", Data("random-20-12.txt"), "--t", "0.15", "--seed", "17"};
  const ProcessResult first = Dornik(args);
  const ProcessResult second = Dornik(args);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(first.err + second.err, "");
  const std::vector<Progress> a = ParseAll(Cut(first.out).progress);
  const std::vector<Progress> b = ParseAll(Cut(second.out).progress);
  // The limit is wall-clock time, so two equal runs may finish different numbers of iterations.
  // Only the iterations both have are compared, and their time fields are left out.
  const std::size_t common = std::min(a.size(), b.size());
  // At least two iterations, so that the comparison reaches past the first draw and cannot pass on
  // an empty range.
  ASSERT_GE(common, 2u);
  for (std::size_t i = 0; i < common; ++i) {
    SCOPED_TRACE("seed 17, iteration " + std::to_string(i + 1));
    EXPECT_EQ(a[i].iteration, b[i].iteration);
    EXPECT_EQ(a[i].gamma, b[i].gamma);
    EXPECT_EQ(a[i].best, b[i].best);
  }
}

}  // namespace
