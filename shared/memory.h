// Guards against allocations that cannot possibly succeed on this machine.
#pragma once

#include <cstdint>

// The number of bytes that one process may hold at most: the physical memory, or the
// address-space limit when that is lower.
std::uint64_t MemoryCeiling();

// Throws std::bad_alloc when `count` items of `itemSize` bytes exceed MemoryCeiling().
// Asking first keeps a hostile count from driving the machine into swap or the
// out-of-memory killer before the allocator gives up.
void RequireMemory(std::uint64_t count, std::uint64_t itemSize);

// The one line printed when an instance does not fit in memory.
extern const char* const kNotEnoughMemoryMessage;
