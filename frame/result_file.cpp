/*
 * Reads result files back and checks them strictly before their labels are used. ReadStartSet
 * calls ReadResultFile, which bounds the size, checks the seconds line and passes the first line
 * to ParseLabelList; CheckLabelRange then tests the labels against the instance. Refusals are
 * thrown as LabelSetError, and the outer functions put the path in front of messages that lack it.
 */
#include "frame/result_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>

#include "core/instance.h"
#include "core/label_set.h"

namespace mlst {

namespace {

void DropCarriageReturn(std::string& line) {
  // Lets a file with CRLF line ends read like one with plain newlines.
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

// Labels joined by "," as the solvers write them; an empty text is the empty set.
std::vector<int> ParseLabelList(const std::string& text) {
  std::vector<int> labels;
  if (text.empty()) return labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Skips a leading minus sign. A lone "-" then has no digits left and is refused, as is the
    // empty item in "3,,7" or after the comma in "3,".
    std::size_t digits = item.size() > 0 && item[0] == '-' ? 1 : 0;
    bool numeric = digits < item.size();
    for (std::size_t i = digits; i < item.size(); ++i) numeric = numeric && item[i] >= '0' && item[i] <= '9';
    if (!numeric) {
      throw LabelSetError{"'" + Excerpt(item) + "' in the label list '" + Excerpt(text) + "' is not a label number"};
    }
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would refuse a good
    // label.
    errno = 0;
    const long long value = std::strtoll(item.c_str(), nullptr, 10);
    if (errno == ERANGE || value < -2147483648LL || value > 2147483647LL) {
      throw LabelSetError{"label " + Excerpt(item) + " does not fit a 32-bit integer"};
    }
    labels.push_back(static_cast<int>(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return labels;
}

std::optional<std::vector<int>> ReadResultFile(const std::string& path, int L) {
  struct stat status {};
  // A directory opens like a file on Linux and then reads as nothing.
  const bool directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open() || directory) throw LabelSetError{"cannot read the result file " + path};
  // Each label at most 11 characters with its comma; a seconds line of any sane length.
  const std::uint64_t longest = 11 * static_cast<std::uint64_t>(L > 0 ? L : 0) + 4096;
  std::string text;
  try {
    // Up to one chunk past the bound, so that a longer file is told apart without being held.
    char chunk[1 << 16];
    // The last read usually comes up short and sets the fail state, yet its bytes count; gcount
    // tells how many to append. That is why only bad() is an error below.
    while (in && text.size() <= longest) {
      in.read(chunk, sizeof chunk);
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
  } catch (const std::bad_alloc&) {
    throw LabelSetError{"not enough memory to read the result file " + path};
  }
  if (in.bad()) throw LabelSetError{"cannot read the result file " + path};
  if (text.size() > longest) {
    throw LabelSetError{path + " is not a result file: longer than any result of this instance"};
  }
  const std::size_t newline = text.find('\n');
  if (newline == std::string::npos) {
    throw LabelSetError{path + " is not a result file: no seconds line after the labels"};
  }
  std::string seconds = text.substr(newline + 1);
  if (!seconds.empty() && seconds.back() == '\n') seconds.pop_back();
  DropCarriageReturn(seconds);
  char* end = nullptr;
  const double value = std::strtod(seconds.c_str(), &end);
  // The whole line must be one finite, non-negative number: "1.5s" stops at the "s", and a further
  // line stops at its newline. "inf" and "nan" parse but are refused as not finite.
  if (seconds.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
    throw LabelSetError{path + " is not a result file: the seconds line '" + Excerpt(seconds) + "' is not a time"};
  }
  std::string first = text.substr(0, newline);
  DropCarriageReturn(first);
  // Only a line that is exactly "-1" means that no set was found. An empty line is a result too,
  // the empty set, and "-1,3" goes on to the parser.
  if (first == "-1") return std::nullopt;
  try {
    return ParseLabelList(first);
  } catch (const LabelSetError& error) {
    throw LabelSetError{path + ": " + error.message};
  }
}

void CheckLabelRange(const std::vector<int>& labels, int L) {
  // An empty problem text means that the labels passed.
  if (std::string problem = LabelSetProblem(labels, L); !problem.empty()) throw LabelSetError{std::move(problem)};
}

std::vector<int> ReadStartSet(const std::string& path, int L) {
  const std::optional<std::vector<int>> labels = ReadResultFile(path, L);
  // A start set needs actual labels, so the "-1" result that ReadResultFile accepts is refused
  // here.
  if (!labels) throw LabelSetError{path + ": the run that wrote this result found no label set"};
  try {
    CheckLabelRange(*labels, L);
  } catch (const LabelSetError& error) {
    throw LabelSetError{path + ": " + error.message};
  }
  return *labels;
}

}  // namespace mlst
