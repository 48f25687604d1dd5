// The loader's bounds: number fields longer than any number needs, lines that run on
// past every read chunk, and carriage returns that do not end a line.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "core/instance.h"

namespace mlst {

namespace {

// The counts are dropped and the edges go to the caller's lists. Those must be empty at the call,
// since a problem line appends its lists to what is there.
std::optional<InstanceError> ParseText(const std::string& text, EdgesByLabel& edges) {
  std::istringstream in(text);
  int E = 0, V = 0, L = 0;
  return ParseInstance(in, edges, E, V, L);
}

TEST(LoaderBounds, RefusedLinesAndTheirReasons) {
  // A field made of zeros alone is still a readable 0, so in the cases below it is the length and
  // not the value that gets the line refused.
  const std::string mebibyte(std::size_t{1} << 20, '0');
  struct Case {
    const char* name;
    std::string text;
    std::size_t line;
    std::string message;
  };
  const std::vector<Case> cases{
      {"a field of 129 characters", "p 3 1 1\ne 0 " + std::string(128, '0') + "1 0\n", 2,
       "number '" + std::string(40, '0') + "...' is longer than 128 characters"},
      {"a field of a mebibyte across read chunks", "p 3 1 1\nc\ne 0 1 " + mebibyte + "\n", 3,
       "number '" + std::string(40, '0') + "...' is longer than 128 characters"},
      {"a problem line that never ends", "p " + mebibyte + " 1 1 " + mebibyte, 1,
       "number '" + std::string(40, '0') + "...' is longer than 128 characters"},
      {"CR-only line ends", "p 3 2 1\re 0 1 0\re 1 2 0\r", 1,
       "carriage return inside the line (line ends must be LF or CR LF)"},
      {"a CR inside an edge line", "p 3 2 1\ne 0 1 0\ne 1\r2 0\n", 3,
       "carriage return inside the line (line ends must be LF or CR LF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgesByLabel edges;
    const std::optional<InstanceError> error = ParseText(c.text, edges);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(LoaderBounds, LongLinesThatAreReadOrSkipped) {
  const std::string mebibytes(std::size_t{3} << 20, 'x');
  struct Case {
    const char* name;
    std::string text;
    EdgesByLabel edges;
  };
  // The sign counts towards the length: "+", 126 zeros and "2" make exactly 128 characters and
  // read as 2. The limit does not apply to comments or to fields after the fourth, and a carriage
  // return inside a comment is accepted.
  const std::vector<Case> cases{
      {"fields of 128 characters", "p 3 1 1\ne " + std::string(127, '0') + "1 " + "+" + std::string(126, '0') + "2 0\n",
       {{{1, 2}}}},
      {"a long comment, a CR in it", "p 3 1 1\nc " + mebibytes + "\r" + mebibytes + "\ne 0 1 0\n", {{{0, 1}}}},
      {"a long fifth field across read chunks", "p 3 1 1\ne 1 2 0 " + mebibytes + "\ne 0 1 0\n", {{{1, 2}, {0, 1}}}},
      {"a CR LF after a long fifth field", "p 3 1 1\ne 1 2 0 " + mebibytes + "\r\ne 0 1 0\r\n", {{{1, 2}, {0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgesByLabel edges;
    const std::optional<InstanceError> error = ParseText(c.text, edges);
    ASSERT_FALSE(error.has_value()) << error->line << ": " << error->message;
    EXPECT_EQ(edges, c.edges);
  }
}

TEST(LoaderBounds, ExcerptCutsAfterFortyCharacters) {
  // Forty characters pass unchanged, while 41 become the first 40 plus "...". Control characters
  // such as CR and NUL turn into "?". The explicit length 3 keeps the "b" behind the NUL, where a
  // plain literal would end.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"3,1\r", "3,1?"},
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), std::string(40, 'a') + "..."},
      {std::string("a\0b", 3), "a?b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Excerpt(text), expected);
}

}  // namespace

}  // namespace mlst
