// Readers for the instance formats in public use, and the writer of the package's own
// format ("p V E L" and "e u v l" lines, 0-based) for what they read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mlst {

enum class SourceFormat {
  kCol,    // "n m l [...]" then "u v label" lines (or "c n m l" then "e u v label")
  kDmcs,   // "p NAME n m l [...]" then "e u v label" lines
  kNames,  // a line of vertex names, then "label u v" lines with names
};

// "col", "dmcs", "names"; nothing for any other name.
std::optional<SourceFormat> FormatFromName(const std::string& name);
const char* FormatName(SourceFormat format);

struct ConvertOptions {
  std::optional<SourceFormat> from;  // detected from the text when not given
  std::optional<int> base;           // 0 or 1 for col and dmcs; detected when not given
  bool ignoreEdgeCount = false;      // accept a header whose edge count disagrees
};

struct ConvertedEdge {
  int u = 0, v = 0, label = 0;  // 0-based
};

// An instance in the package's numbering, with the comment lines that say where it
// came from.
struct ConvertedInstance {
  SourceFormat format = SourceFormat::kCol;
  int V = 0, E = 0, L = 0;
  std::vector<ConvertedEdge> edges;
  std::vector<std::string> comments;  // without the leading "c "
};

// A line of the source that does not fit its format.
struct ConvertError {
  std::size_t line = 0;  // 1-based
  std::string message;
};

// The format that `text` is written in, judged from its first lines: a "p" line makes
// dmcs, a header of whole numbers (or "c n m l") followed by numeric edge lines makes
// col, a first line followed by lines that begin with a non-number makes names.
std::optional<SourceFormat> DetectFormat(const std::string& text);

// Reads `text` (the content of the file `sourceName`) into the package's numbering.
std::variant<ConvertedInstance, ConvertError> Convert(const std::string& text, const std::string& sourceName,
                                                      const ConvertOptions& options);

// The instance file: comment lines, the problem line, then one edge line per edge.
std::string FormatInstance(const ConvertedInstance& instance);

}  // namespace mlst
