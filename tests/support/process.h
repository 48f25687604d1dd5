// Runs a built program as a user would and captures what it prints.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or -1 when killed by a signal
  int signal = 0;    // the signal that ended the process, 0 when it exited
  long peakKilobytes = 0;  // the largest resident set the process reached
};

// Runs `program` with `args` (no shell), feeding it nothing on standard input.
// `timeoutSeconds` > 0 sends SIGTERM after that long (for runs without a time limit).
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds = 0.0);

// Replaces every number after "elapsed time: " and " time: " by "T", so that outputs
// can be compared byte for byte.
std::string MaskTimes(const std::string& text);

// A fresh, empty directory in the system's temporary directory, removed with everything
// in it when the test program ends.
std::string MakeTempDir();

// Whether anything (file, folder, device) exists at `path`.
bool Exists(const std::string& path);

// Writes `content` to `path` exactly as given.
void WriteFile(const std::string& path, const std::string& content);

// The whole content of `path`, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);
