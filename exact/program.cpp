/*
 * Runs the solver as a command-line program: options are parsed, the instance is loaded and
 * checked, an optional starting label set is read, and then SolveExact runs once. Each stage can
 * end the run early with its own exit code, so later code may rely on what earlier stages checked.
 * The connectivity test is applied to the instance, to the starting set and again to the solver's
 * answer before any result is printed or written. The clock passed in by the caller covers the
 * whole run, so time spent before the search is taken off its budget.
 */
#include "exact/program.h"

#include <CoinError.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>

#include "exact/exact.h"
#include "greedy/greedy.h"
#include "shared/instance.h"
#include "shared/report.h"
#include "shared/runframe.h"

namespace {

const char* const kExactTitle = "* mlst-exact: proven optima for minimum label spanning tree       * ";
const char* const kExactUsage =
    " (Usage example: mlst-exact --graph <path to graph> --t <time limit> --outpath <result file>)";

// Whether `labels` connect all V vertices, decided apart from the solver's own code.
bool LabelSetConnects(int V, const EdgesByLabel& edgesByLabel, const std::vector<int>& labels) {
  // The chosen labels are renumbered 0..k-1 by their position in the list, so {4, 7} is tested as
  // an instance of two labels. Every entry must be a valid index into edgesByLabel; nothing is
  // checked here.
  EdgesByLabel chosen;
  for (const int label : labels) chosen.push_back(edgesByLabel[label]);
  return LabelsConnectAllVertices(V, static_cast<int>(chosen.size()), chosen);
}

// Reads --init: prints one line and returns false when the file cannot be used.
bool ReadInitFile(const std::string& path, int V, int L, const EdgesByLabel& edgesByLabel,
                  std::optional<std::vector<int>>& labels) {
  std::ifstream in(path);
  if (!in) {
    std::cout << path << ": the init file cannot be opened" << std::endl;
    return false;
  }
  if (const std::optional<std::string> error = ReadInitLabels(in, L, labels)) {
    std::cout << path << ":" << *error << std::endl;
    return false;
  }
  // An init file holding -1 leaves `labels` unset and passes without this test; an empty first
  // line gives an empty set, which is tested.
  if (labels && !LabelSetConnects(V, edgesByLabel, *labels)) {
    std::cout << path << ":1: the labels do not connect all vertices" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

// Only the first line is read. An error text starts with "1:", the line number, which the caller
// puts after the path. On an error `labels` stays unset.
std::optional<std::string> ReadInitLabels(std::istream& in, int L, std::optional<std::vector<int>>& labels) {
  labels.reset();
  // A label list never needs more than 11 characters per label; a longer line is not
  // a result file of this instance, and reading it whole could take any amount of memory.
  const std::size_t longest = 12 * static_cast<std::size_t>(L > 0 ? L : 0) + 16;
  std::string line;
  char c = 0;
  while (in.get(c) && c != '\n') {
    // Tested before the append, so at most `longest` characters are held: 52 for L = 3.
    if (line.size() == longest) return std::string("1: the line is too long for a label list");
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line == "-1") return std::nullopt;
  std::vector<int> list;
  std::set<int> seen;
  std::size_t start = 0;
  // The line does not change in the loop, which ends at the last item or an error. A trailing
  // comma, as in "3,", leaves an empty last item and is refused.
  while (!line.empty()) {
    const std::size_t comma = line.find(',', start);
    const std::string item = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Ten digits fit in a long long, and the comparison with L comes before the casts to int, so
    // no accepted value is truncated.
    bool digits = !item.empty() && item.size() <= 10;
    for (const char d : item) digits = digits && d >= '0' && d <= '9';
    const long long value = digits ? std::strtoll(item.c_str(), nullptr, 10) : -1;
    if (!digits || value >= L) return "1: '" + item + "' is not a label 0.." + std::to_string(L - 1);
    if (!seen.insert(static_cast<int>(value)).second) return "1: label " + item + " is listed twice";
    list.push_back(static_cast<int>(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  labels = std::move(list);
  return std::nullopt;
}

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
    // Written as a negation so that NaN is refused too.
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
  // Init labels index edgesByLabel, so their range is capped by its size as well as by L.
  const int labels = std::min<int>(L > 0 ? L : 0, static_cast<int>(edgesByLabel.size()));
  ExactSettings settings;
  if (hasInit && !ReadInitFile(init, V, labels, edgesByLabel, settings.incumbent)) return 1;

  PrintGraphParameters(V, E, L);
  settings.seconds = seconds > 0.0 ? seconds - clock.Elapsed() : 0.0;
  // Zero would mean no limit to the solver, so a budget already used up becomes a tiny positive
  // one. With --t 10 and 12 seconds gone, -2 becomes 1e-9.
  if (seconds > 0.0 && settings.seconds <= 0.0) settings.seconds = 1e-9;
  settings.threads = threads;
  settings.verbose = verbose;
  settings.progress = [&clock](const ExactProgress& state) {
    std::cout << "bound: " << state.bound << " best: " << state.best << " time: " << clock.Elapsed() << std::endl;
  };

  ExactResult result;
  try {
    result = SolveExact(V, L, edgesByLabel, settings);
  } catch (const CoinError& error) {
    return Refuse("CBC failed: " + error.message());
  }
  // Done before any output, so a set that fails never reaches the result file.
  if (!LabelSetConnects(V, edgesByLabel, result.labels)) {
    return Refuse("Internal error: the labels found do not connect all vertices.");
  }

  if (result.proven) {
    std::cout << "optimum " << result.labels.size() << "\n";
  } else {
    std::cout << "best " << result.labels.size() << ", lower bound " << result.lowerBound << "\n";
  }
  // The time returned here is the one written to the file.
  const double elapsed = PrintSummary(std::cout, ReportStyle::Greedy, true, result.labels, clock);
  if (hasOutpath) WriteToFille(result.labels, elapsed, outpath);
  return 0;
}
