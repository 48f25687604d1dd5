// Malformed instance texts with the line and reason the loader must give for each. One
// table drives every level that reports them: the parser's own test, and every program
// end to end (as "path:line: reason").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One refused text and the single complaint expected for it. Texts may hold several errors, but
// only the first one in reading order is listed, so a loader that collects or reorders errors
// would not match.
struct MalformedInstance {
  const char* name;
  // A std::string because the binary case holds NUL bytes, the first of them at position 0; read
  // as a C string that text would be empty.
  std::string text;
  std::size_t line;  // 1-based
  std::string reason;
};

inline std::string NonNewlineBytes() {
  std::string bytes;
  for (int round = 0; round < 16; ++round) {
    for (int byte = 0; byte < 256; ++byte) {
      // 37 is odd, so within a round the 256 values of `byte` map to 256 different values; `round`
      // shifts the sequence so that the rounds differ.
      const int value = (byte * 37 + round) % 256;
      // A computed newline is stored as 0. In round 0 that happens at byte 194: 194 * 37 = 7178,
      // which is 10 modulo 256.
      if (byte != '\n') bytes += static_cast<char>(value == '\n' ? 0 : value);
    }
  }
  return bytes;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
inline const std::vector<MalformedInstance>& MalformedInstances() {
  // Starts with the quote that closes the number, so each entry supplies "number '" and the digits
  // as written in the text, such as 1e10 or 2147483648.0.
  static const std::string tooBig = "' does not fit a 32-bit integer";
  static const std::string twelveLines = [] {
    std::string text = "p 6 10 5\n";
    for (int i = 0; i < 10; ++i) text += "e " + std::to_string(i % 5) + " 5 " + std::to_string(i % 5) + "\n";
    return text + "e 0 1 9\n";
  }();
  static const std::vector<MalformedInstance> cases{
      {"edge line before the problem line", "c x\ne 0 1 0\np 2 1 1\n", 2, "edge line comes before the problem line"},
      {"edge line on the first line", "e 0 1 0\np 2 1 1\n", 1, "edge line comes before the problem line"},
      {"no problem line at all", "c only\n\nc comments\n", 3, "the file has no problem line"},
      {"no problem line, a lone e", "c nothing here\ne\n", 2, "the file has no problem line"},
      {"empty file", "", 1, "the file has no problem line"},
      {"binary bytes without a newline", NonNewlineBytes(), 1, "the file has no problem line"},
      {"problem line with three fields", "p 2 1\n", 1, "problem line has fewer than four fields"},
      {"problem line with two fields", "p \n", 1, "problem line has fewer than four fields"},
      {"edge line with three fields", "p 2 1 1\n\ne 0 1\n", 3, "edge line has fewer than four fields"},
      {"edge line with three fields and CR LF", "p 2 1 1\r\ne 0 1\r\n", 2, "edge line has fewer than four fields"},
      {"negative V", "p -1 0 1\n", 1, "number of vertices -1 is negative"},
      {"negative V reported before negative L", "p -0.9 0 -0.5\np -2 0 -3\n", 2, "number of vertices -2 is negative"},
      {"negative L", "p 2 0 -1\n", 1, "number of labels -1 is negative"},
      {"negative L on a later problem line", "p 3 1 -0.5\np 3 1 -2\n", 2, "number of labels -2 is negative"},
      {"label equal to L", "p 2 1 2\ne 0 1 2\n", 2, "label 2 is outside 0..1"},
      {"label equal to L with CR LF", "p 3 1 2\r\ne 0 1 2\r\n", 2, "label 2 is outside 0..1"},
      {"label on line 12", twelveLines, 12, "label 9 is outside 0..4"},
      {"negative label", "p 2 1 2\ne 0 1 -1\n", 2, "label -1 is outside 0..1"},
      {"label at the int limit", "p 3 1 2\ne 0 1 2147483647\n", 2, "label 2147483647 is outside 0..1"},
      {"label with L = 0", "p 2 1 0\ne 0 1 0\n", 2, "label 0 given, but the instance has no labels"},
      {"u equal to V", "p 2 1 1\ne 2 1 0\n", 2, "vertex 2 is outside 0..1"},
      {"v equal to V", "p 2 1 1\ne 0 2 0\n", 2, "vertex 2 is outside 0..1"},
      {"negative endpoint", "p 2 1 1\ne 0 -1 0\n", 2, "vertex -1 is outside 0..1"},
      {"negative first endpoint", "p 3 1 2\ne -1 0 1\n", 2, "vertex -1 is outside 0..2"},
      {"endpoint at the int limit", "p 3 1 2\ne 0 2147483647 1\n", 2, "vertex 2147483647 is outside 0..2"},
      {"endpoint with V = 0", "p 0 1 1\ne 0 0 0\n", 2, "vertex 0 given, but the instance has no vertices"},
      {"endpoint checked against the V in force, not the largest", "p 3 0 1\np 2 0 0\ne 2 0 0\n", 3,
       "vertex 2 is outside 0..1"},
      {"endpoint accepted under a larger V, then V lowered", "p 2 0 1\np 3 0 0\ne 2 1 0\np 1 0 0\ne 0 0 0\n", 4,
       "number of vertices 1 leaves out vertex 2 of an earlier edge line"},
      {"later problem line lowering V", "p 5 1 1\ne 4 0 0\np 4 0 0\n", 3,
       "number of vertices 4 leaves out vertex 4 of an earlier edge line"},
      {"number above the int range", "p 3 1 1\ne 0 1 2147483648\n", 2, "number '2147483648" + tooBig},
      {"number far above the int range", "p 3 1 1\ne 0 1 4294967296\n", 2, "number '4294967296" + tooBig},
      {"number below the int range", "p 3 -2147483649 1\n", 1, "number '-2147483649" + tooBig},
      {"endpoint below the int range", "p 3 1 2\ne -2147483649 0 1\n", 2, "number '-2147483649" + tooBig},
      {"fraction above the int range", "p 2147483648.0 1 1\n", 1, "number '2147483648.0" + tooBig},
      {"exponent", "p 1e10 1 1\n", 1, "number '1e10" + tooBig},
      {"exponent far beyond any int", "p 1e300 1 1\n", 1, "number '1e300" + tooBig},
      {"inf", "p 3 1 1\ne inf 0 0\n", 2, "number 'inf" + tooBig},
      {"inf as V", "p inf 1 1\n", 1, "number 'inf" + tooBig},
      {"-inf as L", "p 3 1 -inf\n", 1, "number '-inf" + tooBig},
      {"-infinity", "p 3 -infinity 1\n", 1, "number '-infinity" + tooBig},
      {"nan", "p 3 1 1\ne 0 nan 0\n", 2, "number 'nan" + tooBig},
      {"nan as first endpoint", "p 3 1 1\ne nan 1 0\n", 2, "number 'nan" + tooBig},
      {"only the first fault is reported", "p 3 1 1\ne 0 5 0\ne 0 1 7\n", 2, "vertex 5 is outside 0..2"},
  };
  return cases;
}
