// mlst-check: says in one line whether a label set connects all vertices of an instance.
//   status 0  feasible
//   status 1  infeasible, a result file of a run that did not converge, or an instance
//             that the loader refuses (with the loader's line)
//   status 2  a bad command line, an unreadable or malformed result file, or a label
//             list that is malformed, names a label outside 0..L-1 or names one twice
// With --describe it prints the instance's counts as the loader reads them instead.
#include <boost/program_options.hpp>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/components.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/result_file.h"
#include "frame/program.h"
#include "frame/tool.h"

namespace mlst {

namespace {

const char* const kUsage =
    "Usage: mlst-check --graph INSTANCE (--result FILE | --labels 3,1,4 | --describe)";

std::string Count(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

int Components(int V, EdgesByLabel edgesByLabel, const std::vector<int>& labels) {
  return LabelComponents(V, std::move(edgesByLabel)).CountLabels(labels);
}

// The one line of --describe: V, E and L as the solvers' loader ends up with them (the
// last problem line's V and E, the labels of every problem line), so that tools never
// need a parser of their own.
int Describe(const std::string& graph) {
  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  LoadInstance(graph, edgesByLabel, E, V, L);
  std::cout << "V=" << V << " E=" << E << " L=" << L << std::endl;
  return 0;
}

int Run(int argc, const char* const argv[]) {
  std::string graph, result, labelText;
  po::options_description options("Options");
  options.add_options()
      ("help", "print this help")
      ("graph", po::value<std::string>(&graph), "instance file")
      ("result", po::value<std::string>(&result), "result file of a run (labels line, then seconds)")
      ("labels", po::value<std::string>(&labelText), "labels joined by ',' (an empty value is no label)")
      ("describe", "print the instance's vertices, edges and labels as V=.. E=.. L=..");
  po::variables_map map;
  if (const auto answered = ParseToolCommandLine(argc, argv, {kUsage, options, nullptr, {{"graph", "--graph is required"}}}, map)) {
    return *answered;
  }
  if (map.count("describe")) {
    if (map.count("result") || map.count("labels")) throw ToolRefusal{"--describe takes no --result or --labels", 2};
    return Describe(graph);
  }
  if (map.count("result") == map.count("labels")) throw ToolRefusal{"give exactly one of --result and --labels", 2};

  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  LoadInstance(graph, edgesByLabel, E, V, L);

  std::vector<int> labels;
  if (map.count("result")) {
    const std::optional<std::vector<int>> read = ReadResultFile(result, L);
    if (!read) {
      std::cout << "not converged: the result file holds -1" << std::endl;
      return 1;
    }
    labels = *read;
  } else {
    labels = ParseLabelList(labelText);
  }
  CheckLabelRange(labels, L);

  const int components = Components(V, std::move(edgesByLabel), labels);
  const bool feasible = components <= 1;
  std::cout << (feasible ? "feasible: " : "infeasible: ") << Count(static_cast<long long>(labels.size()), "label")
            << ", " << Count(components, "component") << std::endl;
  return feasible ? 0 : 1;
}

}  // namespace

}  // namespace mlst

int main(int argc, char* argv[]) {
  return mlst::RunTool("mlst-check", [&] { return mlst::Run(argc, argv); });
}
