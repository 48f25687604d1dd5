// The number of threads a program may use, from the environment variable MLST_THREADS.
#pragma once

#include <optional>

namespace mlst {

// The variable's name and the largest count it may ask for.
extern const char* const kThreadsVariable;
constexpr int kMaxThreads = 1024;

// The count that the variable's text asks for: 1 when it is unset (nullptr), nothing
// when it is not a whole number from 1 to kMaxThreads written in decimal digits alone.
std::optional<int> ParseThreadCount(const char* text);

// The one line printed for a value that ParseThreadCount refuses.
extern const char* const kBadThreadsMessage;

}  // namespace mlst
