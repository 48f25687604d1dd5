// The field splitter and the instance reader's rules for well-formed files.
#include <gtest/gtest.h>

#include <sstream>

#include "shared/instance.h"

namespace {

TEST(Split, FieldsBetweenDelimiters) {
  // Text with n blanks gives n + 1 fields, empty ones included, so a single blank gives two empty
  // fields. Text without a blank is the exception and gives none, not one.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"", {}},
      {"p", {}},  // no delimiter: no field at all
      {"a\tb", {}},
      {"p 5 7 3", {"p", "5", "7", "3"}},
      {" p 1", {"", "p", "1"}},
      {"e 1 2 3 ", {"e", "1", "2", "3", ""}},
      {"e 1  2", {"e", "1", "", "2"}},
      {" ", {"", ""}},
  };
  for (const auto& [text, expected] : cases) {
    // The vector starts with an entry to show that split appends to what is there and does not
    // clear it. A caller that reuses a vector has to empty it first.
    std::vector<std::string> fields{"kept"};
    split(text, ' ', fields);
    std::vector<std::string> withKept{"kept"};
    withKept.insert(withKept.end(), expected.begin(), expected.end());
    EXPECT_EQ(fields, withKept) << "text '" << text << "'";
  }
}

// The counts start at -7, which no case expects, so a count that the reader leaves unset shows up
// as a mismatch.
struct Loaded {
  EdgesByLabel edges;
  int V = -7, E = -7, L = -7;
};

// Reports an error as a test failure but still returns what was loaded. The check is an EXPECT
// because gtest's ASSERT macros return without a value and so do not compile in a function that
// returns one.
Loaded Load(const std::string& text) {
  Loaded loaded;
  std::istringstream in(text);
  // The arguments go in the order E, V, L, while the problem line gives V first: "p 5 7 3" means V
  // = 5, E = 7, L = 3. All three are ints, so the compiler would not notice a swap.
  const auto error = ParseInstance(in, loaded.edges, loaded.E, loaded.V, loaded.L);
  EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
  return loaded;
}

using Edges = std::vector<std::pair<int, int>>;

TEST(ParseInstance, WellFormedQuirks) {
  struct Case {
    const char* name;
    std::string text;
    int V, E, L;
    EdgesByLabel edges;
  };
  // An empty field or one without a number reads as 0. "e 1  2 3" splits into e, 1, an empty
  // field, 2 and 3, so it is edge {1, 0} with label 2, and the 3 is a fifth field that is ignored.
  // The edge count is stored but not compared with the edge lines: the fractions case announces 1
  // and loads 2. A second problem line replaces the counts and keeps the edges read so far.
  const std::vector<Case> cases{
      {"problem line alone", "p 5 7 3\n", 5, 7, 3, {{}, {}, {}}},
      {"order of endpoints and lines kept", "p 5 2 3\ne 0 4 2\ne 4 0 2\n", 5, 2, 3, {{}, {}, {{0, 4}, {4, 0}}}},
      {"duplicates and self-loops kept", "p 5 3 2\ne 1 2 0\ne 1 2 0\ne 3 3 1\n", 5, 3, 2,
       {{{1, 2}, {1, 2}}, {{3, 3}}}},
      {"ignored lines", "p 5 0 2\n\nc comment line\np\ne\np\t1\t1\t1\n p 9 9 9\nP 9 9 9\npe 1 1 1\n# 1 2 3\n", 5, 0, 2,
       {{}, {}}},
      {"two spaces make an empty field", "p 5 1 3\ne 1  2 3\n", 5, 1, 3, {{}, {}, {{1, 0}}, }},
      {"trailing space", "p 5 1 4\ne 1 2 3 \n", 5, 1, 4, {{}, {}, {}, {{1, 2}}}},
      {"fields after the fourth ignored", "p 5 1 2 extra\ne 1 2 1 9 9\n", 5, 1, 2, {{}, {{1, 2}}}},
      {"fractions truncate toward zero", "p 4 1 1\ne 1.9 2.2 0.7\ne -0.5 3.99 -0.9\n", 4, 1, 1, {{{1, 2}, {0, 3}}}},
      {"strtod prefixes", "p 1e2 7x 0x3\ne 0x1 1e1 +2\ne \t5 abc 1junk\n", 100, 7, 3, {{}, {{5, 0}}, {{1, 10}}}},
      {"CR LF line ends", "p 3 2 2\r\ne 0 1 0\r\ne 1 2 1\r\n", 3, 2, 2, {{{0, 1}}, {{1, 2}}}},
      {"last line without newline", "p 3 1 1\ne 0 2 0", 3, 1, 1, {{{0, 2}}}},
      {"second problem line", "p 3 1 1\ne 0 2 0\np 4 5 2\ne 3 0 2\n", 4, 5, 2, {{{0, 2}}, {}, {{3, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = Load(c.text);
    EXPECT_EQ(loaded.V, c.V);
    EXPECT_EQ(loaded.E, c.E);
    EXPECT_EQ(loaded.L, c.L);
    EXPECT_EQ(loaded.edges, c.edges);
  }
}

TEST(ParseInstance, LineLongerThanAReadChunk) {
  // Each comment line is a little over 3 MiB. One stands before each edge line, so a reader that
  // loses its place in a long line would miss or misread the edge after it. The last edge also
  // ends without a newline.
  const std::string comment = "c " + std::string(3 << 20, 'x') + "\n";
  const Loaded loaded = Load("p 3 1 1\n" + comment + "e 0 2 0\n" + comment + "e 1 2 0");
  EXPECT_EQ(loaded.edges, (EdgesByLabel{{{0, 2}, {1, 2}}}));
}

TEST(ParseInstance, MalformedLinesNamedWithTheirNumber) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
      {"e 0 1 0\np 2 1 1\n", 1, "edge line comes before the problem line"},
      {"p 2 1\n", 1, "problem line has fewer than four fields"},
      {"p 2 1 1\n\ne 0 1\n", 3, "edge line has fewer than four fields"},
      {"p -1 0 1\n", 1, "number of vertices -1 is negative"},
      {"p 2 0 -1\n", 1, "number of labels -1 is negative"},
      {"p 2 1 2\ne 0 1 2\n", 2, "label 2 is outside 0..1"},
      {"p 2 1 2\ne 0 2 1\n", 2, "vertex 2 is outside 0..1"},
      {"p 3 1 1\ne 0 2 0\np 2 0 1\n", 3, "number of vertices 2 leaves out vertex 2 of an earlier edge line"},
      {"p 3 1 1\ne 0 1 3000000000\n", 2, "number '3000000000' does not fit a 32-bit integer"},
      {"p 3 1 1\ne 0 1 nan\n", 2, "number 'nan' does not fit a 32-bit integer"},
      {"", 1, "the file has no problem line"},
      {"c only\nc comments\n", 2, "the file has no problem line"},
  };
  for (const auto& [text, line, message] : cases) {
    EdgesByLabel edges;
    int V = 0, E = 0, L = 0;
    std::istringstream in(text);
    const auto error = ParseInstance(in, edges, E, V, L);
    // Stops before the error is dereferenced below.
    ASSERT_TRUE(error.has_value()) << text;
    EXPECT_EQ(error->line, line) << text;
    EXPECT_EQ(error->message, message) << text;
  }
}

}  // namespace
