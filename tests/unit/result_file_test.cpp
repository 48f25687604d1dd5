// Reading the label sets that runs report: result files and start sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/result_file.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

// What ReadStartSet makes of a file: its labels, or the reason after "path: " (or the
// whole reason, for the reasons that name the path themselves).
TEST(ReadStartSet, FilesAndTheirAnswers) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<int> labels;  // when accepted
    std::string error;        // empty when accepted
  };
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/result.txt";
  const std::vector<Case> cases{
      {"a result file", "3,0,4\n1.25", {3, 0, 4}, ""},
      {"a trailing newline", "2\n0.5\n", {2}, ""},
      {"CR LF", "1,2\r\n0.5\r\n", {1, 2}, ""},
      {"the empty set", "\n0.1", {}, ""},
      {"a run without a set", "-1\n5", {}, path + ": the run that wrote this result found no label set"},
      {"label beyond the instance", "1,5\n1", {}, path + ": label 5 is outside 0..4"},
      {"negative label", "1,-2\n1", {}, path + ": label -2 is outside 0..4"},
      {"not a number", "1,x\n1", {}, path + ": 'x' in the label list '1,x' is not a label number"},
      {"empty item", "1,,2\n1", {}, path + ": '' in the label list '1,,2' is not a label number"},
      {"huge number", "99999999999999999999\n1", {}, path + ": label 99999999999999999999 does not fit a 32-bit integer"},
      {"a label twice", "2,1,2\n1", {}, path + ": label 2 appears twice"},
      {"labels only", "2", {}, path + " is not a result file: no seconds line after the labels"},
      {"no time", "2\nsoon", {}, path + " is not a result file: the seconds line 'soon' is not a time"},
      {"longer than any result", std::string(5 * 11 + 4097, '1') + "\n1", {},
       path + " is not a result file: longer than any result of this instance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.content);
    try {
      EXPECT_EQ(ReadStartSet(path, 5), c.labels);
      EXPECT_EQ(c.error, "") << "accepted";
    } catch (const LabelSetError& error) {
      EXPECT_EQ(error.message, c.error);
    }
  }
  for (const std::string& unreadable : {dir + "/missing.txt", dir}) {
    try {
      ReadStartSet(unreadable, 5);
      ADD_FAILURE() << unreadable << " accepted";
    } catch (const LabelSetError& error) {
      EXPECT_EQ(error.message, "cannot read the result file " + unreadable);
    }
  }
}

// A result file of a run without a set is an answer of its own to ReadResultFile.
TEST(ReadResultFile, RunWithoutASetIsNoLabels) {
  const std::string path = MakeTempDir() + "/result.txt";
  WriteFile(path, "-1\n3.5");
  EXPECT_EQ(ReadResultFile(path, 4), std::nullopt);
}

}  // namespace

}  // namespace mlst
