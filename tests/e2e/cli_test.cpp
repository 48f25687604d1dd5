// The command line of the three programs end to end: help and the order of the
// start-up checks (with that of mlst-search and mlst-exact), the failure guard, accepted
// values, and the graph-parameters line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace {

using namespace program_texts;

std::string Example(const std::string& name) { return std::string(MLST_SOURCE_DIR) + "/examples/" + name; }
std::string Frame(const std::string& name) { return std::string(MLST_SOURCE_DIR) + "/tests/data/frame/" + name; }

const std::string kMissing = "/nonexistent-directory/instance.txt";

struct Case {
  const char* program;
  std::vector<std::string> args;
  std::string expected;  // the whole standard output; "{help}" and "{guard}" stand for those outputs
};

std::string Expected(const Case& c) {
  const Program& program = Get(c.program);
  if (c.expected == "{help}") return program.options + "\n" + program.usage;
  if (c.expected == "{guard}") return program.options + "\n";
  return c.expected;
}

std::string CommandLine(const char* program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// Every case is a refused run: its output, status 1, no signal, nothing on stderr.
void RunRefusals(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.program, c.args));
    const ProcessResult result = RunProgram(Get(c.program).path, c.args, 20.0);
    EXPECT_EQ(result.out, Expected(c));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
  }
}

// Help wins over every check; then the checks in each program's own order; they run
// before the instance is opened, so a missing file is reported only when all pass.
TEST(CommandLine, HelpThenChecksInEachProgramsOrderThenLoading) {
  const std::string small = Example("small.txt");
  const std::string graph = "No input graph was specified\n";
  const std::string seed = "The seed should be positive integer.\n";
  const std::string budget = "The budget parameter N should be positive integer.\n";
  const std::string rho = "The rarity parameter rho should be in the (0,1) range.\n";
  const std::string alpha = "The smoothing parameter alpha should be in the (0,1) range.\n";
  const std::string open = "Error in openening file \n";
  std::vector<Case> cases;
  for (const Program& program : Programs()) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"positional", "words"},
             {"--help"},
             {"--help", "--seed", "-4", "--graph", "missing.txt"},
             {"--he"},
         }) {
      cases.push_back({program.name, args, "{help}"});
    }
  }
  const std::vector<Case> ordered{
      {"Ruvo", {"--outpath", "r.txt", "--seed", "-1", "--help"}, "{help}"},
      {"Dornik", {"--help", "--N", "0", "--rho", "5", "--alpha", "nan", "--seed", "-1"}, "{help}"},
      {"PALVO", {"--seed", "-2", "--help", "--graph", kMissing}, "{help}"},

      // Ruvo checks the seed before the graph, the other two the graph first.
      {"Ruvo", {"--seed", "-3"}, seed},
      {"Ruvo", {"--seed=-1", "--graph", small}, seed},
      {"Ruvo", {"--graph", kMissing, "--seed", "-1"}, seed},
      {"Ruvo", {"--outpath", "r.txt", "--seed=-2"}, seed},
      {"Ruvo", {"--outpath", "x.txt"}, graph},
      {"Ruvo", {"--graph", kMissing, "--seed", "0", "--outpath", "r.txt"}, open},
      {"Ruvo", {"--graph", kMissing}, open},

      {"Dornik", {"--seed", "-3"}, graph},
      {"Dornik", {"--outpath", "x.txt"}, graph},
      {"Dornik", {"--N", "0", "--rho", "0", "--alpha", "0", "--seed", "-1", "--outpath", "r.txt"}, graph},
      {"Dornik", {"--graph", small, "--seed", "-1"}, seed},
      {"Dornik", {"--graph", small, "--seed", "-1", "--N", "0"}, seed},
      {"Dornik", {"--graph", kMissing, "--seed=-3"}, seed},
      {"Dornik", {"--graph", small, "--N", "0"}, budget},
      {"Dornik", {"--graph", small, "--N", "-5", "--rho", "2"}, budget},
      {"Dornik", {"--graph", kMissing, "--alpha", "1", "--rho", "0", "--N", "-1"}, budget},
      {"Dornik", {"--graph", small, "--rho", "0"}, rho},
      {"Dornik", {"--graph", small, "--rho", "1"}, rho},
      {"Dornik", {"--graph", small, "--rho", "nan"}, rho},
      {"Dornik", {"--graph", small, "--rho", "1", "--alpha", "1"}, rho},
      {"Dornik", {"--graph", kMissing, "--alpha", "2", "--rho", "-0.5"}, rho},
      {"Dornik", {"--graph", kMissing, "--rho", "1.5"}, rho},
      {"Dornik", {"--graph", kMissing, "--rho", "inf"}, rho},
      {"Dornik", {"--graph", small, "--alpha", "1"}, alpha},
      {"Dornik", {"--graph", small, "--alpha", "0"}, alpha},
      {"Dornik", {"--graph", small, "--alpha", "nan"}, alpha},
      {"Dornik", {"--graph", kMissing, "--rho", "0.5", "--alpha", "-inf"}, alpha},
      {"Dornik", {"--graph", kMissing, "--alpha", "1.0000001"}, alpha},
      {"Dornik", {"--graph", kMissing, "--N", "1", "--rho", "0.99", "--alpha", "0.01", "--seed", "0", "--t", "0.01"},
       open},
      {"Dornik", {"--graph", kMissing, "--t", "1"}, open},
      // Unambiguous prefixes name their options.
      {"Dornik", {"--g", kMissing, "--r", "0"}, rho},
      {"Dornik", {"--g", kMissing, "--al", "0"}, alpha},

      {"PALVO", {"--seed", "-3"}, graph},
      {"PALVO", {"--outpath", "x.txt"}, graph},
      {"PALVO", {"--outpath", "r.txt", "--seed", "-2"}, graph},
      {"PALVO", {"--graph", small, "--seed", "-1"}, seed},
      {"PALVO", {"--graph", kMissing, "--seed=-7", "--t", "0.01"}, seed},
      {"PALVO", {"--g", kMissing, "--s", "-1"}, seed},
      {"PALVO", {"--graph", kMissing, "--seed", "0", "--t", "-3"}, open},
      {"PALVO", {"--graph", kMissing, "--t", "1"}, open},
  };
  cases.insert(cases.end(), ordered.begin(), ordered.end());
  RunRefusals(cases);
}

// mlst-search and mlst-exact check their options before --graph, as Ruvo does (its cases
// are above), so a bad option is named even when the graph is missing too.
TEST(CommandLine, SearchAndExactCheckTheirOptionsBeforeTheGraph) {
  const std::string graph = "No input graph was specified\n";
  struct Refused {
    const char* path;
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Refused> cases{
      {MLST_SEARCH_PATH, {"--seed", "-3", "--t", "1"}, "The seed should be positive integer.\n"},
      {MLST_SEARCH_PATH, {"--t", "1", "--tabu", "-1"}, "The tabu tenure should be a non-negative integer.\n"},
      {MLST_SEARCH_PATH, {"--outpath", "r.txt"}, "Give a time limit (t), an iteration budget (iterations), or both.\n"},
      {MLST_SEARCH_PATH, {"--t", "1", "--outpath", "r.txt"}, graph},
      {MLST_EXACT_PATH, {"--threads", "0"}, "The number of threads should be positive integer.\n"},
      {MLST_EXACT_PATH, {"--outpath", "r.txt", "--t", "-1"}, "The time limit t should be a non-negative number of seconds.\n"},
      {MLST_EXACT_PATH, {"--outpath", "r.txt"}, graph},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(CommandLine(c.path, c.args));
    const ProcessResult result = RunProgram(c.path, c.args, 20.0);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

// A command line the option library refuses prints the options description and an
// empty line, whatever else it holds.
TEST(CommandLine, RefusedCommandLinesGetTheFailureGuard) {
  const std::string small = Example("small.txt");
  const std::string graph = Frame("one-label.txt");
  std::vector<Case> cases;
  for (const Program& program : Programs()) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--graph", small, "--seed", "1.5"},
             {"--graph", small, "--seed", "word"},
             {"--graph", small, "--graph", small},
             {"--graph", small, "--unknown", "3"},
             {"--graph"},
             {"--help", "--seed", "1.5"},
             {"-g", graph},                                // options are long only
             {"--graph", graph, "--seed", "2147483648"},   // beyond a 32-bit int
             {"--graph", graph, "--seed="},
             {"--seed", "--graph", graph},                 // the value is missing, not the next option
             {"--graph", graph, "--outpath"},
             {"--graph", graph, "--outpath", "a.txt", "--outpath", "b.txt"},
             {"--help", "--bogus"},                        // parsing fails before help is looked at
             {"--help", "--graph", graph, "--graph", graph},
         }) {
      cases.push_back({program.name, args, "{guard}"});
    }
  }
  const std::vector<Case> only{
      {"Dornik", {"--graph", small, "--N", "2.5"}, "{guard}"},
      {"Dornik", {"--graph", small, "--t", "soon"}, "{guard}"},
      {"Dornik", {"--graph", graph, "--N", "1e3"}, "{guard}"},
      {"Dornik", {"--graph", graph, "--rho", "0.1x"}, "{guard}"},
      {"PALVO", {"--graph", graph, "--t", ""}, "{guard}"},
      // Ruvo has neither t nor N, so the guard answers before the file is opened.
      {"Ruvo", {"--graph", graph, "--t", "1"}, "{guard}"},
      {"Ruvo", {"--graph", graph, "--N", "10"}, "{guard}"},
      {"Ruvo", {"--graph", kMissing, "--t", "1"}, "{guard}"},
  };
  cases.insert(cases.end(), only.begin(), only.end());
  RunRefusals(cases);
}

// Values at the edges of what the checks accept, prefixes and positional words still
// run to a report.
TEST(CommandLine, AcceptedValuesRunToAReport) {
  const std::string small = Example("small.txt");
  const std::string graph = Frame("one-label.txt");
  const std::string oneLabelBlock =
      "----------------------\n# of labels used: (1)\nLabels: {0}\nelapsed time: T\n----------------------\n";
  struct Accepted {
    const char* program;
    std::vector<std::string> args;
    std::string expected;  // the whole output with times masked, or a part of it
    bool whole;
  };
  const std::vector<Accepted> cases{
      {"Ruvo", {"--graph", small, "--seed", "0"}, "elapsed time: T\n", false},
      {"Ruvo", {"--gr", small, "--se=2"}, "elapsed time: T\n", false},
      {"Ruvo", {"--graph", graph, "--seed", "2147483647"}, oneLabelBlock, true},
      {"Ruvo", {"--graph=" + graph, "--seed=+4"}, oneLabelBlock, true},
      {"Ruvo", {"--graph", graph, "--seed", "0", "positional", "words"}, oneLabelBlock, true},
      {"Dornik", {"--graph", small, "--rho", "0.99", "--alpha", "0.01", "--t", "0.02", "--seed", "0"},
       "elapsed time: T\n", false},
      {"Dornik", {"--graph", graph, "--N", "1", "--rho", "1e-300", "--alpha", "0.999999", "--t", "0.02"},
       "\nCE N=1 rho=1e-300 alpha=0.999999\n", false},
      {"PALVO", {"--graph", small, "--t", "0.02", "--seed", "0", "ignored-positional"}, "elapsed time: T\n", false},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(CommandLine(c.program, c.args));
    const ProcessResult result = RunProgram(Get(c.program).path, c.args, 20.0);
    const std::string out = MaskTimes(result.out);
    if (c.whole) {
      EXPECT_EQ(out, c.expected);
    } else {
      EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// The size line shows the counts of the last problem line as written, E as declared,
// once, before the rest of the head.
TEST(CommandLine, GraphParametersLineOfDornikAndPalvo) {
  struct SizeCase {
    std::string instance;
    std::string counts;
    int defaultN;  // 10 x L
  };
  const std::vector<SizeCase> cases{
      {Example("small.txt"), "|V|=6, |E|=9, |Labels|=4", 40},
      {Frame("declared-e.txt"), "|V|=3, |E|=-2, |Labels|=2", 20},
      {Frame("two-problem-lines.txt"), "|V|=3, |E|=4, |Labels|=2", 20},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.instance);
    const std::string sizeLine = "\nGraph parameters: " + c.counts + "\n";
    const ProcessResult dornik = RunProgram(DORNIK_PATH, {"--graph", c.instance, "--t", "0.02", "--seed", "1"}, 20.0);
    const std::string dornikHead = sizeLine + "CE N=" + std::to_string(c.defaultN) +
                                   " rho=0.1 alpha=0.7\niteration | gamma | optimal performance found \n1: ";
    EXPECT_EQ(dornik.out.substr(0, dornikHead.size()), dornikHead);
    const ProcessResult palvo = RunProgram(PALVO_PATH, {"--graph", c.instance, "--t", "0.02", "--seed", "1"}, 20.0);
    const std::string palvoHead = sizeLine + "iteration | connected components | labels used - P set size \n";
    EXPECT_EQ(palvo.out.substr(0, palvoHead.size()), palvoHead);
    for (const ProcessResult* result : {&dornik, &palvo}) {
      EXPECT_EQ(result->status, 0);
      EXPECT_EQ(result->err, "");
      EXPECT_EQ(result->out.find("Graph parameters", 2), std::string::npos) << "printed once";
    }
  }
}

}  // namespace
