/*
 * Turns the first line of a result file into a list of distinct label numbers, or into one line
 * that says why it cannot. The line is cut at its commas, LabelNumber checks the form and range of
 * each item, and a table of seen labels catches repeats.
 */
#include "search/init_file.h"

#include <sys/stat.h>

#include <fstream>

namespace {

// The label number of `item`, or -1 when it is not a decimal number below L.
long long LabelNumber(const std::string& item, int L) {
  // Ten digits are enough for any int and cannot overflow the long long; a longer item is refused
  // even if it only has leading zeros.
  if (item.empty() || item.size() > 10) return -1;
  long long value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value < L ? value : -1;
}

}  // namespace

std::optional<std::string> ReadInitialSet(const std::string& path, int L, std::vector<int>& labels) {
  struct stat status {};
  // A directory opens like a file on Linux and then reads as nothing.
  const bool directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open() || directory) return path + ": the initial result file cannot be read";
  std::string line;
  std::getline(in, line);
  if (in.bad()) return path + ": the initial result file cannot be read";
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line == "-1") return path + ": the run that wrote this result found no label set";
  labels.clear();
  // Without this return the loop would take the empty line as one empty item and refuse it. An
  // empty file ends here too.
  if (line.empty()) return std::nullopt;
  std::vector<bool> seen(static_cast<std::size_t>(L > 0 ? L : 0), false);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    const std::string item = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const long long label = LabelNumber(item, L);
    if (label < 0) {
      const std::string shown = item.size() > 40 ? item.substr(0, 40) + "..." : item;
      return path + ": '" + shown + "' is not a label of the instance (0.." + std::to_string(L - 1) + ")";
    }
    if (seen[static_cast<std::size_t>(label)]) return path + ": label " + item + " appears twice";
    seen[static_cast<std::size_t>(label)] = true;
    labels.push_back(static_cast<int>(label));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}
