/*
 * Splits captured console text by plain searches for newlines, blanks and fixed markers. CutRun
 * expects a head of known length, then progress lines, then a block opened by the separator line,
 * and it accepts output that breaks off at any of these points.
 */
#include "tests/support/output.h"

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a final newline `end` is npos, and substr cuts the oversized count at the end of the
    // text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Two blanks in a row give an empty word: "a  b" becomes "a", "", "b".
  for (std::size_t end; (end = line.find(' ', start)) != std::string::npos; start = end + 1) {
    words.push_back(line.substr(start, end - start));
  }
  words.push_back(line.substr(start));
  return words;
}

bool IsDecimal(const std::string& word) {
  // At most 18 digits, so an accepted word fits a signed 64-bit integer.
  if (word.empty() || word.size() > 18) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return word == "0" || word[0] != '0';
}

RunParts CutRun(const std::string& out, int headLines) {
  RunParts parts;
  std::size_t position = 0;
  for (int line = 0; line < headLines && position != std::string::npos; ++line) {
    position = out.find('\n', position);
    if (position != std::string::npos) ++position;
  }
  // Fewer than `headLines` full lines: everything is head.
  if (position == std::string::npos) {
    parts.head = out;
    return parts;
  }
  parts.head = out.substr(0, position);
  while (position < out.size() && out.compare(position, kSeparatorLine.size(), kSeparatorLine) != 0) {
    const std::size_t end = out.find('\n', position);
    if (end == std::string::npos) {
      parts.progress.push_back(out.substr(position));
      return parts;
    }
    parts.progress.push_back(out.substr(position, end - position));
    position = end + 1;
  }
  parts.block = out.substr(position);
  return parts;
}

std::string ElapsedOf(const std::string& block) {
  const std::string key = "elapsed time: ";
  const std::size_t start = block.find(key);
  if (start == std::string::npos) return "(none)";
  const std::size_t end = block.find('\n', start);
  if (end == std::string::npos) return "(none)";
  return block.substr(start + key.size(), end - start - key.size());
}
