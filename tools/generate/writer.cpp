#include "tools/generate/writer.h"

#include <charconv>
#include <vector>

#include "frame/atomic_file.h"

namespace mlst {

namespace {

// Formats the instance into a fixed buffer and hands every full buffer to `flush`, so
// that a file of many millions of lines is written in large blocks.
template <typename Flush>
bool EmitInstance(const GeneratedInstance& instance, Flush&& flush) {
  constexpr std::size_t kBuffer = 1 << 20;
  constexpr std::size_t kLongestLine = 64;  // "e " and three ints with spaces, with room to spare
  std::vector<char> buffer(kBuffer);
  char* const begin = buffer.data();
  char* const end = begin + buffer.size();
  char* p = begin;
  auto put = [&](char c) { *p++ = c; };
  auto putInt = [&](long long value) { p = std::to_chars(p, end, value).ptr; };
  auto line = [&](char kind, long long a, long long b, long long c) {
    if (static_cast<std::size_t>(end - p) < kLongestLine) {
      if (!flush(begin, static_cast<std::size_t>(p - begin))) return false;
      p = begin;
    }
    put(kind);
    put(' ');
    putInt(a);
    put(' ');
    putInt(b);
    put(' ');
    putInt(c);
    put('\n');
    return true;
  };

  if (instance.optimum >= 0) {
    static const char kComment[] = "c optimum ";
    p = std::copy(kComment, kComment + sizeof(kComment) - 1, p);
    putInt(instance.optimum);
    put('\n');
  }
  for (const std::string& comment : instance.comments) {
    if (static_cast<std::size_t>(end - p) < comment.size() + 3) {
      if (!flush(begin, static_cast<std::size_t>(p - begin))) return false;
      p = begin;
    }
    if (static_cast<std::size_t>(end - p) < comment.size() + 3) continue;  // longer than the buffer: never made
    put('c');
    put(' ');
    p = std::copy(comment.begin(), comment.end(), p);
    put('\n');
  }
  if (!line('p', instance.vertices, static_cast<long long>(instance.edges.size()), instance.labels)) {
    return false;
  }
  for (const GeneratedEdge& edge : instance.edges) {
    if (!line('e', edge.u, edge.v, edge.label)) return false;
  }
  return flush(begin, static_cast<std::size_t>(p - begin));
}

}  // namespace

std::string FormatInstance(const GeneratedInstance& instance) {
  std::string text;
  EmitInstance(instance, [&](const char* data, std::size_t size) {
    text.append(data, size);
    return true;
  });
  return text;
}

std::optional<std::string> WriteInstanceFile(const GeneratedInstance& instance, const std::string& path) {
  // Whole or not at all: a cut instance would load without complaint.
  AtomicFile file(path);
  EmitInstance(instance, [&](const char* data, std::size_t size) {
    file.Write(data, size);
    return true;
  });
  std::string error = file.Commit();
  if (error.empty()) return std::nullopt;
  return error;
}

}  // namespace mlst
