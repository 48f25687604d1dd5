// mlst-draw: a picture of a label set on its instance, through Graphviz.
//   status 0  the picture is written
//   status 1  the instance is refused (the loader's line), too large to draw, the result
//             file holds no label set, Graphviz fails, or the picture cannot be written
//   status 2  a bad command line, an unreadable or malformed result file, or a label
//             list that is malformed, names a label outside 0..L-1 or names one twice
#include <boost/program_options.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/atomic_file.h"
#include "core/instance.h"
#include "frame/load.h"
#include "frame/result_file.h"
#include "frame/program.h"
#include "frame/tool.h"
#include "tools/draw/draw.h"

namespace mlst {

namespace {

const char* const kUsage =
    "Usage: mlst-draw --graph INSTANCE [--result FILE | --labels 3,1,4] --out PICTURE.svg|.png|.dot";

// Looks at the file name alone, so a dot in a directory is not mistaken for an extension:
// "a.b/pic" gives "" and "x.old.svg" gives "svg". The case is kept, so "p.SVG" gives "SVG", which
// Run refuses.
std::string Extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Checks the command line first, then loads, draws and writes, so a bad option costs no load.
// Refusals leave as ToolRefusal with their exit status, and the output file is replaced only after
// every other step that can refuse.
int Run(int argc, const char* const argv[]) {
  std::string graph, result, labelText, out, engine;
  int maxEdges = 2000;
  double timeout = 300;
  po::options_description options("Options");
  options.add_options()
      ("help", "print this help")
      ("graph", po::value<std::string>(&graph), "instance file")
      ("result", po::value<std::string>(&result), "result file of a run: its labels are drawn bold")
      ("labels", po::value<std::string>(&labelText), "labels joined by ',' to draw bold (without this and "
                                                     "--result every label is drawn in its colour)")
      ("out", po::value<std::string>(&out), "the picture: a .svg, .png or .dot file")
      ("engine", po::value<std::string>(&engine), "Graphviz layout program (default: neato, sfdp for large "
                                                  "pictures)")
      ("max-edges", po::value<int>(&maxEdges)->default_value(2000), "instances with more edges are drawn as a "
                                                                    "spanning forest of the chosen labels only")
      ("timeout", po::value<double>(&timeout)->default_value(300), "seconds Graphviz may take; 0: no limit");
  po::variables_map map;
  const ToolCommandLine line{kUsage, options, nullptr, {{"graph", "--graph is required"}, {"out", "--out is required"}}};
  // A value here means the command line is already dealt with; it is the exit status.
  if (const auto answered = ParseToolCommandLine(argc, argv, line, map)) return *answered;
  if (map.count("result") && map.count("labels")) throw ToolRefusal{"give at most one of --result and --labels", 2};
  const std::string format = Extension(out);
  if (format != "svg" && format != "png" && format != "dot") {
    throw ToolRefusal{"the picture's name must end in .svg, .png or .dot: " + out, 2};
  }
  if (maxEdges < 0) throw ToolRefusal{"--max-edges must not be negative", 2};
  // Written as a negation so that NaN is refused too; "timeout < 0" would let it through.
  if (!(timeout >= 0)) throw ToolRefusal{"--timeout must be 0 or more seconds", 2};
  // Only letters and digits pass, so "neato" is accepted and "../x" is not. An empty name passes
  // the loop and goes on as "no choice made". The cast matters because isalnum is undefined for
  // negative char values.
  for (char c : engine) {
    if (!std::isalnum(static_cast<unsigned char>(c))) throw ToolRefusal{"--engine names a Graphviz program, such as neato", 2};
  }

  EdgesByLabel edgesByLabel;
  int V = 0, E = 0, L = 0;
  // Must come before the labels are read, since L bounds them. The three counts are all int, so a
  // swapped order would still compile.
  LoadInstance(graph, edgesByLabel, E, V, L);
  if (V > kMaxDrawnVertices) {
    throw ToolRefusal{std::to_string(V) + " vertices are too many to draw (at most " + std::to_string(kMaxDrawnVertices) +
                      ")",
                  1};
  }

  DrawRequest request;
  request.title = std::filesystem::path(graph).filename().string();
  request.maxEdges = maxEdges;
  request.engine = engine;
  if (map.count("result")) {
    // An empty optional means the run found no set; an empty vector is a different case and passes
    // this test.
    const std::optional<std::vector<int>> read = ReadResultFile(result, L);
    if (!read) throw ToolRefusal{"the result file holds -1: the run found no label set to draw", 1};
    request.chosen = *read;
  } else if (map.count("labels")) {
    request.chosen = ParseLabelList(labelText);
  } else {
    // The flag is needed because an empty chosen list alone could not be told from an empty
    // choice.
    request.allLabels = true;
  }
  CheckLabelRange(request.chosen, L);

  const Drawing drawing = MakeDrawing(V, edgesByLabel, request);
  // Starts as the dot text, so a .dot picture needs no Graphviz run; for the other formats
  // RunGraphviz is given this string for its output.
  std::string picture = drawing.dot;
  if (format != "dot") {
    // Takes the engine from the drawing, not from the request, where it may be empty. A failure
    // throws before the write, so an earlier picture at this path stays.
    const std::string failure = RunGraphviz(drawing.engine, format, drawing.dot, timeout, picture);
    if (!failure.empty()) throw ToolRefusal{failure, 1};
  }
  // Holds the error message, and is empty on success.
  const std::string written = ReplaceFileAtomically(out, picture);
  if (!written.empty()) throw ToolRefusal{written, 1};

  if (drawing.forestOnly) {
    std::cout << "large instance (more than " << maxEdges << " edges): only a spanning forest of the chosen labels "
              << "is drawn" << std::endl;
  }
  // With all labels drawn the chosen list is empty and would count 0, so L is used; "--labels
  // 3,1,4" counts 3.
  const int labels = request.allLabels ? L : static_cast<int>(request.chosen.size());
  std::cout << DrawnLine(drawing, labels, out) << std::endl;
  return 0;
}

}  // namespace

}  // namespace mlst

int main(int argc, char* argv[]) {
  return mlst::RunTool("mlst-draw", [&] { return mlst::Run(argc, argv); });
}
