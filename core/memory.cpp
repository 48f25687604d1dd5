#include "core/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

namespace mlst {

const char* const kNotEnoughMemoryMessage = "Not enough memory for this instance.";

namespace {

std::atomic<std::uint64_t> systemCalls{0};
// 0 until the ceiling is first read. Threads that read it at the same time store the
// same value.
std::atomic<std::uint64_t> cachedCeiling{0};

void CountSystemCalls(std::uint64_t calls) { systemCalls.fetch_add(calls, std::memory_order_relaxed); }

// The content of a small file (procfs or cgroupfs), at most `limit` bytes; nothing when
// it cannot be opened or read. Plain system calls, so that each one is counted.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  CountSystemCalls(1);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  bool failed = false;
  while (content.size() < limit) {
    CountSystemCalls(1);
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    content.append(buffer, std::min(static_cast<std::size_t>(got), limit - content.size()));
  }
  CountSystemCalls(1);
  close(fd);
  if (failed) return std::nullopt;
  return content;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Mount points in mountinfo write a blank, tab, newline and backslash as \040, \011,
// \012 and \134.
std::string Unescape(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// One cgroup hierarchy that limits memory: where it is mounted, the cgroup path that is
// the mount's top, and the file that holds a group's limit.
struct Hierarchy {
  std::string mountPoint;
  std::string mountRoot;
  const char* limitFile;
};

std::vector<Hierarchy> MemoryHierarchies(const std::string& mountinfo) {
  std::vector<Hierarchy> found;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    const std::vector<std::string> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    if (type == "cgroup2") {
      found.push_back({Unescape(fields[4]), Unescape(fields[3]), "memory.max"});
    } else if (type == "cgroup" && Contains(Split(dash[3], ','), "memory")) {
      found.push_back({Unescape(fields[4]), Unescape(fields[3]), "memory.limit_in_bytes"});
    }
  }
  return found;
}

// The process's cgroup path in the hierarchy of `limitFile`'s kind, from
// /proc/self/cgroup: the v2 line "0::PATH", the v1 line whose controllers include memory.
std::optional<std::string> CgroupPath(const std::string& cgroups, const Hierarchy& hierarchy) {
  const bool unified = std::string(hierarchy.limitFile) == "memory.max";
  std::istringstream lines(cgroups);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    if (unified ? line.compare(0, first, "0") == 0 && controllers.empty()
                : Contains(Split(controllers, ','), "memory")) {
      return line.substr(second + 1);
    }
  }
  return std::nullopt;
}

// A limit file's value: a number of bytes, or nothing for "max" and anything unreadable.
std::optional<std::uint64_t> LimitValue(const std::string& content) {
  std::size_t end = content.size();
  while (end > 0 && (content[end - 1] == '\n' || content[end - 1] == ' ')) --end;
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(content.data(), content.data() + end, value);
  if (error != std::errc() || stop != content.data() + end || end == 0) return std::nullopt;
  return value;
}

std::uint64_t ReadCeiling() {
  std::uint64_t ceiling = std::numeric_limits<std::uint64_t>::max();
  CountSystemCalls(1);  // sysinfo; the page size comes without one
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    ceiling = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  rlimit limit{};
  CountSystemCalls(1);
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ceiling = std::min<std::uint64_t>(ceiling, limit.rlim_cur);
  }
  if (const std::optional<std::uint64_t> group = CgroupMemoryLimit("/")) ceiling = std::min(ceiling, *group);
  // 0 marks an unread ceiling; no process runs in one byte anyway.
  ceiling = std::max<std::uint64_t>(ceiling, 1);
  cachedCeiling.store(ceiling, std::memory_order_relaxed);
  return ceiling;
}

}  // namespace

std::optional<std::uint64_t> CgroupMemoryLimit(const std::string& root) {
  // Both files are a few kilobytes; the bound only keeps an odd system from costing more.
  constexpr std::size_t kLargestListing = 1 << 20;
  const std::string top = root == "/" ? "" : root;
  const std::optional<std::string> cgroups = ReadSmallFile(top + "/proc/self/cgroup", kLargestListing);
  if (!cgroups) return std::nullopt;
  const std::optional<std::string> mountinfo = ReadSmallFile(top + "/proc/self/mountinfo", kLargestListing);
  if (!mountinfo) return std::nullopt;
  std::optional<std::uint64_t> lowest;
  for (const Hierarchy& hierarchy : MemoryHierarchies(*mountinfo)) {
    const std::optional<std::string> path = CgroupPath(*cgroups, hierarchy);
    if (!path || path->empty() || (*path)[0] != '/') continue;
    // The group's path below the mount's top. A group outside what is mounted (another
    // cgroup namespace, or a path through "..") leaves only the mount point to read.
    std::string below;
    const std::string& mountRoot = hierarchy.mountRoot == "/" ? std::string() : hierarchy.mountRoot;
    if (path->compare(0, mountRoot.size(), mountRoot) == 0 &&
        (path->size() == mountRoot.size() || (*path)[mountRoot.size()] == '/')) {
      below = path->substr(mountRoot.size());
    }
    if (below.find("/..") != std::string::npos) below.clear();
    while (!below.empty() && below.back() == '/') below.pop_back();
    // A group's limit holds for all the groups below it, so each level up counts.
    const std::string mountPoint = top + (hierarchy.mountPoint == "/" ? "" : hierarchy.mountPoint);
    while (true) {
      const std::optional<std::string> content = ReadSmallFile(mountPoint + below + "/" + hierarchy.limitFile, 64);
      if (content) {
        if (const std::optional<std::uint64_t> value = LimitValue(*content)) {
          lowest = lowest ? std::min(*lowest, *value) : *value;
        }
      }
      if (below.empty()) break;
      below.erase(below.rfind('/'));
    }
  }
  return lowest;
}

std::uint64_t MemoryCeiling() {
  const std::uint64_t ceiling = cachedCeiling.load(std::memory_order_relaxed);
  return ceiling != 0 ? ceiling : ReadCeiling();
}

std::uint64_t ResidentBytes() {
  // The second field of statm: resident pages.
  const std::optional<std::string> statm = ReadSmallFile("/proc/self/statm", 256);
  if (!statm) return 0;
  std::istringstream fields(*statm);
  std::uint64_t size = 0, resident = 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return fields >> size >> resident && pageSize > 0 ? resident * static_cast<std::uint64_t>(pageSize) : 0;
}

void RequireMemory(std::uint64_t count, std::uint64_t itemSize) {
  constexpr std::uint64_t kSmall = 1 << 20;
  if (itemSize == 0 || count < kSmall / itemSize) return;
  const std::uint64_t resident = ResidentBytes();
  const auto room = [&](std::uint64_t ceiling) { return (ceiling - std::min(ceiling, resident)) / itemSize; };
  // A request that leaves half the room under the kept reading goes by it. One closer to
  // the limit reads the limits again (they may have been lowered or raised since); such
  // requests are few, since each one let through takes more than half of what is left.
  if (count <= room(MemoryCeiling()) / 2) return;
  if (count > room(ReadCeiling())) throw std::bad_alloc();
}

std::uint64_t MemorySystemCalls() { return systemCalls.load(std::memory_order_relaxed); }

std::uint64_t HeapBlockBytes(std::uint64_t size) {
  const std::uint64_t block = (size + 8 + 15) / 16 * 16;
  return block < 32 ? 32 : block;
}

}  // namespace mlst
