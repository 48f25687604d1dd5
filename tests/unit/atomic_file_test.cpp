// Whole-or-nothing file replacement.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/atomic_file.h"

namespace mlst {

namespace fs = std::filesystem;

namespace {

// Runs ReplaceFileAtomically against real paths and judges it by what is left on disk. The
// returned text is empty on success and holds the reason on failure. Regular targets are read back
// byte for byte, and the folder's entries are counted to catch stray files. The fixture makes the
// folder afresh before each test and deletes it afterwards, so every count starts from zero.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    folder_ = fs::temp_directory_path() / ("mlst-atomic-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Every entry of the folder, so that a left-over temporary file shows.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, WritesANewFileWithTheModeOfAPlainOpen) {
  const fs::path target = folder_ / "new.txt";
  EXPECT_EQ(ReplaceFileAtomically(target.string(), "1,2\n0.5"), "");
  EXPECT_EQ(Read(target), "1,2\n0.5");
  // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0666 & ~022 = 0644, which a temporary file left at 0600 would not
  // meet.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileAndFollowsALink) {
  const fs::path target = folder_ / "old.txt";
  const fs::path link = folder_ / "link.txt";
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // call. Being longer than "new", it would leave a visible tail if the file were overwritten
  // without being cut.
  std::ofstream(target) << "a much longer old content than the new one";
  fs::create_symlink(target, link);
  EXPECT_EQ(ReplaceFileAtomically(link.string(), "new"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  const fs::path target = folder_ / "kept.txt";
  std::ofstream(target) << "old";
  // A file-size limit makes the write fail half-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit drops, so the saved value can be restored without privileges. Of the 100
  // bytes at most 4 fit.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = ReplaceFileAtomically(target.string(), std::string(100, 'x'));
  // The limit holds for the whole process, so it is lifted before any check can print or write.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(error.find("cannot write " + target.string() + ": File too large"), std::string::npos) << error;
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, RefusedTargetsSayWhy) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"", "cannot write an empty path"},
      {(folder_ / "missing" / "r.txt").string(), "No such file or directory"},
      {folder_.string(), "Is a directory"},
      {"/dev/full", "No space left on device"},
      {fifo.string(), "No such device or address"},  // no reader: refused, not waited for
  };
  for (const Case& c : cases) {
    const std::string error = ReplaceFileAtomically(c.path, "1\n2");
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // The one entry is the fifo itself: no refused case replaced it, created "missing" or left a
  // temporary file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, WritesDevicesInPlace) { EXPECT_EQ(ReplaceFileAtomically("/dev/null", "1\n2"), ""); }

}  // namespace

}  // namespace mlst
