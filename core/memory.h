// Guards against allocations that cannot possibly succeed on this machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mlst {

// The number of bytes that one process may hold at most: the physical memory, the
// address-space limit or the memory limit of the process's cgroup, whichever is lowest.
// Read on the first call and kept; RequireMemory reads it again for a request that
// comes close to it.
std::uint64_t MemoryCeiling();

// The lowest memory limit on the way from the process's cgroup up to the top of its
// hierarchy: cgroup v2 `memory.max` and, where the v1 memory controller is mounted,
// `memory.limit_in_bytes`. `root` is the folder that stands for `/`: the process's
// cgroup comes from `root`/proc/self/cgroup, the mount points from
// `root`/proc/self/mountinfo. Nothing when no limit is set or nothing can be read.
std::optional<std::uint64_t> CgroupMemoryLimit(const std::string& root);

// The bytes the process holds in memory now (its resident set).
std::uint64_t ResidentBytes();

// Throws std::bad_alloc when `count` items of `itemSize` bytes, on top of what the
// process already holds, exceed MemoryCeiling(). Asking first keeps a hostile count from
// driving the machine into swap or the out-of-memory killer before the allocator gives
// up. The item size is what one item really costs, the allocator's overhead included.
// A request below one megabyte returns at once, without a system call: it cannot matter
// against any ceiling a program runs under, and the loader asks for each growing list.
void RequireMemory(std::uint64_t count, std::uint64_t itemSize);

// The system calls that the functions above have made in this process so far, so that
// a test can see that a run's checks do not grow with its instance.
std::uint64_t MemorySystemCalls();

// The bytes of one block of `size` bytes taken with new or malloc: glibc adds an 8-byte
// header, rounds up to 16 and never gives less than 32.
std::uint64_t HeapBlockBytes(std::uint64_t size);

// The one line printed when an instance does not fit in memory.
extern const char* const kNotEnoughMemoryMessage;

}  // namespace mlst
