// The readers of the public instance formats: what each reads, the line and reason of
// each refusal, the format detection, and that whatever they accept loads with the
// solvers' loader, on hand-made and on randomly damaged texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/instance.h"
#include "tools/convert/convert.h"

namespace mlst {

namespace {

// The problem and edge lines of a converted text, without the comments.
std::string Body(const std::string& text) {
  std::istringstream in(text);
  std::string line, body;
  while (std::getline(in, line)) {
    // rfind with position 0 matches only at the start of the line. getline has removed the
    // newline, so it is added back, even to a last line that had none.
    if (line.rfind("c ", 0) != 0) body += line + "\n";
  }
  return body;
}

ConvertOptions Options(std::optional<SourceFormat> from = std::nullopt, std::optional<int> base = std::nullopt,
                       bool ignoreEdgeCount = false) {
  // With no arguments both optionals stay empty, which leaves the format and the numbering base to
  // be found from the text.
  ConvertOptions options;
  options.from = from;
  options.base = base;
  options.ignoreEdgeCount = ignoreEdgeCount;
  return options;
}

struct Accepted {
  const char* name;
  std::string text;
  ConvertOptions options;
  // Where options.from is empty, this is the format that detection must arrive at.
  SourceFormat format;
  std::string body;                   // the expected problem and edge lines
  std::vector<std::string> comments;  // comment lines that must be present
};

TEST(Convert, ReadsEachFormatIntoThePackageNumbering) {
  const std::vector<Accepted> cases{
      {"col, 1-based, blank lines and CR LF", "3 2 2\r\n\r\n1 2 1\r\n2 3 2\r\n\r\n", Options(), SourceFormat::kCol,
       "p 3 2 2\ne 0 1 0\ne 1 2 1\n", {"numbering 1-based (from line 4, vertex 3)"}},
      {"col, 0-based with a fourth header number", "3\t2 2 7\n0 1 1\n1 2 0\n", Options(), SourceFormat::kCol,
       "p 3 2 2\ne 0 1 1\ne 1 2 0\n", {"header 3 2 2 7", "numbering 0-based (from line 2, vertex 0)"}},
      {"col, label 0 alone tells 0-based", "4 1 3\n1 2 0\n", Options(), SourceFormat::kCol, "p 4 1 3\ne 1 2 0\n",
       {"numbering 0-based (from line 2, label 0)"}},
      {"col, the top label alone tells 1-based", "4 1 3\n1 2 3\n", Options(), SourceFormat::kCol,
       "p 4 1 3\ne 0 1 2\n", {"numbering 1-based (from line 2, label 3)"}},
      {"col, header in a comment and e lines", "c 3 2 2\nc 1 1\ne 0 1 0\ne 1 2 1\n", Options(), SourceFormat::kCol,
       "p 3 2 2\ne 0 1 0\ne 1 2 1\n", {"header c 3 2 2"}},
      {"col, nothing tells: 1-based by default", "4 1 3\n1 2 1\n", Options(), SourceFormat::kCol,
       "p 4 1 3\ne 0 1 0\n", {"numbering 1-based (the format's default: no edge line tells)"}},
      {"col, base given", "4 1 3\n1 2 1\n", Options(std::nullopt, 0), SourceFormat::kCol, "p 4 1 3\ne 1 2 1\n",
       {"numbering 0-based (as given)"}},
      {"col, no edges", "5 0 2\n", Options(), SourceFormat::kCol, "p 5 0 2\n", {"density 0"}},
      {"col, a short edge count accepted", "3 5 2\n1 2 1\n", Options(std::nullopt, std::nullopt, true),
       SourceFormat::kCol, "p 3 1 2\ne 0 1 0\n", {"edges: the header declares 5, the file has 1"}},
      {"dmcs with comments and more header numbers", "c by hand\np some/name 3 2 2 1 2\n\ne 1 2 2\ne 3 2 1\n",
       Options(), SourceFormat::kDmcs, "p 3 2 2\ne 0 1 1\ne 2 1 0\n", {"header p some/name 3 2 2 1 2"}},
      {"names in the order of the vertex line", "B A C\nx A B\ny C A\nx C C\n", Options(), SourceFormat::kNames,
       "p 3 3 2\ne 1 0 0\ne 2 1 1\ne 2 2 0\n",
       {"vertex 0 B", "vertex 1 A", "vertex 2 C", "label 0 x", "label 1 y"}},
      {"names 0..n-1 keep their numbers", "2 0 1\nL7 2 1\nL3 0 2\n", Options(), SourceFormat::kNames,
       "p 3 2 2\ne 2 1 0\ne 0 2 1\n", {"vertices numbered as named", "label 0 L7", "label 1 L3"}},
      {"names 1..n are shifted down", "3 1 2\nA 3 1\n", Options(), SourceFormat::kNames, "p 3 1 1\ne 2 0 0\n",
       {"vertices numbered as named, minus 1", "density 0.3333"}},
      // 0 2 3 is neither 0..2 nor 1..3: the names are numbered in order.
      {"names with a gap are numbered in order", "0 2 3\nA 3 0\n", Options(), SourceFormat::kNames,
       "p 3 1 1\ne 2 0 0\n", {"vertex 1 2"}},
      {"names forced on a text that looks like col", "1 2 3\n1 2 3\n", Options(SourceFormat::kNames),
       SourceFormat::kNames, "p 3 1 1\ne 1 2 0\n", {}},
      {"names of the longest length, and bytes past ASCII", "A " + std::string(255, 'v') + "\n\xc3\xa9t\xc3\xa9 A A\n",
       Options(), SourceFormat::kNames, "p 2 1 1\ne 0 0 0\n",
       {"vertex 1 " + std::string(255, 'v'), "label 0 \xc3\xa9t\xc3\xa9"}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const auto converted = Convert(c.text, "in.file", c.options);
    // The streamed text is evaluated only when the assertion fails. At that point the variant does
    // hold a ConvertError, so std::get does not throw.
    ASSERT_TRUE(std::holds_alternative<ConvertedInstance>(converted))
        << std::get<ConvertError>(converted).line << ": " << std::get<ConvertError>(converted).message;
    const ConvertedInstance& instance = std::get<ConvertedInstance>(converted);
    EXPECT_EQ(instance.format, c.format);
    const std::string text = FormatInstance(instance);
    EXPECT_EQ(Body(text), c.body);
    // The source line has to be the very first one, hence the search at position 0 only.
    EXPECT_EQ(text.rfind(std::string("c source ") + FormatName(c.format) + " in.file\n", 0), 0u) << text;
    // The density follows the source line: the share of vertex pairs an edge joins.
    EXPECT_NE(text.find("\nc density "), std::string::npos) << text;
    for (const std::string& comment : c.comments) {
      // The newlines on both sides make this match a whole line, so "density 0" is not satisfied
      // by "density 0.3333".
      EXPECT_NE(text.find("\nc " + comment + "\n"), std::string::npos) << comment << " missing in\n" << text;
    }
    // The loader reads the same counts and edges.
    std::istringstream in(text);
    EdgesByLabel edgesByLabel;
    int E = 0, V = 0, L = 0;
    // The result is empty on success; the edges and the three counts come back through the
    // reference arguments.
    const auto error = ParseInstance(in, edgesByLabel, E, V, L);
    ASSERT_FALSE(error) << error->line << ": " << error->message;
    EXPECT_EQ(V, instance.V);
    EXPECT_EQ(E, instance.E);
    EXPECT_EQ(L, instance.L);
    std::size_t loaded = 0;
    // The loader groups edges by label, so the group sizes are summed to show that no edge was
    // lost.
    for (const auto& edges : edgesByLabel) loaded += edges.size();
    EXPECT_EQ(loaded, instance.edges.size());
  }
}

struct Refused {
  std::string text;
  ConvertOptions options;
  std::size_t line;
  std::string message;
};

TEST(Convert, RefusesWhatDoesNotFitWithItsLine) {
  // Forcing the format makes that reader give the refusal. Left to detection, a broken col header
  // could pass for another format, as the two numbers of "1 2" do for names.
  const ConvertOptions col = Options(SourceFormat::kCol);
  const ConvertOptions dmcs = Options(SourceFormat::kDmcs);
  const ConvertOptions names = Options(SourceFormat::kNames);
  const std::vector<Refused> cases{
      {"", Options(), 1, "the file has no content to tell its format by"},
      {"\n\n", col, 2, "no header line 'n m l'"},
      {"3 x 2\n1 2 1\n", col, 1, "a col header is 'n m l' (whole numbers), not '3 x 2'"},
      {"3 2\n", col, 1, "a col header is 'n m l' (whole numbers), not '3 2'"},
      {"3 2 2\n1 2\n", col, 2, "a col edge line is 'u v label', not '1 2'"},
      {"3 1 2\n1 2 1 5\n", col, 2, "a col edge line is 'u v label', not '1 2 1 5'"},
      {"3 1 2\n1 x 1\n", col, 2, "'x' is not a whole number"},
      {"3 1 2\n1 2.0 1\n", col, 2, "'2.0' is not a whole number"},
      {"3 1 2\n1 2 99999999999\n", col, 2, "number 99999999999 does not fit a 32-bit integer"},
      {"3 1 2\n1 2 2147483648\n", col, 2, "number 2147483648 does not fit a 32-bit integer"},
      {"3000000000 1 2\n", col, 1, "number 3000000000 does not fit a 32-bit integer"},
      {"-3 1 2\n", col, 1, "number of vertices -3 is negative"},
      {"3 -1 2\n", col, 1, "number of edges -1 is negative"},
      {"3 1 -2\n", col, 1, "number of labels -2 is negative"},
      {"3 2 2\n1 2 1\n2 4 1\n", col, 3, "unknown vertex 4: the vertices are 1..3"},
      {"3 2 2\n0 1 1\n1 3 1\n", col, 3, "mixed bases: vertex 3 is 1-based, but line 2 has vertex 0, 0-based"},
      {"3 2 2\n1 2 2\n\n1 0 1\n", col, 4, "mixed bases: vertex 0 is 0-based, but line 2 has label 2, 1-based"},
      {"3 1 2\n1 2 3\n", col, 2, "unknown label 3: the labels are 1..2"},
      {"3 1 2\n1 2 -1\n", col, 2, "unknown label -1: the labels are 1..2"},
      {"3 1 2\n1 2 2\n", Options(SourceFormat::kCol, 0), 2, "unknown label 2: the labels are 0..1"},
      {"0 1 2\n1 1 1\n", col, 2, "vertex 1 given, but the header declares no vertices"},
      {"0 1 2\n0 0 1\n", col, 2, "vertex 0 given, but the header declares no vertices"},
      {"3 1 0\n1 2 0\n", col, 2, "label 0 given, but the header declares no labels"},
      {"3 1 0\n1 2 1\n", col, 2, "label 1 given, but the header declares no labels"},
      {"\n3 3 2\n1 2 1\n2 3 2\n", col, 2, "the header declares 3 edges, but the file has 2 edge lines (--ignore-edge-count takes the edge lines as they are)"},
      {"3 1 2\n1 2 1\n2 3 2\n", col, 1, "the header declares 1 edges, but the file has 2 edge lines (--ignore-edge-count takes the edge lines as they are)"},
      {"p 3 1 2\ne 1 2 1\n", dmcs, 1,
       "the problem line has no name: 'p NAME n m l' (this looks like the package's own format)"},
      {"p x 3 1\n", dmcs, 1, "a problem line is 'p NAME n m l', not 'p x 3 1'"},
      {"p x 3 1 2\ne 1 2 1\np y 3 1 2\n", dmcs, 3, "a second problem line; the first is line 1"},
      {"c x\ne 1 2 1\np x 3 1 2\n", dmcs, 2, "edge line comes before the problem line"},
      {"p x 3 1 2\ne 1 2\n", dmcs, 2, "an edge line is 'e u v label', not 'e 1 2'"},
      {"p x 3 1 2\na 1 2 1\n", dmcs, 2, "'a 1 2 1' is none of the lines c, p and e"},
      {"c only\n", dmcs, 1, "no problem line 'p NAME n m l'"},
      {"p x 3 1 2\ne 1 4 1\n", dmcs, 2, "unknown vertex 4: the vertices are 1..3"},
      {"", names, 1, "no vertex line"},
      {"A B A\n", names, 1, "vertex name 'A' appears twice"},
      {"A B\nx A C\n", names, 2, "unknown vertex 'C': it is not on the vertex line 1"},
      {"\nA B\n\nx A B extra\n", names, 4, "an edge line is 'label u v', not 'x A B extra'"},
      {"A B\nx A\n", names, 2, "an edge line is 'label u v', not 'x A'"},
      {"A B\nx A \x01\x02\n", names, 2, "unknown vertex '?" "?': it is not on the vertex line 1"},
      // Bytes that no text holds, and names that no real instance has.
      {std::string("3 2 2\n1 2 1\n2 3\0 2\n", 17), Options(), 3, "a NUL byte: the file is not text"},
      {std::string("\0\0\0\0", 4), names, 1, "a NUL byte: the file is not text"},
      {std::string("A B\nx A B\n\n\0", 13), names, 4, "a NUL byte: the file is not text"},
      {"A \x7f" "B\nx A B\n", names, 1, "vertex name '?B' holds the control byte 0x7f"},
      {"A B\nx\x1b[2J A B\n", names, 2, "label name 'x?[2J' holds the control byte 0x1b"},
      {"A " + std::string(256, 'v') + "\nx A B\n", names, 1,
       "vertex name '" + std::string(40, 'v') + "...' is 256 bytes long; a name has at most 255"},
      {"A B\n" + std::string(300, 'x') + " A B\n", names, 2,
       "label name '" + std::string(40, 'x') + "...' is 300 bytes long; a name has at most 255"},
      {"p na\x01me 3 1 2\ne 1 2 1\n", dmcs, 1, "problem name 'na?me' holds the control byte 0x01"},
      {"p x 3 1 2 " + std::string(1000, '7') + "\x02\ne 1 2 1\n", dmcs, 1,
       "problem line field '" + std::string(40, '7') + "...' is 1001 bytes long; a name has at most 255"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    const auto converted = Convert(c.text, "in.file", c.options);
    // This must stop the test on failure, since std::get below would throw on a text that was
    // accepted.
    ASSERT_TRUE(std::holds_alternative<ConvertError>(converted));
    const ConvertError& error = std::get<ConvertError>(converted);
    EXPECT_EQ(error.line, c.line);
    // Messages are compared whole, so their wording is fixed here. Control bytes appear as '?',
    // and an overlong name is cut to 40 bytes while its full length is still given. The last row
    // has 1000 digits and a control byte and is refused for its 1001 bytes, so length is checked
    // before content.
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(Convert, DetectsTheFormatFromTheFirstLines) {
  struct Case {
    std::string text;
    // Empty when the text has nothing but white space.
    std::optional<SourceFormat> format;
  };
  // A first line of three or four whole numbers can be a col header, but two or six cannot, so "1
  // 2" and "1 2 3 4 5 6" are vertex names. A header alone, "10 9 5", is still col. A problem line
  // without a name is detected as dmcs, and it is that reader which then refuses it with its own
  // message.
  const std::vector<Case> cases{
      {"10 9 5\n\n1 3 4\n", SourceFormat::kCol},
      {"10 9 5 2\n0 3 4\n", SourceFormat::kCol},
      {"c 10 9 5\nc 3 2 1 2 1\ne 0 4 0\n", SourceFormat::kCol},
      {"10 9 5\n", SourceFormat::kCol},
      {"c comment\np name 20 38 20 1 20\ne 6 5 19\n", SourceFormat::kDmcs},
      {"p 6 9 4\ne 0 1 0\n", SourceFormat::kDmcs},
      {"A B C\na A B\n", SourceFormat::kNames},
      {"16 17 18 19 0 1\nLabel34 13 12\n", SourceFormat::kNames},
      {"1 2 3 4 5 6\nA 1 2\n", SourceFormat::kNames},
      {"1 2\n", SourceFormat::kNames},
      {"\n \n\t\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DetectFormat(c.text), c.format);
  }
  // Goes from name to format and back, so the two functions must agree on every spelling.
  for (const char* name : {"col", "dmcs", "names"}) EXPECT_EQ(FormatName(*FormatFromName(name)), std::string(name));
  EXPECT_FALSE(FormatFromName("DIMACS"));
}

// Random damage to valid texts of every format: each result is either a refusal that
// names a line of the text, or an instance that the loader reads with the same counts.
TEST(Convert, DamagedTextsGiveALineOrALoadableInstance) {
  // One text for each way of writing an instance, including the col form with its header in a
  // comment. All describe 4 vertices, 3 edges and 2 labels.
  const std::vector<std::string> seeds{
      "4 3 2\n\n1 2 1\n2 3 2\n3 4 1\n",
      "c 4 3 2\nc 2 1\ne 0 1 0\ne 1 2 1\ne 2 3 0\n",
      "c x\np name 4 3 2 1 2\ne 1 2 1\ne 2 3 2\ne 3 4 1\n",
      "A B C D\nx A B\ny B C\nx C D\n",
  };
  // Mostly bytes that mean something to the readers: digits, separators, line letters and the
  // minus sign. The last two are a control byte and a byte past ASCII.
  const std::string alphabet = "0123456789 \n\r\tcpe-x\x01\xff";
  // The seed is fixed and the numbers are reduced with % instead of a library distribution, whose
  // results differ between implementations. A failing round can therefore be repeated anywhere.
  std::mt19937 engine(7);
  for (int round = 0; round < 4000; ++round) {
    // The seeds take turns, so each gets 1000 of the 4000 rounds.
    std::string text = seeds[round % seeds.size()];
    const int edits = 1 + static_cast<int>(engine() % 4);
    for (int k = 0; k < edits; ++k) {
      // The range includes the end of the text, so an insertion can append. Erasing and
      // overwriting skip that position, as there is no byte there. The + 1 also keeps the divisor
      // above zero.
      const std::size_t at = engine() % (text.size() + 1);
      // Drawn even when the edit turns out to be an erasure, so each edit uses three random
      // numbers.
      const char c = alphabet[engine() % alphabet.size()];
      switch (engine() % 3) {
        case 0:
          text.insert(text.begin() + at, c);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text[at] = c;
      }
    }
    SCOPED_TRACE(text);
    // The format is left to detection, so damage to the first lines may move a text to a different
    // reader.
    const auto converted = Convert(text, "in", Options());
    if (const auto* error = std::get_if<ConvertError>(&converted)) {
      // One more than the newlines, so a text that ends in a newline may also have its empty last
      // line reported.
      const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      EXPECT_GE(error->line, 1u);
      EXPECT_LE(error->line, lines);
      EXPECT_FALSE(error->message.empty());
      // A message stays on one line even when it quotes damaged input.
      EXPECT_EQ(error->message.find('\n'), std::string::npos);
      continue;
    }
    const ConvertedInstance& instance = std::get<ConvertedInstance>(converted);
    std::istringstream in(FormatInstance(instance));
    EdgesByLabel edgesByLabel;
    int E = 0, V = 0, L = 0;
    const auto error = ParseInstance(in, edgesByLabel, E, V, L);
    // This is the main promise: whatever the converter accepts, the loader must accept as well.
    ASSERT_FALSE(error) << error->line << ": " << error->message;
    EXPECT_EQ(V, instance.V);
    EXPECT_EQ(L, instance.L);
    std::size_t loaded = 0;
    for (const auto& edges : edgesByLabel) loaded += edges.size();
    // Compares the loader's declared edge count with the edges it really stored.
    EXPECT_EQ(loaded, static_cast<std::size_t>(E));
  }
}

}  // namespace

}  // namespace mlst
