// The run frame end to end, beyond the basic help, check and guard cases: checks run
// before loading and shadow one another in each program's own order, spellings of
// option values, command lines that the option library refuses, and the instance size
// line of Dornik and PALVO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_texts.h"
#include "tests/support/process.h"

namespace {

using namespace program_texts;

std::string Instance(const std::string& name) { return std::string(MLST_SOURCE_DIR) + "/tests/data/frame/" + name; }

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

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line = c.program;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ProcessResult result = RunProgram(Get(c.program).path, c.args, 20.0);
    EXPECT_EQ(result.out, Expected(c));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
  }
}

// Help wins over every check; the checks run before the instance is opened, so a
// missing file is reported only when they all pass.
TEST(RunFrame, HelpFirstThenChecksThenLoading) {
  const std::string graph = "No input graph was specified\n";
  const std::string seed = "The seed should be positive integer.\n";
  const std::string budget = "The budget parameter N should be positive integer.\n";
  const std::string rho = "The rarity parameter rho should be in the (0,1) range.\n";
  const std::string alpha = "The smoothing parameter alpha should be in the (0,1) range.\n";
  const std::string open = "Error in openening file \n";
  RunCases({
      {"Ruvo", {"--outpath", "r.txt", "--seed", "-1", "--help"}, "{help}"},
      {"Dornik", {"--help", "--N", "0", "--rho", "5", "--alpha", "nan", "--seed", "-1"}, "{help}"},
      {"PALVO", {"--seed", "-2", "--help", "--graph", kMissing}, "{help}"},

      {"Ruvo", {"--graph", kMissing, "--seed", "-1"}, seed},
      {"Ruvo", {"--outpath", "r.txt", "--seed=-2"}, seed},
      {"Ruvo", {"--graph", kMissing, "--seed", "0", "--outpath", "r.txt"}, open},

      {"Dornik", {"--N", "0", "--rho", "0", "--alpha", "0", "--seed", "-1", "--outpath", "r.txt"}, graph},
      {"Dornik", {"--graph", kMissing, "--seed=-3"}, seed},
      {"Dornik", {"--graph", kMissing, "--alpha", "1", "--rho", "0", "--N", "-1"}, budget},
      {"Dornik", {"--graph", kMissing, "--alpha", "2", "--rho", "-0.5"}, rho},
      {"Dornik", {"--graph", kMissing, "--rho", "1.5"}, rho},
      {"Dornik", {"--graph", kMissing, "--rho", "inf"}, rho},
      {"Dornik", {"--graph", kMissing, "--rho", "0.5", "--alpha", "-inf"}, alpha},
      {"Dornik", {"--graph", kMissing, "--alpha", "1.0000001"}, alpha},
      {"Dornik", {"--graph", kMissing, "--N", "1", "--rho", "0.99", "--alpha", "0.01", "--seed", "0", "--t", "0.01"},
       open},
      // Unambiguous prefixes name their options.
      {"Dornik", {"--g", kMissing, "--r", "0"}, rho},
      {"Dornik", {"--g", kMissing, "--al", "0"}, alpha},

      {"PALVO", {"--outpath", "r.txt", "--seed", "-2"}, graph},
      {"PALVO", {"--graph", kMissing, "--seed=-7", "--t", "0.01"}, seed},
      {"PALVO", {"--g", kMissing, "--s", "-1"}, seed},
      {"PALVO", {"--graph", kMissing, "--seed", "0", "--t", "-3"}, open},
  });
}

TEST(RunFrame, RefusedCommandLinesGetTheFailureGuard) {
  const std::string graph = Instance("one-label.txt");
  std::vector<Case> cases;
  for (const Program& program : Programs()) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-g", graph},                            // options are long only
             {"--graph", graph, "--seed", "2147483648"},  // beyond a 32-bit int
             {"--graph", graph, "--seed="},
             {"--seed", "--graph", graph},             // the value is missing, not the next option
             {"--graph", graph, "--outpath"},
             {"--graph", graph, "--outpath", "a.txt", "--outpath", "b.txt"},
             {"--help", "--bogus"},                    // parsing fails before help is looked at
             {"--help", "--graph", graph, "--graph", graph},
         }) {
      cases.push_back({program.name, args, "{guard}"});
    }
  }
  cases.push_back({"Dornik", {"--graph", graph, "--N", "1e3"}, "{guard}"});
  cases.push_back({"Dornik", {"--graph", graph, "--rho", "0.1x"}, "{guard}"});
  cases.push_back({"PALVO", {"--graph", graph, "--t", ""}, "{guard}"});
  // Ruvo has neither t nor N.
  cases.push_back({"Ruvo", {"--graph", graph, "--t", "1"}, "{guard}"});
  cases.push_back({"Ruvo", {"--graph", graph, "--N", "10"}, "{guard}"});
  RunCases(cases);
}

// Values at the edges of what the checks accept still run to a report.
TEST(RunFrame, BoundaryValuesAreAccepted) {
  const std::string graph = Instance("one-label.txt");
  const std::string ruvoBlock =
      "----------------------\n# of labels used: (1)\nLabels: {0}\nelapsed time: T\n----------------------\n";
  const std::vector<std::vector<std::string>> ruvoLines{
      {"--graph", graph, "--seed", "2147483647"},
      {"--graph=" + graph, "--seed=+4"},
      {"--graph", graph, "--seed", "0", "positional", "words"},
  };
  for (const auto& args : ruvoLines) {
    const ProcessResult result = RunProgram(RUVO_PATH, args, 20.0);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(MaskTimes(result.out), ruvoBlock);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
  const ProcessResult dornik = RunProgram(
      DORNIK_PATH, {"--graph", graph, "--N", "1", "--rho", "1e-300", "--alpha", "0.999999", "--t", "0.02"}, 20.0);
  EXPECT_EQ(dornik.status, 0);
  EXPECT_EQ(dornik.err, "");
  EXPECT_NE(dornik.out.find("\nCE N=1 rho=1e-300 alpha=0.999999\n"), std::string::npos) << dornik.out;
}

// The size line shows the counts of the last problem line as written, E as declared.
TEST(RunFrame, GraphParametersLineOfDornikAndPalvo) {
  const std::vector<std::pair<std::string, std::string>> instances{
      {"declared-e.txt", "|V|=3, |E|=-2, |Labels|=2"},
      {"two-problem-lines.txt", "|V|=3, |E|=4, |Labels|=2"},
  };
  for (const auto& [file, counts] : instances) {
    SCOPED_TRACE(file);
    const std::string sizeLine = "\nGraph parameters: " + counts + "\n";
    const ProcessResult dornik = RunProgram(DORNIK_PATH, {"--graph", Instance(file), "--t", "0.02", "--seed", "1"}, 20.0);
    const std::string dornikHead = sizeLine + "CE N=20 rho=0.1 alpha=0.7\niteration | gamma | optimal performance found \n";
    EXPECT_EQ(dornik.out.substr(0, dornikHead.size()), dornikHead);
    const ProcessResult palvo = RunProgram(PALVO_PATH, {"--graph", Instance(file), "--t", "0.02", "--seed", "1"}, 20.0);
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
