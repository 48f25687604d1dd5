#include "shared/memory.h"

#include <sys/resource.h>
#include <unistd.h>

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

void RequireMemory(std::uint64_t count, std::uint64_t itemSize) {
  if (itemSize != 0 && count > MemoryCeiling() / itemSize) throw std::bad_alloc();
}
