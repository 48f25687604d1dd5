// Runs a built program under conditions a user's machine may impose: a file-size limit,
// an address-space limit, a standard output that cannot be written, extra environment
// variables, signals sent once the program has printed a given text.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

struct LaunchOptions {
  std::vector<std::string> environment;  // "NAME=value" entries added to the program's
  long long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes; a write past it fails (EFBIG)
  long long addressSpaceLimit = -1;      // RLIMIT_AS in bytes
  std::string standardOutput;            // a path to send standard output to instead of capturing it
  std::string signalAfter;               // once standard output holds this text, send `signals`
  std::vector<int> signals;              // sent in order, `signalGap` seconds apart
  double signalDelay = 0.0;              // seconds from finding `signalAfter` to the first signal
  double signalGap = 0.1;
  double timeoutSeconds = 30.0;          // then SIGKILL
};

// Runs `program` with `args` (no shell). `out` holds standard output unless it was sent
// elsewhere; `status`, `signal` and `peakKilobytes` as for RunProgram.
ProcessResult Launch(const std::string& program, const std::vector<std::string>& args,
                     const LaunchOptions& options);
