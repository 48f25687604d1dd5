// mlst-check end to end: verdicts on hand-made instances, component counts against an
// independent count, refusals, broken instances, and the result files of real runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace {

// Label 0 joins 0-1-2, label 1 joins 3-4-5, label 2 bridges 2-3; label 3 is a self-loop
// on 5 plus an edge parallel to one of label 0.
const std::string kSixVertices =
    "p 6 7 4\n"
    "e 0 1 0\n"
    "e 1 2 0\n"
    "e 3 4 1\n"
    "e 4 5 1\n"
    "e 2 3 2\n"
    "e 5 5 3\n"
    "e 0 1 3\n";

// One expected answer: the label list as typed, the complete standard output with its newline, and
// the exit status, which is 0 for a feasible set and 1 for an infeasible one.
struct Verdict {
  const char* labels;
  const char* line;
  int status;
};

// The base class supplies Write and dir_, so a test can put its instance and result files in a
// folder and pass their paths on the command line. Check runs the real program, so the tests see
// just what a shell would: output, error stream and status.
class Checker : public TempFolderTest {
 protected:
  static ProcessResult Check(const std::vector<std::string>& args) { return RunProgram(MLST_CHECK_PATH, args); }
};

TEST_F(Checker, VerdictsFromALabelListAndFromAResultFile) {
  const std::string graph = Write("six.txt", kSixVertices);
  // The lists differ in order as well as content, since the verdict must depend on the set alone.
  // With "0,1" the groups are 0-1-2 and 3-4-5, so 2 components; with "1,2" they are 2-3-4-5, 0 and
  // 1, so 3.
  const std::vector<Verdict> cases{
      {"0,1,2", "feasible: 3 labels, 1 component\n", 0},
      {"2,1,0", "feasible: 3 labels, 1 component\n", 0},
      {"0,1,2,3", "feasible: 4 labels, 1 component\n", 0},
      {"0,1", "infeasible: 2 labels, 2 components\n", 1},
      {"1,2", "infeasible: 2 labels, 3 components\n", 1},
      // The self-loop merges nothing, the parallel edge one pair.
      {"3", "infeasible: 1 label, 5 components\n", 1},
      {"", "infeasible: 0 labels, 6 components\n", 1},
  };
  for (const Verdict& c : cases) {
    // The quotes keep the case with no labels visible in a failure message.
    SCOPED_TRACE(std::string("labels '") + c.labels + "'");
    const ProcessResult byList = Check({"--graph", graph, "--labels", c.labels});
    EXPECT_EQ(byList.out, c.line);
    EXPECT_EQ(byList.status, c.status);
    EXPECT_EQ(byList.err, "");
    // The same set as a run would store it: labels, newline, seconds without a newline.
    const std::string result = Write("run.result", std::string(c.labels) + "\n0.25");
    // For the empty set this file starts with a newline: an empty first line is a valid set of 0
    // labels. That differs from a file of zero bytes, which is refused in the test of bad input.
    const ProcessResult byFile = Check({"--graph", graph, "--result", result});
    EXPECT_EQ(byFile.out, c.line);
    EXPECT_EQ(byFile.status, c.status);
    EXPECT_EQ(byFile.err, "");
  }
}

TEST_F(Checker, SmallInstancesAtTheEdges) {
  struct Case {
    const char* name;
    std::string instance;
    const char* labels;
    const char* line;
    int status;
  };
  // Position 2 of kSixVertices is the vertex count, so the two substr calls turn "p 6 7 4" into "p
  // 7 7 4" and leave the edges as they are; vertices 0 to 5 join and vertex 6 stays apart, giving
  // 2 components. In the last case one edge merges one pair, so 2000000000 - 1 = 1999999999
  // components remain, a count that still fits a signed 32-bit integer.
  const std::vector<Case> cases{
      {"one label connects alone", "p 2 1 1\ne 0 1 0\n", "0", "feasible: 1 label, 1 component\n", 0},
      {"one vertex needs no label", "p 1 0 2\n", "", "feasible: 0 labels, 1 component\n", 0},
      // Vertex 6 is touched by no edge: no label set can reach it.
      {"untouched vertex", kSixVertices.substr(0, 2) + "7" + kSixVertices.substr(3), "0,1,2,3",
       "infeasible: 4 labels, 2 components\n", 1},
      {"huge declared vertex count", "p 2000000000 1 1\ne 0 1 0\n", "0",
       "infeasible: 1 label, 1999999999 components\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Check({"--graph", Write("edge.txt", c.instance), "--labels", c.labels});
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(Checker, ResultOfARunThatDidNotConverge) {
  const std::string graph = Write("six.txt", kSixVertices);
  // In a result file, -1 on the label line marks a run without a solution, so it is a verdict with
  // status 1. The same text after --labels is an ordinary label out of range, refused with status
  // 2.
  const ProcessResult run = Check({"--graph", graph, "--result", Write("run.result", "-1\n0.2")});
  EXPECT_EQ(run.out, "not converged: the result file holds -1\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
}

// Status 2 separates a refused request from a negative verdict, which has status 1. The message
// goes to standard output, and standard error stays empty here too.
TEST_F(Checker, RefusesBadInputWithOneLineAndStatusTwo) {
  const std::string graph = Write("six.txt", kSixVertices);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The labels 0,1,2 form a feasible set for this graph, so the refusal can come from nothing but
  // the absent second line. The same labels stand in bad-seconds.result, where the second line is
  // there but is not a number.
  const std::string noSeconds = Write("no-seconds.result", "0,1,2");
  const std::string badSeconds = Write("bad-seconds.result", "0,1,2\nsoon");
  const std::string empty = Write("empty.result", "");
  const std::string missing = dir_ + "/missing.result";
  // The graph has 4 labels, hence the range 0..3. List items are split at commas and not trimmed,
  // so "0, 1" is refused for ' 1' and a trailing comma for an empty item. 4294967296 is 2^32 and
  // gets its own message, not the range one. With both sources given, the complaint is about the
  // options and not about the broken file that --result names.
  const std::vector<Case> cases{
      {{"--labels", "4"}, "mlst-check: label 4 is outside 0..3\n"},
      {{"--labels", "-1"}, "mlst-check: label -1 is outside 0..3\n"},
      {{"--labels", "0,2,0"}, "mlst-check: label 0 appears twice\n"},
      {{"--labels", "0,,2"}, "mlst-check: '' in the label list '0,,2' is not a label number\n"},
      {{"--labels", "0,1,"}, "mlst-check: '' in the label list '0,1,' is not a label number\n"},
      {{"--labels", "0, 1"}, "mlst-check: ' 1' in the label list '0, 1' is not a label number\n"},
      {{"--labels", "{0,1}"}, "mlst-check: '{0' in the label list '{0,1}' is not a label number\n"},
      {{"--labels", "1.5"}, "mlst-check: '1.5' in the label list '1.5' is not a label number\n"},
      {{"--labels", "4294967296"}, "mlst-check: label 4294967296 does not fit a 32-bit integer\n"},
      {{"--result", missing}, "mlst-check: cannot read the result file " + missing + "\n"},
      {{"--result", dir_}, "mlst-check: cannot read the result file " + dir_ + "\n"},
      {{"--result", noSeconds}, "mlst-check: " + noSeconds + " is not a result file: no seconds line after the labels\n"},
      {{"--result", empty}, "mlst-check: " + empty + " is not a result file: no seconds line after the labels\n"},
      {{"--result", badSeconds},
       "mlst-check: " + badSeconds + " is not a result file: the seconds line 'soon' is not a time\n"},
      {{"--labels", "0", "--result", noSeconds}, "mlst-check: give exactly one of --result and --labels\n"},
      {{}, "mlst-check: give exactly one of --result and --labels\n"},
      {{"--labels", "0", "--colour", "red"}, "mlst-check: unrecognised option '--colour'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--graph", graph};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = Check(args);
    EXPECT_EQ(run.out, c.line);
    // This loop sets no trace, so the expected line is added to the message to tell which case
    // failed.
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_EQ(run.err, "");
  }
  // The loop above puts --graph in front of each case, so the missing option needs a run of its
  // own.
  const ProcessResult noGraph = Check({"--labels", "0"});
  EXPECT_EQ(noGraph.out, "mlst-check: --graph is required\n");
  EXPECT_EQ(noGraph.status, 2);
}

TEST_F(Checker, LabelsOutsideAnInstanceWithoutLabels) {
  // With no labels there is no range to print, as "0..L-1" would end at -1, so the program has a
  // separate message for this instance.
  const ProcessResult run = Check({"--graph", Write("bare.txt", "p 3 0 0\n"), "--labels", "0"});
  EXPECT_EQ(run.out, "mlst-check: label 0 given, but the instance has no labels\n");
  EXPECT_EQ(run.status, 2);
}

// An instance that cannot be loaded ends with status 1, not the 2 of the checker's own refusals,
// and its line has no "mlst-check:" prefix.
TEST_F(Checker, BrokenInstanceGivesTheLoadersLineAsTheSolversDo) {
  // The instance has 3 vertices and its third line names vertex 9, which gives the ":3:" and the
  // range 0..2 in the expected line.
  const std::string broken = Write("broken.txt", "p 3 2 2\ne 0 1 0\ne 1 9 1\n");
  const std::string missing = dir_ + "/missing.txt";
  const std::string result = Write("run.result", "0\n0.1");
  struct Case {
    std::string graph;
    std::string line;
  };
  for (const Case& c : {Case{broken, broken + ":3: vertex 9 is outside 0..2\n"},
                        Case{missing, "Error in openening file \n"}}) {
    // The label source is valid in both forms, so the output must be the loader's line whichever
    // option supplies the labels.
    for (const std::vector<std::string>& source :
         {std::vector<std::string>{"--labels", "0"}, std::vector<std::string>{"--result", result}}) {
      std::vector<std::string> args{"--graph", c.graph};
      args.insert(args.end(), source.begin(), source.end());
      const ProcessResult run = Check(args);
      EXPECT_EQ(run.out, c.line);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "");
      // Compares with a live solver run and not just with the fixed text, so a change of wording
      // in one program alone makes the test fail.
      EXPECT_EQ(run.out, RunProgram(RUVO_PATH, {"--graph", c.graph}).out) << "the solvers' loader line";
    }
  }
}

// Components by depth-first search over an adjacency list, written apart from the
// union-find that the checker uses.
int CountComponents(int vertices, const std::vector<std::vector<std::pair<int, int>>>& edgesByLabel,
                    const std::vector<int>& labels) {
  std::vector<std::vector<int>> adjacent(vertices);
  for (int label : labels) {
    // Edges are entered in both directions. A self-loop puts a vertex in its own list and a
    // parallel edge repeats a neighbour; neither alters the count, because the search skips
    // vertices already seen.
    for (const auto& [u, v] : edgesByLabel[label]) {
      adjacent[u].push_back(v);
      adjacent[v].push_back(u);
    }
  }
  std::vector<bool> seen(vertices, false);
  int components = 0;
  // Each start not reached so far opens a new component, so a vertex without chosen edges counts
  // as one by itself.
  for (int start = 0; start < vertices; ++start) {
    if (seen[start]) continue;
    ++components;
    std::vector<int> stack{start};
    seen[start] = true;
    while (!stack.empty()) {
      const int vertex = stack.back();
      stack.pop_back();
      for (int next : adjacent[vertex]) {
        if (!seen[next]) {
          // Marking on push, not on pop, keeps a vertex from entering the stack twice when several
          // neighbours lead to it.
          seen[next] = true;
          stack.push_back(next);
        }
      }
    }
  }
  return components;
}

TEST_F(Checker, ComponentCountsAgreeWithAnIndependentCount) {
  const std::uint64_t seed = 20240611;
  std::mt19937_64 engine(seed);
  // Gives 0 to bound - 1 and needs a positive bound, as the remainder by zero is undefined. The
  // calls below keep to this: vertices and labelCount start at 1, so the smallest bound passed is
  // 1.
  auto below = [&](int bound) { return static_cast<int>(engine() % static_cast<std::uint64_t>(bound)); };
  for (int round = 0; round < 40; ++round) {
    const int vertices = 1 + below(25);
    const int labelCount = 1 + below(8);
    const int edges = below(3 * vertices);
    std::vector<std::vector<std::pair<int, int>>> edgesByLabel(labelCount);
    std::ostringstream instance;
    instance << "p " << vertices << " " << edges << " " << labelCount << "\n";
    for (int e = 0; e < edges; ++e) {
      const int u = below(vertices), v = below(vertices), label = below(labelCount);
      // The two ends are drawn independently, so self-loops and parallel edges turn up among the
      // random instances.
      edgesByLabel[label].emplace_back(u, v);
      instance << "e " << u << " " << v << " " << label << "\n";
    }
    std::vector<int> order(labelCount);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), engine);
    // A prefix of a shuffled list holds distinct labels in arbitrary order, which matters because
    // the checker refuses duplicates. Its length runs from 0 to labelCount: order 2,0,1 with
    // length 2 gives the list "2,0".
    const std::vector<int> labels(order.begin(), order.begin() + below(labelCount + 1));
    std::string list;
    for (int label : labels) list += (list.empty() ? "" : ",") + std::to_string(label);

    const int components = CountComponents(vertices, edgesByLabel, labels);
    const std::string expected = std::string(components <= 1 ? "feasible: " : "infeasible: ") +
                                 std::to_string(labels.size()) + (labels.size() == 1 ? " label, " : " labels, ") +
                                 std::to_string(components) + (components == 1 ? " component\n" : " components\n");
    const ProcessResult run = Check({"--graph", Write("random.txt", instance.str()), "--labels", list});
    // Stops at the first disagreement and prints seed, round, labels and the whole instance,
    // enough to repeat the case by hand.
    ASSERT_EQ(run.out, expected) << "seed " << seed << ", round " << round << ", labels '" << list << "'\n"
                                 << instance.str();
    ASSERT_EQ(run.status, components <= 1 ? 0 : 1) << "seed " << seed << ", round " << round;
  }
}

// The count line of a summary block: "# of labels used: (3)".
std::string LabelCount(const std::string& out) {
  // Returns the text between the parentheses, or an empty string when the output has no such line.
  // The key is 19 characters long, so with the key at position 0 and ')' at 20 the length is 20 -
  // 0 - 19 = 1.
  const std::string key = "# of labels used: (";
  const std::size_t at = out.find(key);
  if (at == std::string::npos) return "";
  return out.substr(at + key.size(), out.find(')', at) - at - key.size());
}

TEST_F(Checker, AcceptsTheResultFilesOfTheThreeSolvers) {
  const std::string graph = std::string(MLST_SOURCE_DIR) + "/examples/planted-40-8.txt";
  struct Solver {
    const char* program;
    std::vector<std::string> limit;
  };
  // Ruvo gets no time limit because it has no --t option and would refuse the command line.
  for (const Solver& solver : {Solver{RUVO_PATH, {}}, Solver{DORNIK_PATH, {"--t", "0.2"}},
                               Solver{PALVO_PATH, {"--t", "0.2"}}}) {
    SCOPED_TRACE(solver.program);
    const std::string result = dir_ + "/solver.result";
    std::vector<std::string> args{"--graph", graph, "--seed", "3", "--outpath", result};
    args.insert(args.end(), solver.limit.begin(), solver.limit.end());
    const ProcessResult run = RunProgram(solver.program, args, 5.0);
    ASSERT_EQ(run.status, 0);
    const std::string count = LabelCount(run.out);
    ASSERT_NE(count, "") << "the run converges";
    const ProcessResult check = Check({"--graph", graph, "--result", result});
    // The count comes from the solver's printed summary and the labels from the file it stored, so
    // this also checks that the two agree. The plural is fixed, so the instance must need more
    // than one label.
    EXPECT_EQ(check.out, "feasible: " + count + " labels, 1 component\n");
    EXPECT_EQ(check.status, 0);
  }
}

}  // namespace
