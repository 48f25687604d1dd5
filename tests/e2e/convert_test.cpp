// mlst-convert end to end: the same graph written in every public format converts to
// the same instance, refusals end with one line and leave the output alone, and every
// public instance file beside the repository converts to an instance with the counts its
// source declares, as the solvers' loader reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "tests/support/launch.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

namespace fs = std::filesystem;

// One small graph of our own in every format: a path 0-1-2-3-4 in labels 0 and 1 and
// two chords in label 2, with 1-based and 0-based numbers, a comment header and names.
const std::vector<std::pair<std::string, std::string>> kFixtures{
    {"path.col", "5 6 3\n\n1 2 1\n2 3 1\n3 4 2\n4 5 2\n1 5 3\n2 4 3\n\n"},
    {"path0.col", "5 6 3 2\n0 1 0\n1 2 0\n2 3 1\n3 4 1\n0 4 2\n1 3 2\n"},
    {"path-comment.col", "c 5 6 3\nc 2 2 2\ne 0 1 0\ne 1 2 0\ne 2 3 1\ne 3 4 1\ne 0 4 2\ne 1 3 2\n"},
    {"path.dmcs", "c five vertices on a path, two chords\np path 5 6 3 1 3\ne 1 2 1\ne 2 3 1\ne 3 4 2\n"
                  "e 4 5 2\ne 1 5 3\ne 2 4 3\n"},
    {"path.names", "a b c d e\nred a b\nred b c\nblue c d\nblue d e\ngreen a e\ngreen b d\n"},
};

// What ParseInstance read from one converted file. `ok` turns true only after the whole file has
// parsed; otherwise `error` holds the reason and the counts are not to be relied on.
struct Loaded {
  bool ok = false;
  std::string error;
  int V = 0, E = 0, L = 0;
  EdgesByLabel edgesByLabel;
  // Summed from the label lists instead of taken from the parser's E, so a test can check that the
  // two agree.
  std::size_t edges = 0;
};

// Reads an instance back with the solvers' own parser, so a converted file counts as right only if
// a solver could load it. A failure comes back in `error`, as "line: message" for a parse error,
// and callers assert `ok` before they use the rest.
Loaded Load(const std::string& path) {
  Loaded loaded;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    loaded.error = "cannot open " + path;
    return loaded;
  }
  const auto error = ParseInstance(in, loaded.edgesByLabel, loaded.E, loaded.V, loaded.L);
  if (error) {
    loaded.error = std::to_string(error->line) + ": " + error->message;
    return loaded;
  }
  for (const auto& edges : loaded.edgesByLabel) loaded.edges += edges.size();
  loaded.ok = true;
  return loaded;
}

// Splits at whitespace, so runs of blanks and a trailing CR vanish and a blank line gives an empty
// vector. Callers must check for that before they take the first field.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// Gives each test a temporary folder of its own. Fixtures lie in its `in` subfolder and outputs go
// directly into the folder, so a test can reuse a fixture's name for an output or a broken input
// without overwriting the fixture.
class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    fs::create_directory(dir_ + "/in");
    for (const auto& [name, content] : kFixtures) WriteFile(Fixture(name), content);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The path of a fixture of kFixtures, written for each test.
  std::string Fixture(const std::string& name) const { return dir_ + "/in/" + name; }

  static ProcessResult Convert(const std::vector<std::string>& args) { return RunProgram(MLST_CONVERT_PATH, args); }

  std::string dir_;
};

TEST_F(Converter, TheSameGraphInEveryFormatGivesTheSameInstance) {
  // A path 0-1-2-3-4 in labels 0 and 1, and two chords in label 2.
  const EdgesByLabel expected{{{0, 1}, {1, 2}}, {{2, 3}, {3, 4}}, {{0, 4}, {1, 3}}};
  // The expected format is what the converter must detect by itself in the first run. The second
  // run of each file names it with --from and must give a byte-identical output.
  const std::vector<std::pair<std::string, std::string>> files{
      {"path.col", "col"},    {"path0.col", "col"},     {"path-comment.col", "col"},
      {"path.dmcs", "dmcs"},  {"path.names", "names"},
  };
  for (const auto& [file, format] : files) {
    SCOPED_TRACE(file);
    const std::string out = dir_ + "/" + file + ".txt";
    const ProcessResult run = Convert({Fixture(file), "--out", out});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "converted " + format + " to " + out + ": 5 vertices, 6 edges, 3 labels\n");
    const Loaded loaded = Load(out);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.V, 5);
    EXPECT_EQ(loaded.E, 6);
    EXPECT_EQ(loaded.L, 3);
    EXPECT_EQ(loaded.edgesByLabel, expected);
    // rfind with position 0 matches only at the start, so this checks that the first line of the
    // output names the format and the input path as given. The output path is not part of it,
    // which is why the two outputs below can be equal.
    EXPECT_EQ(ReadFile(out).rfind("c source " + format + " " + Fixture(file) + "\n", 0), 0u);
    // Given the format, the result is the same.
    const ProcessResult given = Convert({"--from", format, Fixture(file), "--out", out + ".given"});
    EXPECT_EQ(given.status, 0);
    EXPECT_EQ(ReadFile(out + ".given"), ReadFile(out));
  }
}

TEST_F(Converter, RefusedCommandLinesWriteNothing) {
  const std::string in = Fixture("path.col");
  const std::string out = dir_ + "/out.txt";
  // An empty `line` means that the wording is left open: the refusal must then be one line that
  // begins with the program's name.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases{
      {{}, "Usage: mlst-convert [--from col|dmcs|names] [--base 0|1] INPUT --out OUTPUT"},
      {{"--out", out}, "mlst-convert: no input file given"},
      {{in}, "mlst-convert: --out is required"},
      {{"--from", "xml", in, "--out", out}, "mlst-convert: unknown format 'xml'; the formats are col, dmcs and names"},
      {{"--base", "2", in, "--out", out}, "mlst-convert: --base is 0 or 1"},
      {{"--from", "names", "--base", "1", in, "--out", out},
       "mlst-convert: --base does not apply to names, which has no numbers"},
      {{"--base", "0", Fixture("path.names"), "--out", out},
       "mlst-convert: --base does not apply to names, which has no numbers"},
      {{in, in, "--out", out}, ""},
      {{"--frobnicate", in, "--out", out}, ""},
      {{"--base", "one", in, "--out", out}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    const ProcessResult run = Convert(c.args);
    // Status 2 marks a command line that is refused, as opposed to 1 for an input or output that
    // fails. Both kinds report on standard output, so standard error stays empty.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "");
    if (c.line.empty()) {
      EXPECT_EQ(run.out.rfind("mlst-convert: ", 0), 0u) << run.out;
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    } else {
      EXPECT_EQ(run.out, c.line + "\n");
    }
    // No case may create the output, so one path serves them all; a file left by one case would
    // also fail every case after it.
    EXPECT_FALSE(fs::exists(out));
  }
  const ProcessResult help = Convert({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--ignore-edge-count"), std::string::npos);
}

TEST_F(Converter, BrokenInputsGiveTheirLineAndLeaveTheOutputAlone) {
  const std::string out = dir_ + "/out.txt";
  // A valid instance that no case would produce, so any write to the output shows as a change.
  const std::string old = "p 1 0 0\n";
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    std::string message;  // after "path:"
  };
  const std::vector<Case> cases{
      {"unknown.col", "5 2 3\n1 2 1\n2 9 1\n", {}, "3: unknown vertex 9: the vertices are 1..5"},
      {"count.col", "5 3 3\n\n1 2 1\n2 3 1\n", {}, "1: the header declares 3 edges, but the file has 2 edge lines (--ignore-edge-count takes the edge lines as they are)"},
      {"mixed.col", "5 2 3\n1 5 1\n0 2 1\n", {}, "3: mixed bases: vertex 0 is 0-based, but line 2 has vertex 5, 1-based"},
      {"based.col", "5 1 3\n1 5 1\n", {"--base", "0"}, "2: unknown vertex 5: the vertices are 0..4"},
      {"own.txt", "p 5 1 3\ne 0 1 2\n", {}, "1: the problem line has no name: 'p NAME n m l' (this looks like the "
                                            "package's own format)"},
      {"unknown.names", "a b\nx a q\n", {}, "2: unknown vertex 'q': it is not on the vertex line 1"},
      {"binary.bin", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00", 10) + "\n\x01\x02\x03\n", {},
       "1: a NUL byte: the file is not text"},
      {"control.names", "a b\nx a \x01\x02\x03\n", {}, "2: unknown vertex '\?\?\?': it is not on the vertex line 1"},
      {"escape.names", "a \x1b]0;title\x07 b\nx a b\n", {},
       "1: vertex name '?]0;title?' holds the control byte 0x1b"},
      {"empty", "", {}, "1: the file has no content to tell its format by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    WriteFile(path, c.content);
    // Written anew for each case, so that a failure in one case does not carry over into the next.
    WriteFile(out, old);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {path, "--out", out});
    const ProcessResult run = Convert(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, path + ":" + c.message + "\n");
    EXPECT_EQ(ReadFile(out), old);
  }

  // With the edge count waived, the short file converts; the count read is E.
  const std::string counted = dir_ + "/count.col";
  // Relies on the count.col that the loop left in the folder, with 3 edges declared and 2 edge
  // lines. The output still holds the old instance, so this run also shows that a success replaces
  // it.
  const ProcessResult waived = Convert({"--ignore-edge-count", counted, "--out", out});
  EXPECT_EQ(waived.status, 0) << waived.out;
  const Loaded loaded = Load(out);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.E, 2);
  EXPECT_EQ(loaded.edges, 2u);

  const ProcessResult missing = Convert({dir_ + "/none.col", "--out", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "mlst-convert: cannot read " + dir_ + "/none.col\n");
  // A folder is a case apart from a missing file: on Linux opening one for reading can succeed,
  // and only the read then fails.
  const ProcessResult folder = Convert({dir_, "--out", out});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "mlst-convert: cannot read " + dir_ + "\n");
  const ProcessResult unwritable = Convert({Fixture("path.col"), "--out", dir_ + "/no/such/folder/out.txt"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out.rfind("mlst-convert: cannot ", 0), 0u) << unwritable.out;
  EXPECT_EQ(std::count(unwritable.out.begin(), unwritable.out.end(), '\n'), 1);
}

// The output named as the input, also through a symbolic or a hard link, is refused before
// anything is read or written: the source keeps its content.
TEST_F(Converter, RefusesToWriteOverItsInput) {
  const std::string in = Fixture("path.col");
  const std::string content = ReadFile(in);
  fs::create_symlink(in, dir_ + "/symbolic.col");
  fs::create_hard_link(in, dir_ + "/hard.col");
  fs::create_directory_symlink(dir_ + "/in", dir_ + "/linked");
  // Comparing the path strings would catch only the first pair. Resolving links and dots catches
  // the others except the hard link, which is a second name of the same file and can be recognised
  // only by the file's identity.
  const std::vector<std::pair<std::string, std::string>> cases{
      {in, in},
      {in, dir_ + "/in/../in/./path.col"},
      {in, dir_ + "/symbolic.col"},
      {dir_ + "/symbolic.col", in},
      {in, dir_ + "/hard.col"},
      {in, dir_ + "/linked/path.col"},
  };
  for (const auto& [input, out] : cases) {
    SCOPED_TRACE(input + " --out " + out);
    const ProcessResult run = Convert({input, "--out", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "mlst-convert: --out " + out + " is the input file itself; give another output\n");
    EXPECT_EQ(ReadFile(in), content);
    // Content alone would not show an output that replaced the link with a regular file, since the
    // input would then stay as it was.
    EXPECT_TRUE(fs::is_symlink(dir_ + "/symbolic.col"));
  }
  // A link to a file other than the input is an output like any other.
  const ProcessResult other = Convert({Fixture("path.dmcs"), "--out", dir_ + "/symbolic.col"});
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(ReadFile(in).rfind("c source dmcs ", 0), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer's own memory would count towards the peak and the address space, so the memory
// checks are left out in such a build. The macro describes this test's build and is taken to hold
// for the converter too.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Inputs without an end or without text: a device of zeros and a sparse file stop at the
// first NUL byte, an endless pipe of edge lines at the memory it may take.
TEST_F(Converter, ReadsEveryInputWithinBounds) {
  const std::string out = dir_ + "/out.txt";
  const std::string sparse = dir_ + "/sparse.col";
  {
    std::ofstream file(sparse);
    file << "3 2 2\n1 2 1\n";
  }
  fs::resize_file(sparse, 256 << 20);
  for (const std::string& path : {std::string("/dev/zero"), sparse}) {
    SCOPED_TRACE(path);
    LaunchOptions options;
    options.timeoutSeconds = 10;
    const ProcessResult run = Launch(MLST_CONVERT_PATH, {path, "--out", out}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, path + ":" + (path == sparse ? "3" : "1") + ": a NUL byte: the file is not text\n");
    if (!kSanitized) {
      // 64 MiB is a quarter of the sparse file's size, so a converter that read the whole file
      // before looking at it would fail here.
      EXPECT_LT(run.peakKilobytes, 64L * 1024);
    }
    EXPECT_FALSE(fs::exists(out));
  }

  // This skip and the assertion on mkfifo both return from the test, so they must stay ahead of
  // the thread: destroying a std::thread that has not been joined ends the program.
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
  const std::string fifo = dir_ + "/endless.col";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Writes edge lines until the converter closes its end (or gives up waiting for it).
  std::thread writer([&] {
    // Without this, the first write after the converter has gone would kill the test program; now
    // write returns -1 and the loop ends. The setting holds for the whole process, not just this
    // thread.
    signal(SIGPIPE, SIG_IGN);
    int fd = -1;
    // A non-blocking open of a pipe for writing fails until a reader has it open. 1000 tries 10 ms
    // apart wait about 10 s, so a converter that never opens the pipe cannot hang the join.
    for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    // Back to blocking writes: with O_NONBLOCK kept, a full pipe would make write fail and end the
    // loop while the converter is still reading.
    fcntl(fd, F_SETFL, 0);
    // The block grows to the first size not below 65,536 bytes: 15 for this line and 10,921 edge
    // lines of 6 bytes give 65,541.
    std::string lines = "3 1000000000 2\n";
    while (lines.size() < (1 << 16)) lines += "1 2 1\n";
    while (write(fd, lines.data(), lines.size()) > 0) {
    }
    close(fd);
  });
  LaunchOptions options;
  options.addressSpaceLimit = 512LL << 20;
  options.timeoutSeconds = 20;
  const ProcessResult run = Launch(MLST_CONVERT_PATH, {fifo, "--out", out}, options);
  // The converter has ended by now, so the writer's next write fails and the thread returns. It
  // uses `fifo` by reference and must be joined before that goes out of scope.
  writer.join();
  EXPECT_EQ(run.status, 1);
  // The converter has to notice the failed allocation and end with this line and status 1, not be
  // ended by a signal.
  EXPECT_EQ(run.out, "Not enough memory for this instance.\n");
  EXPECT_LT(run.peakKilobytes, 400L * 1024);
  EXPECT_FALSE(fs::exists(out));
}

// What a public file declares, read the simplest way for the format its repository uses.
struct Declared {
  std::string format;
  // The converter's refusal of a wrong edge count names this line, which is not 1 when blank lines
  // come first.
  std::size_t headerLine = 0;
  long long n = 0, m = 0, l = 0;
  long long edgeLines = 0;
  std::map<std::string, long long> perLabel;  // edges per label as written
};

// Takes the first line that is not blank as the header, so a dmcs file must begin with its problem
// line. A missing or non-numeric count throws and so fails the test.
Declared Declare(const fs::path& path, const std::string& format) {
  Declared declared;
  declared.format = format;
  std::ifstream in(path);
  std::string line;
  std::size_t number = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> f = Fields(line);
    if (f.empty()) continue;
    if (!header) {
      header = true;
      declared.headerLine = number;
      if (format == "names") {
        declared.n = static_cast<long long>(f.size());
      } else {
        // Index of the vertex count: 2 in "p path 5 6 3 1 3", 1 in "c 5 6 3" and 0 in "5 6 3". The
        // edge and label counts follow it.
        const std::size_t first = format == "dmcs" ? 2 : f[0] == "c" ? 1 : 0;
        declared.n = std::stoll(f.at(first));
        declared.m = std::stoll(f.at(first + 1));
        declared.l = std::stoll(f.at(first + 2));
      }
      continue;
    }
    if (f[0] == "c" && format != "names") continue;  // in names, "c" may be a label
    ++declared.edgeLines;
    // Index of the label: 0 in "red a b", 3 in "e 1 2 1" and 2 in "1 2 1".
    const std::size_t label = format == "names" ? 0 : format == "dmcs" || f[0] == "e" ? 3 : 2;
    if (label < f.size()) ++declared.perLabel[f[label]];
  }
  if (format == "names") {
    // This format declares no counts, so they come from the lines themselves: path.names gives 6
    // edges and 3 labels.
    declared.m = declared.edgeLines;
    declared.l = static_cast<long long>(declared.perLabel.size());
  }
  return declared;
}

TEST_F(Converter, EveryPublicInstanceFileConverts) {
  const fs::path folder = fs::path(MLST_SOURCE_DIR) / ".." / "shared" / "mlst-external" / "orig";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no public instance files at " << folder.string();
  // Each repository writes one format.
  const std::vector<std::pair<std::string, std::string>> formats{
      {"danieldp92+MLST", "dmcs"}, {"tiagodrehmer+INF05100_Problems", "col"}, {"oms-pi-sw+MLST", "names"}};
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes every run take the files in the same
  // one.
  std::sort(files.begin(), files.end());
  std::map<std::string, int> converted;
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, folder).string();
    SCOPED_TRACE(relative);
    std::string format;
    for (const auto& [repository, name] : formats) {
      if (relative.rfind(repository + "/", 0) == 0) format = name;
    }
    if (format.empty()) continue;  // a file of no known repository, such as a README
    const Declared declared = Declare(file, format);
    const std::string out = dir_ + "/converted.txt";
    // All files share one output path, so the previous result must go, or a run that wrote nothing
    // could pass with it.
    fs::remove(out);
    ProcessResult run = Convert({file.string(), "--out", out});
    long long expectedEdges = declared.m;
    if (declared.edgeLines != declared.m) {
      // A few public files hold fewer edge lines than their header says: refused, then
      // taken with the count waived.
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, file.string() + ":" + std::to_string(declared.headerLine) + ": the header declares " +
                             std::to_string(declared.m) + " edges, but the file has " +
                             std::to_string(declared.edgeLines) + " edge lines (--ignore-edge-count takes the edge lines as they are)\n");
      run = Convert({"--ignore-edge-count", file.string(), "--out", out});
      expectedEdges = declared.edgeLines;
    }
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("converted " + format + " to ", 0), 0u) << run.out;
    const Loaded loaded = Load(out);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.V, declared.n);
    EXPECT_EQ(loaded.L, declared.l);
    EXPECT_EQ(loaded.E, expectedEdges);
    EXPECT_EQ(static_cast<long long>(loaded.edges), expectedEdges);
    // Edges stay together by label: the same edge counts per label, whatever the numbering.
    std::vector<long long> written, read;
    for (const auto& [label, count] : declared.perLabel) written.push_back(count);
    for (const auto& edges : loaded.edgesByLabel) {
      // `perLabel` knows only labels that occur on an edge line, while the instance may also have
      // labels without edges; those are left out here and covered by the check of L.
      if (!edges.empty()) read.push_back(static_cast<long long>(edges.size()));
    }
    // The converter may number labels in another order than the file, so only the sorted counts
    // are compared: 2, 1, 3 and 3, 2, 1 agree.
    std::sort(written.begin(), written.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, written);
    // Counted by format, which stands for the repository because each of the three has a different
    // one.
    ++converted[format];
  }
  // Every repository contributed files.
  for (const auto& [repository, format] : formats) EXPECT_GT(converted[format], 0) << repository;
}

}  // namespace

}  // namespace mlst
