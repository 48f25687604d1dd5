// mlst-batch end to end: a grid of generated instances, its CSV, summary and plot; runs
// that fail, do not converge or are killed; re-runs; refused command lines; the Slurm
// job array and taking up its finished runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

const std::string kBatch = std::string(MLST_SOURCE_DIR) + "/tools/batch/mlst-batch";
const std::string kHeader =
    "instance,V,E,L,solver,seed,time_limit,labels_used,converged,feasible,elapsed_seconds,exit_status";
const std::string kSummaryHeader = "instance,solver,runs,feasible_share,best,mean,worst,mean_seconds";

// The folder that holds the built programs, as --bin expects it.
std::string BuildDir() { return std::filesystem::path(RUVO_PATH).parent_path().string(); }

// A run of the runner; `env` entries (NAME=value) go before it.
ProcessResult Batch(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> words = env;
  words.push_back(kBatch);
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/env", words, 60.0);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fields of a CSV text; quoted fields may hold commas and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// V, E and L of the first problem line.
std::vector<std::string> ProblemCounts(const std::string& instancePath) {
  for (const std::string& line : Lines(ReadFile(instancePath))) {
    if (line.rfind("p ", 0) == 0) {
      std::istringstream in(line.substr(2));
      std::string v, e, l;
      in >> v >> e >> l;
      return {v, e, l};
    }
  }
  return {};
}

long long ModifiedNanoseconds(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

void Generate(const std::vector<std::string>& args) {
  const ProcessResult run = RunProgram(MLST_GENERATE_PATH, args);
  ASSERT_EQ(run.status, 0) << run.out;
}

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// The "k/n runs done" lines count up to n.
void ExpectProgress(const std::string& out, int runs) {
  const std::string suffix = "/" + std::to_string(runs) + " runs done";
  int last = -1;
  for (const std::string& line : Lines(out)) {
    if (line.size() <= suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const int done = std::stoi(line.substr(0, line.size() - suffix.size()));
    EXPECT_GT(done, last) << line;
    last = done;
  }
  EXPECT_EQ(last, runs) << out;
}

// Two generated instances x three solvers x two seeds, run once for the whole suite.
class Grid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(Canonical(MakeTempDir()));
    const std::string instances = *dir_ + "/instances";
    std::filesystem::create_directory(instances);
    Generate({"--vertices", "30", "--labels", "20", "--density", "0.2", "--seed", "1", "--connected", "--out",
              instances + "/random one.txt"});
    Generate({"--planted", "--vertices", "40", "--labels", "8", "--per-label", "10", "--seed", "1", "--out",
              instances + "/planted.txt"});
    WriteFile(instances + "/README.md", "not an instance: the folder gives only its *.txt files\n");
    out_ = new std::string(*dir_ + "/out");
    run_ = new ProcessResult(Batch(Command()));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete run_;
    delete out_;
    delete dir_;
  }

  static std::vector<std::string> Command() {
    return {"--instances", *dir_ + "/instances", "--solvers", "Ruvo,Dornik,PALVO", "--seeds", "1-2", "--time",
            "0.2", "--jobs", "2", "--out", *out_, "--bin", BuildDir()};
  }
  static std::string Instance(const std::string& name) { return *dir_ + "/instances/" + name + ".txt"; }
  static std::string RunFile(const std::string& name, const std::string& solver, const std::string& seed,
                             const char* extension) {
    return *out_ + "/runs/" + name + "__" + solver + "__s" + seed + extension;
  }

  static std::string* dir_;
  static std::string* out_;
  static ProcessResult* run_;
};

std::string* Grid::dir_ = nullptr;
std::string* Grid::out_ = nullptr;
ProcessResult* Grid::run_ = nullptr;

TEST_F(Grid, TwelveCompleteCheckedRows) {
  EXPECT_EQ(run_->status, 0) << run_->out;
  EXPECT_EQ(run_->err, "");
  const std::vector<std::string> lines = Lines(run_->out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "mlst-batch: 12 runs (2 instances x 3 solvers x 2 seeds): 0 complete already, 12 to run");
  ExpectProgress(run_->out, 12);
  EXPECT_NE(run_->out.find("\nresults: " + *out_ + "/results.csv (12 rows)\n"), std::string::npos);

  const auto rows = ParseCsv(ReadFile(*out_ + "/results.csv"));
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(ReadFile(*out_ + "/results.csv").substr(0, kHeader.size() + 1), kHeader + "\n");
  std::set<std::string> runs;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 12u) << "row " << r;
    const std::string &name = row[0], &solver = row[4], &seed = row[5];
    SCOPED_TRACE(name + " " + solver + " " + seed);
    runs.insert(name + "/" + solver + "/" + seed);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.begin() + 4), ProblemCounts(Instance(name)));
    EXPECT_EQ(row[6], solver == "Ruvo" ? "" : "0.2");
    EXPECT_EQ(row[8], "yes");
    EXPECT_EQ(row[9], "yes");
    EXPECT_EQ(row[11], "0");

    // The row agrees with the run's own result file and console output.
    const std::string result = ReadFile(RunFile(name, solver, seed, ".result"));
    const std::size_t newline = result.find('\n');
    ASSERT_NE(newline, std::string::npos) << result;
    const std::string labels = result.substr(0, newline);
    EXPECT_EQ(row[7], std::to_string(std::count(labels.begin(), labels.end(), ',') + 1));
    EXPECT_EQ(row[10], result.substr(newline + 1));
    const std::string console = ReadFile(RunFile(name, solver, seed, ".out"));
    EXPECT_NE(console.find("elapsed time: " + row[10] + "\n"), std::string::npos) << console;
    if (solver == "Ruvo") {
      // The same seed and instance, run by hand, print the same block.
      const ProcessResult direct = RunProgram(RUVO_PATH, {"--graph", Instance(name), "--seed", seed});
      EXPECT_EQ(MaskTimes(console), MaskTimes(direct.out));
    } else {
      // The time limit reached the solver: it stopped on its own, after it.
      EXPECT_GE(std::stod(row[10]), 0.2);
      EXPECT_EQ(console.rfind("\nGraph parameters: |V|=" + row[1] + ", |E|=" + row[2] + ", |Labels|=" + row[3] + "\n", 0),
                0u);
    }
  }
  std::set<std::string> expected;
  for (const char* name : {"random one", "planted"}) {
    for (const char* solver : {"Ruvo", "Dornik", "PALVO"}) {
      for (const char* seed : {"1", "2"}) expected.insert(std::string(name) + "/" + solver + "/" + seed);
    }
  }
  EXPECT_EQ(runs, expected);
}

TEST_F(Grid, SummaryAndPlotOfTheRows) {
  const auto rows = ParseCsv(ReadFile(*out_ + "/results.csv"));
  std::map<std::string, std::vector<const std::vector<std::string>*>> groups;
  for (std::size_t r = 1; r < rows.size(); ++r) groups[rows[r][0] + "/" + rows[r][4]].push_back(&rows[r]);

  const std::string text = ReadFile(*out_ + "/summary.csv");
  EXPECT_EQ(text.substr(0, kSummaryHeader.size() + 1), kSummaryHeader + "\n");
  const auto summary = ParseCsv(text);
  ASSERT_EQ(summary.size(), 7u);
  // Instances in name order, solvers in the order given.
  const std::vector<std::string> order{"planted/Ruvo", "planted/Dornik", "planted/PALVO",
                                       "random one/Ruvo", "random one/Dornik", "random one/PALVO"};
  for (std::size_t g = 1; g < summary.size(); ++g) {
    const std::vector<std::string>& line = summary[g];
    ASSERT_EQ(line.size(), 8u);
    const std::string key = line[0] + "/" + line[1];
    EXPECT_EQ(key, order[g - 1]);
    const auto& members = groups[key];
    ASSERT_EQ(members.size(), 2u) << key;
    int best = 1 << 30, worst = -1;
    double sum = 0, seconds = 0;
    for (const auto* row : members) {
      const int labels = std::stoi((*row)[7]);
      best = std::min(best, labels);
      worst = std::max(worst, labels);
      sum += labels;
      seconds += std::stod((*row)[10]);
    }
    EXPECT_EQ(line[2], "2") << key;
    EXPECT_EQ(line[3], "1") << key;
    EXPECT_EQ(line[4], std::to_string(best)) << key;
    EXPECT_NEAR(std::stod(line[5]), sum / 2, 1e-9) << key;
    EXPECT_EQ(line[6], std::to_string(worst)) << key;
    EXPECT_NEAR(std::stod(line[7]), seconds / 2, 1e-5) << key;
  }
  // The printed table is the one written beside the CSV.
  const std::string table = ReadFile(*out_ + "/summary.txt");
  EXPECT_EQ(Lines(table).size(), 7u) << table;
  EXPECT_EQ(table.rfind("instance ", 0), 0u) << table;
  EXPECT_NE(run_->out.find(table + "summary: " + *out_ + "/summary.txt, " + *out_ + "/summary.csv\n"),
            std::string::npos)
      << run_->out;

  // The plot.
  EXPECT_NE(run_->out.find("\nplot: " + *out_ + "/labels.png\n"), std::string::npos) << run_->out;
  const std::string png = ReadFile(*out_ + "/labels.png");
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_GT(png.size(), 1000u);
}

// Declared last: it must leave the grid as it found it.
TEST_F(Grid, RerunSkipsCompleteRows) {
  const std::string csv = ReadFile(*out_ + "/results.csv");
  const std::string joblog = ReadFile(*out_ + "/joblog");
  EXPECT_EQ(Lines(joblog).size(), 13u) << "a header and one line per job";
  std::map<std::string, long long> modified;
  for (const auto& entry : std::filesystem::directory_iterator(*out_ + "/runs")) {
    modified[entry.path().string()] = ModifiedNanoseconds(entry.path().string());
  }

  const ProcessResult again = Batch(Command());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Lines(again.out).at(0),
            "mlst-batch: 12 runs (2 instances x 3 solvers x 2 seeds): 12 complete already (--redo runs them again), "
            "0 to run");
  EXPECT_EQ(again.out.find("runs done"), std::string::npos) << again.out;
  EXPECT_EQ(ReadFile(*out_ + "/results.csv"), csv);
  EXPECT_EQ(ReadFile(*out_ + "/joblog"), joblog);
  for (const auto& [path, time] : modified) EXPECT_EQ(ModifiedNanoseconds(path), time) << path;
}

class Batches : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = Canonical(MakeTempDir()); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    WriteFile(path, content);
    return path;
  }

  std::string dir_;
};

TEST_F(Batches, FailedAndUnconvergedRunsKeepTheirRows) {
  std::filesystem::create_directory(dir_ + "/instances");
  // A name that needs quoting in the CSV.
  const std::string broken = Write("instances/broken, \"odd\".txt", "p 3 2 2\ne 0 1 0\ne 1 9 1\n");
  // Two labels on the same pair: vertex 2 stays apart whatever is chosen.
  Write("instances/unconnectable.txt", "p 3 2 2\ne 0 1 0\ne 0 1 1\n");
  const std::string out = dir_ + "/out";
  const ProcessResult run = Batch({"--instances", dir_ + "/instances", "--seeds", "1", "--time", "0.2", "--jobs",
                                   "2", "--out", out, "--bin", BuildDir()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  ExpectProgress(run.out, 6);
  EXPECT_NE(run.out.find("\nplot skipped: no feasible run to plot\n"), std::string::npos) << run.out;

  const std::string csv = ReadFile(out + "/results.csv");
  EXPECT_EQ(csv.substr(0, kHeader.size() + 1), kHeader + "\n");
  const auto rows = ParseCsv(csv);
  ASSERT_EQ(rows.size(), 7u) << csv;
  std::map<std::string, std::vector<std::string>> byRun;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Elapsed times vary; every row has one, from the result file or from GNU parallel.
    ASSERT_EQ(rows[r].size(), 12u);
    EXPECT_NE(rows[r][10], "") << rows[r][0] << " " << rows[r][4];
    std::vector<std::string> row = rows[r];
    row.erase(row.begin() + 10);
    byRun[row[0] + "/" + row[4]] = row;
  }
  using Row = std::vector<std::string>;
  const std::map<std::string, Row> expected{
      {"broken, \"odd\"/Ruvo", {"broken, \"odd\"", "3", "2", "2", "Ruvo", "1", "", "", "", "", "1"}},
      {"broken, \"odd\"/Dornik", {"broken, \"odd\"", "3", "2", "2", "Dornik", "1", "0.2", "", "", "", "1"}},
      {"broken, \"odd\"/PALVO", {"broken, \"odd\"", "3", "2", "2", "PALVO", "1", "0.2", "", "", "", "1"}},
      {"unconnectable/Ruvo", {"unconnectable", "3", "2", "2", "Ruvo", "1", "", "", "", "", "1"}},
      {"unconnectable/Dornik", {"unconnectable", "3", "2", "2", "Dornik", "1", "0.2", "", "no", "no", "0"}},
      {"unconnectable/PALVO", {"unconnectable", "3", "2", "2", "PALVO", "1", "0.2", "", "no", "no", "0"}},
  };
  EXPECT_EQ(byRun, expected);
  EXPECT_NE(csv.find("\n\"broken, \"\"odd\"\"\",3,2,2,Ruvo,1,,,,,"), std::string::npos) << csv;

  // Each broken run kept the loader's line, as the solver printed it.
  for (const char* solver : {"Ruvo", "Dornik", "PALVO"}) {
    EXPECT_EQ(ReadFile(out + "/runs/broken, \"odd\"__" + std::string(solver) + "__s1.out"),
              broken + ":3: vertex 9 is outside 0..2\n")
        << solver;
  }
  EXPECT_EQ(ReadFile(out + "/runs/unconnectable__Dornik__s1.result").substr(0, 3), "-1\n");
}

TEST_F(Batches, KilledRunIsARowWithItsSignalAndRunsAgain) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  // A limit far beyond the safety kill stands for a run that hangs.
  const std::vector<std::string> command{"--instances", instance, "--solvers", "Dornik", "--seeds", "4", "--time",
                                         "60", "--kill-after", "0.2", "--out", dir_ + "/out", "--bin", BuildDir()};
  const ProcessResult run = Batch(command);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  const auto rows = ParseCsv(ReadFile(dir_ + "/out/results.csv"));
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string>& row = rows[1];
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 10),
            (std::vector<std::string>{"small", "6", "9", "4", "Dornik", "4", "60", "", "", ""}));
  EXPECT_EQ(row[11], "143") << "128 + SIGTERM";
  ASSERT_NE(row[10], "");
  EXPECT_GE(std::stod(row[10]), 0.2) << "GNU parallel's time of the job";
  EXPECT_FALSE(Exists(dir_ + "/out/runs/small__Dornik__s4.result"));

  const ProcessResult again = Batch(command);
  EXPECT_EQ(Lines(again.out).at(0),
            "mlst-batch: 1 run (1 instance x 1 solver x 1 seed): 0 complete already, 1 to run");
  EXPECT_EQ(Lines(ReadFile(dir_ + "/out/joblog")).size(), 3u) << "both jobs logged, one header";
}

TEST_F(Batches, RedoRunsCompleteRowsAgain) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const std::vector<std::string> command{"--instances", instance, "--solvers", "Ruvo", "--seeds", "1,2",
                                         "--out", dir_ + "/out", "--bin", BuildDir()};
  // The build's copy of the runner finds the programs of its build without --bin.
  const ProcessResult first = RunProgram(BuildDir() + "/tools/batch/mlst-batch",
                                         std::vector<std::string>(command.begin(), command.end() - 2), 60.0);
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(ParseCsv(ReadFile(dir_ + "/out/results.csv")).size(), 3u);
  std::vector<std::string> redo = command;
  redo.push_back("--redo");
  const ProcessResult again = Batch(redo);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Lines(again.out).at(0),
            "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 0 complete already, 2 to run");
  EXPECT_EQ(Lines(ReadFile(dir_ + "/out/joblog")).size(), 5u);
  EXPECT_EQ(ParseCsv(ReadFile(dir_ + "/out/results.csv")).size(), 3u);
}

TEST_F(Batches, RefusedCommandLines) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const std::string out = dir_ + "/out";
  std::filesystem::create_directories(dir_ + "/empty");
  std::filesystem::create_directories(dir_ + "/one");
  std::filesystem::create_directories(dir_ + "/two");
  Write("one/same.txt", "p 1 0 0\n");
  Write("two/same.txt", "p 1 0 0\n");
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"--instances", instance, "--out", out, "--time", "0.2", "--bin", BuildDir()};
    args.insert(args.end(), extra.begin(), extra.end());  // a later option wins
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases{
      {with({"--seeds", "0"}), "mlst-batch: seeds must be 1 or more, not 0"},
      {with({"--seeds", "2,0-3"}), "mlst-batch: seeds must be 1 or more, not 0"},
      {with({"--seeds", "3-1"}), "mlst-batch: seed range 3-1 runs backwards"},
      {with({"--seeds", "1,,2"}), "mlst-batch: malformed seed list '1,,2' (write 1,2,3 or 1-5)"},
      {with({"--seeds", "-1"}), "mlst-batch: malformed seed list '-1' (write 1,2,3 or 1-5)"},
      {with({"--seeds", "4294967296"}), "mlst-batch: seed 4294967296 does not fit a 32-bit integer"},
      {with({"--solvers", "Ruvo,Greedy"}), "mlst-batch: unknown solver 'Greedy' (choose from Ruvo, Dornik, PALVO)"},
      {with({"--time", "0"}), "mlst-batch: --time must be a number of seconds above 0, not '0'"},
      {with({"--time", "soon"}), "mlst-batch: --time must be a number of seconds above 0, not 'soon'"},
      {{"--instances", instance, "--out", out, "--solvers", "Ruvo,PALVO"},
       "mlst-batch: --time is required for Dornik and PALVO, which otherwise never stop"},
      {with({"--jobs", "0"}), "mlst-batch: --jobs must be a whole number of 1 or more, not '0'"},
      {with({"--kill-after", "-3"}), "mlst-batch: --kill-after must be a number of seconds above 0, not '-3'"},
      {with({"--colour", "red"}), "mlst-batch: unknown option '--colour'; see --help"},
      {with({"--seeds"}), "mlst-batch: --seeds needs a value"},
      {with({"--redo=yes"}), "mlst-batch: --redo takes no value"},
      {{"--out", out, "--time", "1"}, "mlst-batch: --instances is required; see --help"},
      {{"--instances", instance, "--time", "1"}, "mlst-batch: --out is required; see --help"},
      {with({"--instances", dir_ + "/missing.txt"}),
       "mlst-batch: no such instance file or folder: '" + dir_ + "/missing.txt'"},
      {with({"--instances", dir_ + "/empty"}), "mlst-batch: the folder '" + dir_ + "/empty' holds no file matching '*.txt'"},
      {with({"--instances", dir_ + "/one", dir_ + "/two/same.txt"}),
       "mlst-batch: two instances are both named 'same': '" + dir_ + "/one/same.txt' and '" + dir_ + "/two/same.txt'"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = Batch(c.args);
    EXPECT_EQ(run.out, c.line + "\n");
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(Exists(out)) << "a refused command creates nothing";

  // Programs that are not built: the batch cannot be carried out.
  const ProcessResult unbuilt = Batch(with({"--bin", dir_ + "/empty"}));
  EXPECT_EQ(unbuilt.out, "mlst-batch: Ruvo not found in '" + dir_ + "/empty' (build the package, or give --bin)\n");
  EXPECT_EQ(unbuilt.status, 1);
  EXPECT_EQ(unbuilt.err, "");
}

TEST_F(Batches, SlurmArrayThenTheFinishedRunsAreTakenUp) {
  const std::string instance = Write("small one.txt", ReadFile(std::string(MLST_SOURCE_DIR) + "/examples/small.txt"));
  const std::string out = dir_ + "/out";
  const std::string script = dir_ + "/array.sh";
  const std::vector<std::string> command{"--instances", instance, "--solvers", "Ruvo", "--seeds", "1-2",
                                         "--out", out, "--bin", BuildDir()};
  std::vector<std::string> slurm = command;
  slurm.insert(slurm.end(), {"--slurm", script});
  const ProcessResult written = Batch(slurm);
  EXPECT_EQ(written.out,
            "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 0 complete already, 2 to run\n"
            "mlst-batch: wrote " + script + ", a Slurm job array of 2 runs (jobs in " + script + ".jobs)\n");
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  const std::string text = ReadFile(script);
  EXPECT_EQ(text.rfind("#!/bin/bash\n", 0), 0u);
  EXPECT_NE(text.find("\n#SBATCH --array=1-2\n"), std::string::npos) << text;
  EXPECT_EQ(Lines(ReadFile(script + ".jobs")).size(), 2u);
  EXPECT_FALSE(Exists(out + "/results.csv")) << "nothing runs yet";

  // What Slurm would do for task 2.
  const ProcessResult task = RunProgram("/usr/bin/env", {"SLURM_ARRAY_TASK_ID=2", "/bin/bash", script}, 10.0);
  EXPECT_EQ(task.status, 0) << task.out;
  EXPECT_EQ(task.out, "");
  EXPECT_EQ(task.err, "");
  const ProcessResult direct = RunProgram(RUVO_PATH, {"--graph", instance, "--seed", "2"});
  EXPECT_EQ(MaskTimes(ReadFile(out + "/runs/small one__Ruvo__s2.out")), MaskTimes(direct.out));

  // Without gnuplot the plot is skipped and the rest goes on.
  const ProcessResult taken = Batch(command, {"GNUPLOT=" + dir_ + "/no-gnuplot"});
  EXPECT_EQ(taken.status, 0) << taken.out;
  EXPECT_EQ(taken.err, "");
  EXPECT_EQ(Lines(taken.out).at(0),
            "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 0 complete already, "
            "1 finished earlier without a row, 1 to run");
  EXPECT_NE(taken.out.find("\nplot skipped: gnuplot not found\n"), std::string::npos) << taken.out;
  EXPECT_FALSE(Exists(out + "/labels.png"));
  EXPECT_EQ(Lines(ReadFile(out + "/joblog")).size(), 2u) << "only seed 1 ran here";
  const auto rows = ParseCsv(ReadFile(out + "/results.csv"));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 12u);
    EXPECT_EQ(rows[r][5], std::to_string(r));
    EXPECT_EQ(rows[r][9], "yes");
    EXPECT_EQ(rows[r][11], "0");
  }
}

}  // namespace
