// Help, start-up checks and the failure guard of the three programs, end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_texts.h"
#include "tests/support/process.h"

namespace {

using namespace program_texts;

TEST(Caption, RuvoTitleIsNarrowerThanTheOthers) {
  EXPECT_EQ(std::string("* RUVO package for minimum label spanning tree               * ").size(), 63u);
  EXPECT_EQ(std::string("* PALVO package for minimum label spanning tree                    * ").size(), 69u);
}

TEST(Help, PrintedWithStatusOne) {
  const std::vector<std::vector<std::string>> commandLines{
      {},
      {"positional", "words"},
      {"--help"},
      {"--help", "--seed", "-4", "--graph", "missing.txt"},
      {"--he"},
  };
  for (const Program& program : Programs()) {
    for (const auto& args : commandLines) {
      const ProcessResult result = RunProgram(program.path, args);
      SCOPED_TRACE(std::string(program.name) + " with " + std::to_string(args.size()) + " words");
      EXPECT_EQ(result.out, program.options + "\n" + program.usage);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(StartupChecks, FirstFailingCheckInEachProgramsOrder) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const std::string graphMissing = "No input graph was specified\n";
  const std::string badSeed = "The seed should be positive integer.\n";
  const std::string badN = "The budget parameter N should be positive integer.\n";
  const std::string badRho = "The rarity parameter rho should be in the (0,1) range.\n";
  const std::string badAlpha = "The smoothing parameter alpha should be in the (0,1) range.\n";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Ruvo", {"--seed", "-3"}, badSeed},
      {"Ruvo", {"--seed=-1", "--graph", instance}, badSeed},
      {"Ruvo", {"--outpath", "x.txt"}, graphMissing},
      {"Dornik", {"--seed", "-3"}, graphMissing},
      {"Dornik", {"--graph", instance, "--seed", "-1"}, badSeed},
      {"Dornik", {"--graph", instance, "--seed", "-1", "--N", "0"}, badSeed},
      {"Dornik", {"--graph", instance, "--N", "0"}, badN},
      {"Dornik", {"--graph", instance, "--N", "-5", "--rho", "2"}, badN},
      {"Dornik", {"--graph", instance, "--rho", "0"}, badRho},
      {"Dornik", {"--graph", instance, "--rho", "1"}, badRho},
      {"Dornik", {"--graph", instance, "--rho", "nan"}, badRho},
      {"Dornik", {"--graph", instance, "--rho", "1", "--alpha", "1"}, badRho},
      {"Dornik", {"--graph", instance, "--alpha", "1"}, badAlpha},
      {"Dornik", {"--graph", instance, "--alpha", "0"}, badAlpha},
      {"Dornik", {"--graph", instance, "--alpha", "nan"}, badAlpha},
      {"Dornik", {"--outpath", "x.txt"}, graphMissing},
      {"PALVO", {"--seed", "-3"}, graphMissing},
      {"PALVO", {"--graph", instance, "--seed", "-1"}, badSeed},
      {"PALVO", {"--outpath", "x.txt"}, graphMissing},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunProgram(Get(c.program).path, c.args);
    SCOPED_TRACE(std::string(c.program) + " " + c.expected);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

TEST(StartupChecks, AcceptedValuesRun) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
      {"Ruvo", {"--graph", instance, "--seed", "0"}},
      {"Ruvo", {"--gr", instance, "--se=2"}},
      {"Dornik", {"--graph", instance, "--rho", "0.99", "--alpha", "0.01", "--t", "0.02", "--seed", "0"}},
      {"PALVO", {"--graph", instance, "--t", "0.02", "--seed", "0", "ignored-positional"}},
  };
  for (const auto& [name, args] : cases) {
    const ProcessResult result = RunProgram(Get(name).path, args, 20.0);
    SCOPED_TRACE(name);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("elapsed time: "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(FailureGuard, OptionsDescriptionAndAnEmptyLine) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const std::vector<std::vector<std::string>> commandLines{
      {"--graph", instance, "--seed", "1.5"},
      {"--graph", instance, "--seed", "word"},
      {"--graph", instance, "--graph", instance},
      {"--graph", instance, "--unknown", "3"},
      {"--graph"},
      {"--help", "--seed", "1.5"},
  };
  for (const Program& program : Programs()) {
    for (const auto& args : commandLines) {
      const ProcessResult result = RunProgram(program.path, args);
      SCOPED_TRACE(std::string(program.name) + " " + args.back());
      EXPECT_EQ(result.out, program.options + "\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "");
    }
  }
  // Values of the wrong type for the options only Dornik has.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--graph", instance, "--N", "2.5"},
                                                               {"--graph", instance, "--t", "soon"}}) {
    const ProcessResult result = RunProgram(DORNIK_PATH, args);
    EXPECT_EQ(result.out, kDornikOptions + "\n");
    EXPECT_EQ(result.status, 1);
  }
}

TEST(Loading, MissingFileMessage) {
  for (const Program& program : Programs()) {
    const ProcessResult result = RunProgram(program.path, {"--graph", "/nonexistent/instance.txt", "--t", "1"});
    SCOPED_TRACE(program.name);
    if (std::string(program.name) == "Ruvo") {
      // Ruvo has no t option: the guard answers first.
      EXPECT_EQ(result.out, program.options + "\n");
      continue;
    }
    EXPECT_EQ(result.out, "Error in openening file \n");
    EXPECT_EQ(result.status, 1);
  }
  const ProcessResult ruvo = RunProgram(RUVO_PATH, {"--graph", "/nonexistent/instance.txt"});
  EXPECT_EQ(ruvo.out, "Error in openening file \n");
  EXPECT_EQ(ruvo.status, 1);
}

TEST(Loading, GraphParametersLine) {
  const std::string instance = std::string(MLST_SOURCE_DIR) + "/examples/small.txt";
  const ProcessResult dornik = RunProgram(DORNIK_PATH, {"--graph", instance, "--t", "0.02", "--seed", "3"}, 20.0);
  const std::string dornikHead =
      "\nGraph parameters: |V|=6, |E|=9, |Labels|=4\nCE N=40 rho=0.1 alpha=0.7\n"
      "iteration | gamma | optimal performance found \n1: ";
  EXPECT_EQ(dornik.out.substr(0, dornikHead.size()), dornikHead);
  const ProcessResult palvo = RunProgram(PALVO_PATH, {"--graph", instance, "--t", "0.02", "--seed", "3"}, 20.0);
  const std::string palvoHead =
      "\nGraph parameters: |V|=6, |E|=9, |Labels|=4\n"
      "iteration | connected components | labels used - P set size \n";
  EXPECT_EQ(palvo.out.substr(0, palvoHead.size()), palvoHead);
}

}  // namespace
