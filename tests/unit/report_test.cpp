// The summary block and the result file, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/clock.h"
#include "frame/report.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

// Keeps what is written and, for every character, when it arrived by the run's clock,
// so that a test can tell where in the block the elapsed time was read.
class TimedBuffer : public std::streambuf {
 public:
  // The clock is kept by reference and must outlive the buffer; the test declares it first, so it
  // is destroyed last.
  explicit TimedBuffer(const RunClock& clock) : clock_(clock) {}

  std::string text;
  std::vector<double> arrival;  // arrival[i]: when text[i] was written

 protected:
  // The class sets up no put area, so characters written through the stream arrive here one at a
  // time. A buffer area would collect several and blur their times.
  int_type overflow(int_type c) override {
    // An eof argument carries no character. Returning anything but eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    text += traits_type::to_char_type(c);
    // Text and arrival grow by one entry together, which keeps their indices matched.
    arrival.push_back(clock_.Elapsed());
    return c;
  }

 private:
  const RunClock& clock_;
};

// Uses the default format of a stream, six significant digits, so 0.1234567 becomes 0.123457. The
// comparison below relies on the summary printing its time the same way.
std::string Format(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The search resumes behind the inserted value, so a value that contains the key is not replaced
// again. The key must not be empty, since an empty one is found at any position and the loop would
// not end.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

const std::string kSep = "----------------------\n";

TEST(PrintSummary, BlockOfEveryStyle) {
  struct Case {
    const char* name;
    ReportStyle style;
    bool converged;
    std::vector<int> labels;
    std::string expected;  // {T}: the elapsed time that the call returns
    std::string before;    // the text printed before the clock is read
  };
  const std::string time = "elapsed time: {T}\n";
  const std::string failed = "FAILED TO CONVERGE\n";
  // The last member tells where the clock is read. The greedy block reads it before printing
  // anything, the other two after their first separator, and the evolutionary failure block after
  // its failure line as well.
  const std::vector<Case> cases{
      {"greedy", ReportStyle::Greedy, true, {4, 0, 7},
       kSep + "# of labels used: (3)\nLabels: {4,0,7}\n" + time + kSep, ""},
      {"greedy, one label", ReportStyle::Greedy, true, {5}, kSep + "# of labels used: (1)\nLabels: {5}\n" + time + kSep,
       ""},
      {"greedy, no label", ReportStyle::Greedy, true, {}, kSep + "# of labels used: (0)\nLabels: {\n" + time + kSep, ""},
      {"cross-entropy", ReportStyle::CrossEntropy, true, {0, 3, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26},
       kSep + kSep + "# of labels used: (12)\nLabels: {0,3,11,12,13,20,21,22,23,24,25,26}\n" + time + kSep, kSep},
      {"cross-entropy, no label", ReportStyle::CrossEntropy, true, {},
       kSep + kSep + "# of labels used: (0)\nLabels: {\n" + time + kSep, kSep},
      {"cross-entropy, not converged", ReportStyle::CrossEntropy, false, {1, 2},
       kSep + failed + "\n" + time + kSep, kSep},
      {"evolutionary", ReportStyle::Evolutionary, true, {2, 9},
       kSep + kSep + "# of labels used: (2)\nLabels: {2,9}\n" + time + kSep, kSep},
      {"evolutionary, not converged", ReportStyle::Evolutionary, false, {1, 2},
       kSep + failed + kSep + time + kSep, kSep + failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new clock for each case, started before the buffer and the call that use it.
    const RunClock clock;
    TimedBuffer buffer(clock);
    std::ostream out(&buffer);
    const double elapsed = PrintSummary(out, c.style, c.converged, c.labels, clock);
    // The value printed is the value returned for the result file.
    EXPECT_EQ(buffer.text, Replace(c.expected, "{T}", Format(elapsed)));
    // Ties MaskTimes to the real block: it has to turn the printed seconds into T and leave the
    // rest as it is.
    EXPECT_EQ(MaskTimes(buffer.text), Replace(c.expected, "{T}", "T"));

    // Read after the text that precedes it and before the next character.
    ASSERT_LT(c.before.size(), buffer.arrival.size());
    ASSERT_EQ(buffer.text.substr(0, c.before.size()), c.before);
    // Without preceding text there is no earlier arrival to compare with, and size() - 1 would
    // wrap around to a huge index.
    if (!c.before.empty()) {
      EXPECT_GE(elapsed, buffer.arrival[c.before.size() - 1]);
    }
    // The index before.size() is the first character written after the clock was read, so its
    // arrival cannot be earlier than the elapsed time.
    EXPECT_LE(elapsed, buffer.arrival[c.before.size()]);
    EXPECT_GE(elapsed, 0.0);
  }
}

// The labels keep the order of the vector: {4, 0, 7} gives "4,0,7" and is not sorted.
TEST(JoinLabels, CommasOnlyInDeliveryOrder) {
  const std::vector<std::pair<std::vector<int>, std::string>> cases{
      {{}, ""}, {{5}, "5"}, {{4, 0, 7}, "4,0,7"}, {{-1}, "-1"}, {{10, 2147483647, 0}, "10,2147483647,0"}};
  for (const auto& [labels, expected] : cases) EXPECT_EQ(JoinLabels(labels), expected);
}

TEST(WriteToFille, FileBytes) {
  struct Case {
    const char* name;
    std::vector<int> labels;
    double elapsed;
    std::optional<int> components;  // the four-argument form when set
    std::string expected;
  };
  // The first line holds the labels unless the component count is above 1, when it is -1: counts
  // 1, 0 and -4 print the labels, 2 and 100 do not. The time has six significant digits and no
  // padding. 123456 and 0.0001 are still plain, while 1234567 becomes 1.23457e+06.
  const std::vector<Case> cases{
      {"labels and seconds", {4, 0, 7}, 2.5, std::nullopt, "4,0,7\n2.5"},
      {"one label, whole seconds", {5}, 3.0, std::nullopt, "5\n3"},
      {"empty list", {}, 0.25, std::nullopt, "\n0.25"},
      {"six significant digits", {1, 2}, 0.1234567, std::nullopt, "1,2\n0.123457"},
      {"large time in exponent form", {1}, 1234567.0, std::nullopt, "1\n1.23457e+06"},
      {"largest time without exponent", {1}, 123456.0, std::nullopt, "1\n123456"},
      {"small time in exponent form", {1}, 0.00001234, std::nullopt, "1\n1.234e-05"},
      {"smallest time without exponent", {1}, 0.0001, std::nullopt, "1\n0.0001"},
      {"zero", {}, 0.0, std::nullopt, "\n0"},
      {"one component", {3, 1}, 2.5, 1, "3,1\n2.5"},
      {"no component", {}, 2.5, 0, "\n2.5"},
      {"negative count", {6}, 2.5, -4, "6\n2.5"},
      {"two components", {3, 1}, 2.5, 2, "-1\n2.5"},
      {"not converged, cross-entropy's count", {}, 0.75, 100, "-1\n0.75"},
  };
  const std::string dir = MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/result.txt";
    // The form without a count is called separately, so what it does when no count is given is
    // tested too.
    if (c.components) {
      WriteToFille(c.labels, c.elapsed, path, *c.components);
    } else {
      WriteToFille(c.labels, c.elapsed, path);
    }
    EXPECT_EQ(ReadFile(path), c.expected);
    // All cases share one path. Without the removal, a call that wrote nothing could be judged by
    // the file of the case before it.
    std::filesystem::remove(path);
  }
  // The example of the result format: 9 bytes, no final newline.
  const std::string path = dir + "/nine.txt";
  // "4,0,7" has 5 bytes, the newline 1 and "2.5" 3, which makes 9.
  WriteToFille({4, 0, 7}, 2.5, path);
  EXPECT_EQ(std::filesystem::file_size(path), 9u);
  std::filesystem::remove_all(dir);
}

TEST(WriteToFille, ReplacesAnOldFile) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/result.txt";
  // The old content is longer than the new one, so writing over it without truncating would leave
  // its tail behind.
  WriteFile(path, "1,2,3,4,5,6,7,8,9\n123.456\nold tail that must go");
  WriteToFille({8}, 1.5, path);
  EXPECT_EQ(ReadFile(path), "8\n1.5");
  // Three components give -1 in place of the labels, and 2.0 is printed as 2.
  WriteToFille({8, 9}, 2.0, path, 3);
  EXPECT_EQ(ReadFile(path), "-1\n2");
  // With one component an empty list stays an empty first line and does not become -1.
  WriteToFille({}, 0.5, path, 1);
  EXPECT_EQ(ReadFile(path), "\n0.5");
  std::filesystem::remove_all(dir);
}

// A path that cannot be written is skipped: nothing is created, nothing is thrown.
TEST(WriteToFille, UnwritablePathsLeaveNothing) {
  namespace fs = std::filesystem;
  const std::string dir = MakeTempDir();
  const std::string missing = dir + "/missing";
  const std::vector<std::pair<const char*, std::string>> paths{
      {"in a missing directory", missing + "/result.txt"},
      {"a directory", dir},
      {"an empty path", ""},
  };
  for (const auto& [name, path] : paths) {
    SCOPED_TRACE(name);
    // The three calls take the different routes to the output: no count, a count that prints the
    // labels and a count that prints -1.
    EXPECT_NO_THROW(WriteToFille({1, 2}, 2.5, path));
    EXPECT_NO_THROW(WriteToFille({1, 2}, 2.5, path, 1));
    EXPECT_NO_THROW(WriteToFille({1, 2}, 2.5, path, 5));
    // Checked after the calls for all three paths, so the missing directory must not have been
    // created along the way.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_directory(dir));
    // The temporary directory was new and must still be empty, which also rules out a partly
    // written file left beside the target.
    EXPECT_TRUE(fs::is_empty(dir));
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace mlst
