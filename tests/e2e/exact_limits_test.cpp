// mlst-exact on large planted instances, stopped by its time limit or by SIGINT or
// SIGTERM in each phase of its run: the greedy start, the label domination, the starting
// cuts, the incumbent finder, the first LP and CBC's tree. Each run ends soon after its
// limit or signal with the final lines, the status of its cause and a result file that
// the checker accepts, and never claims a bound above the planted optimum. The bounds on
// when a run ends are generous robustness checks, not measures of speed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/launch.h"
#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

struct Planted {
  const char* name;
  std::vector<std::string> options;  // of mlst-generate
  int optimum;
};

// The counting bound equals the planted optimum on both: a run that knows it may report
// no other bound. Each test program generates them once, when a test first asks.
const std::map<std::string, Planted>& Instances() {
  static const std::map<std::string, Planted> instances{
      {"n10k", {"n10k", {"--vertices", "10000", "--labels", "7500", "--per-label", "2"}, 5000}},
      {"n200k", {"n200k", {"--vertices", "200000", "--labels", "20000", "--per-label", "100"}, 2000}},
  };
  return instances;
}

struct StopCase {
  const char* name;
  const char* instance;
  const char* limit;              // --t, "" for none
  const char* threads;            // --threads
  int signal;                     // 0: the limit ends the run
  double delay;                   // seconds from the graph's line to the signal
};

// So that a test's listing names the case instead of printing its bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// How long a run may take beyond its limit or signal: far more than it should, even
// built with the sanitizers on a busy machine; loading and generating included.
constexpr double kSlack = 30.0;

class ExactLimits : public ::testing::TestWithParam<StopCase> {
 protected:
  static void TearDownTestSuite() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
    paths_.clear();
  }

  static std::string Path(const Planted& planted) {
    const auto found = paths_.find(planted.name);
    if (found != paths_.end()) return found->second;
    if (dir_.empty()) dir_ = MakeTempDir();
    const std::string path = dir_ + "/" + planted.name + ".txt";
    std::vector<std::string> args{"--planted", "--seed", "1", "--out", path};
    args.insert(args.end(), planted.options.begin(), planted.options.end());
    const ProcessResult made = RunProgram(MLST_GENERATE_PATH, args);
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(ReadFile(path).rfind("c optimum " + std::to_string(planted.optimum) + "\n", 0), 0u);
    return paths_[planted.name] = path;
  }

  static std::string dir_;
  static std::map<std::string, std::string> paths_;
};

std::string ExactLimits::dir_;
std::map<std::string, std::string> ExactLimits::paths_;

TEST_P(ExactLimits, EndSoonWithTheFinalLinesAndNoFalseClaim) {
  const StopCase& c = GetParam();
  const Planted& planted = Instances().at(c.instance);
  const std::string instance = Path(planted);
  const std::string dir = MakeTempDir();
  const std::string result = dir + "/result.txt";
  WriteFile(result, "old");
  std::vector<std::string> args{"--graph", instance, "--outpath", result};
  if (*c.limit) args.insert(args.end(), {"--t", c.limit});
  args.insert(args.end(), {"--threads", c.threads});
  LaunchOptions options;
  options.timeoutSeconds = (c.signal != 0 ? c.delay : std::stod(c.limit)) + kSlack;
  if (c.signal != 0) {
    options.signalAfter = "Graph parameters";
    options.signalDelay = c.delay;
    options.signals = {c.signal};
  }
  const auto began = std::chrono::steady_clock::now();
  const ProcessResult run = Launch(MLST_EXACT_PATH, args, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Not killed by the timeout (SIGKILL) nor by a signal of its own.
  ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << " after " << seconds << " s\n" << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, c.signal == 0 ? 0 : 128 + c.signal) << run.out;

  const std::vector<std::string> lines = Lines(run.out);
  int best = -1, bound = -1, count = -1;
  bool gap = false;
  for (const std::string& line : lines) {
    if (line.rfind("bound: ", 0) == 0) {
      // Every state on the way: no bound above the optimum, no set below it.
      EXPECT_LE(std::stoi(line.substr(7)), planted.optimum) << line;
      EXPECT_GE(std::stoi(line.substr(line.find(" best: ") + 7)), planted.optimum) << line;
    } else if (line.rfind("best ", 0) == 0) {
      best = std::stoi(line.substr(5));
      bound = std::stoi(line.substr(line.find(", lower bound ") + 14));
    } else if (line.rfind("optimum ", 0) == 0) {
      best = bound = std::stoi(line.substr(8));
    } else if (line.rfind("relative gap: ", 0) == 0) {
      gap = true;
      EXPECT_NEAR(std::stod(line.substr(14)), (best - bound) / static_cast<double>(best), 1e-4);
    } else if (line.rfind("# of labels used: (", 0) == 0) {
      count = std::stoi(line.substr(19));
    }
  }
  ASSERT_GE(best, 0) << run.out;
  EXPECT_EQ(count, best);
  // Too large to close in the time given: stopped with a gap; the counting bound is known
  // from the first second on and is the optimum here.
  EXPECT_TRUE(gap) << run.out;
  EXPECT_EQ(bound, planted.optimum);
  EXPECT_GE(best, planted.optimum);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], "----------------------");
  EXPECT_EQ(lines[lines.size() - 2].rfind("elapsed time: ", 0), 0u);
  const ProcessResult check = RunProgram(MLST_CHECK_PATH, {"--graph", instance, "--result", result});
  EXPECT_EQ(check.out, "feasible: " + std::to_string(best) + " labels, 1 component\n");
  std::filesystem::remove_all(dir);
}

// The limits and signal times aim at each phase of a release build's run. On n = 200,000
// (loaded in 0.25 s): the label domination until 0.75 s, the greedy start until 1.2 s
// (then the first line), the starting cuts until 1.7 s, the incumbent finder (30% of the
// time left, at most 30 s), then the first LP, which alone takes minutes to finish. On
// n = 10,000 all before the finder takes 0.3 s; the finder then finds the optimum in
// about 2 s, which ends a run without a limit.
const StopCase kCases[] = {
    {"n10k_limit_0_01", "n10k", "0.01", "1", 0, 0.0},
    {"n10k_sigint_in_the_finder", "n10k", "", "1", SIGINT, 0.3},
    {"n200k_limit_0_01_in_the_loading", "n200k", "0.01", "1", 0, 0.0},
    {"n200k_limit_0_5_in_the_domination", "n200k", "0.5", "1", 0, 0.0},
    {"n200k_limit_1_two_threads_in_the_greedy_start", "n200k", "1", "2", 0, 0.0},
    {"n200k_limit_1_6_in_the_starting_cuts", "n200k", "1.6", "1", 0, 0.0},
    {"n200k_limit_4_in_the_first_lp", "n200k", "4", "1", 0, 0.0},
    {"n200k_sigint_at_once", "n200k", "", "1", SIGINT, 0.0},
    {"n200k_sigterm_in_the_domination", "n200k", "", "1", SIGTERM, 0.3},
    {"n200k_sigint_in_the_greedy_start", "n200k", "", "1", SIGINT, 0.75},
    {"n200k_sigterm_in_the_starting_cuts", "n200k", "", "1", SIGTERM, 1.25},
    {"n200k_sigint_in_the_finder_two_threads", "n200k", "", "2", SIGINT, 3.0},
    {"n200k_sigterm_in_the_first_lp", "n200k", "30", "1", SIGTERM, 13.0},
};

INSTANTIATE_TEST_SUITE_P(LargePlanted, ExactLimits, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
