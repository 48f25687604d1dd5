// mlst-generate run as a user runs it: the shipped examples regenerate byte for byte,
// a seed fixes the file, a refused run says one line, and the solvers take its files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Both paths come from macros that must be string literals; kExamples ends in a slash so that a
// file name can be appended directly.
const std::string kGenerate = MLST_GENERATE_PATH;
const std::string kExamples = std::string(MLST_SOURCE_DIR) + "/examples/";

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
  // The member initializer creates the directory, so each object owns its own. The destructor also
  // runs when a failed ASSERT returns early from the test. Don't copy an object: both copies would
  // delete the same path.
  const std::string path = MakeTempDir();
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Takes args by value, so the shared case tables passed in stay unchanged. The command line
// recorded in a generated file leaves out the output path, which is why a recorded command can go
// through here as well.
std::vector<std::string> With(std::vector<std::string> args, const std::string& out) {
  args.push_back("--out");
  args.push_back(out);
  return args;
}

// The instance's vertex count, and its edges by label, read independently of the loader.
struct Instance {
  // Vertices are numbered from 0, and byLabel[l] holds the edges of label l, with an empty list
  // for a label that has none.
  int vertices = 0;
  std::vector<std::vector<std::pair<int, int>>> byLabel;
};

// Reads word by word and lets the first word of a record choose its kind. The p record must come
// before the e records, because it sizes byLabel. The text "p 3 0 2" gives 3 vertices and two
// empty edge lists.
Instance ReadInstance(const std::string& text) {
  Instance instance;
  std::istringstream in(text);
  std::string kind;
  while (in >> kind) {
    if (kind == "p") {
      // The edge count is read only to get past it to the label count; it is not compared with the
      // number of e records.
      int edges = 0, labels = 0;
      in >> instance.vertices >> edges >> labels;
      instance.byLabel.resize(labels);
    } else if (kind == "e") {
      int u = 0, v = 0, label = 0;
      in >> u >> v >> label;
      // at() throws on a label outside the declared count, so a malformed file fails the test
      // instead of writing out of bounds.
      instance.byLabel.at(label).emplace_back(u, v);
    } else {
      // Skips the rest of the line, so that a word p or e inside a comment is not taken for a
      // record.
      in.ignore(1 << 20, '\n');
    }
  }
  return instance;
}

// Union-find over the edges of the given labels: the count starts at one component per vertex and
// drops by one for each edge that joins two different trees. With 4 vertices and the edges 0-1,
// 1-2 and 0-2 it goes 4, 3, 2 and stays at 2, since the last edge closes a cycle. An empty label
// list returns the vertex count, and a repeated label changes nothing.
int Components(const Instance& instance, const std::vector<int>& labels) {
  std::vector<int> parent(instance.vertices);
  std::iota(parent.begin(), parent.end(), 0);
  // Finds the root and shortens the path on the way by pointing visited vertices at their
  // grandparents. On the chain 0 to 1 to 2 to 3, find(0) sets parent[0] to 2, moves to 2 and ends
  // at the root 3.
  auto find = [&](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  int components = instance.vertices;
  for (int label : labels) {
    for (const auto& [u, v] : instance.byLabel.at(label)) {
      const int a = find(u), b = find(v);
      if (a != b) {
        // Links root to root. Linking u itself would tear it from its tree and make the count
        // wrong.
        parent[a] = b;
        --components;
      }
    }
  }
  return components;
}

// Selecting all labels makes Components tell whether the whole instance is connected.
std::vector<int> AllLabels(const Instance& instance) {
  std::vector<int> labels(instance.byLabel.size());
  std::iota(labels.begin(), labels.end(), 0);
  return labels;
}

// The field out is the exact standard output expected from the command. It is empty for the random
// examples, and the connectivity test below uses that to tell them from the planted ones.
struct ExampleCase {
  const char* file;
  std::vector<std::string> args;
  const char* out;
};

// The commands that made the files of examples/.
const ExampleCase kExampleCases[] = {
    {"random-30-20-0.2.txt", {"--vertices", "30", "--labels", "20", "--density", "0.2", "--seed", "1", "--connected"}, ""},
    {"random-100-50-0.05.txt",
     {"--vertices", "100", "--labels", "50", "--density", "0.05", "--seed", "2", "--connected"}, ""},
    {"planted-40-8.txt",
     {"--planted", "--vertices", "40", "--labels", "8", "--per-label", "10", "--seed", "1"}, "optimum 4\n"},
    {"planted-100-30.txt",
     {"--planted", "--vertices", "100", "--labels", "30", "--per-label", "12", "--seed", "3"}, "optimum 9\n"},
};

TEST(Generate, ShippedExamplesRegenerateByteForByte) {
  const TempDir temp;
  const std::string& dir = temp.path;
  for (const ExampleCase& c : kExampleCases) {
    SCOPED_TRACE(c.file);
    // The new file goes to the temporary directory, so the shipped one is only read.
    const std::string out = dir + "/" + c.file;
    const ProcessResult result = RunProgram(kGenerate, With(c.args, out), 30);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    const std::string expected = ReadFile(kExamples + c.file);
    // Without this, an empty shipped file would match an empty regenerated one.
    ASSERT_FALSE(expected.empty());
    // Comparing inside EXPECT_TRUE keeps both whole files out of the failure message.
    EXPECT_TRUE(ReadFile(out) == expected) << "the regenerated file differs";
  }
}

TEST(Generate, ExamplesAreConnectedAndPlantedOnesStartWithTheirOptimum) {
  for (const ExampleCase& c : kExampleCases) {
    SCOPED_TRACE(c.file);
    const std::string text = ReadFile(kExamples + c.file);
    const Instance instance = ReadInstance(text);
    EXPECT_EQ(Components(instance, AllLabels(instance)), 1);
    const std::string optimum = c.out;
    if (!optimum.empty()) {
      // The 2 is the length of "c ". For "optimum 4\n", 10 characters long, the first 12
      // characters of the file must be "c optimum 4\n"; the newline keeps an optimum of 40 from
      // matching.
      EXPECT_EQ(text.substr(0, optimum.size() + 2), "c " + optimum);
    }
  }
}

TEST(Generate, TheSeedFixesTheFile) {
  const std::vector<std::vector<std::string>> modes = {
      {"--vertices", "80", "--labels", "15", "--density", "0.1", "--connected"},
      {"--planted", "--vertices", "80", "--labels", "15", "--per-label", "9"},
  };
  const TempDir temp;
  const std::string& dir = temp.path;
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.front());
    std::vector<std::string> files;
    // Two runs with seed 5 must agree, and seed 6 must differ, which shows that the seed is really
    // used.
    for (const char* seed : {"5", "5", "6"}) {
      auto args = mode;
      args.insert(args.end(), {"--seed", seed});
      // The number of files read so far names the next one, so the three runs write 0.txt, 1.txt
      // and 2.txt and none reads back another's output.
      const std::string out = dir + "/" + std::to_string(files.size()) + ".txt";
      ASSERT_EQ(RunProgram(kGenerate, With(args, out), 30).status, 0);
      files.push_back(ReadFile(out));
    }
    ASSERT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]) << "seed 5 gave two different files";
    EXPECT_FALSE(files[0] == files[2]) << "seeds 5 and 6 gave the same file";
  }
}

TEST(Generate, RefusesNonsenseWithOneLine) {
  const TempDir temp;
  const std::string& dir = temp.path;
  const std::string out = dir + "/refused.txt";
  // Complete except for the choice between --density and --planted, so each case built on it adds
  // just the options under test. It already has a --seed, which makes a second one a duplicate.
  const std::vector<std::string> random = {"--vertices", "10", "--labels", "4", "--seed", "1", "--out", out};
  auto plus = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The planted case with too few labels follows from a spanning tree: 10 vertices need 9 edges,
  // and at 2 edges per label that takes 5 labels, one more than the 4 given. With density 0 there
  // are no edges, so 10 vertices stay unconnected however many tries are allowed.
  const std::vector<Case> cases = {
      {{}, "no arguments; see --help"},
      {{"--vertices", "x"}, "the argument ('x') for option '--vertices' is invalid"},
      {{"--vertices", "5.5"}, "the argument ('5.5') for option '--vertices' is invalid"},
      {{"--bogus"}, "unrecognised option '--bogus'"},
      {{"--vertices", "5", "--vertices", "6"}, "option '--vertices' cannot be specified more than once"},
      {{"--labels", "3", "--density", "0.5", "--seed", "1", "--out", out}, "--vertices is required"},
      {{"--vertices", "10", "--labels", "4", "--density", "0.5", "--seed", "1"}, "--out is required"},
      {{"--vertices", "10", "--labels", "4", "--density", "0.5", "--out", out}, "--seed is required"},
      {random, "--density is required (or --planted with --per-label)"},
      {plus(random, {"--density", "1.5"}), "--density must lie in [0, 1]"},
      {plus(random, {"--density", "-0.1"}), "--density must lie in [0, 1]"},
      {plus(random, {"--density", "nan"}), "--density must lie in [0, 1]"},
      {plus(random, {"--density", "0.5", "--seed", "2"}), "option '--seed' cannot be specified more than once"},
      {{"--vertices", "0", "--labels", "4", "--density", "0.5", "--seed", "1", "--out", out},
       "--vertices must be at least 1"},
      {{"--vertices", "10", "--labels", "0", "--density", "0.5", "--seed", "1", "--out", out},
       "--labels must be at least 1"},
      {{"--vertices", "10", "--labels", "4", "--density", "0.5", "--seed", "-3", "--out", out},
       "--seed must be 0 or more"},
      {plus(random, {"--density", "0.5", "--per-label", "3"}), "--per-label needs --planted"},
      {plus(random, {"--density", "0.5", "--max-tries", "5"}), "--max-tries needs --connected"},
      {plus(random, {"--density", "0.5", "--connected", "--max-tries", "0"}), "--max-tries must be at least 1"},
      {plus(random, {"--density", "0", "--connected", "--max-tries", "3"}), "no connected instance in 3 tries"},
      {plus(random, {"--planted"}), "--per-label is required with --planted"},
      {plus(random, {"--planted", "--per-label", "3", "--density", "0.5"}),
       "--density is for random instances, not with --planted"},
      {plus(random, {"--planted", "--per-label", "3", "--connected"}),
       "--connected is for random instances, not with --planted"},
      {plus(random, {"--planted", "--per-label", "3", "--max-tries", "4"}),
       "--max-tries is for random instances, not with --planted"},
      {plus(random, {"--planted", "--per-label", "0"}), "--per-label must be at least 1"},
      {plus(random, {"--planted", "--per-label", "2"}), "10 vertices with 2 edges per label need 5 labels, but --labels is 4"},
      {{"--planted", "--vertices", "1", "--labels", "4", "--per-label", "2", "--seed", "1", "--out", out},
       "--vertices must be at least 2 with --planted"},
      {{"--vertices", "10", "--labels", "4", "--density", "0.5", "--seed", "1", "--out", dir + "/no/such.txt"},
       "cannot write " + dir + "/no/such.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const ProcessResult result = RunProgram(kGenerate, c.args, 30);
    EXPECT_EQ(result.status, 1);
    // The message is expected on standard output, and the comparison of the whole text rules out a
    // second line.
    EXPECT_EQ(result.out, "mlst-generate: " + c.message + "\n");
    EXPECT_EQ(result.err, "");
    // The cases share this path, so a file left by one of them would fail the later ones too; the
    // trace names the case that failed first.
    EXPECT_FALSE(Exists(out)) << "a refused run left a file";
  }
}

TEST(Generate, HelpGoesToStandardOutput) {
  const ProcessResult result = RunProgram(kGenerate, {"--help"}, 30);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("Usage: mlst-generate --vertices N --labels L --density D --seed S", 0), 0u);
  for (const char* option : {"--vertices", "--labels", "--density", "--connected", "--max-tries", "--planted",
                             "--per-label", "--seed", "--out"}) {
    // The leading newline and indent demand a line of the option's own, so a mention in the usage
    // line is not enough. The trailing space stops a longer option name from matching.
    EXPECT_NE(result.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
}

TEST(Generate, ReplacesAnExistingFile) {
  const TempDir temp;
  const std::string& dir = temp.path;
  const std::string out = dir + "/instance.txt";
  // Far longer than the new content, so leftovers would show if the file were overwritten without
  // being cut short.
  WriteFile(out, std::string(100000, 'x'));
  const ProcessResult result =
      RunProgram(kGenerate, {"--vertices", "3", "--labels", "2", "--density", "0", "--seed", "1", "--out", out}, 30);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Density 0 gives no edges, and without --connected such an instance is accepted.
  EXPECT_EQ(ReadFile(out), "c density 0\nc generated-by mlst-generate --vertices 3 --labels 2 --density 0 --seed 1\n"
                           "p 3 0 2\n");
}

// The class lines and the command line are comments the solvers skip; the command line
// makes the same file again.
TEST(Generate, WritesItsClassAndTheCommandThatMakesTheFileAgain) {
  const TempDir temp;
  const std::vector<std::vector<std::string>> modes = {
      {"--vertices", "20", "--labels", "6", "--density", "0.25", "--seed", "4", "--connected", "--max-tries", "50"},
      {"--planted", "--vertices", "30", "--labels", "9", "--per-label", "7", "--seed", "2"},
  };
  // Matched to modes by index. The planted optimum is 29 edges of a spanning tree at 7 per label,
  // rounded up to 5.
  const char* const classLines[] = {"c density 0.25\n", "c optimum 5\nc per-label 7\n"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string out = temp.path + "/a.txt";
    ASSERT_EQ(RunProgram(kGenerate, With(modes[i], out), 30).status, 0);
    const std::string text = ReadFile(out);
    EXPECT_EQ(text.rfind(classLines[i], 0), 0u) << text.substr(0, 200);
    const std::size_t at = text.find("c generated-by mlst-generate ");
    ASSERT_NE(at, std::string::npos);
    // 29 is the length of the marker searched for above; the rest of that line is the recorded
    // arguments.
    const std::string command = text.substr(at + 29, text.find('\n', at) - at - 29);
    std::vector<std::string> again;
    std::istringstream words(command);
    // Splitting at blanks is enough because none of the arguments used here contains one.
    for (std::string word; words >> word;) again.push_back(word);
    const std::string copy = temp.path + "/b.txt";
    ASSERT_EQ(RunProgram(kGenerate, With(again, copy), 30).status, 0) << command;
    // The copy was written to another path, so equality also shows that the output path does not
    // enter the file.
    EXPECT_TRUE(ReadFile(copy) == text) << command;
  }
}

// The greedy solver cannot beat a planted optimum, and what it reports must connect.
TEST(Generate, RuvoNeedsAtLeastThePlantedOptimum) {
  const TempDir temp;
  const std::string& dir = temp.path;
  for (const char* seed : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    const std::string instancePath = dir + "/planted.txt";
    const ProcessResult generated = RunProgram(
        kGenerate, {"--planted", "--vertices", "60", "--labels", "25", "--per-label", "6", "--seed", seed, "--out",
                    instancePath},
        30);
    ASSERT_EQ(generated.status, 0);
    // Connecting 60 vertices takes 59 merges. Nine labels of 6 edges give at most 54, so 10 are
    // needed.
    ASSERT_EQ(generated.out, "optimum 10\n");

    const std::string resultPath = dir + "/result.txt";
    const ProcessResult solved =
        RunProgram(RUVO_PATH, {"--graph", instancePath, "--seed", seed, "--outpath", resultPath}, 30);
    ASSERT_EQ(solved.status, 0) << solved.out;
    EXPECT_EQ(solved.err, "");
    const std::string result = ReadFile(resultPath);
    std::vector<int> labels;
    // Only the first line holds the comma-separated labels; what follows must not reach stoi.
    std::istringstream list(result.substr(0, result.find('\n')));
    for (std::string label; std::getline(list, label, ',');) labels.push_back(std::stoi(label));
    EXPECT_GE(labels.size(), 10u);
    // Rebuilds the components from the instance file, so the solver's own claim of a connected
    // result is not relied on.
    EXPECT_EQ(Components(ReadInstance(ReadFile(instancePath)), labels), 1);
  }
}

}  // namespace
