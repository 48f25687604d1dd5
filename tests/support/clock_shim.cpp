// Preloaded into a program, steps the system's calendar clock: every reading of
// CLOCK_REALTIME after the first is shifted by MLST_CLOCK_STEP seconds (negative: back),
// as if the date had been set while the program ran. Other clocks are left alone.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime RealClockGetTime() {
  static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  static bool first = true;
  const int status = RealClockGetTime()(clock, time);
  if (status != 0 || (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE)) return status;
  if (first) {
    first = false;
    return status;
  }
  const char* step = std::getenv("MLST_CLOCK_STEP");
  if (step != nullptr) time->tv_sec += std::atol(step);
  return status;
}
