/*
 * Runs a program through fork and execv under the limits, environment and output target given in
 * the options, and collects what it did. The child redirects its three streams, adds the
 * environment entries and sets the limits just before execv. The parent then polls about every 2
 * ms, and each round empties the output pipe, checks the deadline and sends a signal that is due.
 * Standard error goes to a file in a temporary folder, which is read back after the child has
 * ended.
 */
#include "tests/support/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void SetLimit(int resource, long long bytes) {
  // A negative value keeps the limit inherited from the test program. Otherwise the soft and hard
  // limits are set alike, so an unprivileged program cannot raise its own again.
  if (bytes < 0) return;
  rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

}  // namespace

ProcessResult Launch(const std::string& program, const std::vector<std::string>& args,
                     const LaunchOptions& options) {
  const std::string dir = MakeTempDir();
  const std::string errPath = dir + "/stderr";
  // Standard output through a pipe, so that a file-size limit does not reach it.
  int pipeEnds[2] = {-1, -1};
  if (options.standardOutput.empty() && pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into `words`, which must therefore stay unchanged until execv.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = options.standardOutput.empty() ? pipeEnds[1]
                                                   : open(options.standardOutput.c_str(), O_WRONLY | O_CREAT, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    // putenv keeps the pointer it is given instead of copying, so the entries must live until
    // execv.
    for (std::string& entry : environment) putenv(entry.data());
    // Ignored, SIGXFSZ turns a write past the limit into an error the program sees.
    signal(SIGXFSZ, SIG_IGN);
    SetLimit(RLIMIT_FSIZE, options.fileSizeLimit);
    SetLimit(RLIMIT_AS, options.addressSpaceLimit);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test program.
    _exit(127);
  }

  ProcessResult result;
  if (pipeEnds[1] >= 0) {
    close(pipeEnds[1]);
    // Non-blocking, so that a read from an empty pipe returns and the loop can go on to the
    // deadline and signals.
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
  }
  auto drain = [&] {
    if (pipeEnds[0] < 0) return;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(got));
  };
  const auto deadline = Clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
  std::size_t sent = 0;
  // max() means that `signalAfter` has not been found yet.
  auto nextSignal = Clock::time_point::max();
  int waitStatus = 0;
  rusage usage{};
  while (wait4(pid, &waitStatus, WNOHANG, &usage) == 0) {
    drain();
    const auto now = Clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &waitStatus, 0, &usage);
      break;
    }
    if (sent < options.signals.size()) {
      // An empty `signalAfter` is found at position 0, so the delay then starts in the first
      // round.
      if (nextSignal == Clock::time_point::max() && result.out.find(options.signalAfter) != std::string::npos) {
        nextSignal = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.signalDelay));
      }
      if (now >= nextSignal) {
        kill(pid, options.signals[sent++]);
        nextSignal = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.signalGap));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Output written between the last round and the exit is still in the pipe.
  drain();
  if (pipeEnds[0] >= 0) close(pipeEnds[0]);
  result.err = ReadFile(errPath);
  result.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(waitStatus)) result.status = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
  std::remove(errPath.c_str());
  rmdir(dir.c_str());
  return result;
}
