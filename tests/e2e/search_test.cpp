// mlst-search run as a user would: its lines, its result file checked by mlst-check,
// known optima, repeatable iteration budgets, improve mode, the target, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/brute_force.h"
#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

constexpr double kSafetyTimeout = 20.0;
const std::string kHeader =
    "VNS tabu=3 draws=16 full-scan=60000 patience=4/label min-patience=200 shake=0.1 threads=1 exchange=200 adopt=0 "
    "restart=100 portfolio=1 recombine=0.5 pool=8 chain-depth=0 chain-every=2\n"
    "iteration | labels used | time\n";

std::string Example(const std::string& name) { return std::string(MLST_SOURCE_DIR) + "/examples/" + name; }

ProcessResult Search(const std::vector<std::string>& args) {
  return RunProgram(MLST_SEARCH_PATH, args, kSafetyTimeout);
}

// The labels of a result file's first line.
std::vector<int> ResultLabels(const std::string& path) {
  const std::string content = ReadFile(path);
  std::vector<int> labels;
  std::stringstream first(content.substr(0, content.find('\n')));
  for (std::string item; std::getline(first, item, ',');) labels.push_back(std::stoi(item));
  return labels;
}

// The checker's verdict on a result file.
std::string Check(const std::string& instance, const std::string& result) {
  return RunProgram(MLST_CHECK_PATH, {"--graph", instance, "--result", result}).out;
}

std::string Feasible(std::size_t labels) {
  return "feasible: " + std::to_string(labels) + (labels == 1 ? " label" : " labels") + ", 1 component\n";
}

// A finished run: head lines, progress lines as (iteration, labels), summary labels.
struct SearchRun {
  std::string head;
  std::vector<std::pair<long long, std::size_t>> progress;
  std::string block;
};

// Cuts a run's output and checks the shape of every progress line on the way.
SearchRun Parse(const std::string& out) {
  const RunParts parts = CutRun(out, 4);
  SearchRun run{parts.head, {}, parts.block};
  for (const std::string& line : parts.progress) {
    const std::vector<std::string> words = Words(line);
    EXPECT_EQ(words.size(), 4u) << line;
    if (words.size() != 4) continue;
    EXPECT_EQ(words[0].back(), ':') << line;
    EXPECT_TRUE(IsDecimal(words[0].substr(0, words[0].size() - 1))) << line;
    EXPECT_TRUE(IsDecimal(words[1])) << line;
    EXPECT_EQ(words[2], "time:") << line;
    run.progress.emplace_back(std::stoll(words[0]), std::stoul(words[1]));
  }
  return run;
}

std::string Joined(const std::vector<int>& labels) {
  std::string joined;
  for (std::size_t i = 0; i < labels.size(); ++i) joined += (i ? "," : "") + std::to_string(labels[i]);
  return joined;
}

// The summary block with the time masked; an empty list has no closing brace.
std::string Block(const std::vector<int>& labels) {
  return kSeparatorLine + "# of labels used: (" + std::to_string(labels.size()) + ")\nLabels: {" + Joined(labels) +
         (labels.empty() ? "" : "}") + "\nelapsed time: T\n" + kSeparatorLine;
}

// The whole output of a run, the progress in order, the summary in the greedy layout,
// the result file as the summary says, and the checker agreeing with the count.
TEST(Search, OutputResultFileAndCheckedOptimum) {
  struct Case {
    const char* name;
    std::string instance;
    std::string graphLine;
    std::size_t optimum;  // known: planted, or by hand
  };
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/one-vertex.txt", "p 1 0 2\n");
  WriteFile(dir + "/triangle.txt", "p 3 3 3\ne 0 1 0\ne 1 2 1\ne 2 0 2\n");
  const std::vector<Case> cases{
      {"planted, optimum 4", Example("planted-40-8.txt"), "|V|=40, |E|=80, |Labels|=8", 4},
      {"planted, optimum 9", Example("planted-100-30.txt"), "|V|=100, |E|=360, |Labels|=30", 9},
      {"one vertex needs no label", dir + "/one-vertex.txt", "|V|=1, |E|=0, |Labels|=2", 0},
      {"a triangle needs two", dir + "/triangle.txt", "|V|=3, |E|=3, |Labels|=3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = dir + "/result.txt";
    WriteFile(result, "old content that must disappear, longer than the new one\n");
    const ProcessResult process =
        Search({"--graph", c.instance, "--iterations", "20000", "--seed", "3", "--outpath", result});
    ASSERT_EQ(process.status, 0) << process.out;
    EXPECT_EQ(process.err, "");
    const SearchRun run = Parse(process.out);
    EXPECT_EQ(run.head, "\nGraph parameters: " + c.graphLine + "\n" + kHeader);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.front().first, 0);
    for (std::size_t i = 1; i < run.progress.size(); ++i) {
      EXPECT_GT(run.progress[i].first, run.progress[i - 1].first);
      EXPECT_LT(run.progress[i].second, run.progress[i - 1].second);
    }
    EXPECT_EQ(run.progress.back().second, c.optimum);

    const std::vector<int> labels = ResultLabels(result);
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    EXPECT_EQ(MaskTimes(run.block), Block(labels));
    EXPECT_EQ(ReadFile(result), Joined(labels) + "\n" + ElapsedOf(run.block));
    EXPECT_EQ(Check(c.instance, result), Feasible(c.optimum));
  }
  std::filesystem::remove_all(dir);
}

// With a seed and an iteration budget the run is the same on every machine, with the
// ejection chains too (in draw mode, every shake a chain); another seed is allowed to
// differ but must still connect.
TEST(Search, SeededIterationBudgetRepeats) {
  const std::string instance = Example("random-100-50-0.05.txt");
  const std::string dir = MakeTempDir();
  const std::vector<std::vector<std::string>> configurations{
      {}, {"--full-scan", "0", "--min-patience", "20", "--chain-depth", "5", "--chain-every", "1"}};
  for (const std::vector<std::string>& configuration : configurations) {
    for (const char* seed : {"1", "77"}) {
      SCOPED_TRACE(std::string("seed ") + seed + (configuration.empty() ? "" : ", chains"));
      std::vector<std::string> outputs, files;
      for (int run = 0; run < 2; ++run) {
        const std::string result = dir + "/result" + std::to_string(run) + ".txt";
        std::vector<std::string> args{"--graph", instance, "--iterations", "3000", "--seed", seed, "--outpath", result};
        args.insert(args.end(), configuration.begin(), configuration.end());
        const ProcessResult process = Search(args);
        ASSERT_EQ(process.status, 0);
        outputs.push_back(MaskTimes(process.out));
        files.push_back(ReadFile(result).substr(0, ReadFile(result).find('\n')));
        EXPECT_EQ(Check(instance, result), Feasible(ResultLabels(result).size()));
      }
      EXPECT_EQ(outputs[0], outputs[1]);
      EXPECT_EQ(files[0], files[1]);
    }
  }
  std::filesystem::remove_all(dir);
}

// Known optima: planted instances made by the generator, whose comment line names the
// optimum, and small random instances solved by brute force here.
TEST(Search, ReachesKnownOptima) {
  const std::string dir = MakeTempDir();
  struct Generated {
    std::vector<std::string> args;
    bool planted;
  };
  const std::vector<Generated> instances{
      {{"--planted", "--vertices", "60", "--labels", "40", "--per-label", "4", "--seed", "11"}, true},
      {{"--planted", "--vertices", "120", "--labels", "60", "--per-label", "5", "--seed", "12"}, true},
      {{"--planted", "--vertices", "150", "--labels", "60", "--per-label", "10", "--seed", "13"}, true},
      {{"--vertices", "12", "--labels", "14", "--density", "0.3", "--seed", "4", "--connected"}, false},
      {{"--vertices", "16", "--labels", "12", "--density", "0.5", "--seed", "5", "--connected"}, false},
      {{"--vertices", "20", "--labels", "16", "--density", "0.2", "--seed", "6", "--connected"}, false},
  };
  for (const Generated& generated : instances) {
    const std::string instance = dir + "/instance.txt";
    std::vector<std::string> args = generated.args;
    args.insert(args.end(), {"--out", instance});
    const ProcessResult made = RunProgram(MLST_GENERATE_PATH, args);
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string content = ReadFile(instance);
    SCOPED_TRACE(content.substr(0, content.find('\n', content.find('p'))));
    std::size_t optimum = 0;
    if (generated.planted) {
      ASSERT_EQ(content.rfind("c optimum ", 0), 0u);
      optimum = std::stoul(content.substr(10));
    } else {
      optimum = static_cast<std::size_t>(mlst::BruteForceOptimumOfFile(content));
    }
    for (const char* seed : {"1", "2"}) {
      const std::string result = dir + "/result.txt";
      const ProcessResult run =
          Search({"--graph", instance, "--iterations", "30000", "--seed", seed, "--outpath", result});
      ASSERT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(Check(instance, result), Feasible(optimum)) << "seed " << seed;
    }
  }
  std::filesystem::remove_all(dir);
}

// A full-scan instance on which the tabu walk used to cycle with period 6 (components
// 3, 3, 4, 2, 3, 2, ...) at 4 labels: each step back down counted as progress, so the
// walk was never shaken. Its optimum is 3 (for example {0,3,7}), by brute force here.
// Seed 7 was one of the seeds that stayed at 4 for ever; every seed must now reach 3
// within a few shakes.
TEST(Search, TabuCycleIsShakenOnEverySeed) {
  const std::string edges =
      "2 6 6,9 16 2,18 16 9,6 4 6,9 6 0,9 5 4,19 22 7,5 12 9,18 8 1,14 20 3,9 17 3,13 7 9,5 15 3,24 12 9,8 0 9,"
      "5 4 7,0 17 1,2 3 9,18 22 9,19 24 1,17 0 4,8 19 4,7 3 7,23 24 4,0 22 7,7 9 7,14 5 6,18 24 7,1 9 1,7 15 7,"
      "24 11 0,20 7 5,6 12 4,8 18 3,1 4 4,22 15 4,3 0 4,1 0 2,17 15 5,7 3 2,6 16 5,16 0 8,12 11 0,13 9 9,18 3 0,"
      "23 0 4,24 13 2,9 6 1,24 14 1,15 10 5,24 11 3,8 18 4,14 6 6,2 15 1,1 3 6,20 4 9,19 5 8,6 3 4,14 20 5,"
      "7 9 7,10 17 3,17 19 7,19 8 8,8 18 9,18 0 4,0 20 6,20 6 1,6 23 7,23 24 5,24 22 9,22 15 9,15 12 1,12 1 3,"
      "1 13 7,13 9 9,9 4 9,4 14 3,14 16 3,16 7 5,7 3 6,3 5 0,5 11 3,11 2 7,2 21 0";
  std::string content = "p 25 84 10\n";
  std::stringstream list(edges);
  for (std::string edge; std::getline(list, edge, ',');) content += "e " + edge + "\n";
  ASSERT_EQ(mlst::BruteForceOptimumOfFile(content), 3);
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/cycle.txt";
  WriteFile(instance, content);
  const std::string result = dir + "/result.txt";
  // Seed 7 first, with the budget of the report; then a sweep with a budget of a few
  // patiences (the walk's patience here is 200 iterations).
  const ProcessResult seven = Search({"--graph", instance, "--iterations", "100000", "--seed", "7", "--outpath", result});
  ASSERT_EQ(seven.status, 0) << seven.out;
  EXPECT_EQ(Check(instance, result), Feasible(3));
  for (int seed = 1; seed <= 40; ++seed) {
    const ProcessResult run =
        Search({"--graph", instance, "--iterations", "2000", "--seed", std::to_string(seed), "--outpath", result});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Check(instance, result), Feasible(3)) << "seed " << seed;
  }
  std::filesystem::remove_all(dir);
}

// The construction and the first reduction give way to the time limit: on an instance
// whose greedy takes a quarter of a second, a limit of a millisecond (passed while loading) ends
// the run at once with the set at hand, the greedy's first choices completed by the
// other labels, which connects and is larger than the finished greedy's set.
TEST(Search, TinyTimeLimitOnALargeInstanceStillConnects) {
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/large.txt";
  const ProcessResult made = RunProgram(MLST_GENERATE_PATH, {"--planted", "--vertices", "10000", "--labels", "2000",
                                                             "--per-label", "10", "--seed", "3", "--out", instance});
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string result = dir + "/result.txt";
  const ProcessResult finished = Search({"--graph", instance, "--iterations", "1", "--seed", "1", "--outpath", result});
  ASSERT_EQ(finished.status, 0) << finished.out;
  const std::size_t greedy = Parse(finished.out).progress.front().second;
  const ProcessResult stopped = Search({"--graph", instance, "--t", "0.001", "--seed", "1", "--outpath", result});
  ASSERT_EQ(stopped.status, 0) << stopped.out;
  const SearchRun run = Parse(stopped.out);
  ASSERT_EQ(run.progress.size(), 1u);
  const std::size_t labels = run.progress.front().second;
  EXPECT_GT(labels, greedy);
  EXPECT_EQ(ResultLabels(result).size(), labels);
  EXPECT_EQ(Check(instance, result), Feasible(labels));
  std::filesystem::remove_all(dir);
}

// Every parameter reaches the search: the same seed and budget with one value changed
// gives another run. The base is the draw mode (--full-scan 0), which no example
// instance reaches on its own, with the least patience low enough that the patience per
// label decides; in that mode the run must still reach the planted optimum.
TEST(Search, EveryParameterOptionChangesASeededRun) {
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/planted.txt";
  const ProcessResult made = RunProgram(MLST_GENERATE_PATH, {"--planted", "--vertices", "300", "--labels", "240",
                                                             "--per-label", "5", "--seed", "5", "--out", instance});
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string result = dir + "/result.txt";
  using Options = std::map<std::string, std::string>;
  const Options base{{"--full-scan", "0"}, {"--min-patience", "1"}};
  // The output without the parameters line, times masked.
  const auto run = [&](const Options& options) {
    std::vector<std::string> args{"--graph", instance, "--iterations", "4000", "--seed", "1", "--outpath", result};
    for (const auto& [option, value] : options) args.insert(args.end(), {option, value});
    const ProcessResult process = Search(args);
    EXPECT_EQ(process.status, 0) << process.out;
    EXPECT_EQ(Check(instance, result), Feasible(ResultLabels(result).size()));
    const std::string out = MaskTimes(process.out);
    const std::size_t line = out.find("VNS ");
    return std::make_pair(out.substr(0, line) + out.substr(out.find('\n', line)),
                          out.substr(line, out.find('\n', line) - line));
  };
  const auto [baseOut, baseLine] = run(base);
  EXPECT_EQ(baseLine,
            "VNS tabu=3 draws=16 full-scan=0 patience=4/label min-patience=1 shake=0.1 threads=1 exchange=200 adopt=0 "
            "restart=100 portfolio=1 recombine=0.5 pool=8 chain-depth=0 chain-every=2");
  EXPECT_EQ(Check(instance, result), Feasible(60));
  struct Case {
    std::string option, value, shown;  // shown: how the parameters line names it
    Options also;                      // the other values of both runs compared
  };
  // The exchange interval, the adoption distance, the portfolio, the recombinations and
  // the pool act between walks only, so they are compared on three threads (the
  // interval where walks take sets over) or four (the recombinations and the pool, with
  // a short patience and interval, so that walks start again often and their sets get
  // reported).
  const std::vector<Case> cases{{"--tabu", "1", "tabu=1", {}},
                                {"--draws", "1", "draws=1", {}},
                                {"--full-scan", "1000000", "full-scan=1000000", {}},
                                {"--patience", "1", "patience=1/label", {}},
                                {"--min-patience", "300", "min-patience=300", {}},
                                {"--shake", "1", "shake=1", {}},
                                {"--threads", "3", "threads=3", {}},
                                {"--exchange", "7", "exchange=7", {{"--threads", "3"}, {"--adopt", "1"}}},
                                {"--adopt", "1", "adopt=1", {{"--threads", "3"}, {"--exchange", "7"}}},
                                {"--restart", "1", "restart=1", {}},
                                {"--portfolio", "0", "portfolio=0", {{"--threads", "3"}}},
                                {"--recombine", "0", "recombine=0", {{"--threads", "4"}, {"--patience", "0"}, {"--exchange", "7"}}},
                                {"--pool", "0", "pool=0", {{"--threads", "4"}, {"--patience", "0"}, {"--exchange", "7"}}},
                                {"--chain-depth", "5", "chain-depth=5", {}},
                                {"--chain-every", "1", "chain-every=1", {{"--chain-depth", "5"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Options options = base;
    options.insert(c.also.begin(), c.also.end());
    const std::string before = c.also.empty() ? baseOut : run(options).first;
    options[c.option] = c.value;
    const auto [out, line] = run(options);
    EXPECT_NE(line.find(" " + c.shown), std::string::npos) << line;
    EXPECT_NE(out, before);
  }
  std::filesystem::remove_all(dir);
}

// A planted instance (10 edges per label, 2.5 times the optimum's labels) on which the
// walk without restarts settles on a set of decoys: with the seed and budget below it
// stays 7 labels above the optimum, while restarting after 20 shakes without a smaller
// set reaches the planted optimum, as the checker confirms.
TEST(Search, RestartReachesAPlantedOptimumTheWalkMisses) {
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/planted.txt";
  const ProcessResult made = RunProgram(MLST_GENERATE_PATH, {"--planted", "--vertices", "500", "--labels", "125",
                                                             "--per-label", "10", "--seed", "1", "--out", instance});
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string content = ReadFile(instance);
  ASSERT_EQ(content.rfind("c optimum ", 0), 0u);
  const std::size_t optimum = std::stoul(content.substr(10));
  const std::string result = dir + "/result.txt";
  const std::vector<std::string> args{"--graph", instance, "--iterations", "20000", "--seed", "1", "--outpath", result};
  std::vector<std::string> walking = args;
  walking.insert(walking.end(), {"--restart", "0"});
  const ProcessResult walk = Search(walking);
  ASSERT_EQ(walk.status, 0) << walk.out;
  const std::size_t walked = ResultLabels(result).size();
  EXPECT_EQ(Check(instance, result), Feasible(walked));
  EXPECT_GT(walked, optimum);
  std::vector<std::string> restarting = args;
  restarting.insert(restarting.end(), {"--restart", "20"});
  const ProcessResult restarted = Search(restarting);
  ASSERT_EQ(restarted.status, 0) << restarted.out;
  EXPECT_NE(restarted.out.find(" restart=20 "), std::string::npos);
  EXPECT_EQ(Check(instance, result), Feasible(optimum));
  std::filesystem::remove_all(dir);
}

// Improve mode: a start set with redundant labels loses them before anything else, and
// a target that the reduced start already meets ends the run there, whatever the time
// limit.
TEST(Search, InitDropsRedundantLabelsAndTargetStopsAtOnce) {
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/path.txt";
  // The path 0-1-2-3-4 one label per edge; label 4 is the whole path; label 5 a chord.
  WriteFile(instance,
            "p 5 10 6\ne 0 1 0\ne 1 2 1\ne 2 3 2\ne 3 4 3\ne 0 1 4\ne 1 2 4\ne 2 3 4\ne 3 4 4\ne 0 2 5\n");
  const std::string init = dir + "/init.txt";
  WriteFile(init, "5,0,1,2,3\n0.25");
  const std::string result = dir + "/result.txt";
  const ProcessResult target = Search(
      {"--graph", instance, "--init", init, "--target", "4", "--t", "1000", "--seed", "2", "--outpath", result});
  ASSERT_EQ(target.signal, 0) << "the run should end on its own";
  ASSERT_EQ(target.status, 0);
  const SearchRun run = Parse(target.out);
  ASSERT_EQ(run.progress.size(), 1u);
  EXPECT_EQ(run.progress[0], (std::pair<long long, std::size_t>{0, 4}));
  const std::vector<int> labels = ResultLabels(result);
  EXPECT_EQ(labels.size(), 4u);
  const std::set<int> started{5, 0, 1, 2, 3};
  for (int label : labels) EXPECT_EQ(started.count(label), 1u) << label;
  EXPECT_EQ(Check(instance, result), Feasible(4));

  // Without a target the search goes on to the one label that holds the whole path.
  const ProcessResult improve = Search({"--graph", instance, "--init", init, "--iterations", "100", "--seed", "2",
                                        "--outpath", result});
  ASSERT_EQ(improve.status, 0);
  const SearchRun improved = Parse(improve.out);
  ASSERT_FALSE(improved.progress.empty());
  EXPECT_EQ(improved.progress.front(), (std::pair<long long, std::size_t>{0, 4}));
  EXPECT_EQ(ResultLabels(result), std::vector<int>{4});
  EXPECT_EQ(Check(instance, result), Feasible(1));
  std::filesystem::remove_all(dir);
}

// Refused runs: one line (or the option list for a command line the parser rejects),
// status 1, nothing on standard error and no result file.
TEST(Search, RefusedRunsWriteNothing) {
  const std::string dir = MakeTempDir();
  const std::string good = dir + "/good.txt";
  WriteFile(good, "p 3 2 2\ne 0 1 0\ne 1 2 1\n");
  const std::string unconnectable = dir + "/apart.txt";
  WriteFile(unconnectable, "p 3 2 2\ne 0 1 0\ne 0 1 1\n");
  const std::string malformed = dir + "/malformed.txt";
  WriteFile(malformed, "p 3 2 2\ne 0 1 2\n");
  const std::string result = dir + "/result.txt";
  const auto initFile = [&](const std::string& name, const std::string& content) {
    WriteFile(dir + "/" + name, content);
    return dir + "/" + name;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases{
      {"no graph", {"--t", "1"}, "No input graph was specified\n"},
      {"negative seed", {"--graph", good, "--t", "1", "--seed", "-4"}, "The seed should be positive integer.\n"},
      {"no limit", {"--graph", good}, "Give a time limit (t), an iteration budget (iterations), or both.\n"},
      {"zero time", {"--graph", good, "--t", "0"}, "The time limit t should be positive.\n"},
      {"negative time", {"--graph", good, "--t", "-2", "--iterations", "5"}, "The time limit t should be positive.\n"},
      {"nan time", {"--graph", good, "--t", "nan"}, "The time limit t should be positive.\n"},
      {"zero iterations", {"--graph", good, "--iterations", "0"}, "The iteration budget should be positive integer.\n"},
      {"negative target", {"--graph", good, "--t", "1", "--target", "-1"}, "The target should be a non-negative integer.\n"},
      {"negative tabu", {"--graph", good, "--t", "1", "--tabu", "-1"}, "The tabu tenure should be a non-negative integer.\n"},
      {"no draws", {"--graph", good, "--t", "1", "--draws", "0"}, "The draws per move should be a positive integer.\n"},
      {"negative full-scan", {"--graph", good, "--t", "1", "--full-scan", "-5"},
       "The full-scan limit should be a non-negative integer.\n"},
      {"negative patience", {"--graph", good, "--t", "1", "--patience", "-1"},
       "The patience per label should be a non-negative integer.\n"},
      {"no least patience", {"--graph", good, "--t", "1", "--min-patience", "0"},
       "The least patience should be a positive integer.\n"},
      {"shake share zero", {"--graph", good, "--t", "1", "--shake", "0"}, "The shake share should be in the (0,1] range.\n"},
      {"shake share above one", {"--graph", good, "--t", "1", "--shake", "1.5"},
       "The shake share should be in the (0,1] range.\n"},
      {"shake share nan", {"--graph", good, "--t", "1", "--shake", "nan"}, "The shake share should be in the (0,1] range.\n"},
      {"no threads", {"--graph", good, "--t", "1", "--threads", "0"}, "The threads should be a whole number from 1 to 1024.\n"},
      {"too many threads", {"--graph", good, "--t", "1", "--threads", "1025"},
       "The threads should be a whole number from 1 to 1024.\n"},
      {"no exchange", {"--graph", good, "--t", "1", "--exchange", "0"},
       "The exchange interval should be a positive integer.\n"},
      {"negative adopt", {"--graph", good, "--t", "1", "--adopt", "-1"},
       "The adoption distance should be a non-negative integer.\n"},
      {"negative restart", {"--graph", good, "--t", "1", "--restart", "-1"},
       "The restart interval should be a non-negative integer.\n"},
      {"portfolio above one", {"--graph", good, "--t", "1", "--portfolio", "2"},
       "The portfolio should be a whole number from 0 to 1.\n"},
      {"negative recombine", {"--graph", good, "--t", "1", "--recombine", "-0.5"},
       "The recombination factor should be a non-negative number.\n"},
      {"nan recombine", {"--graph", good, "--t", "1", "--recombine", "nan"},
       "The recombination factor should be a non-negative number.\n"},
      {"negative pool", {"--graph", good, "--t", "1", "--pool", "-1"}, "The pool size should be a non-negative integer.\n"},
      {"negative chain depth", {"--graph", good, "--t", "1", "--chain-depth", "-1"},
       "The chain depth should be a non-negative integer.\n"},
      {"no chain interval", {"--graph", good, "--t", "1", "--chain-every", "0"},
       "The chain interval should be a positive integer.\n"},
      {"missing instance", {"--graph", dir + "/none.txt", "--t", "1"}, "Error in openening file \n"},
      {"malformed instance", {"--graph", malformed, "--t", "1"}, malformed + ":2: label 2 is outside 0..1\n"},
      {"unconnectable instance", {"--graph", unconnectable, "--t", "1"},
       "The labels of the instance do not connect all its vertices.\n"},
      {"missing start file", {"--graph", good, "--t", "1", "--init", dir + "/no-init.txt"},
       "cannot read the result file " + dir + "/no-init.txt\n"},
      {"start file of a failed run", {"--graph", good, "--t", "1", "--init", initFile("failed.txt", "-1\n3")},
       dir + "/failed.txt: the run that wrote this result found no label set\n"},
      {"start label outside", {"--graph", good, "--t", "1", "--init", initFile("outside.txt", "0,2\n1")},
       dir + "/outside.txt: label 2 is outside 0..1\n"},
      {"start set that does not connect", {"--graph", good, "--t", "1", "--init", initFile("part.txt", "1\n1")},
       dir + "/part.txt: the labels of the start set do not connect all vertices\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--outpath", result});
    const ProcessResult run = Search(args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(result));
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--graph", good, "--t", "soon"}, {"--graph", good, "--iterations", "1.5"}, {"--graph", good, "--bogus"}}) {
    const ProcessResult run = Search(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Allowed options:\n  --help"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n");
  }
  std::filesystem::remove_all(dir);
}

TEST(Search, HelpListsTheOptions) {
  const std::string stars(68, '*');
  const std::string help =
      "\n" + stars + " \n* mlst-search: local search for minimum label spanning tree       * \n" + stars +
      "\nAllowed options:\n"
      "  --help                produce help message\n"
      "  --graph arg           input graph instance file\n"
      "  --t arg               time limit in seconds (range > 0)\n"
      "  --iterations arg      iteration budget (repeatable with a seed) (range >= 1)\n"
      "  --seed arg            random number generator seed (none or 0: one drawn from\n"
      "                        the system) (range >= 0)\n"
      "  --target arg          stop once a set of at most this many labels is found \n"
      "                        (range >= 0)\n"
      "  --tabu arg            iterations a label that changed side may not change \n"
      "                        back (default 3, range >= 0)\n"
      "  --draws arg           labels drawn per move; the one with the fewest bridges \n"
      "                        is dropped (default 16, range >= 1)\n"
      "  --full-scan arg       size x (V + E) up to which every move scans all swaps \n"
      "                        (default 60000, range >= 0)\n"
      "  --patience arg        iterations per label without progress before a shake \n"
      "                        (default 4, range >= 0)\n"
      "  --min-patience arg    the least patience in iterations (default 200, range >=\n"
      "                        1)\n"
      "  --shake arg           largest share of the set a shake replaces (default 0.1,\n"
      "                        range (0, 1])\n"
      "  --threads arg         walks searching side by side, one thread each (default \n"
      "                        1, range 1..1024)\n"
      "  --exchange arg        iterations of each walk between exchanges of the best \n"
      "                        set (default 200, range >= 1)\n"
      "  --adopt arg           labels a walk may lag behind the best set before it \n"
      "                        takes it over, 0 never (default 0, range >= 0)\n"
      "  --restart arg         shakes without a smaller set before a new construction,\n"
      "                        0 never (default 100, range >= 0)\n"
      "  --portfolio arg       with several walks, walks 1 to N-1 take turns at half \n"
      "                        the draws, twice the draws and twice the shake, 0 all \n"
      "                        alike (default 1, range 0..1)\n"
      "  --recombine arg       with several walks, walks 1 to N-1 start again from two\n"
      "                        pool sets once their set is unchanged for this many \n"
      "                        times the iterations it took, 0 never (default 0.5, \n"
      "                        range >= 0)\n"
      "  --pool arg            with several walks, the distinct best sets kept for \n"
      "                        recombinations, 0 none (default 8, range >= 0)\n"
      "  --chain-depth arg     swaps of the ejection chain that takes the place of a \n"
      "                        random shake (draw mode; at least the shake's \n"
      "                        strength), 0 none (default 0, range >= 0)\n"
      "  --chain-every arg     with --chain-depth, one shake in this many is a chain, \n"
      "                        from the first at each working size (default 2, range \n"
      "                        >= 1)\n"
      "  --init arg            start from the labels of this result file\n"
      "  --outpath arg         output file (optional)\n"
      "  --list-options        print the options as JSON lines and exit\n"
      "\n (Usage example: mlst-search --graph <path to graph> --t <time limit> --seed <seed> --outpath "
      "<result file>)\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--help"}}) {
    const ProcessResult run = Search(args);
    EXPECT_EQ(run.out, help);
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
