/*
 * Runs a program in a child process with its output sent to files, then collects the text, the way
 * it ended and its peak memory. RunProgram takes a fresh folder from MakeTempDir, and after the
 * child has been waited for it reads both files back and deletes them. Files rather than pipes
 * mean that a child with much output never blocks on a reader. Folders are also recorded in one
 * shared list, which is cleared from disk when the test program exits normally.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The folders MakeTempDir made; removed with everything in them when the test program
// ends, so that no run leaves anything in the temporary directory.
class MadeFolders {
 public:
  ~MadeFolders() {
    for (const std::string& path : paths_) {
      // The error code overload does not throw, which matters in a destructor. Folders that
      // RunProgram has already removed are simply skipped.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  void Add(const std::string& path) { paths_.push_back(path); }

 private:
  std::vector<std::string> paths_;
};

MadeFolders& Made() {
  // Created by the first MakeTempDir call and destroyed at normal exit, which is when the folders
  // go.
  static MadeFolders folders;
  return folders;
}

}  // namespace

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mlst-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Made().Add(pattern);
  return pattern;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds) {
  const std::string dir = MakeTempDir();
  const std::string outPath = dir + "/stdout";
  const std::string errPath = dir + "/stderr";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in `words`, which must not change or go away before execv.
  // The array has to end with a null pointer.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; the caller then sees status 127. A plain exit would run the
    // static destructors in the child and delete the folders the parent still uses.
    _exit(127);
  }
  int waitStatus = 0;
  rusage usage{};
  if (timeoutSeconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeoutSeconds);
    // Polls every 10 ms. wait4 returns 0 while the child runs, and its usage covers this child
    // alone, not earlier runs.
    while (wait4(pid, &waitStatus, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGTERM);
        wait4(pid, &waitStatus, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    wait4(pid, &waitStatus, 0, &usage);
  }
  ProcessResult result;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  result.peakKilobytes = usage.ru_maxrss;
  // Just one of the two applies; the other field keeps its default of -1 or 0.
  if (WIFEXITED(waitStatus)) result.status = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  rmdir(dir.c_str());
  return result;
}

std::string MaskTimes(const std::string& text) {
  // By hand rather than with std::regex, whose instantiation GCC 12 warns about.
  std::string masked;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t found = std::string::npos;
    std::size_t keyLength = 0;
    // Takes the earliest match. " time: " also occurs inside "elapsed time: ", but the longer key
    // starts sooner and wins. npos is the largest value, so a key that is not found never does.
    for (const char* key : {"elapsed time: ", " time: "}) {
      const std::size_t candidate = text.find(key, at);
      if (candidate < found) {
        found = candidate;
        keyLength = std::char_traits<char>::length(key);
      }
    }
    if (found == std::string::npos) break;
    std::size_t end = found + keyLength;
    masked.append(text, at, end - at);
    const std::size_t number = end;
    while (end < text.size() && std::strchr("-+0123456789.e", text[end]) != nullptr && text[end] != '\0') ++end;
    // "elapsed time: 0.25" becomes "elapsed time: T". Without a number no T is written, so a lost
    // value still shows up as a difference.
    if (end > number) masked += 'T';
    at = end;
  }
  masked.append(text, at, std::string::npos);
  return masked;
}
