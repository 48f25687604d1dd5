// Replays the corpus of the strong solvers' fuzz target through its checks, so that
// every input a fuzzer run found worth keeping stays a test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/strong_solver_checks.h"

namespace {

// The checks abort on a contradiction, which ends the test before any trace is
// printed: the handler names the input first.
std::string currentInput;

extern "C" void NameTheInputAndAbort(int signal) {
  const char prefix[] = "strong solver check failed on input: ";
  ssize_t ignored = write(STDOUT_FILENO, prefix, sizeof prefix - 1);
  ignored = write(STDOUT_FILENO, currentInput.data(), currentInput.size());
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

TEST(StrongFuzzCorpus, EveryInputPassesTheBruteForceChecks) {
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
