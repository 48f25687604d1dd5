// mlst-batch end to end: a grid of generated instances, its CSV, summary, tables and
// plots; bookkeeping across commands (content and program identity, other seeds and time
// limits, the folder lock, interruption); failed, killed and unstartable runs; optima and
// gaps; solver configurations and stand-ins for solvers built elsewhere; the Slurm array.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace {

// The copy of the runner in the source tree. Runs through Batch that get as far as a solver name
// the built programs' folder with --bin; the copy in the build tree, which
// RedoRunsCompleteRunsAgain starts, finds them without.
const std::string kBatch = std::string(MLST_SOURCE_DIR) + "/tools/batch/mlst-batch";

// The folder that holds the built programs, as --bin expects it.
std::string BuildDir() { return std::filesystem::path(RUVO_PATH).parent_path().string(); }

// A run of the runner; `env` entries (NAME=value) go before it.
ProcessResult Batch(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                    double timeout = 60.0) {
  // env takes its leading NAME=value words as additions to the environment and the first other
  // word as the program to run, so the entries have to come before kBatch and the runner's own
  // arguments after it.
  std::vector<std::string> words = env;
  words.push_back(kBatch);
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/env", words, timeout);
}

// getline drops the line ends, and a final newline opens no further line: "a\nb\n" gives two
// lines, an empty text none. The line counts expected in the tests below, such as 13 for a job log
// of 12 jobs, rest on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? "" : lines.back();
}

// Fields of a CSV text; quoted fields may hold commas and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  // Rows are cut at line ends before the quotes are looked at, so a quoted field may hold commas
  // and quotes but no line break.
  for (const std::string& line : Lines(text)) {
    // Starting with one empty field makes n separating commas give n + 1 fields, so empty columns,
    // the last one included, read as empty strings and stay in step with the header.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // The doubled quote has to be tested before the single one, or it would close the field. In
      // "broken, ""odd""" the first quote opens the field, the comma is kept, each pair gives one
      // quote, and the last of the three closing quotes ends the field.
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

using Record = std::map<std::string, std::string>;

// A CSV file as one map per row, keyed by the header's column names.
std::vector<Record> ReadTable(const std::string& path) {
  const auto rows = ParseCsv(ReadFile(path));
  std::vector<Record> records;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Record record;
    // Stops at the shorter of header and row. A column that a short row lacks gets no key, so at()
    // on it throws rather than passing for an empty value.
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) record[rows[0][c]] = rows[r][c];
    records.push_back(record);
  }
  return records;
}

// Keeps the order of the records and returns copies, so calls can be nested to filter by two
// columns. A column that the rows lack makes at() throw, so a renamed column shows as an error and
// not as an empty selection.
std::vector<Record> Where(const std::vector<Record>& records, const std::string& column, const std::string& value) {
  std::vector<Record> selected;
  for (const Record& record : records) {
    if (record.at(column) == value) selected.push_back(record);
  }
  return selected;
}

// Seconds and nanoseconds are joined into one number so that a file rewritten within the same
// second still shows a change. A file that cannot be examined gives -1, which differs from the
// time stored for it earlier, so a deleted file is noticed too.
long long ModifiedNanoseconds(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

// ASSERT_EQ leaves the function it stands in, which must return void: a failed generation ends
// this helper and is recorded, while the calling test goes on with its next statement.
void Generate(const std::vector<std::string>& args) {
  const ProcessResult run = RunProgram(MLST_GENERATE_PATH, args);
  ASSERT_EQ(run.status, 0) << run.out;
}

// Resolves symbolic links, so that the paths built from a temporary folder have one spelling when
// they are compared with paths in the runner's output. canonical throws when the path does not
// exist, so the folder has to be created first.
std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// The number of edge lines and the labels of the last problem line.
int EdgeLines(const std::string& path) {
  int edges = 0;
  // rfind with position 0 can match at the start of the line and nowhere else, which makes it a
  // prefix test; the comparison adds 1 or 0. Problem and comment lines are passed over.
  for (const std::string& line : Lines(ReadFile(path))) edges += line.rfind("e ", 0) == 0;
  return edges;
}

// What mlst-check says of a run's result file.
std::string CheckLine(const std::string& instance, const std::string& result) {
  return LastLine(RunProgram(MLST_CHECK_PATH, {"--graph", instance, "--result", result}).out);
}

// The run files of a row: runs/<key>.*, found by the row's instance, solver name and seed.
std::string RunBase(const std::string& out, const Record& row) {
  // A run's file name begins with instance and configuration, joined by double underscores, and
  // uses the configuration rather than the solver, since one solver can run under several names.
  const std::string prefix = row.at("instance") + "__" + row.at("config") + "__";
  for (const auto& entry : std::filesystem::directory_iterator(out + "/runs")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".json") continue;
    // An empty seed or time limit means that the solver takes none, so that part of the name is
    // not tested. The underscores on both sides keep seed 1 from matching seed 11: __s1__ does not
    // occur in __s11__. What passes these tests should be one run, as directory_iterator promises
    // no order and the first match is returned.
    if (!row.at("seed").empty() && name.find("__s" + row.at("seed") + "__") == std::string::npos) continue;
    if (!row.at("time_limit").empty() && name.find("__t" + row.at("time_limit") + "__") == std::string::npos) {
      continue;
    }
    // stem() takes off the last extension alone, so the dot of a limit such as 0.2 stays in the
    // name. Callers append .out, .result, .trace or .json to what they get.
    return (entry.path().parent_path() / entry.path().stem()).string();
  }
  return "";
}

// The progress lines of output that is no terminal: a first one before any run ended,
// then lines whose counts never fall, the last one "n/n runs done, F failures, in T";
// `failures` (failed, killed or not started) is checked when it is not -1.
// One progress line "D/N runs done, F failures, about T left" (or "..., in T"), taken
// apart by hand: std::regex warns as an error in the sanitized build.
struct ProgressLine {
  int done = 0;
  int failures = 0;
  std::string tail;  // "about ... left" or "in ..."
};

// Walks the text from left to right with one position, at, which moves on over what has matched. A
// mismatch in a required part gives nullopt, which tells progress lines from the runner's other
// output. For 12 runs, "3/12 runs done, 1 failure, about 5 s left" gives done 3, failures 1 and
// the tail "about 5 s left".
std::optional<ProgressLine> ParseProgress(const std::string& text, int runs) {
  const auto number = [&](std::size_t& at) -> std::optional<int> {
    const std::size_t from = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // At least one digit is needed, and at most nine are taken: 999999999 still fits an int, so
    // stoi cannot throw.
    if (at == from || at - from > 9) return std::nullopt;
    return std::stoi(text.substr(from, at - from));
  };
  // Leaves at where it was on a mismatch, so a caller may try a word and go on without it. at
  // never passes the end of the text, as compare would throw beyond it.
  const auto expect = [&](std::size_t& at, const std::string& word) {
    if (text.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    return true;
  };
  ProgressLine line;
  std::size_t at = 0;
  const auto done = number(at);
  if (!done || !expect(at, "/" + std::to_string(runs) + " runs done, ")) return std::nullopt;
  const auto failures = number(at);
  if (!failures || !expect(at, " failure")) return std::nullopt;
  // The plural s is optional and the result is not needed: "1 failure" and "2 failures" both go on
  // at the comma.
  expect(at, "s");
  if (!expect(at, ", ")) return std::nullopt;
  line.done = *done;
  line.failures = *failures;
  line.tail = text.substr(at);
  // "about " and " left" take 6 and 5 characters, so a tail longer than 11 has something between
  // them; without the length test "about left" would pass, its one space matching both ends.
  const bool left = line.tail.rfind("about ", 0) == 0 && line.tail.size() > 11 &&
                    line.tail.compare(line.tail.size() - 5, 5, " left") == 0;
  const bool ended = line.tail.size() > 3 && line.tail.rfind("in ", 0) == 0 &&
                     std::isdigit(static_cast<unsigned char>(line.tail[3]));
  if (!left && !ended) return std::nullopt;
  return line;
}

// The progress lines of output that is no terminal: a first one before any run ended,
// then lines whose counts never fall, the last one "n/n runs done, F failures, in T";
// `failures` (failed, killed or not started) is checked when it is not -1.
void ExpectProgress(const std::string& out, int runs, int failures = -1) {
  std::vector<ProgressLine> shown;
  for (const std::string& text : Lines(out)) {
    if (const auto line = ParseProgress(text, runs)) shown.push_back(*line);
  }
  // front() and back() need a line to read, and the opening and the closing line have to be two
  // different ones, so the check is fatal.
  ASSERT_GE(shown.size(), 2u) << out;
  EXPECT_EQ(shown.front().done, 0) << out;
  EXPECT_EQ(shown.front().tail.rfind("about ", 0), 0u) << out;
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GE(shown[i].done, shown[i - 1].done) << out;
    EXPECT_GE(shown[i].failures, shown[i - 1].failures) << out;
  }
  EXPECT_EQ(shown.back().done, runs) << out;
  EXPECT_EQ(shown.back().tail.rfind("in ", 0), 0u) << out;
  if (failures >= 0) {
    EXPECT_EQ(shown.back().failures, failures) << out;
  }
}

// A folder of programs for --bin: the built ones linked in, stand-ins written as scripts.
std::string ProgramFolder(const std::string& dir, const std::map<std::string, std::string>& scripts) {
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  for (const char* program : {RUVO_PATH, DORNIK_PATH, PALVO_PATH, MLST_CHECK_PATH}) {
    const std::string name = std::filesystem::path(program).filename().string();
    if (scripts.count(name) == 0) std::filesystem::create_symlink(program, bin + "/" + name);
  }
  for (const auto& [name, text] : scripts) {
    WriteFile(bin + "/" + name, text);
    // A file created by ordinary writing is not executable; owner_all replaces its permissions by
    // read, write and execute for the owner, so the runner can start it.
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
  }
  return bin;
}

// One option of a program's --list-options: "--name", its type, default and range as the
// line writes them (a string's quotes dropped).
struct ListedOption {
  std::string name, type, fallback, range;
};

// A search for the key in the text and no full JSON reader: it expects the quoted key, a colon and
// one space. A quoted value runs to the next quote, so it may hold no escaped one; a bare value
// such as null or 5 runs to the next comma or brace. An absent key gives an empty string.
std::string JsonField(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\": ";
  const std::size_t at = line.find(start);
  if (at == std::string::npos) return "";
  const std::size_t value = at + start.size();
  if (line[value] == '"') return line.substr(value + 1, line.find('"', value + 1) - value - 1);
  return line.substr(value, line.find_first_of(",}", value) - value);
}

// The options of a program's --list-options that a configuration may set: all but the
// ones the runner sets itself (--t, --seed).
std::vector<ListedOption> SettableOptions(const std::string& program) {
  const ProcessResult listed = RunProgram(program, {"--list-options"});
  // EXPECT and not ASSERT, as a fatal assertion needs a function that returns void; the options
  // that could be read are returned in the program's own order.
  EXPECT_EQ(listed.status, 0) << program;
  std::vector<ListedOption> options;
  for (const std::string& line : Lines(listed.out)) {
    const ListedOption option{"--" + JsonField(line, "name"), JsonField(line, "type"), JsonField(line, "default"),
                              JsonField(line, "range")};
    EXPECT_NE(option.name, "--") << line;
    if (option.name != "--t" && option.name != "--seed") options.push_back(option);
  }
  return options;
}

// As the runner names them in a refusal: "--a, --b", or "none".
std::string OptionList(const std::vector<ListedOption>& options) {
  std::string text;
  for (const ListedOption& option : options) text += (text.empty() ? "" : ", ") + option.name;
  return text.empty() ? "none" : text;
}

// Two generated instances (one with a planted optimum) x three solvers x two seeds, run
// once for the whole suite.
class Grid : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests share one folder and one batch.
  // The order matters: Command reads dir_ and out_, so both have to be set before Batch is called.
  // The outcome is kept in run_ and judged in the tests.
  static void SetUpTestSuite() {
    dir_ = new std::string(Canonical(MakeTempDir()));
    const std::string instances = *dir_ + "/instances";
    std::filesystem::create_directory(instances);
    // The file name holds a space, which has to survive in the rows, the run files and the command
    // lines; the plot files write it as an underscore.
    Generate({"--vertices", "30", "--labels", "20", "--density", "0.2", "--seed", "1", "--connected", "--out",
              instances + "/random one.txt"});
    // The tests take 4 labels as this instance's optimum and expect the runner to find it in the
    // instance itself.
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

  // Built afresh at each call, so that the rerun gives the runner the very same arguments: 2
  // instances, 3 solvers and 2 seeds make 12 runs.
  static std::vector<std::string> Command() {
    return {"--instances", *dir_ + "/instances", "--solvers", "Ruvo,Dornik,PALVO", "--seeds", "1-2", "--time",
            "0.2", "--jobs", "2", "--out", *out_, "--bin", BuildDir()};
  }
  static std::string Instance(const std::string& name) { return *dir_ + "/instances/" + name + ".txt"; }

  static std::string* dir_;
  static std::string* out_;
  static ProcessResult* run_;
};

std::string* Grid::dir_ = nullptr;
std::string* Grid::out_ = nullptr;
ProcessResult* Grid::run_ = nullptr;

TEST_F(Grid, TwelveCheckedRows) {
  EXPECT_EQ(run_->status, 0) << run_->out;
  EXPECT_EQ(run_->err, "");
  const std::vector<std::string> lines = Lines(run_->out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "mlst-batch: 12 runs (2 instances x 3 solvers x 2 seeds): 0 complete already, 12 to run");
  ExpectProgress(run_->out, 12);
  EXPECT_NE(run_->out.find("\nresults: " + *out_ + "/results.csv (12 rows)\n"), std::string::npos);

  const std::vector<Record> rows = ReadTable(*out_ + "/results.csv");
  ASSERT_EQ(rows.size(), 12u);
  // Names the runs that have a row. Twelve rows whose set equals the twelve expected names leave
  // no room for a duplicate or a gap.
  std::set<std::string> runs;
  for (const Record& row : rows) {
    const std::string &name = row.at("instance"), &solver = row.at("solver"), &seed = row.at("seed");
    SCOPED_TRACE(name + " " + solver + " " + seed);
    runs.insert(name + "/" + solver + "/" + seed);
    EXPECT_EQ(row.at("config"), solver);
    EXPECT_EQ(row.at("V"), name == "planted" ? "40" : "30");
    EXPECT_EQ(row.at("L"), name == "planted" ? "8" : "20");
    EXPECT_EQ(row.at("E"), std::to_string(EdgeLines(Instance(name))));
    EXPECT_EQ(row.at("time_limit"), solver == "Ruvo" ? "" : "0.2");
    EXPECT_EQ(row.at("outcome"), "ok");
    EXPECT_EQ(row.at("exit_status"), "0");
    EXPECT_EQ(row.at("current"), "yes");
    EXPECT_EQ(row.at("instance_sha256").size(), 64u);
    EXPECT_FALSE(row.at("host").empty());

    // The row agrees with the run's result file, checked here once more.
    const std::string base = RunBase(*out_, row);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(CheckLine(Instance(name), base + ".result"),
              "feasible: " + row.at("labels_used") + (row.at("labels_used") == "1" ? " label" : " labels") +
                  ", 1 component");
    EXPECT_EQ(row.at("feasible"), "yes");
    const std::string result = ReadFile(base + ".result");
    // The result file holds the labels on its first line and the seconds on its second, so the
    // number is read from behind the first newline. Exact equality needs the CSV to keep the
    // value's digits unrounded.
    EXPECT_EQ(std::stod(row.at("elapsed_seconds")), std::stod(result.substr(result.find('\n') + 1)));
    if (solver == "Ruvo") {
      // The same seed and instance, run by hand, print the same block.
      const ProcessResult direct = RunProgram(RUVO_PATH, {"--graph", Instance(name), "--seed", seed});
      // Times differ from run to run and are masked in both texts; the rest has to be equal
      // character for character.
      EXPECT_EQ(MaskTimes(ReadFile(base + ".out")), MaskTimes(direct.out));
    } else {
      EXPECT_GE(std::stod(row.at("elapsed_seconds")), 0.2) << "the time limit reached the solver";
    }
    // Gaps against the planted optimum of the instance's comment line.
    if (name == "planted") {
      // With 5 labels the gap is 5 - 4 = 1 and the relative gap 1 / 4 = 0.25.
      const int labels = std::stoi(row.at("labels_used"));
      EXPECT_EQ(row.at("optimum"), "4");
      EXPECT_EQ(row.at("optimum_source"), "instance");
      EXPECT_EQ(row.at("gap"), std::to_string(labels - 4));
      EXPECT_NEAR(std::stod(row.at("relative_gap")), (labels - 4) / 4.0, 1e-9);
    } else {
      // No optimum: the gap is to the best set any run of the folder found on the instance.
      EXPECT_EQ(row.at("optimum"), "");
      EXPECT_EQ(row.at("reference_kind"), "best known");
      EXPECT_EQ(row.at("gap"), std::to_string(std::stoi(row.at("labels_used")) - std::stoi(row.at("best_known"))));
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

TEST_F(Grid, SummaryCellsFromTheRows) {
  const std::vector<Record> rows = ReadTable(*out_ + "/results.csv");
  const std::vector<Record> summary = ReadTable(*out_ + "/summary.csv");
  ASSERT_EQ(summary.size(), 6u);
  // Instances in natural order, solvers in the order given.
  const std::vector<std::string> order{"planted/Ruvo", "planted/Dornik", "planted/PALVO",
                                       "random one/Ruvo", "random one/Dornik", "random one/PALVO"};
  for (std::size_t g = 0; g < summary.size(); ++g) {
    const Record& line = summary[g];
    const std::string key = line.at("instance") + "/" + line.at("solver");
    EXPECT_EQ(key, order[g]);
    int best = 1 << 30, worst = -1, hits = 0, members = 0;
    double sum = 0, seconds = 0, gaps = 0;
    for (const Record& row : rows) {
      // The summary's solver column holds the configuration's name, so it is matched with the
      // row's config and not its solver.
      if (row.at("instance") + "/" + row.at("config") != key) continue;
      const int labels = std::stoi(row.at("labels_used"));
      best = std::min(best, labels);
      worst = std::max(worst, labels);
      sum += labels;
      seconds += std::stod(row.at("elapsed_seconds"));
      ++members;
      if (line.at("instance") == "planted") {
        hits += labels == 4;
        gaps += (labels - 4) / 4.0;
      }
    }
    ASSERT_EQ(members, 2) << key;
    EXPECT_EQ(line.at("runs"), "2") << key;
    // Joining the three counts checks them in one comparison: "000" means that each is the single
    // digit 0.
    EXPECT_EQ(line.at("failed") + line.at("killed") + line.at("unstartable"), "000") << key;
    EXPECT_EQ(line.at("feasible_share"), "1") << key;
    EXPECT_EQ(line.at("best"), std::to_string(best)) << key;
    EXPECT_NEAR(std::stod(line.at("mean")), sum / 2, 1e-9) << key;
    EXPECT_EQ(line.at("worst"), std::to_string(worst)) << key;
    // The tolerance is wider than for the label counts, whose mean over two runs is a whole or a
    // half and loses nothing in decimal text.
    EXPECT_NEAR(std::stod(line.at("mean_seconds")), seconds / 2, 1e-5) << key;
    if (line.at("instance") == "planted") {
      // A hit is a run with 4 labels; over two seeds the rate is 0, 0.5 or 1.
      EXPECT_NEAR(std::stod(line.at("hit_rate")), hits / 2.0, 1e-9) << key;
      EXPECT_NEAR(std::stod(line.at("mean_relative_gap")), gaps / 2, 1e-5) << key;
    } else {
      EXPECT_EQ(line.at("reference_kind"), "best known") << key;
      EXPECT_NE(line.at("hit_rate"), "") << key;
    }
  }
  // The printed table is the one written beside the CSV.
  const std::string table = ReadFile(*out_ + "/summary.txt");
  EXPECT_EQ(Lines(table).size(), 7u) << table;
  // The newline in front and the word behind pin the table to whole lines, directly followed by
  // the summary line.
  EXPECT_NE(run_->out.find("\n" + table + "summary: "), std::string::npos) << run_->out;

  // One class per instance here: (30, 20) and (40, 8), three solvers each.
  const std::vector<Record> classes = ReadTable(*out_ + "/classes.csv");
  ASSERT_EQ(classes.size(), 6u);
  // The class of 30 vertices comes first here, although summary.csv begins with planted, the
  // instance of 40.
  EXPECT_EQ(classes[0].at("n") + "/" + classes[0].at("l"), "30/20");
  int tableLines = 0;
  for (const std::string& line : Lines(ReadFile(*out_ + "/tables/classes.md"))) tableLines += line.rfind("|", 0) == 0;
  EXPECT_EQ(tableLines, 8);  // header, rule, one line per class and solver
  EXPECT_NE(ReadFile(*out_ + "/tables/classes.tex").find("\\bottomrule"), std::string::npos);
}

TEST_F(Grid, PlotsAndRunInfo) {
  for (const char* name : {"labels", "profile", "plots/ttt-planted", "plots/convergence-planted",
                           "plots/convergence-random_one"}) {
    const std::string stem = *out_ + "/" + name;
    EXPECT_EQ(ReadFile(stem + ".png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(ReadFile(stem + ".pdf").substr(0, 5), "%PDF-") << name;
    EXPECT_GT(Lines(ReadFile(stem + ".csv")).size(), 1u) << name;
  }
  EXPECT_NE(run_->out.find("\nfigures: " + *out_ + "/labels.pdf, " + *out_ + "/profile.pdf and 4 per-instance "
                           "figures in " + *out_ + "/plots (each as .pdf, .svg and .png, its data in .csv)\n"),
            std::string::npos)
      << run_->out;
  // The SVG keeps its text as text: the title names the runs' limit and seeds.
  EXPECT_NE(ReadFile(*out_ + "/labels.svg").find(">time limit 0.2 s; seeds 1-2<"), std::string::npos);
  // Dornik's trace: improving label counts only.
  const Record row = Where(Where(ReadTable(*out_ + "/results.csv"), "solver", "Dornik"), "seed", "1").at(0);
  const std::vector<std::string> trace = Lines(ReadFile(RunBase(*out_, row) + ".trace"));
  ASSERT_FALSE(trace.empty());
  // Far above the label counts here, so the first point passes the strict test; each later one has
  // to be smaller than the one before.
  int previous = 1 << 30;
  for (const std::string& point : trace) {
    // A trace line is a time, a space and a label count; the count is what follows the first
    // space.
    const int best = std::stoi(point.substr(point.find(' ') + 1));
    EXPECT_LT(best, previous) << point;
    previous = best;
  }
  EXPECT_EQ(std::to_string(previous), row.at("labels_used"));

  const std::string info = ReadFile(*out_ + "/run-info.jsonl");
  // run-info.jsonl gains a line per command, and the folder has seen one so far;
  // RerunSkipsCompleteRuns adds the second and therefore has to run after this test.
  EXPECT_EQ(Lines(info).size(), 1u);
  for (const char* field : {"\"version\": ", "\"host\": ", "\"cpu\": ", "\"date\": ", "\"command\": "}) {
    EXPECT_NE(info.find(field), std::string::npos) << field;
  }
}

// Declared last of the suite: it must leave the grid as it found it.
TEST_F(Grid, RerunSkipsCompleteRuns) {
  const std::string csv = ReadFile(*out_ + "/results.csv");
  const std::string joblog = ReadFile(*out_ + "/joblog");
  EXPECT_EQ(Lines(joblog).size(), 13u) << "a header and one line per job";
  std::map<std::string, long long> modified;
  for (const auto& entry : std::filesystem::directory_iterator(*out_ + "/runs")) {
    // The modification times show whether a run file was written again, which equal content alone
    // would hide.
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
  // ModifiedNanoseconds gives -1 for a file that has gone, so deletion fails here as well.
  for (const auto& [path, time] : modified) EXPECT_EQ(ModifiedNanoseconds(path), time) << path;
  EXPECT_EQ(Lines(ReadFile(*out_ + "/run-info.jsonl")).size(), 2u);
}

class Batches : public ::testing::Test {
 protected:
  // googletest calls SetUp and TearDown around each test, so the tests of this suite share no
  // folder and do not depend on their order.
  void SetUp() override { dir_ = Canonical(MakeTempDir()); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The name may hold folders, which are created on the way; the full path comes back for use in a
  // command line or an expected message.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
    return path;
  }
  // An example from the source tree that the tests read and do not write; the expectations below
  // put its optimum at 3 labels.
  std::string Small() const { return std::string(MLST_SOURCE_DIR) + "/examples/small.txt"; }

  std::string dir_;
};

TEST_F(Batches, FailedKilledAndUnstartableRunsAreCounted) {
  // A name that needs quoting in the CSV, and a file the loader refuses.
  const std::string broken = Write("instances/broken, \"odd\".txt", "p 3 2 2\ne 0 1 0\ne 1 9 1\n");
  // Two labels on the same pair: vertex 2 stays apart whatever is chosen.
  Write("instances/unconnectable.txt", "p 3 2 2\ne 0 1 0\ne 0 1 1\n");
  // Two problem lines: V, E and L are the loader's, from the second.
  Write("instances/twice.txt", "p 9 9 9\np 3 2 2\ne 0 1 0\ne 1 2 1\n");
  // PALVO stands for a program that cannot start: its interpreter does not exist.
  const std::string bin = ProgramFolder(dir_, {{"PALVO", "#!/nonexistent/interpreter\n"}});
  const std::string out = dir_ + "/out";
  const ProcessResult run = Batch({"--instances", dir_ + "/instances", "--seeds", "1", "--time", "0.2", "--jobs",
                                   "2", "--out", out, "--bin", bin});
  // Status 3 says that the batch was carried out but some runs failed, were killed or could not
  // start; a refused command line gives 2 and a batch that cannot begin gives 1.
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_EQ(run.err, "");
  // 3 instances x 3 solvers make 9 runs; the 5 failures are 2 refusals of the broken file and 3
  // starts of PALVO.
  ExpectProgress(run.out, 9, 5);
  EXPECT_EQ(LastLine(run.out),
            "mlst-batch: 2 failed, 0 killed, 3 could not start (see summary.txt and runs/); status 3");

  // The fields follow the columns compared below; an empty string means that the column is empty,
  // as for a run that gave no result.
  struct Case {
    std::string instance, solver, outcome, status, converged, feasible, V, E, L;
  };
  const std::vector<Case> cases{
      {"broken, \"odd\"", "Ruvo", "failed", "1", "", "", "", "", ""},
      {"broken, \"odd\"", "Dornik", "failed", "1", "", "", "", "", ""},
      {"broken, \"odd\"", "PALVO", "unstartable", "", "", "", "", "", ""},
      // Ruvo's own verdict on an instance that cannot be connected is an answer, not a failure.
      {"unconnectable", "Ruvo", "verdict", "1", "", "", "3", "2", "2"},
      {"unconnectable", "Dornik", "ok", "0", "no", "no", "3", "2", "2"},
      {"unconnectable", "PALVO", "unstartable", "", "", "", "3", "2", "2"},
      {"twice", "Ruvo", "ok", "0", "yes", "yes", "3", "2", "2"},
  };
  const std::vector<Record> rows = ReadTable(out + "/results.csv");
  ASSERT_EQ(rows.size(), 9u);
  for (const Case& c : cases) {
    const std::vector<Record> found = Where(Where(rows, "instance", c.instance), "solver", c.solver);
    ASSERT_EQ(found.size(), 1u) << c.instance << " " << c.solver;
    const Record& row = found[0];
    EXPECT_EQ((std::vector<std::string>{row.at("outcome"), row.at("exit_status"), row.at("converged"),
                                        row.at("feasible"), row.at("V"), row.at("E"), row.at("L")}),
              (std::vector<std::string>{c.outcome, c.status, c.converged, c.feasible, c.V, c.E, c.L}))
        << c.instance << " " << c.solver;
  }
  // Read as raw text, since ParseCsv would undo the quoting that is checked here: the name with a
  // comma is quoted as a whole and its inner quotes are doubled.
  EXPECT_NE(ReadFile(out + "/results.csv").find("\n\"broken, \"\"odd\"\"\","), std::string::npos);
  // The broken runs kept the loader's line, as the solver printed it.
  const Record brokenRuvo = Where(Where(rows, "instance", "broken, \"odd\""), "solver", "Ruvo").at(0);
  // The third line of the file, e 1 9 1, names vertex 9 while the problem line declares 3
  // vertices, 0 to 2.
  EXPECT_EQ(ReadFile(RunBase(out, brokenRuvo) + ".out"), broken + ":3: vertex 9 is outside 0..2\n");

  // Per instance and solver in the summary.
  for (const Record& line : ReadTable(out + "/summary.csv")) {
    const std::string key = line.at("instance") + "/" + line.at("solver");
    const bool unstartable = line.at("solver") == "PALVO";
    // The loader refuses the broken file for Ruvo and Dornik. Ruvo's verdict on the unconnectable
    // instance also ends with status 1 but must not be counted here.
    const bool failed = line.at("instance") == "broken, \"odd\"" && line.at("solver") != "PALVO";
    EXPECT_EQ(line.at("unstartable"), unstartable ? "1" : "0") << key;
    EXPECT_EQ(line.at("failed"), failed ? "1" : "0") << key;
    EXPECT_EQ(line.at("killed"), "0") << key;
  }

  // A run of a program that cannot start runs again; the failed ones are complete.
  const ProcessResult again = Batch({"--instances", dir_ + "/instances", "--seeds", "1", "--time", "0.2", "--out",
                                     out, "--bin", bin});
  // 9 runs less the 3 unstartable ones of PALVO leave 6 complete.
  EXPECT_EQ(Lines(again.out).at(0),
            "mlst-batch: 9 runs (3 instances x 3 solvers x 1 seed): 6 complete already (--redo runs them again), "
            "3 to run");
}

TEST_F(Batches, RunsOnAMachineThatCannotBeReachedCouldNotStart) {
  // A host name that never resolves: GNU parallel cannot start a job there.
  const std::string hosts = Write("hosts.txt", "1/nosuchhost.invalid\n");
  const ProcessResult run = Batch({"--instances", Small(), "--solvers", "Ruvo", "--seeds", "1-2", "--out",
                                   dir_ + "/out", "--bin", BuildDir(), "--sshloginfile", hosts});
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_EQ(LastLine(run.out), "mlst-batch: 0 failed, 0 killed, 2 could not start (see summary.txt and runs/); status 3");
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (const Record& row : rows) {
    EXPECT_EQ(row.at("outcome"), "unstartable");
    EXPECT_EQ(row.at("feasible") + row.at("labels_used") + row.at("elapsed_seconds"), "");
  }
  EXPECT_EQ(ReadTable(dir_ + "/out/summary.csv").at(0).at("unstartable"), "2");
}

TEST_F(Batches, SafetyKillIsARowThatRunsAgain) {
  // A limit far beyond the safety kill stands for a run that hangs.
  const std::vector<std::string> command{"--instances", Small(), "--solvers", "Dornik", "--seeds", "4", "--time",
                                         "60", "--kill-after", "0.3", "--out", dir_ + "/out", "--bin", BuildDir()};
  const ProcessResult run = Batch(command);
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_EQ(LastLine(run.out), "mlst-batch: 0 failed, 1 killed, 0 could not start (see summary.txt and runs/); status 3");
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("outcome"), "killed");
  // A killed run has no exit status, even though the solver wrote its report before it ended.
  EXPECT_EQ(rows[0].at("exit_status"), "");
  // Dornik stops on the safety kill's SIGTERM with its report: the row holds the best set
  // found until then, checked, and the seconds of the result file it wrote.
  EXPECT_EQ(rows[0].at("feasible"), "yes");
  const std::string result = ReadFile(RunBase(dir_ + "/out", rows[0]) + ".result");
  // Without a newline find gives npos, and npos + 1 wraps to 0, so the labels would be read as the
  // seconds; hence the fatal check.
  ASSERT_NE(result.find('\n'), std::string::npos) << result;
  EXPECT_EQ(std::stod(rows[0].at("elapsed_seconds")), std::stod(result.substr(result.find('\n') + 1)));
  EXPECT_EQ(ReadTable(dir_ + "/out/summary.csv").at(0).at("killed"), "1");
  const std::string record = ReadFile(RunBase(dir_ + "/out", rows[0]) + ".json");
  EXPECT_NE(record.find("\"reason\": \"safety kill after 0.3 s\""), std::string::npos) << record;

  // The progress stream is cut to its first and last lines.
  const std::vector<std::string> kept = Lines(ReadFile(RunBase(dir_ + "/out", rows[0]) + ".out"));
  // The limit covers the runner's own line in brackets, which the next check looks for by its
  // opening.
  EXPECT_LE(kept.size(), 61u);
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                          [](const std::string& line) { return line.rfind("[mlst-batch: ", 0) == 0; }));

  // A killed run has a row but is not complete, so the same command takes it up again without
  // --redo.
  const ProcessResult again = Batch(command);
  EXPECT_EQ(Lines(again.out).at(0), "mlst-batch: 1 run (1 instance x 1 solver x 1 seed): 0 complete already, 1 to run");
  EXPECT_EQ(Lines(ReadFile(dir_ + "/out/joblog")).size(), 3u) << "both jobs logged, one header";
}

TEST_F(Batches, FullOutputKeepsEveryLine) {
  const ProcessResult run = Batch({"--instances", Small(), "--solvers", "Dornik", "--time", "0.2", "--full-output",
                                   "--out", dir_ + "/out", "--bin", BuildDir()});
  ASSERT_EQ(run.status, 0) << run.out;
  const Record row = ReadTable(dir_ + "/out/results.csv").at(0);
  const std::string base = RunBase(dir_ + "/out", row);
  const std::string out = ReadFile(base + ".out");
  const std::string record = ReadFile(base + ".json");
  // The record is searched as text: the key with its quotes, colon and space is 9 characters long,
  // so the number starts at at + 9.
  const std::size_t at = record.find("\"lines\": ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Lines(out).size(), std::stoul(record.substr(at + 9)));
  // SafetyKillIsARowThatRunsAgain allows a cut output 61 lines at most, so an output that had been
  // cut would fail here.
  EXPECT_GT(Lines(out).size(), 100u);
  EXPECT_NE(out.find("elapsed time: "), std::string::npos);
}

TEST_F(Batches, ChangedInstanceRunsAgainAndItsOldRowsLeaveTheSummary) {
  const std::string instance = dir_ + "/inst/r.txt";
  std::filesystem::create_directories(dir_ + "/inst");
  Generate({"--vertices", "20", "--labels", "10", "--density", "0.3", "--seed", "1", "--connected", "--out",
            instance});
  const std::vector<std::string> command{"--instances", instance, "--solvers", "Ruvo", "--out", dir_ + "/out",
                                         "--bin", BuildDir()};
  ASSERT_EQ(Batch(command).status, 0);
  // The same name, another content.
  Generate({"--vertices", "25", "--labels", "6", "--density", "0.5", "--seed", "2", "--connected", "--out",
            instance});
  const ProcessResult again = Batch(command);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Lines(again.out).at(0), "mlst-batch: 1 run (1 instance x 1 solver x 1 seed): 0 complete already, 1 to run");
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  // The old row stays in the table and is marked as not current; the instance is recognised by its
  // content, not by its name.
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<Record> current = Where(rows, "current", "yes");
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].at("V") + " " + current[0].at("L"), "25 6");
  EXPECT_EQ(Where(rows, "current", "no").at(0).at("V"), "20");
  const std::vector<Record> summary = ReadTable(dir_ + "/out/summary.csv");
  // One line with one run: the row of the earlier content takes no part, or best could come from
  // the other graph.
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].at("runs"), "1");
  EXPECT_EQ(summary[0].at("best"), current[0].at("labels_used"));
}

TEST_F(Batches, ChangedProgramRunsAgain) {
  const std::string bin = ProgramFolder(dir_, {{"Ruvo", "#!/bin/sh\nexec " + std::string(RUVO_PATH) + " \"$@\"\n"}});
  const std::vector<std::string> command{"--instances", Small(), "--solvers", "Ruvo", "--out", dir_ + "/out",
                                         "--bin", bin};
  ASSERT_EQ(Batch(command).status, 0);
  // A rebuilt program: other bytes, the same name.
  WriteFile(bin + "/Ruvo", "#!/bin/sh\n# rebuilt\nexec " + std::string(RUVO_PATH) + " \"$@\"\n");
  const ProcessResult again = Batch(command);
  EXPECT_EQ(Lines(again.out).at(0), "mlst-batch: 1 run (1 instance x 1 solver x 1 seed): 0 complete already, 1 to run");
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  // Two rows that differ in the program's digest show that the bytes, not the file name, identify
  // the solver.
  EXPECT_NE(rows[0].at("program_sha256"), rows[1].at("program_sha256"));
  EXPECT_EQ(Where(rows, "current", "yes").size(), 1u);
}

TEST_F(Batches, OtherSeedsAndTimeLimitsShareTheFolder) {
  const std::string out = dir_ + "/out";
  const std::vector<std::string> base{"--instances", Small(), "--solvers", "Dornik", "--out", out, "--bin",
                                      BuildDir()};
  std::vector<std::string> first = base, second = base;
  first.insert(first.end(), {"--seeds", "1-2", "--time", "0.1"});
  second.insert(second.end(), {"--seeds", "3", "--time", "0.2"});
  ASSERT_EQ(Batch(first).status, 0);
  const ProcessResult run = Batch(second);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<Record> rows = ReadTable(out + "/results.csv");
  ASSERT_EQ(rows.size(), 3u);
  std::multiset<std::string> runs;
  for (const Record& row : rows) runs.insert(row.at("seed") + "@" + row.at("time_limit"));
  EXPECT_EQ(runs, (std::multiset<std::string>{"1@0.1", "2@0.1", "3@0.2"}));
  const std::vector<Record> summary = ReadTable(out + "/summary.csv");
  ASSERT_EQ(summary.size(), 2u);
  // With two limits in the folder the summary keeps them apart by adding @ and the limit to the
  // solver's name; Grid, with a single limit, shows the plain name.
  EXPECT_EQ(summary[0].at("solver") + " " + summary[0].at("runs"), "Dornik@0.1s 2");
  EXPECT_EQ(summary[1].at("solver") + " " + summary[1].at("runs"), "Dornik@0.2s 1");
  // A list of limits in one command: the earlier ones are complete.
  std::vector<std::string> both = base;
  both.insert(both.end(), {"--seeds", "1", "--time", "0.1,0.2"});
  // Seed 1 ran at 0.1 s but not at 0.2 s, where seed 3 ran, so one of the two runs is complete.
  EXPECT_EQ(Lines(Batch(both).out).at(0),
            "mlst-batch: 2 runs (1 instance x 1 solver x 1 seed x 2 time limits): 1 complete already (--redo runs "
            "them again), 1 to run");
}

TEST_F(Batches, SecondBatchIntoTheFolderIsRefusedOrWaits) {
  const std::string out = dir_ + "/out";
  // A limit of 1.5 s keeps the first batch busy long enough for the second to meet its lock.
  auto command = [&](const std::string& seeds) {
    return std::vector<std::string>{"--instances", Small(), "--solvers", "Dornik", "--seeds", seeds, "--time",
                                    "1.5", "--out", out, "--bin", BuildDir()};
  };
  // std::launch::async starts the batch on a thread of its own. The lambda refers to command and
  // out, which outlive it, as first is collected with get() before the test ends.
  auto first = std::async(std::launch::async, [&] { return Batch(command("1")); });
  // The first batch holds the lock once its run has started.
  for (int i = 0; i < 200 && !Exists(out + "/jobs.jsonl"); ++i) {
    // Up to 200 waits of 25 ms, so about 5 s; if the file has not appeared by then, the test goes
    // on and the checks below decide.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const ProcessResult refused = Batch(command("2"));
  EXPECT_EQ(refused.status, 1);
  const std::string prefix = "mlst-batch: another batch (pid ";
  // The process number differs from run to run, so the message is checked in two parts around it.
  EXPECT_EQ(refused.out.rfind(prefix, 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find(") is writing into '" + out + "'; wait for it to end, or give --wait\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(Lines(refused.out).size(), 1u);
  std::vector<std::string> waiting = command("3");
  waiting.push_back("--wait");
  // --wait holds this command back until the first batch releases the folder, then it runs seed 3;
  // the result of the first batch is collected afterwards.
  const ProcessResult waited = Batch(waiting);
  const ProcessResult firstRun = first.get();
  EXPECT_EQ(firstRun.status, 0) << firstRun.out;
  EXPECT_EQ(waited.status, 0) << waited.out;
  EXPECT_EQ(waited.out.rfind("mlst-batch: waiting for the batch (pid ", 0), 0u) << waited.out;
  // Both batches' runs are there, and nothing of the refused one.
  const std::vector<Record> rows = ReadTable(out + "/results.csv");
  std::set<std::string> seeds;
  for (const Record& row : rows) seeds.insert(row.at("seed"));
  // Seed 2 belongs to the refused command and must have left no row.
  EXPECT_EQ(seeds, (std::set<std::string>{"1", "3"}));
  EXPECT_EQ(Lines(ReadFile(out + "/joblog")).size(), 3u);
}

TEST_F(Batches, InterruptedBatchKeepsItsCompletedRuns) {
  const std::string out = dir_ + "/out";
  // Ruvo's runs end at once; Dornik's would take 30 s. The test's timeout sends SIGTERM.
  const ProcessResult run = Batch({"--instances", Small(), "--solvers", "Ruvo,Dornik", "--seeds", "1-2", "--time",
                                   "30", "--jobs", "4", "--out", out, "--bin", BuildDir()},
                                  {}, 5.0);
  // A shell-style status: 128 + 15, the number of SIGTERM.
  EXPECT_EQ(run.status, 143) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(LastLine(run.out),
            "mlst-batch: interrupted by SIGTERM: 2 of 4 runs finished and kept with the job log; the same command "
            "runs the rest");
  const std::vector<Record> rows = ReadTable(out + "/results.csv");
  EXPECT_EQ(Where(Where(rows, "solver", "Ruvo"), "outcome", "ok").size(), 2u);
  const std::vector<Record> dornik = Where(rows, "solver", "Dornik");
  // The interrupted runs may or may not have a row, so the loop accepts their absence; a row that
  // is there has to be marked killed and to show less than the full limit.
  for (const Record& row : dornik) {
    EXPECT_EQ(row.at("outcome"), "killed");
    EXPECT_LT(std::stod(row.at("elapsed_seconds")), 30.0) << "stopped, not run to its limit";
  }
  EXPECT_GE(Lines(ReadFile(out + "/joblog")).size(), 3u) << "a header and the finished jobs";
  // --slurm writes a script and runs nothing here, so the count of runs left can be read from the
  // first line without waiting for the 30 s runs.
  const ProcessResult again = Batch({"--instances", Small(), "--solvers", "Ruvo,Dornik", "--seeds", "1-2", "--time",
                                     "30", "--out", out, "--bin", BuildDir(), "--slurm", dir_ + "/rest.sh"});
  EXPECT_EQ(Lines(again.out).at(0),
            "mlst-batch: 4 runs (1 instance x 2 solvers x 2 seeds): 2 complete already (--redo runs them again), 2 "
            "to run");
}

TEST_F(Batches, OptimaFromATableAndFromExactRuns) {
  // Stand-ins for solvers built elsewhere: each writes a fixed label set and prints the
  // lines the runner reads.
  const std::string bin = ProgramFolder(
      dir_, {{"mlst-exact",
              "#!/bin/sh\n# --graph I --outpath R --t T\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outpath ] && out=$2; "
              "shift; done\necho 'best 4, lower bound 2'\necho 'optimum 3'\nprintf '0,1,2\\n0.05' > \"$out\"\n"},
             {"mlst-search",
              "#!/bin/sh\n# --graph I --seed S --outpath R --t T [--iterations N]\n[ \"$1\" = --list-options ] && "
              "{ echo '{\"name\": \"iterations\", \"type\": \"int\", \"default\": null, \"range\": \">= 1\", "
              "\"help\": \"iteration budget\"}'; exit 0; }\nwhile [ $# -gt 0 ]; do "
              "[ \"$1\" = --outpath ] && out=$2; [ \"$1\" = --iterations ] && echo \"iterations $2\"; shift; "
              "done\necho '0: 4 time: 0.01'\necho '5: 3 time: 0.02'\nprintf '0,1,2,3\\n0.03' > \"$out\"\n"}});
  // The same graph under another name: it is a separate instance in the grid, and the table names
  // this one alone.
  const std::string other = Write("inst/other.txt", ReadFile(Small()));
  // The table agrees with the stand-in's proof (any other value would contradict it).
  const std::string table = Write("optima.txt", "other 3\n");
  const ProcessResult run = Batch({"--instances", Small(), other, "--solvers", "Ruvo,mlst-exact", "--config",
                                   "deep=mlst-search --iterations 7", "--seeds", "1-2", "--time", "1", "--optima",
                                   table, "--out", dir_ + "/out", "--bin", bin});
  ASSERT_EQ(run.status, 0) << run.out;
  // 12 by multiplication, but the exact solver takes no seed and runs once per instance: 2 x (2 +
  // 1 + 2) = 10.
  EXPECT_EQ(Lines(run.out).at(0),
            "mlst-batch: 10 runs (2 instances x 3 solvers x 2 seeds): 0 complete already, 10 to run");
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  ASSERT_EQ(rows.size(), 10u);
  const std::map<std::string, std::string> optimum{{"small", "3"}, {"other", "3"}};
  // Where the table has an entry it is named as the source, even though the exact run proves the
  // same value; small has no entry and takes the proof.
  const std::map<std::string, std::string> source{{"small", "mlst-exact"}, {"other", "table"}};
  for (const Record& row : rows) {
    const std::string key = row.at("instance") + " " + row.at("config") + " " + row.at("seed");
    EXPECT_EQ(row.at("optimum"), optimum.at(row.at("instance"))) << key;
    EXPECT_EQ(row.at("optimum_source"), source.at(row.at("instance"))) << key;
    // deep with 4 labels has a gap of 4 - 3 = 1, the exact runs 0.
    const int gap = std::stoi(row.at("labels_used")) - std::stoi(optimum.at(row.at("instance")));
    EXPECT_EQ(row.at("gap"), std::to_string(gap)) << key;
  }
  // The exact solver takes no seed: one run per instance.
  const std::vector<Record> exact = Where(rows, "solver", "mlst-exact");
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].at("seed"), "");
  // The configuration runs under its own name, with its options.
  const std::vector<Record> deep = Where(rows, "config", "deep");
  ASSERT_EQ(deep.size(), 4u);
  EXPECT_EQ(deep[0].at("solver"), "mlst-search");
  EXPECT_EQ(deep[0].at("options"), "--iterations 7");
  // Counted from the result file's 4 labels, although the last progress line said 3.
  EXPECT_EQ(deep[0].at("labels_used"), "4");
  EXPECT_NE(ReadFile(RunBase(dir_ + "/out", deep[0]) + ".out").find("iterations 7\n"), std::string::npos);
  EXPECT_EQ(Lines(ReadFile(RunBase(dir_ + "/out", deep[0]) + ".trace")).size(), 2u) << "4 labels, then 3";

  // Hit rate per instance and solver: Ruvo finds 3 on small (the optimum), deep finds 4.
  std::map<std::string, Record> summary;
  for (const Record& line : ReadTable(dir_ + "/out/summary.csv")) {
    summary[line.at("instance") + " " + line.at("solver")] = line;
  }
  const std::vector<Record> ruvoSmall = Where(Where(rows, "instance", "small"), "solver", "Ruvo");
  int hits = 0;
  // Ruvo's answer is not fixed in the test: the hits are counted from its rows, and the rate has
  // to follow them.
  for (const Record& row : ruvoSmall) hits += row.at("labels_used") == "3";
  EXPECT_NEAR(std::stod(summary.at("small Ruvo").at("hit_rate")), hits / 2.0, 1e-9);
  EXPECT_EQ(summary.at("small deep").at("hit_rate"), "0");
  EXPECT_NEAR(std::stod(summary.at("small deep").at("mean_relative_gap")), 1.0 / 3.0, 1e-5);
  EXPECT_EQ(summary.at("other mlst-exact").at("mean_relative_gap"), "0");
  EXPECT_EQ(summary.at("other deep").at("reference_kind"), "optimum");
  EXPECT_NE(ReadFile(dir_ + "/out/summary.txt").find("deep"), std::string::npos);
}

TEST_F(Batches, SlurmArrayGroupsRunsThenTheFinishedRunsAreTakenUp) {
  std::filesystem::create_directories(dir_ + "/inst");
  for (int i = 1; i <= 6; ++i) {
    Generate({"--vertices", "8", "--labels", "4", "--density", "0.6", "--seed", std::to_string(i), "--connected",
              "--out", dir_ + "/inst/t" + std::to_string(i) + ".txt"});
  }
  const std::string out = dir_ + "/out";
  const std::string script = dir_ + "/array.sh";
  const std::vector<std::string> command{"--instances", dir_ + "/inst", "--solvers", "Ruvo", "--seeds", "1-10",
                                         "--out", out, "--bin", BuildDir()};
  std::vector<std::string> slurm = command;
  // --jobs asks for 6 tasks and --slurm-max-array allows 4, so the 60 runs fall into 4 tasks of
  // 15.
  slurm.insert(slurm.end(), {"--slurm", script, "--slurm-max-array", "4", "--slurm-mem", "500M", "--jobs", "6"});
  const ProcessResult written = Batch(slurm);
  EXPECT_EQ(written.out,
            "mlst-batch: 60 runs (6 instances x 1 solver x 10 seeds): 0 complete already, 60 to run\n"
            "mlst-batch: wrote " + script + ", a Slurm job array of 60 runs in 4 tasks (jobs in " + script +
                ".jobs)\n");
  EXPECT_EQ(written.status, 0);
  const std::string text = ReadFile(script);
  EXPECT_EQ(text.rfind("#!/bin/bash\n", 0), 0u);
  // At least --jobs tasks, at most the array size; --jobs also caps the tasks at once.
  EXPECT_NE(text.find("\n#SBATCH --array=1-4%6\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n#SBATCH --mem=500M\n"), std::string::npos) << text;
  // Every run in exactly one task.
  std::set<std::string> jobs;
  std::size_t lines = 0;
  for (int task = 1; task <= 4; ++task) {
    for (const std::string& line : Lines(ReadFile(script + ".jobs/" + std::to_string(task) + ".jsonl"))) {
      // The text up to the first comma identifies a job. 60 lines with 60 different beginnings
      // mean that none is missing or given twice.
      jobs.insert(line.substr(0, line.find(',')));
      ++lines;
    }
  }
  EXPECT_EQ(lines, 60u);
  EXPECT_EQ(jobs.size(), 60u);
  EXPECT_FALSE(Exists(out + "/results.csv")) << "nothing runs yet";

  // What Slurm would do for task 2.
  const ProcessResult task = RunProgram("/usr/bin/env", {"SLURM_ARRAY_TASK_ID=2", "/bin/bash", script}, 30.0);
  EXPECT_EQ(task.status, 0) << task.out;
  EXPECT_EQ(task.out + task.err, "");

  // Taken up, the rest run here.
  const ProcessResult taken = Batch(command);
  EXPECT_EQ(taken.status, 0) << taken.out;
  // 60 runs in 4 tasks put 15 into task 2; they have results but no row yet, so this command adds
  // their rows and runs the other 45.
  EXPECT_EQ(Lines(taken.out).at(0),
            "mlst-batch: 60 runs (6 instances x 1 solver x 10 seeds): 0 complete already, 15 finished earlier "
            "without a row, 45 to run");
  EXPECT_EQ(Lines(ReadFile(out + "/joblog")).size(), 46u) << "only the other 45 ran here";
  const std::vector<Record> rows = ReadTable(out + "/results.csv");
  EXPECT_EQ(rows.size(), 60u);
  EXPECT_EQ(Where(rows, "feasible", "yes").size(), 60u);

  // Many runs for few tasks by default: short runs share a task.
  const ProcessResult grouped = Batch({"--instances", dir_ + "/inst", "--solvers", "Ruvo", "--seeds", "11-2000",
                                       "--out", out, "--bin", BuildDir(), "--slurm", script});
  // Seeds 11 to 2000 are 1990, times 6 instances 11940 runs.
  EXPECT_EQ(LastLine(grouped.out), "mlst-batch: wrote " + script + ", a Slurm job array of 11940 runs in 20 tasks "
                                                                   "(jobs in " + script + ".jobs)");
}

TEST_F(Batches, TooManyJobsForTimedRunsIsWarned) {
  const ProcessResult run = Batch({"--instances", Small(), "--solvers", "Dornik", "--time", "1", "--jobs", "100000",
                                   "--out", dir_ + "/out", "--bin", BuildDir(), "--slurm", dir_ + "/a.sh"});
  // Writing a script keeps the 100000 jobs from being started; a warning leaves the status at 0.
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // The rest of the line depends on the machine, so its beginning alone is compared.
  EXPECT_EQ(lines[1].rfind("mlst-batch: warning: --jobs 100000 is more than this machine's ", 0), 0u) << lines[1];
}

TEST_F(Batches, RedoRunsCompleteRunsAgain) {
  // --bin and its folder have to stay the last two words, as the first run cuts them off.
  const std::vector<std::string> command{"--instances", Small(), "--solvers", "Ruvo", "--seeds", "1,2",
                                         "--out", dir_ + "/out", "--bin", BuildDir()};
  // The build's copy of the runner finds the programs of its build without --bin.
  const ProcessResult first = RunProgram(BuildDir() + "/tools/batch/mlst-batch",
                                         std::vector<std::string>(command.begin(), command.end() - 2), 60.0);
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(ReadTable(dir_ + "/out/results.csv").size(), 2u);
  std::vector<std::string> redo = command;
  redo.push_back("--redo");
  const ProcessResult again = Batch(redo);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Lines(again.out).at(0), "mlst-batch: 2 runs (1 instance x 1 solver x 2 seeds): 0 complete already, 2 to run");
  // A header, 2 jobs of the first run and 2 of the second: the job log keeps what was done, while
  // the results hold each run once.
  EXPECT_EQ(Lines(ReadFile(dir_ + "/out/joblog")).size(), 5u);
  EXPECT_EQ(ReadTable(dir_ + "/out/results.csv").size(), 2u) << "the same runs, recorded once";
}

TEST_F(Batches, RefusedCommandLines) {
  const std::string instance = Small();
  const std::string out = dir_ + "/out";
  // Material for the refusals: a folder without instances, two files of one name in different
  // folders and a table whose value is a word.
  std::filesystem::create_directories(dir_ + "/empty");
  Write("one/same.txt", "p 1 0 0\n");
  Write("two/same.txt", "p 1 0 0\n");
  Write("bad-optima.txt", "small three\n");
  // Puts the case's options behind a complete command, so that each case differs from an
  // acceptable one in what it names. The cases about a missing option cannot use it and spell out
  // their own list.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"--instances", instance, "--out", out, "--time", "0.2", "--bin", BuildDir()};
    args.insert(args.end(), extra.begin(), extra.end());  // a later option wins
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Each line is the whole expected output. 4294967296 is 2^32, the first value that 32 bits
  // cannot hold. The option lists inside two refusals are read from the built programs, so a new
  // option does not break the test.
  const std::vector<Case> cases{
      {with({"--seeds", "0"}), "mlst-batch: seeds must be 1 or more, not 0"},
      {with({"--seeds", "2,0-3"}), "mlst-batch: seeds must be 1 or more, not 0"},
      {with({"--seeds", "3-1"}), "mlst-batch: seed range 3-1 runs backwards"},
      {with({"--seeds", "1,,2"}), "mlst-batch: malformed seed list '1,,2' (write 1,2,3 or 1-5)"},
      {with({"--seeds", "4294967296"}), "mlst-batch: seed 4294967296 does not fit a 32-bit integer"},
      {with({"--solvers", "Ruvo,Greedy"}),
       "mlst-batch: unknown solver 'Greedy' (choose from Ruvo, Dornik, PALVO, mlst-search, mlst-exact)"},
      {with({"--time", "0"}), "mlst-batch: --time must be a number of seconds above 0, not '0'"},
      {with({"--time", "1,soon"}), "mlst-batch: --time must be a number of seconds above 0, not 'soon'"},
      {{"--instances", instance, "--out", out, "--solvers", "Ruvo,PALVO"},
       "mlst-batch: --time is required for PALVO, which takes a time limit"},
      {with({"--jobs", "0"}), "mlst-batch: --jobs must be a whole number of 1 or more, not '0'"},
      {with({"--kill-after", "-3"}), "mlst-batch: --kill-after must be a number of seconds above 0, not '-3'"},
      {with({"--config", "fast"}), "mlst-batch: malformed --config 'fast' (write NAME=SOLVER --option value ...)"},
      {with({"--config", "a b=Dornik"}),
       "mlst-batch: the configuration name 'a b' may hold only letters, digits and ._+- (not first)"},
      {with({"--config", "x=Dornik --rho"}), "mlst-batch: --rho in --config 'x=Dornik --rho' needs a value"},
      {with({"--config", "x=Dornik --rho high"}),
       "mlst-batch: --rho in --config 'x=Dornik --rho high' needs a number, not 'high'"},
      {with({"--config", "x=Ruvo --N 5"}), "mlst-batch: Ruvo takes no option '--N' (its options: none)"},
      {with({"--config", "x=Dornik --t 5"}), "mlst-batch: --config 'x=Dornik --t 5' sets --t, which the runner sets itself"},
      // The kinds of value come from the programs' --list-options, and so does the list
      // that an unknown option is refused with.
      {with({"--config", "x=mlst-exact --threads"}),
       "mlst-batch: --threads in --config 'x=mlst-exact --threads' needs a value"},
      {with({"--config", "x=mlst-search --adopt 1.5"}),
       "mlst-batch: --adopt in --config 'x=mlst-search --adopt 1.5' needs a whole number, not '1.5'"},
      {with({"--config", "x=mlst-exact --verbose 2"}),
       "mlst-batch: --verbose in --config 'x=mlst-exact --verbose 2' takes no value, not '2'"},
      {with({"--config", "x=mlst-exact --tabu 3"}),
       "mlst-batch: mlst-exact takes no option '--tabu' (its options: " +
           OptionList(SettableOptions(BuildDir() + "/mlst-exact")) + ")"},
      {with({"--config", "x=Dornik --alpha 0.5 --iterations 3"}),
       "mlst-batch: Dornik takes no option '--iterations' (its options: " +
           OptionList(SettableOptions(BuildDir() + "/Dornik")) + ")"},
      // In the program's table, but the runner's own.
      {with({"--config", "x=Dornik --N 5 --seed 3"}),
       "mlst-batch: --config 'x=Dornik --N 5 --seed 3' sets --seed, which the runner sets itself"},
      {with({"--solvers", "Ruvo", "--config", "Ruvo=Ruvo"}), "mlst-batch: two solvers in the grid are both named 'Ruvo'"},
      {with({"--optima", dir_ + "/bad-optima.txt"}),
       "mlst-batch: " + dir_ + "/bad-optima.txt:1: 'three' is not a label count"},
      {with({"--slurm-mem", "2 G"}), "mlst-batch: --slurm-mem takes Slurm's --mem value, such as 2G or 500M, not '2 G'"},
      {with({"--statistic", "mode"}), "mlst-batch: --statistic is mean or median, not 'mode'"},
      {with({"--group-by", "n,,d"}), "mlst-batch: --group-by takes a list of attributes such as n,l,d, not 'n,,d'"},
      {with({"--instance-plots", "p1,"}),
       "mlst-batch: --instance-plots takes a count of instances or a list of names, not 'p1,'"},
      {with({"--attributes", dir_ + "/bad-optima.txt"}),
       "mlst-batch: " + dir_ + "/bad-optima.txt:1: the first line names the columns: instance, then one or more "
       "attributes"},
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
  // The command line itself is well formed, so the status is 1 and not 2.
  EXPECT_EQ(unbuilt.status, 1);
  EXPECT_EQ(unbuilt.err, "");
}

// A configuration's options are the ones its program's --list-options prints, of the
// kinds it gives them: a stand-in mlst-search with options no real solver has, and
// stand-ins that do not answer --list-options.
TEST_F(Batches, ConfigOptionsComeFromTheProgramsList) {
  const std::string line = "\"default\": null, \"range\": \"\", \"help\": \"h\"}'\n";
  // Four ways to meet --list-options: mlst-search prints a list, Dornik fails, PALVO answers with
  // something else and mlst-exact cannot start. The list includes t and seed, which the refusals
  // have to leave out of the options they offer. The path is made canonical because the expected
  // messages contain it.
  const std::string bin = Canonical(ProgramFolder(
      dir_, {{"mlst-search",
              "#!/bin/sh\nif [ \"$1\" = --list-options ]; then\n"
              "echo '{\"name\": \"t\", \"type\": \"real\", " + line +
              "echo '{\"name\": \"seed\", \"type\": \"int\", " + line +
              "echo '{\"name\": \"knob\", \"type\": \"int\", " + line +
              "echo '{\"name\": \"ratio\", \"type\": \"real\", " + line +
              "echo '{\"name\": \"mode\", \"type\": \"string\", " + line +
              "echo '{\"name\": \"quiet\", \"type\": \"flag\", " + line +
              "exit 0\nfi\necho \"args: $*\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outpath ] && out=$2; shift; done\n"
              "echo '0: 4 time: 0.01'\nprintf '0,1,2,3\\n0.01' > \"$out\"\n"},
             // Built before the option table: its parser does not know the option.
             {"Dornik", "#!/bin/sh\necho \"unrecognised option '$1'\"\nexit 1\n"},
             // Ignores its arguments and answers as a run.
             {"PALVO", "#!/bin/sh\necho '0: 1 2 - 3'\n"},
             {"mlst-exact", "#!/nonexistent/interpreter\n"}}));
  const std::string out = dir_ + "/out";
  auto with = [&](const std::string& config) {
    return std::vector<std::string>{"--instances", Small(), "--out", out, "--time", "1", "--bin", bin,
                                    "--config", config};
  };
  const std::string unanswered = "mlst-batch: cannot check the options of --config '";
  struct Case {
    std::string config, line;
  };
  const std::vector<Case> refused{
      {"x=mlst-search --iterations 5",
       "mlst-batch: mlst-search takes no option '--iterations' (its options: --knob, --ratio, --mode, --quiet)"},
      {"x=mlst-search --knob 1.5", "mlst-batch: --knob in --config 'x=mlst-search --knob 1.5' needs a whole number, "
                                   "not '1.5'"},
      {"x=mlst-search --ratio high", "mlst-batch: --ratio in --config 'x=mlst-search --ratio high' needs a number, "
                                     "not 'high'"},
      {"x=mlst-search --quiet yes", "mlst-batch: --quiet in --config 'x=mlst-search --quiet yes' takes no value, not "
                                    "'yes'"},
      {"x=mlst-search --quiet --mode", "mlst-batch: --mode in --config 'x=mlst-search --quiet --mode' needs a value"},
      {"x=mlst-search --knob 2 --seed 3",
       "mlst-batch: --config 'x=mlst-search --knob 2 --seed 3' sets --seed, which the runner sets itself"},
      {"x=mlst-search --outpath r", "mlst-batch: --config 'x=mlst-search --outpath r' sets --outpath, which the "
                                    "runner sets itself"},
      {"x=Dornik --N 5", unanswered + "x=Dornik --N 5': " + bin + "/Dornik does not answer --list-options (status 1: "
                         "unrecognised option '--list-options')"},
      {"x=PALVO --pop 5", unanswered + "x=PALVO --pop 5': " + bin + "/PALVO does not answer --list-options (its line "
                          "1 is not an option's JSON line: 0: 1 2 - 3)"},
      {"x=mlst-exact --threads 2", unanswered + "x=mlst-exact --threads 2': " + bin + "/mlst-exact does not answer "
                                   "--list-options (it cannot start: No such file or directory)"},
  };
  for (const Case& c : refused) {
    const ProcessResult run = Batch(with(c.config));
    EXPECT_EQ(run.out, c.line + "\n");
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(Exists(out)) << "a refused command creates nothing";

  // The options the stand-in lists, of every kind, reach it as given; a program that
  // does not answer --list-options still runs a configuration without options.
  std::vector<std::string> args = with("x=mlst-search --knob -2 --ratio 1e-3 --mode 'two words' --quiet");
  // The configuration above holds a negative number, a number in exponent form and a quoted value
  // with a space, one for each kind that takes a value; -2 must not be taken for an option.
  args.insert(args.end(), {"--config", "y=PALVO"});
  const ProcessResult run = Batch(args);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Lines(run.out).at(0), "mlst-batch: 2 runs (1 instance x 2 solvers x 1 seed): 0 complete already, 2 to run");
  const std::vector<Record> rows = Where(ReadTable(out + "/results.csv"), "config", "x");
  ASSERT_EQ(rows.size(), 1u);
  // The row keeps the options as they were typed, quotes included; in the program's own output the
  // quotes are gone, as they group the words and are no part of the value.
  EXPECT_EQ(rows[0].at("options"), "--knob -2 --ratio 1e-3 --mode 'two words' --quiet");
  EXPECT_EQ(Lines(ReadFile(RunBase(out, rows[0]) + ".out")).at(0),
            "args: --graph " + Small() + " --seed 1 --outpath " + RunBase(out, rows[0]) +
                ".result --t 1 --knob -2 --ratio 1e-3 --mode two words --quiet");
}

// Every option that a real solver's --list-options prints, at a value inside its range,
// passes the runner's check and the solver's own trial.
TEST_F(Batches, EveryListedOptionOfTheSolversIsTaken) {
  for (const std::string program : {"Ruvo", "Dornik", "PALVO", "mlst-search", "mlst-exact"}) {
    SCOPED_TRACE(program);
    std::string config = "x=" + program;
    for (const ListedOption& option : SettableOptions(BuildDir() + "/" + program)) {
      config += " " + option.name;
      // A flag stands alone; a word behind it would be refused as a value.
      if (option.type == "flag") continue;
      // The default, or the least value of a range ">= K".
      const std::string value = option.fallback != "null" ? option.fallback
                                : option.range.rfind(">= ", 0) == 0 ? option.range.substr(3)
                                                                     : "1";
      // For a range ">= 1" the text from the fourth character on is 1. An option with neither a
      // default nor such a range gets 1 as well.
      config += " " + value;
    }
    // With --slurm the batch is checked and written out, not run, so a combination of options that
    // would be slow costs nothing here.
    const ProcessResult run = Batch({"--instances", Small(), "--config", config, "--time", "1", "--out",
                                     dir_ + "/out-" + program, "--bin", BuildDir(), "--slurm",
                                     dir_ + "/" + program + ".sh"});
    EXPECT_EQ(run.status, 0) << config << "\n" << run.out;
    EXPECT_EQ(Lines(run.out).at(0).rfind("mlst-batch: 1 run (1 instance x 1 solver x 1 seed): ", 0), 0u)
        << config << "\n" << run.out;
  }
}

}  // namespace

// The two solvers of our own through the runner, for real: the exact solver's proven
// optimum becomes the instance's optimum, and the local search's rows get their gaps and
// its progress lines a trace.
TEST_F(Batches, RealSearchAndExactRunsGiveGaps) {
  const std::string instance = Write("inst/random.txt", ReadFile(std::string(MLST_SOURCE_DIR) +
                                                                  "/examples/random-30-20-0.2.txt"));
  const ProcessResult run = Batch({"--instances", instance, "--solvers", "mlst-search,mlst-exact,Ruvo", "--seeds",
                                   "1-2", "--time", "0.3", "--out", dir_ + "/out", "--bin", BuildDir()});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<Record> rows = ReadTable(dir_ + "/out/results.csv");
  ASSERT_EQ(rows.size(), 5u) << "two seeds for the searches, one run of the exact solver";
  const std::vector<Record> exact = Where(rows, "solver", "mlst-exact");
  ASSERT_EQ(exact.size(), 1u);
  ASSERT_EQ(exact[0].at("feasible"), "yes");
  // The proven label count is the reference for the five rows; it stays text, as the optimum
  // column is compared as text.
  const std::string optimum = exact[0].at("labels_used");
  for (const Record& row : rows) {
    SCOPED_TRACE(row.at("solver") + " " + row.at("seed"));
    EXPECT_EQ(row.at("outcome"), "ok");
    EXPECT_EQ(row.at("feasible"), "yes");
    EXPECT_EQ(row.at("optimum"), optimum);
    EXPECT_EQ(row.at("optimum_source"), "mlst-exact");
    EXPECT_EQ(row.at("gap"), std::to_string(std::stoi(row.at("labels_used")) - std::stoi(optimum)));
    EXPECT_GE(std::stoi(row.at("gap")), 0) << "no run beats a proven optimum";
  }
  // mlst-exact's progress lines name the source of each best set ("best: 7 (search)").
  std::vector<Record> traced = Where(rows, "solver", "mlst-search");
  // The exact run joins the search runs, as its progress lines give a trace too.
  traced.push_back(exact[0]);
  for (const Record& row : traced) {
    SCOPED_TRACE(row.at("solver") + " " + row.at("seed"));
    const std::vector<std::string> trace = Lines(ReadFile(RunBase(dir_ + "/out", row) + ".trace"));
    ASSERT_FALSE(trace.empty());
    // The last point of the trace is the run's answer.
    EXPECT_EQ(trace.back().substr(trace.back().find(' ') + 1), row.at("labels_used"));
  }
}
