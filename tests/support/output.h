// Pieces of a program's console output, for the end-to-end tests of the search programs.
#pragma once

#include <string>
#include <vector>

// The summary block's separator, with its newline. Defined here so that tests can build
// their own constants from it during static initialization.
inline const std::string kSeparatorLine = "----------------------\n";

// The lines of `text`, without their newlines; a last line without one counts too.
std::vector<std::string> Lines(const std::string& text);

// The words of `line` between single blanks.
std::vector<std::string> Words(const std::string& line);

// Decimal digits without a leading zero.
bool IsDecimal(const std::string& word);

// A finished run cut into its parts: the lines before the search, the progress lines
// and the summary block from its first separator on.
struct RunParts {
  std::string head;
  std::vector<std::string> progress;
  std::string block;
};

// Cuts `out` after its first `headLines` lines, then at the first separator line.
RunParts CutRun(const std::string& out, int headLines);

// The number printed after "elapsed time: ", or "(none)".
std::string ElapsedOf(const std::string& block);
