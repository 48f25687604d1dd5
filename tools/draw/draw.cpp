/*
 * Turns a label set on an instance into Graphviz DOT text, and runs a Graphviz program on such
 * text. MakeDrawing passes once over the chosen labels' edges with a union-find structure; that
 * pass yields both the component count and the bold edges, and its roots later give the vertex
 * fills. Only then can the faint edges, the layout engine and the text follow, since each depends
 * on what is bold. RunGraphviz shares no state with it: the DOT text goes in and the image comes
 * out through files in a scratch folder, and failures return as one line of text.
 */
#include "tools/draw/draw.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/pending/disjoint_sets.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_set>

// Declared at global scope because this is the C library's variable; inside the namespace it would
// name a different one.
extern char** environ;

namespace mlst {

namespace {

// Distinct colours that read as lines on white; more labels get colours spread around
// the hue circle.
const char* const kLabelColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                     "#e377c2", "#17becf", "#bcbd22", "#393b79", "#637939", "#843c39"};
// Light fills for the components of an infeasible set, the largest component first.
const char* const kComponentFills[] = {"#fbb4ae", "#b3cde3", "#ccebc5", "#decbe4", "#fed9a6",
                                       "#ffffcc", "#e5d8bd", "#fddaec", "#d9d9d9"};
// Chosen labels past this number share one closing row that gives their count, which bounds the
// legend's height.
constexpr std::size_t kLegendRows = 30;
constexpr int kLabelledVertices = 150;  // beyond, vertices are dots without numbers

// The index is the label's position among the chosen ones, not its number. Past the table the
// result is a Graphviz "hue saturation value" string: index 12 gives hue 0.000, 13 gives 0.618 and
// 14 gives 0.236 (1.236 less the whole turn).
std::string LabelColour(std::size_t index) {
  const std::size_t fixed = sizeof kLabelColours / sizeof kLabelColours[0];
  if (index < fixed) return kLabelColours[index];
  // Golden-angle steps keep neighbouring indices far apart in hue.
  const double hue = std::fmod(static_cast<double>(index - fixed) * 0.618033988749895, 1.0);
  char colour[32];
  std::snprintf(colour, sizeof colour, "%.3f 0.85 0.75", hue);
  return colour;
}

// Text inside a DOT "..." string or an HTML-like label: no quotes, markup or control
// characters survive as such.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\\':
        out += "&#92;";
        break;
      default:
        // iscntrl is undefined for negative values, so bytes above 127 are cast first.
        out += std::iscntrl(static_cast<unsigned char>(c)) ? '?' : c;
    }
  }
  return out;
}

// One key for both directions of an edge: (5, 2) and (2, 5) both put 5 in the high half and 2 in
// the low half.
std::uint64_t PairKey(int u, int v) {
  const auto low = static_cast<std::uint32_t>(std::min(u, v));
  const auto high = static_cast<std::uint32_t>(std::max(u, v));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// Both limits are inclusive, and exceeding either one is enough for sfdp: 400 vertices with 2000
// edges get neato, 401 vertices with 10 edges do not.
std::string EngineForSize(int vertices, int drawnEdges) {
  return vertices <= 400 && drawnEdges <= 2000 ? "neato" : "sfdp";
}

// Label numbers and edge ends index vectors directly, so the caller must have checked that labels
// lie within edgesByLabel and vertices within 0..V-1.
Drawing MakeDrawing(int V, const EdgesByLabel& edgesByLabel, const DrawRequest& request) {
  Drawing drawing;
  std::vector<int> chosen = request.chosen;
  // Replaces whatever request.chosen held. With every label chosen, the faint pass below finds
  // nothing to draw.
  if (request.allLabels) {
    chosen.resize(edgesByLabel.size());
    std::iota(chosen.begin(), chosen.end(), 0);
  }
  std::vector<bool> isChosen(edgesByLabel.size(), false);
  for (int label : chosen) isChosen[label] = true;
  std::size_t instanceEdges = 0;
  for (const auto& edges : edgesByLabel) instanceEdges += edges.size();
  // A negative maxEdges counts as 0, as the cast would otherwise turn it into a huge limit. The
  // count includes parallel edges, and exactly maxEdges edges are still drawn whole.
  drawing.forestOnly = instanceEdges > static_cast<std::size_t>(std::max(request.maxEdges, 0));

  // Bold edges: each pair once per chosen label, or only those that join two
  // components when the instance is too large to draw whole.
  // Components of the chosen edges over all V vertices (V is bounded by the caller).
  boost::disjoint_sets_with_storage<> sets(static_cast<std::size_t>(V));
  for (int v = 0; v < V; ++v) sets.make_set(v);
  // Starts with every vertex alone and drops by one per union. With V = 5 and edges 0-1, 1-2, 0-2
  // it goes 4, 3 and stays 3, as the last edge closes a cycle.
  drawing.components = V;
  std::vector<std::vector<std::pair<int, int>>> bold(chosen.size());
  std::unordered_set<std::uint64_t> boldPairs;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // Fresh for each label, so a pair that two chosen labels share gets a line in both colours,
    // while boldPairs holds it once.
    std::unordered_set<std::uint64_t> seen;
    for (const auto& edge : edgesByLabel[chosen[i]]) {
      const int a = static_cast<int>(sets.find_set(edge.first));
      const int b = static_cast<int>(sets.find_set(edge.second));
      const bool joins = a != b;
      // The union comes before the skip below, so the component count covers every chosen edge,
      // drawn or not. link needs set representatives, which a and b are.
      if (joins) {
        sets.link(a, b);
        --drawing.components;
      }
      // In forest mode an edge stays only if it joined two components, so labels earlier in the
      // order claim edges first. Otherwise the first copy of a pair within the label stays: after
      // 3-7, a later 7-3 is dropped.
      if (drawing.forestOnly ? !joins : !seen.insert(PairKey(edge.first, edge.second)).second) continue;
      bold[i].push_back(edge);
      boldPairs.insert(PairKey(edge.first, edge.second));
    }
  }
  // An instance with no vertices has 0 components and counts as feasible too.
  const bool feasible = drawing.components <= 1;

  // Components, largest first, for the fills of an infeasible set.
  std::vector<int> root(V), size(V, 0);
  // Stores each vertex's representative and counts it there, so size is meaningful only at roots.
  for (int v = 0; v < V; ++v) ++size[root[v] = static_cast<int>(sets.find_set(v))];
  std::vector<int> order;
  for (int v = 0; v < V; ++v) {
    if (root[v] == v) order.push_back(v);
  }
  // Stable, so components of equal size keep the order of their root numbers.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[a] > size[b]; });
  std::vector<int> rank(V, 0);
  // Only roots get a rank, so it must be read as rank[root[v]]. Components of sizes 2, 3 and 1 get
  // ranks 1, 0 and 2.
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<int>(i);

  std::size_t drawnEdges = boldPairs.size();
  std::vector<std::pair<int, int>> faint;
  if (!drawing.forestOnly) {
    std::unordered_set<std::uint64_t> faintPairs;
    for (std::size_t label = 0; label < edgesByLabel.size(); ++label) {
      if (isChosen[label]) continue;
      for (const auto& edge : edgesByLabel[label]) {
        const std::uint64_t key = PairKey(edge.first, edge.second);
        // Faint lines do not tell labels apart, so one per vertex pair is enough. Self-loops and
        // pairs already drawn bold are left out, which is why boldPairs must be complete by now.
        if (edge.first == edge.second || boldPairs.count(key) || !faintPairs.insert(key).second) continue;
        faint.push_back(edge);
      }
    }
    drawnEdges += faint.size();
  }
  drawing.faintEdges = static_cast<int>(faint.size());
  // The size counts distinct vertex pairs, not lines, so parallel bold edges do not push the
  // choice towards sfdp.
  drawing.engine = request.engine.empty() ? EngineForSize(V, static_cast<int>(drawnEdges)) : request.engine;
  const bool small = V <= kLabelledVertices;

  std::ostringstream dot;
  dot << "graph mlst {\n";
  dot << "  graph [layout=" << drawing.engine << ", overlap=false, splines=" << (small ? "true" : "false")
      << ", pack=true, packmode=\"array\", outputorder=edgesfirst, size=\"24,24\", pad=0.3, fontname=\"Helvetica\", fontsize=16, labelloc=t, "
         "label=\""
      << Escaped(request.title) << "\"];\n";
  if (small) {
    dot << "  node [shape=circle, fixedsize=true, width=0.3, fontsize=9, fontname=\"Helvetica\", style=filled, "
           "fillcolor=white, color=\"#444444\"];\n";
  } else {
    dot << "  node [shape=circle, fixedsize=true, width=0.12, label=\"\", style=filled, fillcolor=white, "
           "color=\"#444444\", penwidth=0.5];\n";
  }
  // The default is the faint style; bold edges override both colour and width below.
  dot << "  edge [color=\"#b0b0b080\", penwidth=0.6];\n";
  // Each vertex is written even when no drawn edge touches it, as it would otherwise be absent
  // from the picture.
  for (int v = 0; v < V; ++v) {
    dot << "  " << v << " [class=\"component" << rank[root[v]] << "\"";
    // A vertex alone is apart already; shading it would spend a colour.
    if (!feasible && size[root[v]] > 1) {
      // Fills repeat after the ninth component: rank 9 gets the fill of rank 0.
      dot << ", fillcolor=\"" << kComponentFills[rank[root[v]] % std::size(kComponentFills)] << "\"";
    }
    dot << "];\n";
  }
  for (const auto& [u, v] : faint) dot << "  " << u << " -- " << v << " [class=\"other\"];\n";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // The legend calls LabelColour with the same position i, which keeps its swatches in step with
    // the lines.
    const std::string colour = LabelColour(i);
    for (const auto& [u, v] : bold[i]) {
      dot << "  " << u << " -- " << v << " [class=\"label" << chosen[i] << "\", color=\"" << colour
          << "\", penwidth=2.6];\n";
    }
    // Counts lines, so a pair drawn for two labels adds 2, whereas faintEdges counts pairs.
    drawing.boldEdges += static_cast<int>(bold[i].size());
  }

  // The legend: what was drawn, then one colour per chosen label.
  std::string summary = request.allLabels ? "all " + Plural(static_cast<long long>(chosen.size()), "label")
                                          : Plural(static_cast<long long>(chosen.size()), "label");
  summary += feasible ? ": feasible, " : ": infeasible, ";
  summary += Plural(drawing.components, "component");
  // The legend is itself a node, so it must undo the fixed size and fill set as node defaults. Its
  // name cannot clash with a vertex, as those are numbers.
  dot << "  legend [shape=plaintext, style=\"\", fixedsize=false, width=0, fontsize=11, label=<<table border=\"0\" "
         "cellborder=\"0\" cellspacing=\"2\" cellpadding=\"2\">";
  dot << "<tr><td colspan=\"2\" align=\"left\"><b>" << Escaped(summary) << "</b></td></tr>";
  if (drawing.forestOnly) {
    dot << "<tr><td colspan=\"2\" align=\"left\">" << Plural(static_cast<long long>(instanceEdges), "edge")
        << ": only a spanning forest of the chosen labels is drawn</td></tr>";
  } else if (!faint.empty()) {
    dot << "<tr><td bgcolor=\"#b0b0b0\" width=\"24\" height=\"4\"></td><td align=\"left\">other labels</td></tr>";
  }
  for (std::size_t i = 0; i < chosen.size() && i < kLegendRows; ++i) {
    // The edge count is the label's full number in the instance, which can exceed the lines drawn
    // for it.
    dot << "<tr><td bgcolor=\"" << LabelColour(i) << "\" width=\"24\" height=\"4\"></td><td align=\"left\">label "
        << chosen[i] << ": " << Plural(static_cast<long long>(edgesByLabel[chosen[i]].size()), "edge") << "</td></tr>";
  }
  // With 32 chosen labels, 30 rows are followed by "and 2 more labels".
  if (chosen.size() > kLegendRows) {
    dot << "<tr><td colspan=\"2\" align=\"left\">and " << Plural(static_cast<long long>(chosen.size() - kLegendRows),
                                                                 "more label")
        << "</td></tr>";
  }
  dot << "</table>>];\n}\n";
  drawing.dot = dot.str();
  return drawing;
}

// For example "drew 3 edges of 2 labels (feasible, 1 component) and 4 other vertex pairs with
// neato to a.svg".
std::string DrawnLine(const Drawing& drawing, int labels, const std::string& out) {
  return "drew " + Plural(drawing.boldEdges, "edge") + " of " + Plural(labels, "label") + " (" +
         (drawing.components <= 1 ? "feasible, " : "infeasible, ") + Plural(drawing.components, "component") +
         ") and " + Plural(drawing.faintEdges, "other vertex pair") + " with " + drawing.engine + " to " + out;
}

namespace {

// A folder for one Graphviz run, removed with everything in it.
class ScratchFolder {
 public:
  // Does not throw when no folder can be made: path_ stays empty, and the user must test Path()
  // before using it.
  ScratchFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (folder / "mlst-draw-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other is still using it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// An empty file is a success with empty content, so callers that need data must check for that
// themselves.
bool ReadWhole(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return !in.bad();
}

// Tabs and carriage returns become spaces too, so the result fits in a one-line message. Text
// without a newline is taken whole.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  for (char& c : line) {
    if (std::iscntrl(static_cast<unsigned char>(c))) c = ' ';
  }
  return line;
}

}  // namespace

// The child writes to files rather than pipes, so it cannot block on a full pipe while this
// function merely polls for its end. `image` is untouched unless the program exits with status 0.
std::string RunGraphviz(const std::string& engine, const std::string& format, const std::string& dot,
                        double timeoutSeconds, std::string& image) {
  ScratchFolder scratch;
  if (scratch.Path().empty()) return std::string("cannot make a temporary folder: ") + std::strerror(errno);
  const std::string input = scratch.Path() + "/picture.dot";
  const std::string output = scratch.Path() + "/picture.out";
  const std::string complaints = scratch.Path() + "/picture.err";
  {
    // The inner scope closes the file before the child opens it, and the explicit flush brings out
    // a write error, such as a full disk, while it can still be reported.
    std::ofstream file(input, std::ios::binary);
    file << dot;
    if (!file.flush()) return "cannot write " + input;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, complaints.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string type = "-T" + format;
  // The array only points into engine, type and input, which must outlive the spawn call, and it
  // needs the closing null. The casts are there because the interface takes non-const pointers.
  std::vector<char*> argv{const_cast<char*>(engine.c_str()), const_cast<char*>(type.c_str()),
                          const_cast<char*>(input.c_str()), nullptr};
  pid_t pid = 0;
  // Looks the engine up in PATH. The error comes back as the return value, not in errno, hence
  // strerror(spawned) below.
  const int spawned = posix_spawnp(&pid, engine.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return "cannot run " + engine + ": " + std::strerror(spawned) + " (Graphviz, Debian package graphviz)";
  }
  int status = 0;
  // A steady clock, so changing the system time neither shortens nor extends the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (true) {
    // WNOHANG returns 0 while the child runs. Asking before looking at the deadline means a child
    // that has just finished counts as finished, not as late.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return "lost the " + engine + " process: " + std::strerror(errno);
    if (timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      // SIGKILL cannot be caught or ignored, so the blocking wait after it only collects the
      // child, leaving no zombie and nobody writing into the folder when it is removed.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", timeoutSeconds);
      return engine + " did not finish within " + limit + " s (--timeout)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string said;
  // The result is ignored on purpose: the complaints only add detail to a message, and `said`
  // stays empty if they cannot be read.
  ReadWhole(complaints, said);
  // The exit status means something only after a normal exit; a child ended by a signal is
  // reported by the signal's number.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    return engine + " failed (" + how + ")" + (said.empty() ? "" : ": " + FirstLine(said));
  }
  if (!ReadWhole(output, image)) return "cannot read what " + engine + " wrote";
  // Exit status 0 alone does not prove there is a picture, so empty output counts as a failure as
  // well.
  if (image.empty()) return engine + " wrote nothing" + (said.empty() ? "" : ": " + FirstLine(said));
  return "";
}

}  // namespace mlst
