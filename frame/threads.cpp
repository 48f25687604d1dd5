/*
 * Reads a thread count digit by digit and gives up at the first breach.
 */
#include "frame/threads.h"

namespace mlst {

const char* const kThreadsVariable = "MLST_THREADS";
const char* const kBadThreadsMessage = "MLST_THREADS should be a whole number from 1 to 1024.";

std::optional<int> ParseThreadCount(const char* text) {
  if (text == nullptr) return 1;
  if (*text == '\0') return std::nullopt;
  int count = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    count = count * 10 + (*c - '0');
    // Testing inside the loop keeps count from overflowing on long digit strings: "99999" is
    // refused at 9999.
    if (count > kMaxThreads) return std::nullopt;
  }
  if (count < 1) return std::nullopt;
  return count;
}

}  // namespace mlst
