#include "core/instance.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/memory.h"

namespace mlst {

void split(const std::string& text, char delimiter, std::vector<std::string>& fields) {
  std::size_t found = text.find(delimiter);
  if (found == std::string::npos) return;
  std::size_t start = 0;
  while (found != std::string::npos) {
    fields.push_back(text.substr(start, found - start));
    start = found + 1;
    found = text.find(delimiter, start);
  }
  fields.push_back(text.substr(start));
}

namespace {

bool FitsInt(double value) {
  // Written so that nan fails too.
  return value > -2147483649.0 && value < 2147483648.0;
}

// Plain decimal integers, the bulk of every instance, skip strtod; the value is the one
// strtod would give. A carriage return may end the field (CR LF files).
bool ConvertPlainDecimal(const char* begin, const char* end, int& value, bool& plain) {
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  std::int64_t magnitude = 0;
  while (p < end && p - digits < 11 && *p >= '0' && *p <= '9') {
    magnitude = magnitude * 10 + (*p - '0');
    ++p;
  }
  plain = p > digits && (p == end || (*p == '\r' && p + 1 == end));
  if (!plain) return false;
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

// No number needs more characters than this; a longer field is refused rather than read.
constexpr std::size_t kLongestField = 128;
// The start of a line that is kept when the line goes on past a read chunk: enough for a
// keyword and three fields of the longest length, so that what follows them (ignored
// anyway) never has to be held.
constexpr std::size_t kKeptLine = 4 * (kLongestField + 1);

// The state of one pass over an instance: what the lines read so far have established.
class InstanceParser {
 public:
  InstanceParser(EdgesByLabel& edgesByLabel, int& E, int& V, int& L) : builder_(edgesByLabel, E, V, L) {}

  // Handles one line (without its newline); returns a message when it is malformed.
  // `whole` is false when only the line's start was kept (see kKeptLine).
  std::optional<std::string> Line(const char* begin, const char* end, bool whole) {
    const char* space = static_cast<const char*>(std::memchr(begin, ' ', end - begin));
    if (space == nullptr) return std::nullopt;  // no field at all
    const std::size_t keywordLength = space - begin;
    if (keywordLength != 1 || (*begin != 'p' && *begin != 'e')) return std::nullopt;
    const bool problem = *begin == 'p';
    // A file with CR line ends would otherwise read as one problem line.
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
    if (cr != nullptr && (cr + 1 != end || !whole)) {
      return std::string("carriage return inside the line (line ends must be LF or CR LF)");
    }

    const char* field[3];
    const char* fieldEnd[3];
    const char* p = space + 1;
    bool present = true;  // whether a field starts at p
    for (int i = 0; i < 3; ++i) {
      if (!present) return std::string(problem ? "problem" : "edge") + " line has fewer than four fields";
      const char* next = static_cast<const char*>(std::memchr(p, ' ', end - p));
      field[i] = p;
      fieldEnd[i] = next == nullptr ? end : next;
      if (static_cast<std::size_t>(fieldEnd[i] - field[i]) > kLongestField) {
        return "number '" + Excerpt(field[i], fieldEnd[i]) + "' is longer than " + std::to_string(kLongestField) +
               " characters";
      }
      present = next != nullptr;
      if (present) p = next + 1;
    }
    int value[3];
    for (int i = 0; i < 3; ++i) {
      if (!ConvertField(field[i], fieldEnd[i], value[i])) {
        return "number '" + Excerpt(field[i], fieldEnd[i]) + "' does not fit a 32-bit integer";
      }
    }
    return problem ? builder_.Problem(value[0], value[1], value[2]) : builder_.Edge(value[0], value[1], value[2]);
  }

  bool SawProblemLine() const { return builder_.SawProblemLine(); }

 private:
  InstanceBuilder builder_;
};

}  // namespace

std::optional<std::string> InstanceBuilder::Problem(int vertices, int edges, int labels) {
  if (vertices < 0) return "number of vertices " + std::to_string(vertices) + " is negative";
  if (labels < 0) return "number of labels " + std::to_string(labels) + " is negative";
  if (vertices <= maxVertex_) {
    return "number of vertices " + std::to_string(vertices) + " leaves out vertex " +
           std::to_string(maxVertex_) + " of an earlier edge line";
  }
  V_ = vertices;
  E_ = edges;
  L_ = labels;
  if (labels > 0) {
    RequireMemory(edgesByLabel_.size() + static_cast<std::uint64_t>(labels),
                  sizeof(EdgesByLabel::value_type));
    edgesByLabel_.resize(edgesByLabel_.size() + labels);
  }
  sawProblemLine_ = true;
  return std::nullopt;
}

std::optional<std::string> InstanceBuilder::Edge(int u, int v, int label) {
  if (!sawProblemLine_) return std::string("edge line comes before the problem line");
  const std::size_t lists = edgesByLabel_.size();
  if (label < 0 || static_cast<std::size_t>(label) >= lists) {
    if (lists == 0) return "label " + std::to_string(label) + " given, but the instance has no labels";
    return "label " + std::to_string(label) + " is outside 0.." + std::to_string(lists - 1);
  }
  for (int vertex : {u, v}) {
    if (vertex < 0 || vertex >= V_) {
      if (V_ == 0) return "vertex " + std::to_string(vertex) + " given, but the instance has no vertices";
      return "vertex " + std::to_string(vertex) + " is outside 0.." + std::to_string(V_ - 1);
    }
  }
  if (u > maxVertex_) maxVertex_ = u;
  if (v > maxVertex_) maxVertex_ = v;
  auto& edges = edgesByLabel_[label];
  // The list doubles when full; a large one asks first.
  if (edges.size() == edges.capacity()) RequireMemory(2 * edges.capacity(), sizeof(edges[0]));
  edges.emplace_back(u, v);
  return std::nullopt;
}

std::string Excerpt(const char* begin, const char* end) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (const char* p = begin; p < end && shown.size() < kShown; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    shown += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  if (static_cast<std::size_t>(end - begin) > kShown) shown += "...";
  return shown;
}

bool ConvertField(const char* begin, const char* end, int& value) {
  bool plain = false;
  const bool converted = ConvertPlainDecimal(begin, end, value, plain);
  if (plain) return converted;
  // strtod needs a terminated copy; it stops at an embedded NUL, as it would on the line.
  const std::string text(begin, end);
  const double number = std::strtod(text.c_str(), nullptr);
  if (!FitsInt(number)) return false;
  value = static_cast<int>(number);
  return true;
}

std::optional<InstanceError> ParseInstance(std::istream& in, EdgesByLabel& edgesByLabel, int& E,
                                           int& V, int& L) {
  InstanceParser parser(edgesByLabel, E, V, L);
  constexpr std::size_t kChunk = 1 << 18;
  // Not zeroed: a small file touches only the pages it fills.
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::string carried;  // the start of a line that continues in the next chunk
  bool carriedWhole = true;  // whether `carried` holds all of the line read so far
  std::size_t lineNumber = 0;
  auto handle = [&](const char* begin, const char* end, bool whole) -> std::optional<InstanceError> {
    ++lineNumber;
    if (auto message = parser.Line(begin, end, whole)) return InstanceError{lineNumber, *message};
    return std::nullopt;
  };
  // Keeps at most kKeptLine bytes of a line however long it runs.
  auto carry = [&](const char* begin, const char* end) {
    const std::size_t room = kKeptLine - std::min(kKeptLine, carried.size());
    const std::size_t size = static_cast<std::size_t>(end - begin);
    carried.append(begin, std::min(room, size));
    if (size > room) carriedWhole = false;
  };
  while (in) {
    in.read(buffer.get(), static_cast<std::streamsize>(kChunk));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const char* p = buffer.get();
    const char* const end = p + got;
    while (p < end) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (newline == nullptr) {
        carry(p, end);
        break;
      }
      std::optional<InstanceError> error;
      if (carried.empty() && carriedWhole) {
        error = handle(p, newline, true);
      } else {
        carry(p, newline);
        error = handle(carried.data(), carried.data() + carried.size(), carriedWhole);
        carried.clear();
        carriedWhole = true;
      }
      if (error) return error;
      p = newline + 1;
    }
  }
  if (!carried.empty()) {
    if (auto error = handle(carried.data(), carried.data() + carried.size(), carriedWhole)) return error;
  }
  if (!parser.SawProblemLine()) {
    return InstanceError{lineNumber == 0 ? 1 : lineNumber, "the file has no problem line"};
  }
  return std::nullopt;
}

std::optional<InstanceError> ReadInstanceFile(const std::string& path, EdgesByLabel& edgesByLabel, int& E, int& V,
                                              int& L) {
  std::ifstream in(path, std::ios::binary);
  struct stat status {};
  // A directory opens like a file on Linux and then reads as nothing.
  const bool directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  if (!in.is_open() || directory) return InstanceError{0, "cannot open the instance file"};
  return ParseInstance(in, edgesByLabel, E, V, L);
}

}  // namespace mlst
