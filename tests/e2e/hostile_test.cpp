// Hostile instance files and result paths, end to end: every program gives the correct
// result or one clear line and a non-zero status; never a signal or standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/malformed_instances.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace {

using program_texts::Program;
using program_texts::Programs;

// Far above what these small files need, far below what their declared counts would:
// also under the sanitizers, whose shadow memory counts in.
constexpr long kMemoryBoundKilobytes = 512 * 1024;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A malformed file ends every program at loading with its one line: no report, no
// result file.
TEST(HostileInstances, OneLineAndStatusOneInEveryProgram) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  const std::string result = dir + "/result.txt";
  std::vector<MalformedInstance> cases = MalformedInstances();
  cases.push_back({"huge counts", "p 2000000000 1 2000000000\n", 0, "Not enough memory for this instance."});
  for (const MalformedInstance& hostile : cases) {
    WriteFile(path, hostile.text);
    // Without a line number the reason is the whole output.
    const std::string expected =
        (hostile.line == 0 ? "" : path + ":" + std::to_string(hostile.line) + ": ") + hostile.reason + "\n";
    for (const Program& program : Programs()) {
      std::vector<std::string> args{"--graph", path, "--outpath", result};
      args.insert(args.end(), program.shortRun.begin(), program.shortRun.end());
      const ProcessResult run = RunProgram(program.path, args, 20.0);
      SCOPED_TRACE(std::string(program.name) + ": " + hostile.name);
      EXPECT_EQ(run.out, expected);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(Exists(result));
      EXPECT_LT(run.peakKilobytes, kMemoryBoundKilobytes);
    }
  }
}

TEST(HostileInstances, UnreadablePathsGiveTheOpenMessage) {
  const std::string dir = MakeTempDir();
  const std::vector<std::pair<std::string, std::string>> paths{
      {"a directory", dir},
      {"a missing file", dir + "/missing.txt"},
      {"an empty path", ""},
  };
  for (const auto& [name, path] : paths) {
    for (const Program& program : Programs()) {
      std::vector<std::string> args{"--graph", path};
      args.insert(args.end(), program.shortRun.begin(), program.shortRun.end());
      const ProcessResult result = RunProgram(program.path, args, 20.0);
      SCOPED_TRACE(std::string(program.name) + ": " + name);
      EXPECT_EQ(result.out, "Error in openening file \n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(HostileInstances, DevNullIsAnEmptyInstance) {
  const ProcessResult result = RunProgram(RUVO_PATH, {"--graph", "/dev/null"});
  EXPECT_EQ(result.out, "/dev/null:1: the file has no problem line\n");
  EXPECT_EQ(result.status, 1);
}

// Inputs that look odd but are well formed get a correct result.
TEST(HostileInstances, OddButWellFormedInputsAreSolved) {
  const std::string dir = MakeTempDir();
  const std::string longComment = "c " + Repeat("x", 1000000) + "\n";
  const std::vector<std::pair<const char*, std::string>> cases{
      {"a line of a million characters", "p 3 2 2\n" + longComment + "e 0 1 0\ne 1 2 0\n"},
      {"-0, 0x10 and 1e0 as numbers", "p 0x3 2 1e0\ne -0 1 0\ne 1 2 -0.9\n"},
      {"CR LF line ends", "p 3 2 1\r\ne 0 1 0\r\ne 1 2 0\r\n"},
  };
  for (const auto& [name, content] : cases) {
    const std::string path = dir + "/instance.txt";
    WriteFile(path, content);
    const ProcessResult result = RunProgram(RUVO_PATH, {"--graph", path, "--seed", "1"});
    SCOPED_TRACE(name);
    EXPECT_EQ(MaskTimes(result.out),
              "----------------------\n# of labels used: (1)\nLabels: {0}\nelapsed time: T\n"
              "----------------------\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// A result file that cannot be written leaves the summary as printed and the status 0.
TEST(HostileResultPaths, SummaryStandsAndStatusIsZero) {
  const std::string dir = MakeTempDir();
  const std::string instance = dir + "/instance.txt";
  // Label 0 alone connects; the other two each leave two components.
  WriteFile(instance, "p 3 4 3\ne 0 1 0\ne 1 2 0\ne 0 1 1\ne 1 2 2\n");
  const std::vector<std::pair<const char*, std::string>> outpaths{
      {"a directory", dir},
      {"in a missing directory", dir + "/missing/result.txt"},
      {"a device that refuses writes", "/dev/full"},
      {"an empty path", ""},
  };
  const std::string ruvoBlock =
      "----------------------\n# of labels used: (1)\nLabels: {0}\nelapsed time: T\n----------------------\n";
  for (const auto& [name, outpath] : outpaths) {
    for (const Program& program : Programs()) {
      std::vector<std::string> args{"--graph", instance, "--outpath", outpath};
      args.insert(args.end(), program.shortRun.begin(), program.shortRun.end());
      const ProcessResult result = RunProgram(program.path, args, 20.0);
      SCOPED_TRACE(std::string(program.name) + ": " + name);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.err, "");
      const std::string masked = MaskTimes(result.out);
      EXPECT_NE(masked.find("# of labels used: (1)\nLabels: {0}\nelapsed time: T\n----------------------\n"),
                std::string::npos)
          << masked;
      if (std::string(program.name) == "Ruvo") {
        EXPECT_EQ(masked, ruvoBlock);
      }
    }
  }
}

}  // namespace

namespace {

// A vertex count at the int limit with one edge: no program may claim memory for every
// declared vertex. The labels cannot connect the graph.
TEST(HostileInstances, HugeVertexCountWithFewEdges) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  WriteFile(path, "p 2147483647 1 1\ne 0 2147483646 0\n");
  const ProcessResult ruvo = RunProgram(RUVO_PATH, {"--graph", path, "--seed", "1"}, 20.0);
  EXPECT_EQ(ruvo.out, "The labels of the instance do not connect all its vertices.\n");
  EXPECT_EQ(ruvo.status, 1);
  const ProcessResult dornik = RunProgram(DORNIK_PATH, {"--graph", path, "--seed", "1", "--t", "0.05"}, 20.0);
  EXPECT_EQ(dornik.status, 0);
  EXPECT_NE(dornik.out.find("----------------------\nFAILED TO CONVERGE\n\nelapsed time: "), std::string::npos)
      << dornik.out;
  const ProcessResult palvo = RunProgram(PALVO_PATH, {"--graph", path, "--seed", "1", "--t", "0.05"}, 20.0);
  EXPECT_EQ(palvo.status, 0);
  EXPECT_NE(palvo.out.find("----------------------\nFAILED TO CONVERGE\n----------------------\nelapsed time: "),
            std::string::npos)
      << palvo.out;
  EXPECT_EQ(dornik.err + palvo.err + ruvo.err, "");
  for (const ProcessResult* run : {&ruvo, &dornik, &palvo}) {
    EXPECT_LT(run->peakKilobytes, kMemoryBoundKilobytes);
  }
}

}  // namespace
