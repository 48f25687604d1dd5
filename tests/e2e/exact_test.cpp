// mlst-exact end to end: output and result file, refusals, init files, and answers
// checked by mlst-check against planted optima and against runs without a time limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

const std::string kExact = MLST_EXACT_PATH;
const std::string kCheck = MLST_CHECK_PATH;
const std::string kGenerate = MLST_GENERATE_PATH;

// Label 0 joins 0-1-2, label 1 joins 3-4-5, label 2 bridges 2-3 and label 3 repeats an
// edge of label 0: the optimum is {0,1,2}, which the greedy run finds at once.
const std::string kSixVertices = "p 6 6 4\ne 0 1 0\ne 1 2 0\ne 3 4 1\ne 4 5 1\ne 2 3 2\ne 0 1 3\n";

// The greedy run takes label 1 (4 merges) and then needs two more labels; labels 0
// and 2 connect all 7 vertices.
const std::string kGreedyMisses =
    "p 7 11 4\ne 3 4 0\ne 1 3 0\ne 1 0 0\ne 2 4 1\ne 4 0 1\ne 5 3 1\ne 5 4 1\ne 6 3 2\ne 0 2 2\ne 3 5 2\n"
    "e 5 6 3\n";

// What a finished run reports, read from its output.
struct Answer {
  bool proven = false;
  int best = -1;
  int bound = -1;
  std::string labels;  // as in the result file
  double gap = -1.0;   // the relative gap line's value, -1 without one
};

Answer ReadAnswer(const std::string& out) {
  Answer answer;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("optimum ", 0) == 0) {
      answer.proven = true;
      answer.best = answer.bound = std::stoi(line.substr(8));
    } else if (line.rfind("best ", 0) == 0) {
      const std::size_t comma = line.find(", lower bound ");
      answer.best = std::stoi(line.substr(5, comma - 5));
      answer.bound = std::stoi(line.substr(comma + 14));
    } else if (line.rfind("relative gap: ", 0) == 0) {
      answer.gap = std::stod(line.substr(14));
    } else if (line.rfind("Labels: {", 0) == 0) {
      answer.labels = line.substr(9, line.size() > 9 && line.back() == '}' ? line.size() - 10 : std::string::npos);
    }
  }
  return answer;
}

class Exact : public TempFolderTest {
 protected:

  // Runs mlst-exact; a finished run has printed nothing on standard error.
  static ProcessResult Run(const std::vector<std::string>& args) {
    ProcessResult run = RunProgram(kExact, args, 120.0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.signal, 0);
    return run;
  }

  // The checker's verdict on a result file.
  static std::string Check(const std::string& instance, const std::string& result) {
    return RunProgram(kCheck, {"--graph", instance, "--result", result}).out;
  }

  std::string Generate(const std::vector<std::string>& args, const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--out", path});
    EXPECT_EQ(RunProgram(kGenerate, all).status, 0);
    return path;
  }
};

TEST_F(Exact, ReportsTheOptimumAndWritesTheResultFile) {
  const std::string instance = Write("six.txt", kSixVertices);
  const std::string result = Write("result.txt", "old content that must disappear\n");
  const ProcessResult run = Run({"--graph", instance, "--outpath", result});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(MaskTimes(run.out),
            "\nGraph parameters: |V|=6, |E|=6, |Labels|=4\n"
            "bound: 3 best: 3 (greedy) time: T\n"
            "optimum 3\n"
            "----------------------\n"
            "# of labels used: (3)\n"
            "Labels: {0,1,2}\n"
            "elapsed time: T\n"
            "----------------------\n");
  const std::string key = "elapsed time: ";
  const std::size_t start = run.out.find(key) + key.size();
  EXPECT_EQ(ReadFile(result), "0,1,2\n" + run.out.substr(start, run.out.find('\n', start) - start));
}

TEST_F(Exact, FindsTheOptimumThatTheGreedyRunMisses) {
  const std::string instance = Write("misses.txt", kGreedyMisses);
  const std::string result = dir_ + "/result.txt";
  const ProcessResult run = Run({"--graph", instance, "--outpath", result});
  EXPECT_EQ(run.status, 0);
  const Answer answer = ReadAnswer(run.out);
  EXPECT_TRUE(answer.proven);
  EXPECT_EQ(answer.best, 2);
  EXPECT_EQ(answer.labels, "0,2");
  EXPECT_EQ(Check(instance, result), "feasible: 2 labels, 1 component\n");
  // The first progress line holds the greedy run's three labels, the last one the proof.
  const std::vector<std::string> lines = Lines(MaskTimes(run.out));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "bound: 2 best: 3 (greedy) time: T");
}

TEST_F(Exact, TrivialAndUnconnectableInstances) {
  struct Case {
    const char* name;
    std::string instance;
    std::string expected;  // times masked
    int status;
  };
  const std::string unconnectable = "The labels of the instance do not connect all its vertices.\n";
  const std::vector<Case> cases{
      {"one vertex needs no label", "p 1 0 2\n",
       "\nGraph parameters: |V|=1, |E|=0, |Labels|=2\nbound: 0 best: 0 (greedy) time: T\noptimum 0\n"
       "----------------------\n# of labels used: (0)\nLabels: {\nelapsed time: T\n----------------------\n",
       0},
      {"two parts", "p 4 2 2\ne 0 1 0\ne 2 3 1\n", unconnectable, 1},
      {"an isolated vertex", "p 3 2 2\ne 0 1 0\ne 0 1 1\n", unconnectable, 1},
      {"no labels", "p 2 0 0\n", unconnectable, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance = Write("instance.txt", c.instance);
    const std::string result = dir_ + "/result.txt";
    std::filesystem::remove(result);
    const ProcessResult run = Run({"--graph", instance, "--outpath", result});
    EXPECT_EQ(MaskTimes(run.out), c.expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(std::filesystem::exists(result), c.status == 0);
  }
}

TEST_F(Exact, RefusesBadOptionsAndInitFiles) {
  const std::string instance = Write("six.txt", kSixVertices);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string init;  // written to init.txt when not empty
    std::string expected;
  };
  const std::string init = dir_ + "/init.txt";
  const std::vector<Case> cases{
      {"no graph", {"--t", "1"}, "", "No input graph was specified\n"},
      {"no threads", {"--graph", instance, "--threads", "0"}, "",
       "The number of threads should be positive integer.\n"},
      {"negative time", {"--graph", instance, "--t", "-1"}, "",
       "The time limit t should be a non-negative number of seconds.\n"},
      {"missing init", {"--graph", instance, "--init", dir_ + "/none.txt"}, "",
       "cannot read the result file " + dir_ + "/none.txt\n"},
      {"not a label", {"--graph", instance, "--init", init}, "0,x,2\n0.1", init + ": 'x' in the label list '0,x,2' is not a label number\n"},
      {"label out of range", {"--graph", instance, "--init", init}, "0,1,4\n0.1",
       init + ": label 4 is outside 0..3\n"},
      {"negative label", {"--graph", instance, "--init", init}, "-2\n0.1", init + ": label -2 is outside 0..3\n"},
      {"label twice", {"--graph", instance, "--init", init}, "0,1,1,2\n0.1", init + ": label 1 appears twice\n"},
      {"labels that do not connect", {"--graph", instance, "--init", init}, "0,1\n0.1",
       init + ": the labels of the start set do not connect all vertices\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.init.empty()) WriteFile(init, c.init);
    const ProcessResult run = Run(c.args);
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.status, 1);
  }
  const ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.status, 1);
  EXPECT_NE(help.out.find("--init"), std::string::npos);
}

TEST_F(Exact, StartsFromAnInitFile) {
  const std::string instance = Write("misses.txt", kGreedyMisses);
  struct Case {
    const char* name;
    std::string init;
    std::string firstState;
  };
  const std::vector<Case> cases{
      {"the optimum: proven at once", "2,0\n0.5", "bound: 2 best: 2 (init) time: T"},
      {"CR LF", "0,2\r\n0.25\r\n", "bound: 2 best: 2 (init) time: T"},
      {"a run without a set: the greedy run's", "-1\n3.5", "bound: 2 best: 3 (greedy) time: T"},
      {"worse than the greedy run: the greedy run's", "0,1,2,3\n1", "bound: 2 best: 3 (greedy) time: T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string init = Write("init.txt", c.init);
    const ProcessResult run = Run({"--graph", instance, "--init", init});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(MaskTimes(run.out));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.firstState);
    EXPECT_EQ(ReadAnswer(run.out).labels, "0,2");
  }
}

// Planted instances know their optimum; the checker confirms the set.
TEST_F(Exact, ProvesPlantedOptima) {
  struct Case {
    std::string vertices, labels, perLabel, seed;
  };
  for (const Case& c : {Case{"60", "20", "6", "1"}, Case{"100", "30", "10", "2"}, Case{"150", "40", "15", "3"}}) {
    SCOPED_TRACE("n " + c.vertices + " seed " + c.seed);
    const std::string instance = Generate(
        {"--planted", "--vertices", c.vertices, "--labels", c.labels, "--per-label", c.perLabel, "--seed", c.seed},
        "planted.txt");
    const std::string comment = Lines(ReadFile(instance)).front();
    ASSERT_EQ(comment.rfind("c optimum ", 0), 0u);
    const int optimum = std::stoi(comment.substr(10));
    const std::string result = dir_ + "/result.txt";
    const ProcessResult run = Run({"--graph", instance, "--outpath", result});
    EXPECT_EQ(run.status, 0);
    const Answer answer = ReadAnswer(run.out);
    EXPECT_TRUE(answer.proven);
    EXPECT_EQ(answer.best, optimum);
    EXPECT_EQ(Check(instance, result),
              "feasible: " + std::to_string(optimum) + " labels, 1 component\n");
  }
}

// A run stopped by its time limit reports a set the checker accepts and a bound that
// the optimum of an unlimited run does not fall below; so does a run on two threads.
TEST_F(Exact, TimeLimitedAndThreadedRunsStayOnTheRightSideOfTheOptimum) {
  for (const std::string seed : {"1", "2"}) {
    SCOPED_TRACE("seed " + seed);
    const std::string instance = Generate(
        {"--vertices", "40", "--labels", "40", "--density", "0.2", "--seed", seed, "--connected"}, "random.txt");
    const std::string result = dir_ + "/result.txt";
    const Answer full = ReadAnswer(Run({"--graph", instance}).out);
    ASSERT_TRUE(full.proven);
    for (const std::vector<std::string>& limits :
         {std::vector<std::string>{"--t", "0.001"}, {"--t", "0.05"}, {"--t", "inf"}, {"--threads", "2"}}) {
      SCOPED_TRACE(limits[0] + " " + limits[1]);
      std::vector<std::string> args{"--graph", instance, "--outpath", result};
      args.insert(args.end(), limits.begin(), limits.end());
      const ProcessResult run = Run(args);
      EXPECT_EQ(run.status, 0);
      const Answer answer = ReadAnswer(run.out);
      EXPECT_LE(answer.bound, full.best);
      EXPECT_GE(answer.best, full.best);
      EXPECT_EQ(answer.proven, answer.bound == answer.best);
      EXPECT_EQ(answer.gap >= 0.0, !answer.proven);
      EXPECT_EQ(Check(instance, result), "feasible: " + std::to_string(answer.best) + " labels, 1 component\n");
    }
  }
}

// Large planted instances under a short limit: the bound is the planted optimum from the
// start, no set of that size is found in time, and the limit falls while CBC is busy
// with its root. Once such a run claimed `optimum 221` for a planted 200 (CBC takes a
// root LP cut short at the limit for an infeasible root, and so its search for done).
TEST_F(Exact, RunsStoppedByTheirLimitOnPlantedInstancesClaimNothingFalse) {
  struct Case {
    std::string vertices, seed, seconds, threads;
  };
  const std::vector<Case> cases{
      {"500", "1", "1", "2"}, {"1000", "6", "1", "1"}, {"1000", "8", "1", "2"}, {"1000", "9", "1", "1"},
      // A limit that falls during CBC's root on a smaller instance did the same.
      {"500", "9", "0.05", "1"}, {"500", "13", "0.05", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + c.vertices + " seed " + c.seed + " --t " + c.seconds + " --threads " + c.threads);
    const std::string instance = Generate({"--planted", "--vertices", c.vertices, "--labels", c.vertices,
                                           "--per-label", "5", "--seed", c.seed},
                                          "planted.txt");
    const std::string comment = Lines(ReadFile(instance)).front();
    ASSERT_EQ(comment.rfind("c optimum ", 0), 0u);
    const int optimum = std::stoi(comment.substr(10));
    const std::string result = dir_ + "/result.txt";
    const ProcessResult run =
        Run({"--graph", instance, "--t", c.seconds, "--threads", c.threads, "--outpath", result});
    EXPECT_EQ(run.status, 0);
    const Answer answer = ReadAnswer(run.out);
    EXPECT_LE(answer.bound, optimum);
    EXPECT_GE(answer.best, optimum);
    if (answer.proven) {
      EXPECT_EQ(answer.best, optimum);
      EXPECT_EQ(answer.gap, -1.0);
    } else {
      EXPECT_NEAR(answer.gap, (answer.best - answer.bound) / static_cast<double>(answer.best), 1e-4);
    }
    EXPECT_EQ(Check(instance, result), "feasible: " + std::to_string(answer.best) + " labels, 1 component\n");
    // Every progress line too: no bound above the optimum at any time.
    for (const std::string& line : Lines(run.out)) {
      if (line.rfind("bound: ", 0) == 0) {
        EXPECT_LE(std::stoi(line.substr(7)), optimum) << line;
      }
    }
  }
}

TEST_F(Exact, PrintsTheSolverLogsOnlyWhenAsked) {
  const std::string instance = Generate({"--vertices", "30", "--labels", "30", "--density", "0.2", "--seed", "4"},
                                        "random.txt");
  const ProcessResult quiet = Run({"--graph", instance});
  const ProcessResult verbose = Run({"--graph", instance, "--verbose"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(quiet.out.find("Clp0"), std::string::npos);
  EXPECT_EQ(quiet.out.find("Cbc0"), std::string::npos);
  EXPECT_NE(verbose.out.find("Clp0"), std::string::npos);
  EXPECT_EQ(ReadAnswer(quiet.out).best, ReadAnswer(verbose.out).best);
}

}  // namespace
