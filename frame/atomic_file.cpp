#include "frame/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mlst {

namespace {

// The folder part of a path, "." when it has none.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file would get from open(..., 0666) under the current umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(path) {
  if (path.empty()) {
    error_ = "cannot write an empty path";
    return;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    Fail("cannot write", EISDIR);
    return;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // O_NONBLOCK makes a FIFO without a reader fail with ENXIO instead of waiting.
    fd_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      Fail("cannot write", errno);
      return;
    }
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return;
  }
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  signalsHeld_ = sigprocmask(SIG_BLOCK, &held, &savedMask_) == 0;
  const std::string pattern = FolderOf(target_) + "/." + BaseOf(target_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    Fail("cannot write", errno);
    return;
  }
  temporary_ = name.data();
  // mkstemp creates the file private; give it the mode the old file had, or the one a
  // plain open would have given.
  fchmod(fd_, exists ? (info.st_mode & 07777) : NewFileMode());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  // A signal that came meanwhile is delivered now, with nothing left to clean up.
  if (signalsHeld_) sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
}

void AtomicFile::Fail(const char* what, int error) {
  if (!error_.empty()) return;
  error_ = std::string(what) + " " + path_ + ": " + std::strerror(error);
}

void AtomicFile::Write(const char* data, std::size_t size) {
  while (error_.empty() && size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::string AtomicFile::Commit() {
  if (error_.empty() && !temporary_.empty() && fsync(fd_) != 0) Fail("cannot write", errno);
  if (fd_ >= 0) {
    if (close(fd_) != 0) Fail("cannot write", errno);
    fd_ = -1;
  }
  if (error_.empty() && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace", errno);
  }
  committed_ = error_.empty();
  return error_;
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& contents) {
  AtomicFile file(path);
  file.Write(contents);
  return file.Commit();
}

}  // namespace mlst
