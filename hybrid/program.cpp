#include "hybrid/program.h"

#include <CoinError.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "exact/exact.h"
#include "hybrid/primal.h"
#include "greedy/greedy.h"
#include "core/components.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/report.h"
#include "frame/result_file.h"
#include "frame/program.h"
#include "core/stop.h"

namespace mlst {

namespace {

const char* const kExactTitle = "* mlst-exact: proven optima for minimum label spanning tree       * ";
const char* const kExactUsage =
    " (Usage example: mlst-exact --graph <path to graph> --t <time limit> --outpath <result file>)";

// Whether `labels` connect all V vertices, decided apart from the solver's own code.
bool LabelSetConnects(int V, const EdgesByLabel& edgesByLabel, const std::vector<int>& labels) {
  return LabelComponents(V, edgesByLabel).CountLabels(labels) <= 1;
}

// Reads --init: prints one line and returns false when the file cannot be used. A file
// of a run without a set ("-1") gives no first incumbent.
bool ReadInitFile(const std::string& path, int V, int L, const EdgesByLabel& edgesByLabel,
                  std::optional<std::vector<int>>& labels) {
  try {
    labels = ReadResultFile(path, L);
    if (labels) CheckLabelRange(*labels, L);
  } catch (const LabelSetError& error) {
    // The reasons about the file itself name it already; those about its labels do not.
    const bool named = error.message.find(path) != std::string::npos;
    std::cout << (named ? "" : path + ": ") << error.message << std::endl;
    return false;
  }
  if (labels && !LabelSetConnects(V, edgesByLabel, *labels)) {
    std::cout << path << ": the labels of the initial result do not connect all vertices" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int ExactMain(int argc, const char* const argv[], const RunClock& clock) {
  std::string graph;
  double seconds = 0.0;
  std::string init;
  std::string outpath;
  int threads = 1;

  po::options_description options = MakeOptionsDescription(kExactTitle);
  options.add_options()
      ("help", "produce help message")
      ("graph", po::value<std::string>(&graph), "input graph instance file")
      ("t", po::value<double>(&seconds), "time limit in seconds (default: none, run to the proof)")
      ("init", po::value<std::string>(&init), "result file whose labels are the first incumbent")
      ("outpath", po::value<std::string>(&outpath), "output file (optional)")
      ("threads", po::value<int>(&threads), "CBC threads (default 1)")
      ("verbose", "print the logs of CBC and its LP solver");

  bool hasOutpath = false;
  bool hasInit = false;
  bool verbose = false;
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  const std::optional<int> stop = RunStartupSteps(options, [&]() -> std::optional<int> {
    po::variables_map map;
    ParseCommandLine(argc, argv, options, map);
    if (map.count("help") || map.empty()) return PrintHelp(options, kExactUsage);
    hasOutpath = map.count("outpath") > 0;
    hasInit = map.count("init") > 0;
    verbose = map.count("verbose") > 0;
    if (!(seconds >= 0.0)) return Refuse("The time limit t should be a non-negative number of seconds.");
    if (threads < 1) return Refuse("The number of threads should be positive integer.");
    if (!map.count("graph")) return Refuse("No input graph was specified");
    LoadInstance(graph, edgesByLabel, E, V, L);
    return std::nullopt;
  });
  if (stop) return *stop;

  if (!LabelsConnectAllVertices(V, L, edgesByLabel)) {
    return Refuse("The labels of the instance do not connect all its vertices.");
  }
  const int labels = std::min<int>(L > 0 ? L : 0, static_cast<int>(edgesByLabel.size()));
  ExactSettings settings;
  if (hasInit && !ReadInitFile(init, V, labels, edgesByLabel, settings.incumbent)) return 1;

  // From the first line of the search on, a signal ends the run with its report.
  InstallStopHandlers();
  PrintGraphParameters(V, E, L);
  settings.seconds = seconds > 0.0 ? seconds - clock.Elapsed() : 0.0;
  if (seconds > 0.0 && settings.seconds <= 0.0) settings.seconds = 1e-9;
  settings.threads = threads;
  settings.verbose = verbose;
  settings.progress = [&clock](const BranchAndCutProgress& state) {
    std::cout << "bound: " << state.bound << " best: " << state.best << " (" << state.source
              << ") time: " << clock.Elapsed() << std::endl;
  };
  settings.incumbentFinder = SearchIncumbentFinder(V, labels, edgesByLabel);

  BranchAndCutResult result;
  try {
    result = SolveExact(V, L, edgesByLabel, settings);
  } catch (const CoinError& error) {
    return Refuse("CBC failed: " + error.message());
  }
  if (!LabelSetConnects(V, edgesByLabel, result.labels)) {
    return Refuse("Internal error: the labels found do not connect all vertices.");
  }

  if (result.proven) {
    std::cout << "optimum " << result.labels.size() << "\n";
  } else {
    std::cout << "best " << result.labels.size() << ", lower bound " << result.lowerBound << "\n";
    // (K - B) / K: the share of the set's labels that may be more than the optimum.
    const double size = static_cast<double>(result.labels.size());
    std::ostringstream gap;
    gap << std::fixed << std::setprecision(4) << (size - result.lowerBound) / size;
    std::cout << "relative gap: " << gap.str() << "\n";
  }
  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, result.labels, clock);
  if (hasOutpath) {
    const std::string error = WriteToFille(result.labels, elapsed, outpath);
    if (!error.empty()) return Refuse(error);
  }
  return StopStatus(0);
}

}  // namespace mlst
