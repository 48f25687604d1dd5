// Runs a whole program in process, as its main would, on fuzzed option values and fuzzed
// instance bytes: the command line, loading, a bounded solve, the summary (into a buffer)
// and the result file (into a temporary folder). Aborts when the run breaks what the
// end-to-end tests check: the status, the summary's form, a reported set that does not
// connect the instance, a result file that differs from the summary.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "crossentropy/dornik.h"
#include "evolutionary/palvo.h"
#include "fuzz/fuzz_support.h"
#include "greedy/ruvo.h"
#include "core/components.h"
#include "core/instance.h"
#include "frame/program.h"

namespace mlst {

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Bounds that keep one execution within milliseconds and the fuzzer's memory limit; the
// memory guard's refusals of larger instances are tested end to end.
constexpr std::int64_t kMostLabels = 1 << 14;
constexpr std::int64_t kMostSampleEntries = 1 << 20;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mlst-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return folder;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Values an option may get: mostly sound ones, sometimes an edge or bytes.
std::string SeedValue(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return std::to_string(input.ConsumeIntegralInRange(1, 1000));
    case 1: return std::to_string(input.ConsumeIntegral<int>());
    case 2: return input.ConsumeRandomLengthString(12);
    default: return "0";
  }
}

std::string UnitValue(FuzzedDataProvider& input) {
  static const char* const kEdges[] = {"0", "1", "nan", "-0.5", "0.999999", "1e-300", "inf", "0.5x"};
  if (input.ConsumeBool()) return kEdges[input.ConsumeIntegralInRange<std::size_t>(0, 7)];
  return std::to_string(input.ConsumeFloatingPointInRange(0.0, 1.0));
}

// The labels of the summary's "Labels: {...}" line, or nothing without one.
bool SummaryLabels(const std::string& out, std::vector<int>& labels, std::string& joined) {
  const std::size_t at = out.rfind("Labels: {");
  if (at == std::string::npos) return false;
  const std::size_t end = out.find_first_of("}\n", at);
  joined = out.substr(at + 9, end - at - 9);
  std::stringstream items(joined);
  std::string item;
  while (std::getline(items, item, ',')) labels.push_back(std::stoi(item));
  return true;
}

// The components of the instance with the given labels.
int Components(EdgesByLabel edgesByLabel, int V, const std::vector<int>& labels) {
  return LabelComponents(V, std::move(edgesByLabel)).CountLabels(labels);
}

enum class Outpath { None, Writable, Unwritable };

void CheckRun(const std::string& out, int status, int program, const EdgesByLabel& edgesByLabel, int V, int L,
              Outpath outpath, const std::string& resultPath, const std::string& fileBefore) {
  Require(status == 0 || status == 1);
  Require(!out.empty() && out.back() == '\n');
  const std::size_t timeLine = out.rfind("elapsed time: ");
  if (status == 1) {
    if (out == "The labels of the instance do not connect all its vertices.\n") {
      std::vector<int> all;
      for (int label = 0; label < L; ++label) all.push_back(label);
      Require(program == 0 && Components(edgesByLabel, V, all) > 1);
    }
    if (timeLine == std::string::npos) return;  // a refusal before the search
    // A summary with status 1: the result file could not be written; one line says so.
    Require(outpath == Outpath::Unwritable && out.compare(out.rfind('\n', out.size() - 2) + 1, 7, "cannot ") == 0);
    return;
  }
  Require(outpath != Outpath::Unwritable);
  Require(timeLine != std::string::npos);
  const std::string elapsed = out.substr(timeLine + 14, out.find('\n', timeLine) - timeLine - 14);
  Require(out.size() >= 23 && out.compare(out.size() - 23, 23, "----------------------\n") == 0);
  std::vector<int> labels;
  std::string joined;
  const bool converged = SummaryLabels(out, labels, joined);
  Require(converged != (out.find("FAILED TO CONVERGE") != std::string::npos));
  if (converged) {
    std::vector<bool> seen(static_cast<std::size_t>(L), false);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const int label = labels[i];
      Require(label >= 0 && label < L && !seen[label]);
      seen[label] = true;
      // Dornik and PALVO list their labels in increasing order.
      if (program != 0 && i > 0) Require(labels[i - 1] < label);
    }
    Require(Components(edgesByLabel, V, labels) <= 1);
  }
  if (outpath == Outpath::Writable) {
    Require(ReadWhole(resultPath) == (converged ? joined : std::string("-1")) + "\n" + elapsed);
  } else {
    Require(ReadWhole(resultPath) == fileBefore);
  }
}

}  // namespace

}  // namespace mlst

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mlst;
  FuzzedDataProvider input(data, size);
  const int program = input.ConsumeIntegralInRange(0, 2);
  const bool seed = input.ConsumeBool(), outpath = input.ConsumeBool(), budget = input.ConsumeBool(),
             rho = input.ConsumeBool(), alpha = input.ConsumeBool(), oddPath = input.ConsumeBool();
  std::vector<std::string> args{program == 0 ? "Ruvo" : program == 1 ? "Dornik" : "PALVO"};
  const std::string instancePath = Folder() + "/instance.txt";
  const std::string resultPath = Folder() + (oddPath ? "/missing/result.txt" : "/result.txt");
  int N = 0;
  if (seed) args.insert(args.end(), {"--seed", SeedValue(input)});
  if (outpath) args.insert(args.end(), {"--outpath", resultPath});
  if (program != 0) {
    // Always a short limit: without one the search would run until stopped.
    args.insert(args.end(), {"--t", std::to_string(input.ConsumeFloatingPointInRange(0.0005, 0.004))});
  }
  if (program == 1) {
    if (budget) {
      N = input.ConsumeIntegralInRange(-2, 4096);
      args.insert(args.end(), {"--N", std::to_string(N)});
    }
    if (rho) args.insert(args.end(), {"--rho", UnitValue(input)});
    if (alpha) args.insert(args.end(), {"--alpha", UnitValue(input)});
  }
  args.insert(args.end(), {"--graph", instancePath});
  const std::string text = input.ConsumeRemainingBytesAsString();

  // Only instances the loader accepts reach the program: a refused one ends the process,
  // and the loader has a fuzz target of its own.
  if (DeclaredLabels(text) > kMostLabels) return 0;
  EdgesByLabel edgesByLabel;
  int E = 0, V = 0, L = 0;
  {
    std::istringstream in(text);
    if (ParseInstance(in, edgesByLabel, E, V, L)) return 0;
  }
  if (program == 1 && static_cast<std::int64_t>(N > 0 ? N : 10 * static_cast<std::int64_t>(L)) * L >
                          kMostSampleEntries) {
    return 0;
  }
  {
    std::ofstream file(instancePath, std::ios::binary | std::ios::trunc);
    file << text;
  }
  const std::string before = "before";
  {
    std::ofstream file(Folder() + "/result.txt", std::ios::binary | std::ios::trunc);
    file << before;
  }

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  // Dornik and PALVO install their stop handlers in this process; a first Ctrl-C to the
  // fuzzer then ends the next search early, a second one ends the fuzzer.
  std::ostringstream out;
  std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
  const RunClock clock;
  const int status = RunWithMemoryGuard([&] {
    switch (program) {
      case 0: return RuvoMain(argc, argv.data(), clock);
      case 1: return DornikMain(argc, argv.data(), clock);
      default: return PalvoMain(argc, argv.data(), clock);
    }
  });
  std::cout.rdbuf(console);
  std::cout.clear();

  const Outpath mode = !outpath ? Outpath::None : oddPath ? Outpath::Unwritable : Outpath::Writable;
  CheckRun(out.str(), status, program, edgesByLabel, V, L, mode, Folder() + "/result.txt", before);
  return 0;
}
