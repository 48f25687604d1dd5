// mlst-check: says in one line whether a label set connects all vertices of an instance.
//   status 0  feasible
//   status 1  infeasible, a result file of a run that did not converge, or an instance
//             that the loader refuses (with the loader's line)
//   status 2  a bad command line, an unreadable or malformed result file, or a label
//             list that is malformed, names a label outside 0..L-1 or names one twice
#include <sys/stat.h>

#include <boost/program_options.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shared/components.h"
#include "shared/instance.h"
#include "shared/runframe.h"


namespace {

const char* const kUsage = "Usage: mlst-check --graph INSTANCE (--result FILE | --labels 3,1,4)";

// A refusal of the input: its one line, without the program's prefix.
struct Refusal {
  std::string message;
};

std::string Count(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Labels joined by "," as the solvers write them; an empty text is the empty set.
std::vector<int> ParseLabelList(const std::string& text) {
  std::vector<int> labels;
  if (text.empty()) return labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::size_t digits = item.size() > 0 && item[0] == '-' ? 1 : 0;
    bool numeric = digits < item.size();
    for (std::size_t i = digits; i < item.size(); ++i) numeric = numeric && item[i] >= '0' && item[i] <= '9';
    if (!numeric) throw Refusal{"'" + item + "' in the label list '" + text + "' is not a label number"};
    errno = 0;
    const long long value = std::strtoll(item.c_str(), nullptr, 10);
    if (errno == ERANGE || value < -2147483648LL || value > 2147483647LL) {
      throw Refusal{"label " + item + " does not fit a 32-bit integer"};
    }
    labels.push_back(static_cast<int>(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return labels;
}

// What a result file holds: the labels, or nothing for a run that did not converge.
std::optional<std::vector<int>> ReadResultFile(const std::string& path) {
  struct stat status {};
  // A directory opens like a file on Linux and then reads as nothing.
  const bool directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open() || directory) throw Refusal{"cannot read the result file " + path};
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Refusal{"cannot read the result file " + path};
  const std::string text = content.str();
  const std::size_t newline = text.find('\n');
  if (newline == std::string::npos) {
    throw Refusal{path + " is not a result file: no seconds line after the labels"};
  }
  std::string seconds = text.substr(newline + 1);
  if (!seconds.empty() && seconds.back() == '\n') seconds.pop_back();
  char* end = nullptr;
  const double value = std::strtod(seconds.c_str(), &end);
  if (seconds.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
    throw Refusal{path + " is not a result file: the seconds line '" + seconds + "' is not a time"};
  }
  const std::string first = text.substr(0, newline);
  if (first == "-1") return std::nullopt;
  return ParseLabelList(first);
}

void CheckRange(const std::vector<int>& labels, int L) {
  std::vector<bool> seen(L > 0 ? L : 0, false);
  for (int label : labels) {
    if (label < 0 || label >= L) {
      if (L <= 0) throw Refusal{"label " + std::to_string(label) + " given, but the instance has no labels"};
      throw Refusal{"label " + std::to_string(label) + " is outside 0.." + std::to_string(L - 1)};
    }
    if (seen[label]) throw Refusal{"label " + std::to_string(label) + " appears twice"};
    seen[label] = true;
  }
}

int Components(int V, EdgesByLabel edgesByLabel, const std::vector<int>& labels) {
  return LabelComponents(V, std::move(edgesByLabel)).CountLabels(labels);
}

int Run(int argc, const char* const argv[]) {
  std::string graph, result, labelText;
  po::options_description options("Options");
  options.add_options()
      ("help", "print this help")
      ("graph", po::value<std::string>(&graph), "instance file")
      ("result", po::value<std::string>(&result), "result file of a run (labels line, then seconds)")
      ("labels", po::value<std::string>(&labelText), "labels joined by ',' (an empty value is no label)");
  po::variables_map map;
  try {
    ParseCommandLine(argc, argv, options, map);
  } catch (const po::error& error) {
    throw Refusal{error.what()};
  }
  if (map.count("help")) {
    std::cout << kUsage << "\n\n" << options;
    return 0;
  }
  if (argc <= 1) {
    std::cout << kUsage << std::endl;
    return 2;
  }
  if (!map.count("graph")) throw Refusal{"--graph is required"};
  if (map.count("result") == map.count("labels")) throw Refusal{"give exactly one of --result and --labels"};

  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  LoadInstance(graph, edgesByLabel, E, V, L);

  std::vector<int> labels;
  if (map.count("result")) {
    const std::optional<std::vector<int>> read = ReadResultFile(result);
    if (!read) {
      std::cout << "not converged: the result file holds -1" << std::endl;
      return 1;
    }
    labels = *read;
  } else {
    labels = ParseLabelList(labelText);
  }
  CheckRange(labels, L);

  const int components = Components(V, std::move(edgesByLabel), labels);
  const bool feasible = components <= 1;
  std::cout << (feasible ? "feasible: " : "infeasible: ") << Count(static_cast<long long>(labels.size()), "label")
            << ", " << Count(components, "component") << std::endl;
  return feasible ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  return RunWithMemoryGuard([&] {
    try {
      return Run(argc, argv);
    } catch (const Refusal& refusal) {
      std::cout << "mlst-check: " << refusal.message << std::endl;
      return 2;
    }
  });
}
