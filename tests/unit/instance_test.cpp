// The field splitter and the instance parser: the reading rules of well-formed files,
// and the line and reason reported for malformed ones.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "tests/support/malformed_instances.h"

namespace mlst {

namespace {

using Fields = std::vector<std::string>;
using Edges = std::vector<std::pair<int, int>>;

// A text with n delimiters, n at least 1, gives n + 1 fields, empty ones included: " " has one
// blank and gives two empty strings. A text without the delimiter gives no field, which is why "p"
// adds nothing.
TEST(Split, CutsAtEverySingleDelimiter) {
  const std::vector<std::pair<std::string, Fields>> cases{
      {"", {}},
      {"p", {}},           // no delimiter: not even the whole text
      {"e\t0\t1\t0", {}},  // tabs are not delimiters
      {"p 5 7 3", {"p", "5", "7", "3"}},
      {" p 1", {"", "p", "1"}},
      {"e 1 2 3 ", {"e", "1", "2", "3", ""}},
      {"e 1  2 3", {"e", "1", "", "2", "3"}},
      {" ", {"", ""}},
      {"  ", {"", "", ""}},
      {"a\tb c\r", {"a\tb", "c\r"}},
  };
  for (const auto& [text, expected] : cases) {
    // The list is appended to, never cleared.
    Fields fields{"before"};
    split(text, ' ', fields);
    // The expected list starts with the same entry, so for "p 5 7 3" it is before, p, 5, 7, 3, and
    // for "" it stays at before alone.
    Fields withBefore{"before"};
    withBefore.insert(withBefore.end(), expected.begin(), expected.end());
    EXPECT_EQ(fields, withBefore) << "text '" << text << "'";
  }
  // The delimiter is a parameter: with a comma, the two adjacent commas of "4,0,,7" produce the
  // empty third field.
  Fields commas;
  split("4,0,,7", ',', commas);
  EXPECT_EQ(commas, (Fields{"4", "0", "", "7"}));
}

struct Parsed {
  EdgesByLabel edges;
  // No case expects -7, so a count that the parser leaves unset fails the comparison instead of
  // passing as a plausible 0.
  int V = -7, E = -7, L = -7;
  std::optional<InstanceError> error;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::istringstream in(text);
  // The argument order is E, V, L while the struct declares V, E, L. All three are ints, so a
  // swapped pair would compile and show up as wrong counts.
  parsed.error = ParseInstance(in, parsed.edges, parsed.E, parsed.V, parsed.L);
  return parsed;
}

// A problem line gives V, E and L in that order and adds L empty lists. An edge line "e u v l"
// appends the pair (u, v) to list l: "e 0 4 2" and "e 4 0 2" both land in list 2, as {0, 4} and
// {4, 0}.
TEST(ParseInstance, ReadingRulesOfWellFormedFiles) {
  struct Case {
    const char* name;
    std::string text;
    int V, E, L;
    EdgesByLabel edges;
  };
  // Fields are counted by single blanks. In "p  5 6 7" the second field is empty, so V = 0, E = 5,
  // L = 6 and the 7 is an ignored fifth field. In "e \t5 abc 1junk" the numbers read are 5, 0 and
  // 1, which puts {5, 0} into list 1. After "p 3 1 1" a second line "p 4 5 2" brings the number of
  // lists to 1 + 2 = 3, so label 2 is valid although L is 2.
  const std::vector<Case> cases{
      {"problem line creates empty lists", "p 5 7 3\n", 5, 7, 3, {{}, {}, {}}},
      {"endpoints and line order as written", "p 5 2 3\ne 0 4 2\ne 4 0 2\n", 5, 2, 3, {{}, {}, {{0, 4}, {4, 0}}}},
      {"duplicates and self-loops kept", "p 5 3 2\ne 1 2 0\ne 3 3 1\ne 1 2 0\n", 5, 3, 2,
       {{{1, 2}, {1, 2}}, {{3, 3}}}},
      {"declared E not compared with the edge lines, may be negative", "p 3 -4 1\ne 0 1 0\ne 1 2 0\n", 3, -4, 1,
       {{{0, 1}, {1, 2}}}},
      {"L = 0", "p 4 0 0\n", 4, 0, 0, {}},
      {"ignored lines", "p 3 1 1\n\nc 0 1 0\np\ne\ne\t0\t1\t0\n p 9 9 9\n e 0 1 0\nP 9 9 9\nE 0 1 0\npe 1 1 1\nep 0 1 0\n",
       3, 1, 1, {{}}},
      {"fractions truncate toward zero", "p 4.9 1 1\ne 1.9 2.2 0.7\ne -0.5 3.99 -0.9\n", 4, 1, 1, {{{1, 2}, {0, 3}}}},
      {"strtod takes the longest number prefix", "p 1e2 7x 0x3\ne 0x1 1e1 +2\ne \t5 abc 1junk\ne 2.5e0 \t 1,5\n", 100, 7, 3,
       {{}, {{5, 0}, {2, 0}}, {{1, 10}}}},
      {"int limits fit", "p 2147483647.9 -2147483648.5 2\ne 0 2147483646 1\n", 2147483647, -2147483648, 2,
       {{}, {{0, 2147483646}}}},
      {"a carriage return ends the last field", "p 3 1 2\ne 0 2 1\r\n", 3, 1, 2, {{}, {{0, 2}}}},
      {"two spaces make an empty field that shifts the rest", "p 5 1 3\ne 1  2 3\n", 5, 1, 3, {{}, {}, {{1, 0}}}},
      {"two spaces in the problem line", "p  5 6 7\n", 0, 5, 6, {{}, {}, {}, {}, {}, {}}},
      {"an empty fourth field reads 0", "p 3 1 \n", 3, 1, 0, {}},
      {"trailing space adds a harmless fifth field", "p 5 1 4 \ne 1 2 3 \n", 5, 1, 4, {{}, {}, {}, {{1, 2}}}},
      {"fields after the fourth ignored", "p 5 1 2 99 x\ne 1 2 1 9 9\n", 5, 1, 2, {{}, {{1, 2}}}},
      {"last line without newline", "p 3 1 1\ne 0 2 0", 3, 1, 1, {{{0, 2}}}},
      {"second problem line appends lists and replaces the counts", "p 3 1 1\ne 0 2 0\np 4 5 2\ne 3 0 2\ne 1 1 0\n",
       4, 5, 2, {{{0, 2}, {1, 1}}, {}, {{3, 0}}}},
      // The lists of an earlier problem line stay addressable after a smaller L.
      {"label of an earlier problem line's lists", "p 3 0 3\np 3 0 1\ne 0 1 3\n", 3, 0, 1, {{}, {}, {}, {{0, 1}}}},
      {"second problem line may raise V", "p 2 1 1\ne 0 1 0\np 5 0 0\n", 5, 0, 0, {{{0, 1}}}},
      {"second problem line may keep V at the largest endpoint plus one", "p 5 1 1\ne 0 3 0\np 4 0 0\n", 4, 0, 0,
       {{{0, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.text);
    // The operands of the message are evaluated only when the assertion fails, that is, when error
    // holds a value to dereference.
    ASSERT_FALSE(parsed.error.has_value()) << parsed.error->line << ": " << parsed.error->message;
    EXPECT_EQ(parsed.V, c.V);
    EXPECT_EQ(parsed.E, c.E);
    EXPECT_EQ(parsed.L, c.L);
    // The comparison includes the number of lists, so a missing or surplus empty list at the end
    // fails too.
    EXPECT_EQ(parsed.edges, c.edges);
  }
}

TEST(ParseInstance, CrLfLoadsLikeLf) {
  const std::string lf = "c an instance\np 4 3 3\ne 0 1 0\n\ne 1 2 2\ne 2 3 1\nc end";
  std::string crlf;
  // The blank line turns into a lone carriage return, and "c end" gets none because it has no
  // newline to replace.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const Parsed fromLf = Parse(lf);
  const Parsed fromCrLf = Parse(crlf);
  ASSERT_FALSE(fromLf.error.has_value());
  ASSERT_FALSE(fromCrLf.error.has_value());
  // The lists are compared with a literal as well as with the LF result, so the same mistake in
  // both loads would still be noticed.
  EXPECT_EQ(fromCrLf.edges, (EdgesByLabel{{{0, 1}}, {{2, 3}}, {{1, 2}}}));
  EXPECT_EQ(fromCrLf.edges, fromLf.edges);
  EXPECT_EQ(std::make_tuple(fromCrLf.V, fromCrLf.E, fromCrLf.L), std::make_tuple(4, 3, 3));
}

// Lines and fields longer than any read buffer, and lines cut by a buffer boundary.
TEST(ParseInstance, LinesLongerThanTheReadBuffer) {
  const std::size_t mebibyte = std::size_t{1} << 20;
  std::string text = "p 3 3 2\n";
  text += "c " + std::string(mebibyte + 17, 'x') + "\n";
  text += "e 0 1 0 " + std::string(mebibyte, 'y') + "\n";                 // long ignored fifth field
  // With 127 zeros and one digit, both fields have 128 characters and read as 2 and 1, so the line
  // adds {1, 2} to list 1.
  text += "e 1 " + std::string(127, '0') + "2 " + std::string(127, '0') + "1\n";  // the longest numbers
  // Short edge lines across the next boundaries, wherever a buffer of a power-of-two size ends.
  while (text.size() < 6 * mebibyte) text += "e 2 0 0\n";
  // The last edge goes to list 1 without a newline after it. Finding it there shows that reading
  // went on to the very end of the text.
  const Parsed parsed = Parse(text + "e 0 2 1");
  ASSERT_FALSE(parsed.error.has_value()) << parsed.error->line << ": " << parsed.error->message;
  ASSERT_EQ(parsed.edges.size(), 2u);
  ASSERT_EQ(parsed.edges[1], (Edges{{1, 2}, {0, 2}}));
  EXPECT_EQ(parsed.edges[0].front(), std::make_pair(0, 1));
  // Entry 0 is the edge {0, 1} with the long fifth field, so the short lines start at index 1.
  for (std::size_t i = 1; i < parsed.edges[0].size(); ++i) {
    // ASSERT ends the test at the first wrong edge. EXPECT could print hundreds of thousands of
    // failures here.
    ASSERT_EQ(parsed.edges[0][i], std::make_pair(2, 0)) << "edge " << i;
  }
  // Every short line was read once: the count of lines that follow the long ones.
  const std::size_t firstShort = text.find("\ne 2 0 0\n");
  ASSERT_NE(firstShort, std::string::npos);
  // The match begins at the newline before the first short line, hence the extra - 1. "e 2 0 0\n"
  // has 8 characters, so the rest divided by 8 is the number of short lines.
  const std::size_t shortLines = (text.size() - firstShort - 1) / 8;
  EXPECT_EQ(parsed.edges[0].size(), 1 + shortLines);

  // The line number of an error counts the long lines as one line each.
  const Parsed late = Parse("p 3 1 1\n" + std::string(3 * mebibyte, 'c') + "\n\ne 0 3 0\n");
  ASSERT_TRUE(late.error.has_value());
  EXPECT_EQ(late.error->line, 4u);
  EXPECT_EQ(late.error->message, "vertex 3 is outside 0..2");
}

TEST(ParseInstance, MalformedLineAndReason) {
  for (const MalformedInstance& c : MalformedInstances()) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.text);
    // ASSERT rather than EXPECT, because the next two lines dereference error.
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_EQ(parsed.error->message, c.reason);
  }
}

}  // namespace

}  // namespace mlst
