#include "shared/stop.h"

#include <signal.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void RecordStopSignal(int signal) { stopSignal = signal; }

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

bool StopRequested() { return stopSignal != 0; }

int StopSignal() { return stopSignal; }

int StopStatus(int status) { return stopSignal != 0 ? 128 + stopSignal : status; }
