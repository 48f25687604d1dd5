// Instance file reader: one problem line "p V E L" and one edge line "e u v l" per edge.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mlst {

// List i holds the edges of label i as written in the file, in file order.
using EdgesByLabel = std::vector<std::vector<std::pair<int, int>>>;

// An instance as the loader builds it: the counts of its (last) problem line, the label
// lists of all its problem lines, and their edges. Behind every mlst::Instance.
struct LoadedInstance {
  int V = 0;
  int E = 0;  // as declared by the problem line
  int L = 0;
  EdgesByLabel edgesByLabel;
};

// Appends to `fields` the pieces of `text` between occurrences of `delimiter`; a text
// without the delimiter yields no field at all.
void split(const std::string& text, char delimiter, std::vector<std::string>& fields);

// A line of an instance that breaks the format, with the reason.
struct InstanceError {
  std::size_t line = 0;  // 1-based
  std::string message;
};

// Converts one number field as strtod would read it, truncated toward zero. Returns
// false when the value does not fit a 32-bit int (inf and nan included).
bool ConvertField(const char* begin, const char* end, int& value);

// `text` as it may be quoted in a one-line message: unprintable bytes as '?', cut after
// 40 characters with "..." after it.
std::string Excerpt(const char* begin, const char* end);
inline std::string Excerpt(const std::string& text) { return Excerpt(text.data(), text.data() + text.size()); }

// Builds an instance from its problem line's counts and then its edges, one at a time,
// with the checks of the file reader; each call returns the reason when its input
// breaks the format. The file reader and the library's edge lists share it, so that
// both refuse the same instances with the same words.
class InstanceBuilder {
 public:
  InstanceBuilder(EdgesByLabel& edgesByLabel, int& E, int& V, int& L)
      : edgesByLabel_(edgesByLabel), E_(E), V_(V), L_(L) {}

  // A problem line "p V E L": adds L label lists and replaces the counts.
  std::optional<std::string> Problem(int vertices, int edges, int labels);
  // An edge line "e u v l".
  std::optional<std::string> Edge(int u, int v, int label);
  bool SawProblemLine() const { return sawProblemLine_; }

 private:
  EdgesByLabel& edgesByLabel_;
  int& E_;
  int& V_;
  int& L_;
  bool sawProblemLine_ = false;
  int maxVertex_ = -1;
};

// Reads an instance from `in` into `edgesByLabel` (appended to) and the counts.
// Returns the first malformed line instead of printing or exiting.
std::optional<InstanceError> ParseInstance(std::istream& in, EdgesByLabel& edgesByLabel, int& E,
                                           int& V, int& L);

// Reads the instance file at `path`; returns what is wrong with it instead of printing or
// exiting: line 0 when it cannot be opened (a directory included), else the first
// malformed line.
std::optional<InstanceError> ReadInstanceFile(const std::string& path, EdgesByLabel& edgesByLabel, int& E, int& V,
                                              int& L);

}  // namespace mlst
