#include "core/stop.h"

#include <signal.h>

#include <atomic>

namespace mlst {

namespace {

// Written by the handler and read by every thread of a search (CBC's, Dornik's scoring
// threads); only a lock-free atomic may be both.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

extern "C" void RecordStopSignal(int signal) { stopSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action before the handler runs, so the second
  // signal ends the process; SA_RESTART keeps a signal from failing a write in progress.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopSignal.load(std::memory_order_relaxed) != 0; }

int StopSignal() { return stopSignal.load(std::memory_order_relaxed); }

int StopStatus(int status) {
  const int signal = StopSignal();
  return signal != 0 ? 128 + signal : status;
}

}  // namespace mlst
