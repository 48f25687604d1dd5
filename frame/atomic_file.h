// Files that are replaced whole or not at all.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace mlst {

// Writes a file so that its readers see the old content or the new one, never a part:
// the bytes go to a temporary file in the target's folder, which is flushed to disk and
// then renamed over the target. A target that exists and is not a regular file (a FIFO,
// a device such as /dev/stdout) is written in place instead, since it cannot be renamed
// over; a FIFO that no process reads is an error rather than a wait. A symbolic link is
// followed, so the file it names is replaced and the link stays. While a temporary file
// exists, SIGINT, SIGTERM and SIGHUP are held back (blocked, then delivered when the
// object goes), so that an interrupt never leaves the temporary file behind.
class AtomicFile {
 public:
  // Opens the temporary file (or the non-regular target); a failure is kept and
  // reported by Commit.
  explicit AtomicFile(const std::string& path);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes; after the first failure further writes are ignored.
  void Write(const char* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }

  // Flushes, closes and renames into place. Returns an empty string on success, else a
  // one-line reason such as "cannot write out.txt: No space left on device"; on failure
  // the target keeps its old content and the temporary file is gone.
  std::string Commit();

 private:
  void Fail(const char* what, int error);

  std::string path_;       // the target as given, for messages
  std::string target_;     // the file to replace (the link's target for a link)
  std::string temporary_;  // empty when writing in place
  int fd_ = -1;
  std::string error_;
  bool committed_ = false;
  bool signalsHeld_ = false;
  sigset_t savedMask_{};
};

// Replaces the file at `path` with `contents`; returns "" or the reason, as Commit.
std::string ReplaceFileAtomically(const std::string& path, const std::string& contents);

}  // namespace mlst
