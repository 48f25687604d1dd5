// Around the edges of a run, end to end: result files that are written whole or not at
// all, the stop on SIGINT and SIGTERM, a stepped calendar clock, memory against the
// programs' own estimates, and standard output that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crossentropy/crossentropy.h"
#include "evolutionary/evolutionary.h"
#include "greedy/greedy.h"
#include "tests/support/launch.h"
#include "tests/support/output.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

namespace fs = std::filesystem;

// Label 0 alone connects; labels 1 and 2 each leave two components.
const std::string kInstance = "p 3 4 3\ne 0 1 0\ne 1 2 0\ne 0 1 1\ne 1 2 2\n";

struct Program {
  const char* name;
  std::string path;
  std::vector<std::string> extra;  // a short time limit for the searches
};

std::vector<Program> Programs() {
  return {{"Ruvo", RUVO_PATH, {"--seed", "3"}},
          {"Dornik", DORNIK_PATH, {"--seed", "3", "--t", "0.05"}},
          {"PALVO", PALVO_PATH, {"--seed", "3", "--t", "0.05"}},
          {"mlst-search", MLST_SEARCH_PATH, {"--seed", "3", "--iterations", "50"}},
          {"mlst-exact", MLST_EXACT_PATH, {}}};
}

std::vector<std::string> Args(const std::string& instance, const Program& program,
                              const std::vector<std::string>& more = {}) {
  std::vector<std::string> args{"--graph", instance};
  args.insert(args.end(), program.extra.begin(), program.extra.end());
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A temporary folder with kInstance in it, removed with everything in it at the end.
struct Workspace {
  Workspace() : dir(MakeTempDir()), instance(dir + "/instance.txt") { WriteFile(instance, kInstance); }
  ~Workspace() { fs::remove_all(dir); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  const std::string dir;
  const std::string instance;
};

// The names in `dir`, so that a left-over temporary file shows.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The summary block of a finished run: the labels it lists ("" for none, nullopt when
// it failed to converge) and the elapsed seconds as printed.
struct Summary {
  std::optional<std::string> labels;
  std::string elapsed;
};

std::optional<Summary> ReadSummary(const std::string& out) {
  const std::size_t time = out.rfind("elapsed time: ");
  if (time == std::string::npos) return std::nullopt;
  Summary summary;
  summary.elapsed = out.substr(time + 14, out.find('\n', time) - time - 14);
  const std::size_t labels = out.rfind("Labels: {");
  if (out.find("FAILED TO CONVERGE") != std::string::npos || labels == std::string::npos) return summary;
  const std::size_t begin = labels + 9;
  const std::size_t end = out.find_first_of("}\n", begin);
  summary.labels = out.substr(begin, end - begin);
  return summary;
}

// The result file that `summary` stands for, as the run should have written it.
std::string ResultFor(const Summary& summary) {
  return (summary.labels ? *summary.labels : std::string("-1")) + "\n" + summary.elapsed;
}

// ---------------------------------------------------------------------------------------
// Result files

// Every failure to write a result keeps the old file and leaves no temporary file; the
// summary stands, one line says why, the status is 1.
TEST(ResultFiles, FailedWritesKeepTheOldFile) {
  enum class Target { OldFile, Fifo, FullDevice };
  struct Case {
    const char* name;
    Target target;
    long long fileSizeLimit;
    const char* injected;  // a system call made to fail under strace, or nullptr
    const char* verb;
    const char* reason;    // the line that says why: "cannot VERB PATH: REASON"
  };
  const std::vector<Case> cases{
      {"a file-size limit below the result's size", Target::OldFile, 2, nullptr, "write", "File too large"},
      {"a full disk: flushing fails", Target::OldFile, -1, "fsync:error=ENOSPC", "write", "No space left on device"},
      {"the rename fails", Target::OldFile, -1, "rename:error=EIO", "replace", "Input/output error"},
      {"a full device", Target::FullDevice, -1, nullptr, "write", "No space left on device"},
      {"a FIFO without a reader", Target::Fifo, -1, nullptr, "write", "No such device or address"},
  };
  const bool strace = fs::exists("/usr/bin/strace");
  for (const Case& c : cases) {
    for (const Program& program : Programs()) {
      SCOPED_TRACE(std::string(program.name) + ": " + c.name);
      if (c.injected != nullptr && !strace) {
        ADD_FAILURE() << "strace is missing (./bootstrap.sh installs it)";
        continue;
      }
      const Workspace work;
      const std::string result = c.target == Target::FullDevice ? "/dev/full" : work.dir + "/result.txt";
      const std::string old = "9,9,9\n1.5";
      if (c.target == Target::Fifo) {
        ASSERT_EQ(mkfifo(result.c_str(), 0600), 0);
      }
      if (c.target == Target::OldFile) WriteFile(result, old);
      LaunchOptions options;
      options.fileSizeLimit = c.fileSizeLimit;
      std::string path = program.path;
      std::vector<std::string> args = Args(work.instance, program, {"--outpath", result});
      if (c.injected != nullptr) {
        // The leak checker cannot run under a tracer.
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        args.insert(args.begin(), {"-f", "-qq", "-o", "/dev/null", "-e", std::string("inject=") + c.injected, path});
        path = "/usr/bin/strace";
      }
      const ProcessResult run = Launch(path, args, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "");
      const std::optional<Summary> summary = ReadSummary(run.out);
      ASSERT_TRUE(summary) << run.out;
      const std::string line = std::string("cannot ") + c.verb + " " + result + ": " + c.reason + "\n";
      ASSERT_GE(run.out.size(), line.size());
      EXPECT_EQ(run.out.find(line), run.out.size() - line.size()) << run.out;
      if (c.target == Target::OldFile) {
        EXPECT_EQ(ReadFile(result), old);
      }
      std::vector<std::string> expected{"instance.txt"};
      if (c.target != Target::FullDevice) expected.push_back("result.txt");
      EXPECT_EQ(Entries(work.dir), expected);
    }
  }
}

// A result path that is not a regular file but can be written keeps working, and an
// old regular file is replaced whole.
TEST(ResultFiles, WritablePathsGetTheWholeResult) {
  const Workspace work;
  const std::string& dir = work.dir;
  const std::string& instance = work.instance;
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const ProcessResult toStdout = Launch(program.path, Args(instance, program, {"--outpath", "/dev/stdout"}), {});
    EXPECT_EQ(toStdout.status, 0);
    const std::size_t end = toStdout.out.rfind(kSeparatorLine);
    ASSERT_NE(end, std::string::npos) << toStdout.out;
    const std::optional<Summary> summary = ReadSummary(toStdout.out);
    ASSERT_TRUE(summary);
    EXPECT_EQ(toStdout.out.substr(end + kSeparatorLine.size()), ResultFor(*summary));

    const std::string result = dir + "/result.txt";
    WriteFile(result, "1,2,3,4,5,6,7,8,9,10,11,12\n99.5\nan old tail");
    const ProcessResult toFile = Launch(program.path, Args(instance, program, {"--outpath", result}), {});
    EXPECT_EQ(toFile.status, 0);
    const std::optional<Summary> written = ReadSummary(toFile.out);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadFile(result), ResultFor(*written));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"instance.txt", "result.txt"}));
  }
}

// Two runs writing one path at once leave one of the two results, never a mixture.
TEST(ResultFiles, TwoWritersLeaveOneWholeResult) {
  const std::string dir = MakeTempDir();
  const std::string first = dir + "/first.txt";
  const std::string second = dir + "/second.txt";
  WriteFile(first, kInstance);
  // Only labels 1 and 2 together connect, so the result lists both, in either order.
  WriteFile(second, "p 3 2 3\ne 0 1 1\ne 1 2 2\n");
  const std::string result = dir + "/result.txt";
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ProcessResult a, b;
    std::thread other([&] { b = Launch(RUVO_PATH, {"--graph", second, "--outpath", result}, {}); });
    a = Launch(RUVO_PATH, {"--graph", first, "--outpath", result}, {});
    other.join();
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    const std::string content = ReadFile(result);
    const std::optional<Summary> sa = ReadSummary(a.out);
    const std::optional<Summary> sb = ReadSummary(b.out);
    ASSERT_TRUE(sa && sb);
    EXPECT_TRUE(content == ResultFor(*sa) || content == ResultFor(*sb)) << content;
  }
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"first.txt", "result.txt", "second.txt"}));
  fs::remove_all(dir);
}

#ifdef MLST_GENERATE_PATH
// The generator's instance file, too, is replaced whole or not at all.
TEST(ResultFiles, GeneratorKeepsTheOldInstanceOnAFailedWrite) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  WriteFile(path, kInstance);
  LaunchOptions options;
  options.fileSizeLimit = 4096;
  const ProcessResult run = Launch(MLST_GENERATE_PATH,
                                   {"--vertices", "300", "--labels", "50", "--density", "0.2", "--seed", "1",
                                    "--out", path},
                                   options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "mlst-generate: cannot write " + path + ": File too large\n");
  EXPECT_EQ(ReadFile(path), kInstance);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"instance.txt"}));
  fs::remove_all(dir);
}
#endif

// ---------------------------------------------------------------------------------------
// Stopping on a signal

#ifdef MLST_CHECK_PATH
// The first SIGINT or SIGTERM to a search without a time limit ends it with its summary,
// a result file that holds the summary's set, and status 128 + the signal; the checker
// agrees with the summary.
TEST(Signals, FirstSignalStopsWithTheReport) {
  const Workspace work;
  const std::string& dir = work.dir;
  // mlst-search gets an instance whose optimum it cannot prove, so that only the signal
  // ends it before its huge iteration budget.
  const std::string unproven = std::string(MLST_SOURCE_DIR) + "/examples/random-30-20-0.2.txt";
  const std::vector<Program> searches{{"Dornik", DORNIK_PATH, {"--seed", "4"}},
                                      {"PALVO", PALVO_PATH, {"--seed", "4"}},
                                      {"mlst-search", MLST_SEARCH_PATH, {"--seed", "4", "--iterations", "2000000000"}}};
  for (const Program& program : searches) {
    const std::string& instance = program.path == MLST_SEARCH_PATH ? unproven : work.instance;
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(program.name) + ", signal " + std::to_string(signal));
      const std::string result = dir + "/result.txt";
      WriteFile(result, "old");
      LaunchOptions options;
      options.signalAfter = "iteration | ";
      options.signals = {signal};
      const ProcessResult run = Launch(program.path, Args(instance, program, {"--outpath", result}), options);
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 128 + signal);
      EXPECT_EQ(run.err, "");
      const std::optional<Summary> summary = ReadSummary(run.out);
      ASSERT_TRUE(summary) << run.out;
      EXPECT_EQ(run.out.substr(run.out.size() - kSeparatorLine.size()), kSeparatorLine);
      EXPECT_EQ(ReadFile(result), ResultFor(*summary));

      const ProcessResult check = RunProgram(MLST_CHECK_PATH, {"--graph", instance, "--result", result});
      if (summary->labels) {
        const std::size_t count = summary->labels->empty() ? 0 : 1 + std::count(summary->labels->begin(),
                                                                                   summary->labels->end(), ',');
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.out, "feasible: " + std::to_string(count) + (count == 1 ? " label" : " labels") +
                                 ", 1 component\n");
      } else {
        EXPECT_EQ(check.status, 1) << check.out;
      }
    }
  }
}
#endif

#if defined(MLST_GENERATE_PATH) && defined(MLST_CHECK_PATH)
// mlst-exact without a time limit on a planted instance that its local search needs
// a second or more to close: the first SIGINT or SIGTERM, sent at its first progress
// line (while the search runs), ends it with the best set, a bound that does not pass
// the planted optimum, the gap, the summary, a result file that holds the summary's
// set, and status 128 + the signal.
TEST(Signals, ExactSolverStopsWithItsBestSetAndBound) {
  const Workspace work;
  const std::string instance = work.dir + "/planted.txt";
  const ProcessResult made = RunProgram(MLST_GENERATE_PATH, {"--planted", "--vertices", "1000", "--labels", "1000",
                                                             "--per-label", "5", "--seed", "6", "--out", instance});
  ASSERT_EQ(made.status, 0) << made.out;
  const int optimum = 200;
  ASSERT_EQ(ReadFile(instance).rfind("c optimum 200\n", 0), 0u);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    const std::string result = work.dir + "/result.txt";
    WriteFile(result, "old");
    LaunchOptions options;
    options.signalAfter = "bound: ";
    options.signals = {signal};
    const ProcessResult run = Launch(MLST_EXACT_PATH, {"--graph", instance, "--outpath", result}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_EQ(run.err, "");
    const std::optional<Summary> summary = ReadSummary(run.out);
    ASSERT_TRUE(summary && summary->labels) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - kSeparatorLine.size()), kSeparatorLine);
    EXPECT_EQ(ReadFile(result), ResultFor(*summary));
    const int count = 1 + static_cast<int>(std::count(summary->labels->begin(), summary->labels->end(), ','));
    const std::size_t verdict = run.out.find("\nbest " + std::to_string(count) + ", lower bound ");
    if (verdict == std::string::npos) {
      // Proven before the signal came: only the planted optimum may be claimed.
      EXPECT_NE(run.out.find("\noptimum 200\n"), std::string::npos) << run.out;
    } else {
      const std::size_t start = run.out.find("lower bound ", verdict) + 12;
      const int bound = std::stoi(run.out.substr(start));
      EXPECT_LE(bound, optimum);
      EXPECT_GE(count, optimum);
      EXPECT_NE(run.out.find("\nrelative gap: "), std::string::npos) << run.out;
    }
    const ProcessResult check = RunProgram(MLST_CHECK_PATH, {"--graph", instance, "--result", result});
    EXPECT_EQ(check.out, "feasible: " + std::to_string(count) + " labels, 1 component\n");
  }
}
#endif

#ifdef MLST_GENERATE_PATH
// A first iteration of Dornik that takes about a second: a signal within it waits for it
// to complete (every run reports one iteration); a second signal ends the run at once.
class SlowFirstIteration : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    instance_ = dir_ + "/instance.txt";
    const ProcessResult made = RunProgram(MLST_GENERATE_PATH, {"--vertices", "500", "--labels", "500", "--density",
                                                               "0.05", "--seed", "1", "--out", instance_});
    ASSERT_EQ(made.status, 0) << made.out;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProcessResult Run(const std::vector<int>& signals) {
    LaunchOptions options;
    options.signalAfter = "iteration | ";
    options.signals = signals;
    options.signalGap = 0.2;
    return Launch(DORNIK_PATH, {"--graph", instance_, "--N", "50000", "--seed", "2", "--outpath", result()}, options);
  }
  std::string result() const { return dir_ + "/result.txt"; }

  std::string dir_, instance_;
};

TEST_F(SlowFirstIteration, SignalWithinItWaitsForItsEnd) {
  const ProcessResult run = Run({SIGTERM});
  EXPECT_EQ(run.status, 128 + SIGTERM);
  const RunParts parts = CutRun(run.out, 4);
  ASSERT_EQ(parts.progress.size(), 1u) << run.out;
  EXPECT_EQ(parts.progress[0].rfind("1: ", 0), 0u);
  const std::optional<Summary> summary = ReadSummary(run.out);
  ASSERT_TRUE(summary);
  EXPECT_EQ(ReadFile(result()), ResultFor(*summary));
}

TEST_F(SlowFirstIteration, SecondSignalEndsTheRunAtOnce) {
  WriteFile(result(), "old");
  const ProcessResult run = Run({SIGINT, SIGINT});
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.out.find("elapsed time: "), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(result()), "old");
}
#endif

// ---------------------------------------------------------------------------------------
// A stepped calendar clock

// Setting the date while a search runs changes neither when it stops nor the times it
// reports: with the calendar clock, a step forward ended the run at once and reported
// the step, a step back made it run on for the step's length.
TEST(ClockSteps, ElapsedTimeIgnoresTheCalendarClock) {
  const Workspace work;
  const std::string& dir = work.dir;
  const std::string& instance = work.instance;
  for (const char* step : {"3600", "-3600"}) {
    for (const Program& program : Programs()) {
      SCOPED_TRACE(std::string(program.name) + ", step " + step);
      LaunchOptions options;
      // The sanitizers' runtime must come first among the libraries unless told otherwise.
      options.environment = {std::string("LD_PRELOAD=") + CLOCK_SHIM_PATH, std::string("MLST_CLOCK_STEP=") + step,
                             "ASAN_OPTIONS=verify_asan_link_order=0"};
      options.timeoutSeconds = 20;
      const std::string result = dir + "/result.txt";
      const ProcessResult run = Launch(program.path, Args(instance, program, {"--outpath", result}), options);
      ASSERT_EQ(run.signal, 0) << "killed: the run did not stop";
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::optional<Summary> summary = ReadSummary(run.out);
      ASSERT_TRUE(summary);
      const double elapsed = std::stod(summary->elapsed);
      EXPECT_LT(elapsed, 60.0) << "the step shows in the elapsed time";
      if (std::find(program.extra.begin(), program.extra.end(), "--t") != program.extra.end()) {
        EXPECT_GE(elapsed, 0.05) << "stopped before the limit";
      }
      EXPECT_EQ(ReadFile(result), ResultFor(*summary));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Memory

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What the loader holds for an instance of L labels and few edges: one list per label.
std::uint64_t LoaderBytes(int L) { return static_cast<std::uint64_t>(L) * sizeof(EdgesByLabel::value_type); }

// Peak memory of each program on instances with many labels (or Dornik with many rows)
// lies within what the program estimates before it allocates, and the estimate is not
// far above it (a loose estimate would refuse instances that fit).
TEST(Memory, PeakWithinTheEstimate) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory and quarantine count in the peak";
  const std::string dir = MakeTempDir();
  const std::string tiny = dir + "/tiny.txt";
  WriteFile(tiny, "p 2 1 1\ne 0 1 0\n");
  struct Case {
    const char* name;
    const char* program;
    int labels;
    std::vector<std::string> extra;
    std::uint64_t estimate;  // beyond the loader
  };
  const std::vector<Case> cases{
      {"Ruvo, 200000 labels", RUVO_PATH, 200000, {}, GreedyBytes(2, 200000, 1)},
      {"Ruvo, 2000000 labels", RUVO_PATH, 2000000, {}, GreedyBytes(2, 2000000, 1)},
      {"PALVO, 200000 labels", PALVO_PATH, 200000, {"--t", "0.05"}, 7 * TrajectoryBytes(200000)},
      {"PALVO, 2000000 labels", PALVO_PATH, 2000000, {"--t", "0.05"}, 7 * TrajectoryBytes(2000000)},
      {"Dornik, 1 label, N = 2000000", DORNIK_PATH, 1, {"--N", "2000000", "--t", "0.01"},
       CrossEntropySearchBytes(1, 2000000)},
      // Large enough that the bit sample, not the slack, makes the estimate.
      {"Dornik, 3000 labels, N = 20000", DORNIK_PATH, 3000, {"--N", "20000", "--t", "0.01"},
       CrossEntropySearchBytes(3000, 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/instance.txt";
    WriteFile(path, "p 2 1 " + std::to_string(c.labels) + "\ne 0 1 0\n");
    std::vector<std::string> args{"--graph", path, "--seed", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The same program on a one-label instance, with a time limit where it takes one.
    std::vector<std::string> baseArgs{"--graph", tiny, "--seed", "1"};
    if (c.program != std::string(RUVO_PATH)) baseArgs.insert(baseArgs.end(), {"--t", "0.01"});
    const ProcessResult base = Launch(c.program, baseArgs, {});
    const ProcessResult run = Launch(c.program, args, {});
    ASSERT_EQ(run.status, 0) << run.out.substr(0, 300);
    const double used = 1024.0 * static_cast<double>(run.peakKilobytes - base.peakKilobytes);
    // Pages are counted whole, and stdio and the component counter take a little more.
    constexpr std::uint64_t kSlack = 1 << 20;
    const double estimate = static_cast<double>(c.estimate + LoaderBytes(c.labels) + kSlack);
    EXPECT_LE(used, estimate) << "peak beyond the baseline";
    EXPECT_GE(used, estimate / 3) << "the estimate is far above the peak";
  }
  fs::remove_all(dir);
}

// Under an address-space limit, an instance whose run would not fit is refused before
// the run allocates: the peak stays near what loading took.
TEST(Memory, RefusedBeforeAllocating) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  // 10^7 labels: 240 MB to load, about 800 MB more for a Ruvo run.
  WriteFile(path, "p 2 1 10000000\ne 0 1 0\n");
  LaunchOptions options;
  options.addressSpaceLimit = 768LL << 20;
  const ProcessResult run = Launch(RUVO_PATH, {"--graph", path}, options);
  EXPECT_EQ(run.out, "Not enough memory for this instance.\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.peakKilobytes, 400L * 1024) << "the run allocated before it was refused";
  fs::remove_all(dir);
}

// A file that is one endless line (here /dev/zero) is read with bounded memory.
TEST(Memory, EndlessLineKeepsTheLoaderBounded) {
  LaunchOptions options;
  options.timeoutSeconds = 1.5;
  const ProcessResult run = Launch(RUVO_PATH, {"--graph", "/dev/zero"}, options);
  EXPECT_EQ(run.signal, SIGKILL) << "the file has no end";
  EXPECT_LT(run.peakKilobytes, 256L * 1024);
}

// ---------------------------------------------------------------------------------------
// Standard output

TEST(StandardOutput, UnwritableOutputGivesANonZeroStatus) {
  const Workspace work;
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    LaunchOptions options;
    options.standardOutput = "/dev/full";
    const ProcessResult run = Launch(program.path, Args(work.instance, program), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
  }
}

// ---------------------------------------------------------------------------------------
// Odd files for the checker, the generator and the loader

#ifdef MLST_CHECK_PATH
// Every problem of a result file is status 2 with one short line; CR LF line ends read
// like LF.
TEST(CheckerResultFiles, OddResultFiles) {
  const Workspace work;
  const std::string& dir = work.dir;
  const std::string& instance = work.instance;
  const std::string junk(10u << 20, 'j');
  struct Case {
    const char* name;
    std::string content;  // written to the result path; empty: the path is given as is
    std::string path;
    int status;
    std::string out;  // "" when only its length and status are checked
  };
  const std::vector<Case> cases{
      {"CR LF line ends", "0\r\n0.5\r\n", "", 0, "feasible: 1 label, 1 component\n"},
      {"CR LF after -1", "-1\r\n0.5", "", 1, "not converged: the result file holds -1\n"},
      {"a result followed by ten mebibytes of junk", "0\n0.5\n" + junk, "", 2, ""},
      {"a label list of ten mebibytes", junk + "\n0.5", "", 2, ""},
      {"an endless file", "", "/dev/zero", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    if (path.empty()) {
      path = dir + "/result.txt";
      WriteFile(path, c.content);
    }
    LaunchOptions options;
    options.timeoutSeconds = 20;
    const ProcessResult run = Launch(MLST_CHECK_PATH, {"--graph", instance, "--result", path}, options);
    EXPECT_EQ(run.status, c.status) << run.out.substr(0, 200);
    EXPECT_EQ(run.err, "");
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    } else {
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out.substr(0, 200);
      EXPECT_LT(run.out.size(), 200u) << run.out.substr(0, 200);
      EXPECT_EQ(run.out.rfind("mlst-check: ", 0), 0u) << run.out.substr(0, 200);
    }
  }
}
#endif

#ifdef MLST_GENERATE_PATH
// A vertex count whose pairs cannot all be drawn is refused, or handled at once when no
// pair can be an edge.
TEST(GeneratorPairs, HugeVertexCounts) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  const ProcessResult none = RunProgram(MLST_GENERATE_PATH, {"--vertices", "2147483647", "--labels", "3", "--density",
                                                             "0", "--seed", "1", "--out", path}, 20.0);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.substr(text.find("\np ") + 1), "p 2147483647 0 3\n");
  const ProcessResult unconnected = RunProgram(MLST_GENERATE_PATH, {"--vertices", "2147483647", "--labels", "3",
                                                                    "--density", "0", "--connected", "--seed", "1",
                                                                    "--out", dir + "/connected.txt"}, 20.0);
  EXPECT_EQ(unconnected.status, 1);
  EXPECT_EQ(unconnected.out, "mlst-generate: no connected instance in 100 tries\n");
  const ProcessResult some = RunProgram(MLST_GENERATE_PATH, {"--vertices", "100000", "--labels", "3", "--density",
                                                             "1e-9", "--seed", "1", "--out", dir + "/other.txt"}, 20.0);
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.out,
            "mlst-generate: 100000 vertices make 4999950000 vertex pairs, more than the 4294967296 a random "
            "instance draws; use --planted for larger instances\n");
  EXPECT_FALSE(fs::exists(dir + "/other.txt"));
  fs::remove_all(dir);
}
#endif

// A file with carriage returns alone as line ends is a format problem, not an instance
// that does not connect.
TEST(LoaderLineEnds, CarriageReturnOnlyFileIsRefused) {
  const Workspace work;
  const std::string& instance = work.instance;
  WriteFile(instance, "p 3 2 1\re 0 1 0\re 1 2 0\r");
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const ProcessResult run = Launch(program.path, Args(instance, program), {});
    EXPECT_EQ(run.out, instance + ":1: carriage return inside the line (line ends must be LF or CR LF)\n");
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace

}  // namespace mlst
