// Golden runs: the seeded output of the three solvers and mlst-search, compared byte for byte (times
// masked) with files kept in tests/golden/. A change of tie order, draw order or of the
// standard library's sort shows here even when every program still finds a good answer.
//
// To accept a deliberate change of output, rewrite the files and review the diff:
//   MLST_UPDATE_GOLDEN=1 ./build/tests/e2e_golden_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

// Progress lines kept of a search run; enough to pin the first draws without
// depending on how many iterations a loaded machine gets through.
constexpr int kProgressLines = 20;

struct GoldenCase {
  const char* file;  // in tests/golden/
  const char* program;
  std::string instance;  // relative to the source tree
  std::vector<std::string> options;
  // Lines before the first progress line of a search run; 0 keeps the whole output.
  // A search run is kept up to its summary block, at most kProgressLines progress lines.
  int headLines;
};

std::string Source(const std::string& relative) { return std::string(MLST_SOURCE_DIR) + "/" + relative; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The part of a search run the golden file holds: the lines before the first progress
// line, then the progress lines, cut at the summary block and at kProgressLines.
std::string SearchPrefix(const std::string& out, int headLines) {
  const RunParts parts = CutRun(out, headLines);
  std::string prefix = parts.head;
  for (std::size_t i = 0; i < parts.progress.size() && i < kProgressLines; ++i) {
    prefix += parts.progress[i] + "\n";
  }
  return prefix;
}

const std::vector<GoldenCase>& Cases() {
  static const std::vector<GoldenCase> cases{
      {"ruvo-small.txt", RUVO_PATH, "examples/small.txt", {}, 0},
      {"ruvo-planted-40-8.txt", RUVO_PATH, "examples/planted-40-8.txt", {}, 0},
      {"ruvo-planted-100-30.txt", RUVO_PATH, "examples/planted-100-30.txt", {}, 0},
      {"ruvo-random-30-20-0.2.txt", RUVO_PATH, "examples/random-30-20-0.2.txt", {}, 0},
      {"ruvo-random-100-50-0.05.txt", RUVO_PATH, "examples/random-100-50-0.05.txt", {}, 0},
      // Every iteration prints, so 20 lines arrive within milliseconds.
      {"dornik-random-30-20-0.2.txt", DORNIK_PATH, "examples/random-30-20-0.2.txt", {"--t", "1"}, 4},
      // Only improvements print: the best reaches 6 labels by iteration 925 and the
      // planted instance its optimum of 4 by iteration 28, so no line depends on speed.
      {"palvo-random-30-20-0.2.txt", PALVO_PATH, "examples/random-30-20-0.2.txt", {"--t", "1"}, 3},
      {"palvo-planted-40-8.txt", PALVO_PATH, "examples/planted-40-8.txt", {"--t", "1"}, 3},
      // Iteration budgets: the whole run repeats on any machine. The full scan, the draw
      // mode, and four walks on threads, whose rounds keep the result the same.
      {"search-random-100-50-0.05.txt", MLST_SEARCH_PATH, "examples/random-100-50-0.05.txt",
       {"--iterations", "3000"}, 0},
      {"search-draw-random-100-50-0.05.txt", MLST_SEARCH_PATH, "examples/random-100-50-0.05.txt",
       {"--iterations", "3000", "--full-scan", "0"}, 0},
      {"search-threads-random-100-50-0.05.txt", MLST_SEARCH_PATH, "examples/random-100-50-0.05.txt",
       {"--iterations", "3000", "--full-scan", "0", "--threads", "4"}, 0},
  };
  return cases;
}

TEST(Golden, SeededOutputsStayTheSame) {
  const bool update = std::getenv("MLST_UPDATE_GOLDEN") != nullptr;
  for (const GoldenCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"--graph", Source(c.instance), "--seed", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult run = RunProgram(c.program, args, 30.0);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    std::string actual = MaskTimes(run.out);
    if (c.headLines > 0) actual = SearchPrefix(actual, c.headLines);
    const std::string path = Source(std::string("tests/golden/") + c.file);
    if (update) {
      WriteFile(path, actual);
      continue;
    }
    const std::string expected = ReadFile(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    if (c.headLines == 0) {
      EXPECT_EQ(actual, expected);
      continue;
    }
    // A faster machine may find a later improvement than the run that wrote the file;
    // every line the file has must be there, in order.
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    ASSERT_GE(got.size(), want.size()) << actual;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
}

}  // namespace
