// Guards against allocations that cannot possibly succeed on this machine.
#pragma once

#include <cstdint>

// The number of bytes that one process may hold at most: the physical memory, or the
// address-space limit when that is lower.
std::uint64_t MemoryCeiling();

// The bytes the process holds in memory now (its resident set).
std::uint64_t ResidentBytes();

// Throws std::bad_alloc when `count` items of `itemSize` bytes, on top of what the
// process already holds, exceed MemoryCeiling(). Asking first keeps a hostile count from
// driving the machine into swap or the out-of-memory killer before the allocator gives
// up. The item size is what one item really costs, the allocator's overhead included.
void RequireMemory(std::uint64_t count, std::uint64_t itemSize);

// The bytes of one block of `size` bytes taken with new or malloc: glibc adds an 8-byte
// header, rounds up to 16 and never gives less than 32.
std::uint64_t HeapBlockBytes(std::uint64_t size);

// The one line printed when an instance does not fit in memory.
extern const char* const kNotEnoughMemoryMessage;
