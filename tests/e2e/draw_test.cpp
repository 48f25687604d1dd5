// mlst-draw end to end: the DOT text it writes holds every edge of the chosen labels once
// in the label's class, the other vertex pairs faint, and the components of the chosen
// edges as an independent search finds them; large instances get a spanning forest;
// SVG and PNG come out of Graphviz; refusals are one line and write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Label 0 joins 0-1-2 (twice 0-1), label 1 joins 3-4, label 2 bridges 2-3; label 3 is
// a self-loop on 5 and an edge parallel to one of label 0. Vertex 6 has no edge.
const std::string kInstance =
    "p 7 8 4\n"
    "e 0 1 0\n"
    "e 1 0 0\n"
    "e 1 2 0\n"
    "e 3 4 1\n"
    "e 2 3 2\n"
    "e 5 5 3\n"
    "e 0 1 3\n"
    "e 4 5 3\n";
// Must equal the first number of the "p" line. Vertices are numbered 0 to 6 and index vectors of
// this size, so an edge naming vertex 7 would reach past their end.
const int kVertices = 7;

struct Edge {
  int u, v, label;
};

// Reads the same text the program is given, so the expected results follow kInstance when it
// changes.
std::vector<Edge> InstanceEdges() {
  std::vector<Edge> edges;
  std::istringstream in(kInstance);
  std::string keyword;
  // The "p" line also holds a keyword and three numbers, so it is read like an edge line and then
  // dropped.
  while (in >> keyword) {
    int a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    if (keyword == "e") edges.push_back({a, b, c});
  }
  return edges;
}

using Pair = std::pair<int, int>;
// Edges have no direction: "0 1" and "1 0" must become the same key, here {0, 1}.
Pair Unordered(int u, int v) { return {std::min(u, v), std::max(u, v)}; }

// What a DOT text draws: the vertex pairs of each edge class and each vertex's class.
struct Dot {
  // A multiset, so that a pair drawn twice in one class differs from a pair drawn once.
  std::map<std::string, std::multiset<Pair>> edges;  // "label3", "other"
  std::map<int, std::string> vertexClass;
  // Vertices with a fill colour, and below them the distinct colours used. Comparing both shows
  // whether each shaded component has a colour of its own.
  std::set<int> filled;
  std::set<std::string> fills;
  std::string text;
};

// The value of the attribute `key` on a DOT line, or "" without one.
std::string Attribute(const std::string& line, const std::string& key) {
  // Takes the first match of the key followed by '=' and a quote, wherever it stands. A key that
  // is the tail of an earlier attribute's name, as color is of fillcolor, would match there.
  const std::size_t start = line.find(key + "=\"");
  if (start == std::string::npos) return "";
  // Skips the key and the two characters after it: for class="label3" that is 5 + 2 = 7, which
  // lands on the 'l'.
  const std::size_t begin = start + key.size() + 2;
  return line.substr(begin, line.find('"', begin) - begin);
}

Dot ReadDot(const std::string& text) {
  Dot dot;
  dot.text = text;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // "  U -- V [class=...]" or "  U [class=...]"; the other lines start otherwise.
    std::istringstream words(line);
    int u = -1, v = -1;
    std::string next;
    // Keeps lines that are indented by two spaces and go on with a vertex number. An indented line
    // that starts with a word fails at reading u.
    if (line.rfind("  ", 0) != 0 || !(words >> u >> next)) continue;
    const std::string name = Attribute(line, "class");
    if (next == "--" && words >> v) {
      dot.edges[name].insert(Unordered(u, v));
    } else if (next.rfind("[class=", 0) == 0) {
      dot.vertexClass[u] = name;
      const std::string fill = Attribute(line, "fillcolor");
      if (!fill.empty()) {
        dot.filled.insert(u);
        dot.fills.insert(fill);
      }
    }
  }
  return dot;
}

// Component of every vertex under the edges of `labels`, by depth-first search.
std::vector<int> Components(const std::set<int>& labels) {
  // A self-loop lists its vertex as its own neighbour, and parallel edges list a neighbour twice.
  // Neither matters, since the search skips vertices that already have a component.
  std::vector<std::vector<int>> adjacent(kVertices);
  for (const Edge& e : InstanceEdges()) {
    if (!labels.count(e.label)) continue;
    adjacent[e.u].push_back(e.v);
    adjacent[e.v].push_back(e.u);
  }
  std::vector<int> component(kVertices, -1);
  // Components are numbered from 0 in the order of their lowest vertex. For labels {0,2}, vertices
  // 0 to 3 get 0, and 4, 5 and 6 get 1, 2 and 3.
  int count = 0;
  for (int start = 0; start < kVertices; ++start) {
    if (component[start] >= 0) continue;
    std::vector<int> stack{start};
    component[start] = count;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (int w : adjacent[v]) {
        // A vertex is marked when it is pushed, not when it is popped, so it can enter the stack
        // only once.
        if (component[w] < 0) stack.push_back(w), component[w] = count;
      }
    }
    ++count;
  }
  return component;
}

// Looks through the folders of PATH in order for an executable of that name. An unset PATH counts
// as empty and gives false; empty entries are skipped.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Gives each test a temporary directory of its own with kInstance stored in it, so files left by
// one test cannot satisfy or disturb another.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    graph_ = dir_ + "/seven.txt";
    WriteFile(graph_, kInstance);
  }
  // Removes the directory with all its contents, including the bin folder that the refusal test
  // creates.
  void TearDown() override { fs::remove_all(dir_); }

  // The limit of 60 only guards against a hang and has to stay above any --timeout a test passes
  // to the program.
  static ProcessResult Run(const std::vector<std::string>& args) { return RunProgram(MLST_DRAW_PATH, args, 60); }

  std::string dir_, graph_;
};

TEST_F(Draw, DotHoldsTheChosenLabelsTheRestAndTheComponents) {
  struct Case {
    // An empty string and nullptr differ: the first passes an empty list, so no label is chosen
    // and all 7 vertices stay apart; the second leaves the option out, which selects every label.
    const char* labels;  // nullptr: no label set given
    std::set<int> chosen;
    int components;
  };
  const std::vector<Case> cases{
      {"0,1,2,3", {0, 1, 2, 3}, 2},  // vertex 6 stays alone
      {"0,2", {0, 2}, 4},
      {"3,1", {1, 3}, 4},
      {"", {}, 7},
      {nullptr, {0, 1, 2, 3}, 2},
  };
  const std::vector<Edge> edges = InstanceEdges();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels ? c.labels : "(all labels)");
    const std::string out = dir_ + "/picture.dot";
    std::vector<std::string> args{"--graph", graph_, "--out", out};
    if (c.labels) args.insert(args.end(), {"--labels", c.labels});
    const ProcessResult run = Run(args);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const std::string verdict = c.components == 1 ? "(feasible, 1 component)"
                                                  : "(infeasible, " + std::to_string(c.components) + " components)";
    EXPECT_NE(run.out.find(verdict), std::string::npos) << run.out;
    const Dot dot = ReadDot(ReadFile(out));

    // Every chosen label: each of its vertex pairs once. The rest: each pair not drawn
    // bold once, self-loops left out.
    std::map<std::string, std::multiset<Pair>> expected;
    std::set<Pair> bold, other;
    for (const Edge& e : edges) {
      if (c.chosen.count(e.label)) {
        // Repeats are dropped within a label, not between labels. The two label 0 edges on 0-1
        // count once, but with label 3 chosen as well the pair appears again under label3. A
        // chosen self-loop such as 5-5 is kept.
        std::multiset<Pair>& pairs = expected["label" + std::to_string(e.label)];
        if (!pairs.count(Unordered(e.u, e.v))) pairs.insert(Unordered(e.u, e.v));
        bold.insert(Unordered(e.u, e.v));
      }
    }
    // A second pass, because `bold` must be complete first. With labels 3 and 1 chosen, the label
    // 0 edge 0-1 comes before the label 3 edge on the same pair, yet must not be drawn faint. What
    // remains for that case is 1-2 and 2-3.
    for (const Edge& e : edges) {
      if (!c.chosen.count(e.label) && e.u != e.v && !bold.count(Unordered(e.u, e.v))) other.insert(Unordered(e.u, e.v));
    }
    // The entry is added only when there are such pairs: ReadDot creates no "other" key without a
    // matching line, and the map comparison would treat an empty set as a difference.
    if (!other.empty()) expected["other"] = std::multiset<Pair>(other.begin(), other.end());
    EXPECT_EQ(dot.edges, expected);

    // Two vertices share a class exactly when the chosen edges connect them.
    const std::vector<int> component = Components(c.chosen);
    // ASSERT, because at() below throws for a vertex without a class.
    ASSERT_EQ(dot.vertexClass.size(), static_cast<std::size_t>(kVertices));
    for (int a = 0; a < kVertices; ++a) {
      for (int b = 0; b < kVertices; ++b) {
        // Compares which vertices belong together and not the names of their classes, so the
        // program may number its components differently from Components.
        EXPECT_EQ(dot.vertexClass.at(a) == dot.vertexClass.at(b), component[a] == component[b]) << a << " " << b;
      }
    }
    // Infeasible sets shade the components of two or more vertices, each its own fill.
    std::map<int, int> sizes;
    // With labels 3 and 1 the components are {0,1}, {2}, {3,4,5} and {6}: five vertices are shaded
    // in two fills. With no labels each vertex is alone and nothing is shaded.
    for (int v = 0; v < kVertices; ++v) ++sizes[component[v]];
    std::set<int> shaded;
    int shadedComponents = 0;
    for (const auto& [id, size] : sizes) shadedComponents += c.components > 1 && size > 1;
    for (int v = 0; v < kVertices; ++v) {
      if (c.components > 1 && sizes[component[v]] > 1) shaded.insert(v);
    }
    EXPECT_EQ(dot.filled, shaded);
    EXPECT_EQ(dot.fills.size(), static_cast<std::size_t>(shadedComponents));
    // One legend row per chosen label.
    for (int label : c.chosen) {
      // The colon after the number keeps label 1 from being found in the row of a label such as
      // 10.
      EXPECT_NE(dot.text.find(">label " + std::to_string(label) + ": "), std::string::npos) << label;
    }
  }
}

TEST_F(Draw, LargeInstancesGetASpanningForestOfTheChosenLabels) {
  const std::string out = dir_ + "/forest.dot";
  // The instance has 8 edges, so a limit of 5 makes it count as large.
  const ProcessResult run = Run({"--graph", graph_, "--labels", "3,0,1,2", "--max-edges", "5", "--out", out});
  ASSERT_EQ(run.status, 0) << run.out;
  // rfind with position 0 can match only at the start, so the notice must be the first line of the
  // output.
  EXPECT_EQ(run.out.rfind("large instance (more than 5 edges): only a spanning forest of the chosen labels is drawn\n",
                          0),
            0u)
      << run.out;
  const Dot dot = ReadDot(ReadFile(out));
  EXPECT_EQ(dot.edges.count("other"), 0u);
  // The drawn edges are edges of their label, join two trees each, and leave the
  // components of the whole set: V - components edges.
  std::vector<int> parent(kVertices);
  for (int v = 0; v < kVertices; ++v) parent[v] = v;
  // Union-find with path compression: each lookup points the vertices it passes directly at the
  // root. The lambda calls itself, which is why it is held in a std::function.
  std::function<int(int)> find = [&](int v) { return parent[v] == v ? v : parent[v] = find(parent[v]); };
  std::size_t drawn = 0;
  const std::vector<Edge> edges = InstanceEdges();
  for (const auto& [name, pairs] : dot.edges) {
    // Cuts off the five letters of "label", so "label3" gives 3. A class name without a number
    // after them would make stoi throw.
    const int label = std::stoi(name.substr(5));
    for (const Pair& p : pairs) {
      const bool ofLabel = std::any_of(edges.begin(), edges.end(), [&](const Edge& e) {
        return e.label == label && Unordered(e.u, e.v) == p;
      });
      EXPECT_TRUE(ofLabel) << name << " " << p.first << "-" << p.second;
      // Has to be checked before the two trees are joined, because afterwards both ends share a
      // root. A drawn self-loop fails here too.
      EXPECT_NE(find(p.first), find(p.second)) << "cycle at " << p.first << "-" << p.second;
      parent[find(p.first)] = find(p.second);
      ++drawn;
    }
  }
  const std::vector<int> component = Components({0, 1, 2, 3});
  const int components = *std::max_element(component.begin(), component.end()) + 1;
  // The drawn edges have no cycle, so reaching this number means that they connect as much as all
  // the labels do: 7 vertices less 2 components, 5 edges.
  EXPECT_EQ(drawn, static_cast<std::size_t>(kVertices - components));
}

TEST_F(Draw, GraphvizWritesSvgAndPng) {
  if (!OnPath("neato")) GTEST_SKIP() << "Graphviz's neato is not on PATH";
  const std::string result = dir_ + "/run.result";
  // A result file as a run leaves it: the labels on the first line and the elapsed time on the
  // second.
  WriteFile(result, "0,1,2\n0.5");
  const ProcessResult svg = Run({"--graph", graph_, "--result", result, "--out", dir_ + "/p.svg"});
  ASSERT_EQ(svg.status, 0) << svg.out;
  // No engine is named in this call, so the message also shows that neato is the default.
  EXPECT_NE(svg.out.find(" with neato to "), std::string::npos) << svg.out;
  const std::string text = ReadFile(dir_ + "/p.svg");
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // The class names of the DOT text must survive the layout, so that an edge of the SVG can still
  // be traced to its label.
  EXPECT_NE(text.find("class=\"edge label2\""), std::string::npos);
  const ProcessResult png = Run({"--graph", graph_, "--labels", "0,2", "--out", dir_ + "/p.png"});
  ASSERT_EQ(png.status, 0) << png.out;
  const std::string image = ReadFile(dir_ + "/p.png");
  // The eight bytes of the PNG signature. They show that an image was written and not text under a
  // .png name.
  EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The other engines are taken by name.
  if (OnPath("sfdp")) {
    const ProcessResult sfdp = Run({"--graph", graph_, "--engine", "sfdp", "--out", dir_ + "/q.png"});
    EXPECT_EQ(sfdp.status, 0) << sfdp.out;
    EXPECT_NE(sfdp.out.find(" with sfdp to "), std::string::npos) << sfdp.out;
  }
}

TEST_F(Draw, RefusalsAreOneLineAndWriteNothing) {
  const std::string out = dir_ + "/p.dot";
  const std::string broken = dir_ + "/broken.txt";
  // Two labels allow only 0 and 1, so label 5 is refused, and the message names the file's second
  // line.
  WriteFile(broken, "p 3 1 2\ne 0 1 5\n");
  const std::string huge = dir_ + "/huge.txt";
  // The header alone exceeds the vertex limit, so a file with a single edge is enough to test it.
  WriteFile(huge, "p 30000 1 1\ne 0 1 0\n");
  const std::string unconverged = dir_ + "/none.result";
  WriteFile(unconverged, "-1\n2");
  struct Case {
    std::vector<std::string> args;
    // In these cases 2 stands for a command line that is incomplete or invalid, including labels
    // the graph does not have, and 1 for input files that cannot be drawn or a layout program that
    // cannot be run.
    int status;
    std::string line;
  };
  const std::vector<Case> cases{
      {{}, 2, "Usage: mlst-draw --graph INSTANCE [--result FILE | --labels 3,1,4] --out PICTURE.svg|.png|.dot"},
      {{"--out", out}, 2, "mlst-draw: --graph is required"},
      {{"--graph", graph_}, 2, "mlst-draw: --out is required"},
      {{"--graph", graph_, "--labels", "1", "--result", unconverged, "--out", out}, 2,
       "mlst-draw: give at most one of --result and --labels"},
      {{"--graph", graph_, "--out", dir_ + "/p.jpg"}, 2,
       "mlst-draw: the picture's name must end in .svg, .png or .dot: " + dir_ + "/p.jpg"},
      {{"--graph", graph_, "--labels", "1,4", "--out", out}, 2, "mlst-draw: label 4 is outside 0..3"},
      {{"--graph", graph_, "--labels", "1,1", "--out", out}, 2, "mlst-draw: label 1 appears twice"},
      {{"--graph", graph_, "--labels", "1;2", "--out", out}, 2,
       "mlst-draw: '1;2' in the label list '1;2' is not a label number"},
      {{"--graph", graph_, "--max-edges", "-1", "--out", out}, 2, "mlst-draw: --max-edges must not be negative"},
      {{"--graph", graph_, "--timeout", "nan", "--out", out}, 2, "mlst-draw: --timeout must be 0 or more seconds"},
      {{"--graph", graph_, "--engine", "neato;rm", "--out", dir_ + "/p.png"}, 2,
       "mlst-draw: --engine names a Graphviz program, such as neato"},
      {{"--graph", graph_, "--result", unconverged, "--out", out}, 1,
       "mlst-draw: the result file holds -1: the run found no label set to draw"},
      {{"--graph", broken, "--out", out}, 1, broken + ":2: label 5 is outside 0..1"},
      {{"--graph", huge, "--out", out}, 1, "mlst-draw: 30000 vertices are too many to draw (at most 20000)"},
      {{"--graph", graph_, "--engine", "nosuchlayoutprogram", "--out", dir_ + "/p.png"}, 1,
       "mlst-draw: cannot run nosuchlayoutprogram: No such file or directory (Graphviz, Debian package graphviz)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ProcessResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.line + "\n");
    EXPECT_EQ(run.err, "");
    // Each case aims at one of these two files, at p.jpg or at none, so neither file may exist
    // after any of them.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir_ + "/p.png"));
  }
  // Layout programs that fail, or hang, stand in for Graphviz on PATH.
  const std::string bin = dir_ + "/bin";
  fs::create_directory(bin);
  // Writes to both streams before failing: the error text must reach the message, while "partial"
  // on standard output must not end up as a picture.
  WriteFile(bin + "/failinglayout", "#!/bin/sh\necho 'Error: no layout today' >&2\necho partial\nexit 3\n");
  // exec replaces the shell by sleep, so stopping the layout process stops the sleep itself and
  // leaves no child behind.
  WriteFile(bin + "/hanginglayout", "#!/bin/sh\nexec sleep 30\n");
  for (const char* name : {"failinglayout", "hanginglayout"}) fs::permissions(bin + "/" + name, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);
  const ProcessResult failing = Run({"--graph", graph_, "--engine", "failinglayout", "--out", dir_ + "/p.png"});
  const ProcessResult hanging =
      Run({"--graph", graph_, "--engine", "hanginglayout", "--timeout", "0.5", "--out", dir_ + "/p.png"});
  setenv("PATH", path ? path : "", 1);
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, "mlst-draw: failinglayout failed (status 3): Error: no layout today\n");
  EXPECT_EQ(hanging.status, 1);
  EXPECT_EQ(hanging.out, "mlst-draw: hanginglayout did not finish within 0.5 s (--timeout)\n");
  EXPECT_FALSE(fs::exists(dir_ + "/p.png"));

  const ProcessResult unwritable = Run({"--graph", graph_, "--out", dir_ + "/no/such/p.dot"});
  EXPECT_EQ(unwritable.status, 1);
  // Only the start of the message is fixed; the rest of the wording is left open.
  EXPECT_EQ(unwritable.out.rfind("mlst-draw: cannot ", 0), 0u) << unwritable.out;
}

}  // namespace
