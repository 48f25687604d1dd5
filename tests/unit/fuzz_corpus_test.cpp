// Replays the fuzz corpus, the shipped examples and the test instances through the fuzz
// targets' checks, and the strong solvers' corpus through theirs, so that every input a
// fuzzer run found worth keeping stays a test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/solver_checks.h"
#include "fuzz/strong_solver_checks.h"

namespace mlst {

namespace {

// The checks abort on a broken invariant, which ends the test before any trace is
// printed: the handler names the input first.
std::string currentInput;

extern "C" void NameTheInputAndAbort(int signal) {
  const char prefix[] = "fuzz check failed on input: ";
  ssize_t ignored = write(STDOUT_FILENO, prefix, sizeof prefix - 1);
  ignored = write(STDOUT_FILENO, currentInput.data(), currentInput.size());
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::vector<std::filesystem::path> Inputs() {
  std::vector<std::filesystem::path> inputs;
  const std::filesystem::path source(MLST_SOURCE_DIR);
  for (const char* folder : {"fuzz/corpus", "examples", "tests/data/frame", "tests/data/solvers"}) {
    if (!std::filesystem::is_directory(source / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzCorpus, EveryInputPassesTheFuzzChecks) {
  const auto inputs = Inputs();
  ASSERT_GT(inputs.size(), 10u);
  std::signal(SIGABRT, NameTheInputAndAbort);
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.string());
    currentInput = path.string();
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    if (DeclaredLabels(text) <= kMaxFuzzLabels) {
      std::istringstream in(text);
      EdgesByLabel edgesByLabel;
      int E = 0, V = 0, L = 0;
      if (!ParseInstance(in, edgesByLabel, E, V, L)) CheckInstance(edgesByLabel, V, L);
    }
    solver_checks::CheckSolversOn(text);  // aborts on a broken invariant
  }
  std::signal(SIGABRT, SIG_DFL);
}

TEST(FuzzCorpus, EveryInputOfTheStrongSolversPassesTheBruteForceChecks) {
  const std::filesystem::path folder = std::filesystem::path(MLST_SOURCE_DIR) / "fuzz" / "corpus-strong";
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 8u);
  std::signal(SIGABRT, NameTheInputAndAbort);
  for (const auto& path : inputs) {
    currentInput = path.string();
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    const std::string bytes = content.str();
    strong_checks::CheckStrongSolversOn(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::signal(SIGABRT, SIG_DFL);
}

}  // namespace

}  // namespace mlst
