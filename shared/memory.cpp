/*
 * Estimates how much memory one process may hold and refuses requests beyond it with
 * std::bad_alloc. RequireMemory compares a request with MemoryCeiling less ResidentBytes; the
 * figures are read afresh, not cached, and one that cannot be read drops out of the estimate.
 */
#include "shared/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

const char* const kNotEnoughMemoryMessage = "Not enough memory for this instance.";

std::uint64_t MemoryCeiling() {
  std::uint64_t ceiling = std::numeric_limits<std::uint64_t>::max();
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    ceiling = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < ceiling) {
    ceiling = limit.rlim_cur;
  }
  return ceiling;
}

std::uint64_t ResidentBytes() {
  // The second field of statm: resident pages.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return read && pageSize > 0 ? resident * static_cast<std::uint64_t>(pageSize) : 0;
}

void RequireMemory(std::uint64_t count, std::uint64_t itemSize) {
  const std::uint64_t ceiling = MemoryCeiling();
  // Dividing keeps count * itemSize from overflowing below; the zero test keeps the division
  // defined.
  if (itemSize != 0 && count > ceiling / itemSize) throw std::bad_alloc();
  const std::uint64_t bytes = count * itemSize;
  // Reading the resident set costs a system call; below this size the request cannot
  // matter against the ceiling.
  constexpr std::uint64_t kSmall = 1 << 20;
  // The inner minimum stops the unsigned subtraction from wrapping when the resident set exceeds
  // the ceiling.
  if (bytes >= kSmall && bytes > ceiling - std::min(ceiling, ResidentBytes())) throw std::bad_alloc();
}

std::uint64_t HeapBlockBytes(std::uint64_t size) {
  // 24 bytes give 47 / 16 * 16 = 32, 25 give 48.
  const std::uint64_t block = (size + 8 + 15) / 16 * 16;
  return block < 32 ? 32 : block;
}
