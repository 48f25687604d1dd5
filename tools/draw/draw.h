// Pictures of a label set on its instance: the Graphviz DOT text, and the Graphviz run
// that turns it into SVG or PNG.
#pragma once

#include <string>
#include <vector>

#include "core/instance.h"

namespace mlst {

// Instances with more vertices are not drawn: no layout engine places them in a time a
// user would wait for.
constexpr int kMaxDrawnVertices = 20000;

struct DrawRequest {
  std::string title;         // shown above the picture (the instance's file name)
  std::vector<int> chosen;   // labels to draw bold, in the order given; checked for range
  bool allLabels = false;    // no label set given: every label is drawn in its colour
  int maxEdges = 2000;       // beyond this many instance edges only a spanning forest is drawn
  std::string engine;        // a Graphviz layout program; empty: chosen by size
};

struct Drawing {
  std::string dot;
  std::string engine;
  bool forestOnly = false;  // only a spanning forest of the chosen labels' edges
  int components = 0;       // of the chosen labels' edges, over all vertices
  int boldEdges = 0;        // edges drawn for the chosen labels
  int faintEdges = 0;       // vertex pairs drawn for the other labels
};

// The layout program for a picture of this size: neato's spring model while it is
// quick, sfdp's multilevel layout beyond.
std::string EngineForSize(int vertices, int drawnEdges);

// The DOT text of the instance (V vertices, edges by label) with `request`'s labels.
Drawing MakeDrawing(int V, const EdgesByLabel& edgesByLabel, const DrawRequest& request);

// The line that reports a drawing of `labels` labels written to `out`.
std::string DrawnLine(const Drawing& drawing, int labels, const std::string& out);

// Runs `engine -Tformat` on `dot` and returns its output in `image`; returns "" or a
// one-line reason (the program missing, its first line of complaint, or still running
// after `timeoutSeconds`, when that is positive: it is then killed).
std::string RunGraphviz(const std::string& engine, const std::string& format, const std::string& dot,
                        double timeoutSeconds, std::string& image);

}  // namespace mlst
