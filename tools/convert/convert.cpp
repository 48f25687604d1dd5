#include "tools/convert/convert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mlst {

namespace {

constexpr std::size_t kMaxCount = INT_MAX;

// The fields of one line, split at blanks and tabs; a trailing CR is a blank too.
struct Line {
  std::size_t number = 0;
  std::string_view text;
  std::vector<std::string_view> fields;
};

class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}

  // Moves to the next line that has a field; false at the end of the text.
  bool NextContent(Line& line) {
    while (position_ < text_.size()) {
      std::size_t end = text_.find('\n', position_);
      if (end == std::string::npos) end = text_.size();
      line.number = ++number_;
      line.text = std::string_view(text_).substr(position_, end - position_);
      position_ = end + 1;
      Split(line);
      if (!line.fields.empty()) return true;
    }
    return false;
  }

  // Lines read so far; the line to blame for something missing at the end.
  std::size_t LastLine() const { return number_ == 0 ? 1 : number_; }

 private:
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

  static void Split(Line& line) {
    line.fields.clear();
    const std::string_view text = line.text;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && Blank(text[i])) ++i;
      const std::size_t start = i;
      while (i < text.size() && !Blank(text[i])) ++i;
      if (i > start) line.fields.push_back(text.substr(start, i - start));
    }
    while (!line.text.empty() && Blank(line.text.back())) line.text.remove_suffix(1);
  }

  const std::string& text_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
};

// At most 40 characters of `text`, with anything unprintable shown as '?', so that a
// message stays one readable line whatever the input holds.
std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  if (text.size() > kShown) shown += "...";
  return shown;
}

// The whole of `text` as a comment: tabs become blanks, other control characters '?'.
std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c == '\t') {
      c = ' ';
    } else if (std::iscntrl(static_cast<unsigned char>(c))) {
      c = '?';
    }
  }
  return shown;
}

struct Failure {
  ConvertError error;
};

[[noreturn]] void Fail(std::size_t line, std::string message) { throw Failure{{line, std::move(message)}}; }

bool IsWhole(std::string_view field) {
  std::size_t i = field.size() > 1 && field[0] == '-' ? 1 : 0;
  if (i == field.size()) return false;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
  }
  return true;
}

bool AllWhole(const std::vector<std::string_view>& fields, std::size_t from) {
  for (std::size_t i = from; i < fields.size(); ++i) {
    if (!IsWhole(fields[i])) return false;
  }
  return from < fields.size();
}

// A whole number that fits a 32-bit int; anything else ends the conversion.
int Number(std::string_view field, std::size_t line) {
  if (!IsWhole(field)) Fail(line, "'" + Shown(field) + "' is not a whole number");
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || value < INT32_MIN || value > INT32_MAX) {
    Fail(line, "number " + Shown(field) + " does not fit a 32-bit integer");
  }
  return static_cast<int>(value);
}

int Count(std::string_view field, std::size_t line, const char* what) {
  const int value = Number(field, line);
  if (value < 0) Fail(line, std::string("number of ") + what + " " + std::to_string(value) + " is negative");
  return value;
}

// Names are kept in comment lines and told apart by their bytes: one with a control
// byte, or longer than any name of a real instance, shows a file that is not one.
constexpr std::size_t kLongestName = 255;

void CheckName(std::string_view name, std::size_t line, const char* what) {
  if (name.size() > kLongestName) {
    Fail(line, std::string(what) + " '" + Shown(name) + "' is " + std::to_string(name.size()) +
                   " bytes long; a name has at most " + std::to_string(kLongestName));
  }
  for (const char c : name) {
    if (std::iscntrl(static_cast<unsigned char>(c))) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      Fail(line, std::string(what) + " '" + Shown(name) + "' holds the control byte " + code);
    }
  }
}

// A text file holds no NUL byte; stopping at the first one also keeps a file of zeros
// from being read as one enormous name.
void RefuseNulBytes(const std::string& text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + nul, '\n'));
  Fail(line, "a NUL byte: the file is not text");
}

// The counts a col or dmcs header declares, and the edges as written.
struct Header {
  std::size_t line = 0;
  std::string text;
  int n = 0, m = 0, l = 0;
};

// The counts n, m, l from the fields of `line` starting at `first`.
Header ReadHeader(const Line& line, std::size_t first) {
  const std::vector<std::string_view>& f = line.fields;
  return {line.number, std::string(line.text), Count(f[first], line.number, "vertices"),
          Count(f[first + 1], line.number, "edges"), Count(f[first + 2], line.number, "labels")};
}

struct RawEdge {
  std::size_t line = 0;
  int u = 0, v = 0, label = 0;
};

void AddEdge(std::vector<RawEdge>& edges, const Line& line, std::size_t first) {
  if (edges.size() >= kMaxCount) Fail(line.number, "more than " + std::to_string(kMaxCount) + " edge lines");
  edges.push_back({line.number, Number(line.fields[first], line.number), Number(line.fields[first + 1], line.number),
                   Number(line.fields[first + 2], line.number)});
}

// What a value of an edge line says about the numbering: a 0 means 0-based, the vertex
// n or the label l means 1-based.
struct Evidence {
  std::size_t line = 0;  // 0: none seen
  std::string what;
};

std::string Numbered(const char* noun, int value) { return std::string(noun) + " " + std::to_string(value); }

// Settles the base of a numbered format, checks every edge against the header, and
// moves the edges into `instance`.
void FinishNumbered(const Header& header, const std::vector<RawEdge>& edges, const ConvertOptions& options,
                    ConvertedInstance& instance) {
  int base = 1;
  std::string how = "the format's default: no edge line tells";
  if (options.base) {
    base = *options.base;
    how = "as given";
  } else {
    Evidence zero, top;
    for (const RawEdge& e : edges) {
      if (!zero.line && (e.u == 0 || e.v == 0 || e.label == 0)) {
        zero = {e.line, e.label == 0 && e.u != 0 && e.v != 0 ? Numbered("label", 0) : Numbered("vertex", 0)};
      }
      // With no vertices (or labels) declared, a 0 is out of range rather than evidence.
      const bool topVertex = header.n > 0 && (e.u == header.n || e.v == header.n);
      const bool topLabel = header.l > 0 && e.label == header.l;
      if (!top.line && (topVertex || topLabel)) {
        top = {e.line, topVertex ? Numbered("vertex", header.n) : Numbered("label", header.l)};
      }
      if (zero.line && top.line) {
        const bool zeroLater = zero.line > top.line;
        const Evidence& later = zeroLater ? zero : top;
        const Evidence& earlier = zeroLater ? top : zero;
        Fail(later.line, "mixed bases: " + later.what + " is " + (zeroLater ? "0" : "1") + "-based, but line " +
                             std::to_string(earlier.line) + " has " + earlier.what + ", " + (zeroLater ? "1" : "0") +
                             "-based");
      }
    }
    if (zero.line) {
      base = 0;
      how = "from line " + std::to_string(zero.line) + ", " + zero.what;
    } else if (top.line) {
      how = "from line " + std::to_string(top.line) + ", " + top.what;
    }
  }

  const auto range = [&](int count) {
    return std::to_string(base) + ".." + std::to_string(static_cast<std::int64_t>(count) - 1 + base);
  };
  instance.edges.reserve(edges.size());
  for (const RawEdge& e : edges) {
    for (int vertex : {e.u, e.v}) {
      if (vertex < base || static_cast<std::int64_t>(vertex) - base >= header.n) {
        if (header.n == 0) Fail(e.line, "vertex " + std::to_string(vertex) + " given, but the header declares no vertices");
        Fail(e.line, "unknown vertex " + std::to_string(vertex) + ": the vertices are " + range(header.n));
      }
    }
    if (e.label < base || static_cast<std::int64_t>(e.label) - base >= header.l) {
      if (header.l == 0) Fail(e.line, "label " + std::to_string(e.label) + " given, but the header declares no labels");
      Fail(e.line, "unknown label " + std::to_string(e.label) + ": the labels are " + range(header.l));
    }
    instance.edges.push_back({e.u - base, e.v - base, e.label - base});
  }

  const std::string count = std::to_string(edges.size());
  if (edges.size() != static_cast<std::size_t>(header.m)) {
    if (!options.ignoreEdgeCount) {
      Fail(header.line, "the header declares " + std::to_string(header.m) + " edges, but the file has " + count +
                            " edge lines (--ignore-edge-count takes the edge lines as they are)");
    }
    instance.comments.push_back("edges: the header declares " + std::to_string(header.m) + ", the file has " + count);
  }
  instance.comments.push_back("header " + Printable(header.text));
  instance.comments.push_back("numbering " + std::to_string(base) + "-based (" + how + ")");
  instance.V = header.n;
  instance.L = header.l;
  instance.E = static_cast<int>(edges.size());
}

// "n m l [more numbers]" then "u v label" lines; or "c n m l", further comment lines,
// and "e u v label" lines. Blank lines anywhere.
void ReadCol(const std::string& text, const ConvertOptions& options, ConvertedInstance& instance) {
  LineReader reader(text);
  Line line;
  Header header;
  std::vector<RawEdge> edges;
  while (reader.NextContent(line)) {
    const std::vector<std::string_view>& f = line.fields;
    const bool comment = f[0] == "c";
    if (!header.line) {
      const bool commentHeader = comment && f.size() == 4 && AllWhole(f, 1);
      if (comment && !commentHeader) continue;
      const std::size_t first = commentHeader ? 1 : 0;
      if (f.size() < first + 3 || !AllWhole(f, first)) {
        Fail(line.number, "a col header is 'n m l' (whole numbers), not '" + Shown(line.text) + "'");
      }
      header = ReadHeader(line, first);
      continue;
    }
    if (comment) continue;
    const std::size_t first = f[0] == "e" ? 1 : 0;
    if (f.size() != first + 3) {
      Fail(line.number, "a col edge line is 'u v label', not '" + Shown(line.text) + "'");
    }
    AddEdge(edges, line, first);
  }
  if (!header.line) Fail(reader.LastLine(), "no header line 'n m l'");
  FinishNumbered(header, edges, options, instance);
}

// Comment lines "c ...", one problem line "p NAME n m l [...]", edge lines "e u v label".
void ReadDmcs(const std::string& text, const ConvertOptions& options, ConvertedInstance& instance) {
  LineReader reader(text);
  Line line;
  Header header;
  std::vector<RawEdge> edges;
  while (reader.NextContent(line)) {
    const std::vector<std::string_view>& f = line.fields;
    if (f[0] == "c") continue;
    if (f[0] == "p") {
      if (header.line) Fail(line.number, "a second problem line; the first is line " + std::to_string(header.line));
      if (f.size() == 4 && AllWhole(f, 1)) {
        Fail(line.number, "the problem line has no name: 'p NAME n m l' (this looks like the package's own format)");
      }
      if (f.size() < 5) Fail(line.number, "a problem line is 'p NAME n m l', not '" + Shown(line.text) + "'");
      CheckName(f[1], line.number, "problem name");
      for (std::size_t i = 5; i < f.size(); ++i) CheckName(f[i], line.number, "problem line field");
      header = ReadHeader(line, 2);
      continue;
    }
    if (f[0] != "e") Fail(line.number, "'" + Shown(line.text) + "' is none of the lines c, p and e");
    if (!header.line) Fail(line.number, "edge line comes before the problem line");
    if (f.size() != 4) Fail(line.number, "an edge line is 'e u v label', not '" + Shown(line.text) + "'");
    AddEdge(edges, line, 1);
  }
  if (!header.line) Fail(reader.LastLine(), "no problem line 'p NAME n m l'");
  FinishNumbered(header, edges, options, instance);
}

// Decimal digits without a leading zero (or "0"), as a vertex name that is its number.
bool IsCanonical(const std::string& name, std::int64_t& value) {
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
  value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Names 0..n-1 keep their numbers, names 1..n (in any order) are shifted down by one,
// any other names are numbered in the order of the vertex line. Returns the shift, or
// nothing for the last case.
std::optional<int> NumericShift(const std::vector<std::string>& names) {
  const std::int64_t n = static_cast<std::int64_t>(names.size());
  std::vector<bool> seen(names.size() + 1, false);
  std::int64_t low = INT64_MAX;
  for (const std::string& name : names) {
    std::int64_t value = 0;
    if (!IsCanonical(name, value) || value > n) return std::nullopt;
    seen[value] = true;
    low = std::min(low, value);
  }
  const int shift = low == 0 ? 0 : 1;
  for (std::int64_t k = shift; k < n + shift; ++k) {
    if (!seen[k]) return std::nullopt;
  }
  return shift;
}

// A line of vertex names, then one "label u v" line per edge, all three names.
void ReadNames(const std::string& text, ConvertedInstance& instance) {
  LineReader reader(text);
  Line line;
  if (!reader.NextContent(line)) Fail(reader.LastLine(), "no vertex line");
  const std::size_t vertexLine = line.number;
  std::vector<std::string> vertexNames;
  std::unordered_map<std::string, int> vertices;
  for (std::string_view field : line.fields) {
    if (vertexNames.size() >= kMaxCount) Fail(line.number, "more than " + std::to_string(kMaxCount) + " vertices");
    CheckName(field, line.number, "vertex name");
    std::string name(field);
    if (vertices.count(name)) Fail(line.number, "vertex name '" + Shown(field) + "' appears twice");
    vertices.emplace(name, static_cast<int>(vertexNames.size()));
    vertexNames.push_back(std::move(name));
  }
  const std::optional<int> shift = NumericShift(vertexNames);
  if (shift) {
    for (auto& [name, index] : vertices) index = std::stoi(name) - *shift;
  }

  std::vector<std::string> labelNames;
  std::unordered_map<std::string, int> labels;
  while (reader.NextContent(line)) {
    const std::vector<std::string_view>& f = line.fields;
    if (f.size() != 3) Fail(line.number, "an edge line is 'label u v', not '" + Shown(line.text) + "'");
    if (instance.edges.size() >= kMaxCount) Fail(line.number, "more than " + std::to_string(kMaxCount) + " edge lines");
    int ends[2];
    for (int i = 0; i < 2; ++i) {
      const auto found = vertices.find(std::string(f[1 + i]));
      if (found == vertices.end()) {
        Fail(line.number, "unknown vertex '" + Shown(f[1 + i]) + "': it is not on the vertex line " +
                              std::to_string(vertexLine));
      }
      ends[i] = found->second;
    }
    CheckName(f[0], line.number, "label name");
    auto [label, added] = labels.emplace(std::string(f[0]), static_cast<int>(labelNames.size()));
    if (added) labelNames.emplace_back(f[0]);
    instance.edges.push_back({ends[0], ends[1], label->second});
  }

  instance.V = static_cast<int>(vertexNames.size());
  instance.E = static_cast<int>(instance.edges.size());
  instance.L = static_cast<int>(labelNames.size());
  if (shift && *shift == 0) {
    instance.comments.push_back("vertices numbered as named");
  } else if (shift) {
    instance.comments.push_back("vertices numbered as named, minus 1");
  } else {
    instance.comments.push_back("vertices numbered in the order of line " + std::to_string(vertexLine));
    for (std::size_t i = 0; i < vertexNames.size(); ++i) {
      instance.comments.push_back("vertex " + std::to_string(i) + " " + Printable(vertexNames[i]));
    }
  }
  instance.comments.push_back("labels numbered in the order they first appear");
  for (std::size_t i = 0; i < labelNames.size(); ++i) {
    instance.comments.push_back("label " + std::to_string(i) + " " + Printable(labelNames[i]));
  }
}

}  // namespace

std::optional<SourceFormat> FormatFromName(const std::string& name) {
  for (SourceFormat format : {SourceFormat::kCol, SourceFormat::kDmcs, SourceFormat::kNames}) {
    if (name == FormatName(format)) return format;
  }
  return std::nullopt;
}

const char* FormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kCol:
      return "col";
    case SourceFormat::kDmcs:
      return "dmcs";
    case SourceFormat::kNames:
      return "names";
  }
  return "";
}

std::optional<SourceFormat> DetectFormat(const std::string& text) {
  LineReader reader(text);
  Line line;
  bool first = true;
  while (reader.NextContent(line)) {
    const std::vector<std::string_view>& f = line.fields;
    if (f[0] == "c") {
      if (first && f.size() == 4 && AllWhole(f, 1)) return SourceFormat::kCol;
      first = false;
      continue;
    }
    if (f[0] == "p") return SourceFormat::kDmcs;
    if (f.size() < 3 || !AllWhole(f, 0)) return SourceFormat::kNames;
    // A numeric first line heads col, unless the next line begins with a name.
    while (reader.NextContent(line)) {
      const std::vector<std::string_view>& next = line.fields;
      if (next[0] == "c") continue;
      return next[0] == "e" || (next.size() == 3 && AllWhole(next, 0)) ? SourceFormat::kCol : SourceFormat::kNames;
    }
    return SourceFormat::kCol;
  }
  return std::nullopt;
}

std::variant<ConvertedInstance, ConvertError> Convert(const std::string& text, const std::string& sourceName,
                                                      const ConvertOptions& options) {
  ConvertedInstance instance;
  try {
    RefuseNulBytes(text);
    std::optional<SourceFormat> format = options.from;
    if (!format) format = DetectFormat(text);
    if (!format) Fail(1, "the file has no content to tell its format by");
    instance.format = *format;
    instance.comments.push_back(std::string("source ") + FormatName(*format) + " " + Printable(sourceName));
    switch (*format) {
      case SourceFormat::kCol:
        ReadCol(text, options, instance);
        break;
      case SourceFormat::kDmcs:
        ReadDmcs(text, options, instance);
        break;
      case SourceFormat::kNames:
        ReadNames(text, instance);
        break;
    }
  } catch (const Failure& failure) {
    return failure.error;
  }
  // The density of the converted graph, the share of vertex pairs an edge joins, so that
  // instances of one size but different densities fall into different classes.
  if (instance.V >= 2) {
    const double pairs = static_cast<double>(instance.V) * (instance.V - 1) / 2.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(instance.E) / pairs);
    instance.comments.insert(instance.comments.begin() + 1, std::string("density ") + text);
  }
  return instance;
}

std::string FormatInstance(const ConvertedInstance& instance) {
  std::string out;
  for (const std::string& comment : instance.comments) out += "c " + comment + "\n";
  out += "p " + std::to_string(instance.V) + " " + std::to_string(instance.E) + " " + std::to_string(instance.L) + "\n";
  char buffer[48];
  for (const ConvertedEdge& e : instance.edges) {
    char* p = buffer;
    *p++ = 'e';
    for (int value : {e.u, e.v, e.label}) {
      *p++ = ' ';
      p = std::to_chars(p, buffer + sizeof buffer, value).ptr;
    }
    *p++ = '\n';
    out.append(buffer, p);
  }
  return out;
}

}  // namespace mlst
