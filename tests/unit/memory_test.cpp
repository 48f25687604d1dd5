// The memory checks: the cgroup limit read from fake cgroup trees, the ceiling read once
// per run, requests below a megabyte checked without a system call.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "greedy/ruvo.h"
#include "core/clock.h"
#include "core/memory.h"
#include "tests/support/process.h"

namespace mlst {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ULL << 30;
// What cgroup v1 writes for a group without a limit.
const std::string kV1Unlimited = "9223372036854771712\n";

// The mount shows the hierarchy from its root "/" at /sys/fs/cgroup, so the group /a/b has its
// files in /sys/fs/cgroup/a/b.
const std::string kV2Mount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw\n";
// In v1 each controller can have a hierarchy of its own. The word memory in the last field tells
// this mount from the cpu one below, which has the same file system type.
const std::string kV1MemoryMount =
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n";
// None of these mounts can supply a memory limit: a disk, a tmpfs and the v1 hierarchy of the cpu
// controller.
const std::string kOtherMounts =
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

struct Tree {
  const char* name;
  std::map<std::string, std::string> files;  // path below the root -> content
  // Empty when no usable limit is expected, be it that none is set or that the files needed to
  // find one are absent or unreadable.
  std::optional<std::uint64_t> limit;
};

TEST(CgroupMemoryLimit, ReadsTheLowestLimitUpTheHierarchy) {
  // In the first tree the step says max and the job above it 2147483648, so the result is 2 GiB.
  // In the docker tree the group equals the root of the mount, so its file lies directly at the
  // mount point. In the tree with a group outside the mount, the 1024 under elsewhere is a decoy
  // that must not be read. "\040" in mountinfo is the octal escape for a blank.
  const std::vector<Tree> trees{
      {"v2: the job's limit, its step without one",
       {{"proc/self/cgroup", "0::/system.slice/slurm/job_7/step_0\n"},
        {"proc/self/mountinfo", kOtherMounts + kV2Mount},
        {"sys/fs/cgroup/system.slice/slurm/job_7/step_0/memory.max", "max\n"},
        {"sys/fs/cgroup/system.slice/slurm/job_7/memory.max", "2147483648\n"},
        {"sys/fs/cgroup/system.slice/slurm/memory.max", "max\n"},
        {"sys/fs/cgroup/system.slice/memory.max", "max\n"}},
       2 * kGiB},
      {"v2: the lower of a group and its parent",
       {{"proc/self/cgroup", "0::/a/b\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/a/b/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/a/memory.max", "4294967296\n"}},
       kGiB},
      {"v2: no limit anywhere",
       {{"proc/self/cgroup", "0::/user.slice/session-1.scope\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/user.slice/session-1.scope/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
       std::nullopt},
      {"v2: a container's own namespace, its limit at the mount point",
       {{"proc/self/cgroup", "0::/\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/memory.max", "536870912\n"}},
       kGiB / 2},
      {"v1: the memory controller's hierarchy",
       {{"proc/self/cgroup", "5:cpu,cpuacct:/slurm/uid_1/job_9\n4:memory:/slurm/uid_1/job_9/step_batch\n0::/\n"},
        {"proc/self/mountinfo", kOtherMounts + kV1MemoryMount},
        {"sys/fs/cgroup/memory/slurm/uid_1/job_9/step_batch/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/slurm/uid_1/job_9/memory.limit_in_bytes", "3221225472\n"},
        {"sys/fs/cgroup/memory/slurm/uid_1/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/slurm/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited}},
       3 * kGiB},
      {"v1 and v2 side by side: the lower of the two",
       {{"proc/self/cgroup", "4:memory:/job\n0::/job\n"},
        {"proc/self/mountinfo",
         kV1MemoryMount + "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "8589934592\n"},
        {"sys/fs/cgroup/unified/job/memory.max", "4294967296\n"}},
       4 * kGiB},
      {"v1: controllers mounted together, the mount's top a group of its own",
       {{"proc/self/cgroup", "3:memory,cpu:/docker/abc\n"},
        {"proc/self/mountinfo",
         "50 36 0:50 /docker/abc /sys/fs/cgroup/memory,cpu ro,nosuid - cgroup cgroup rw,cpu,memory\n"},
        {"sys/fs/cgroup/memory,cpu/memory.limit_in_bytes", "1073741824\n"}},
       kGiB},
      {"a group outside what is mounted: the mount point's limit",
       {{"proc/self/cgroup", "0::/../../elsewhere\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/elsewhere/memory.max", "1024\n"}},
       kGiB},
      {"a mount point with a blank in its name",
       {{"proc/self/cgroup", "0::/g\n"},
        {"proc/self/mountinfo", "30 24 0:26 / /cg\\040root rw - cgroup2 none rw\n"},
        {"cg root/g/memory.max", "1073741824\n"}},
       kGiB},
      {"unreadable limits are left out",
       {{"proc/self/cgroup", "0::/g\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/g/memory.max", "a lot\n"},
        {"sys/fs/cgroup/memory.max", "-5\n"}},
       std::nullopt},
      {"the v1 memory controller named but not mounted",
       {{"proc/self/cgroup", "4:memory:/job\n"}, {"proc/self/mountinfo", kOtherMounts}}, std::nullopt},
      {"no mountinfo", {{"proc/self/cgroup", "0::/g\n"}, {"sys/fs/cgroup/g/memory.max", "1024\n"}}, std::nullopt},
      {"no cgroup file", {{"proc/self/mountinfo", kV2Mount}, {"sys/fs/cgroup/memory.max", "1024\n"}},
       std::nullopt},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    const std::string root = MakeTempDir();
    for (const auto& [path, content] : tree.files) {
      // The paths are several directories deep, and these must exist before the file can be
      // written.
      fs::create_directories(fs::path(root + "/" + path).parent_path());
      WriteFile(root + "/" + path, content);
    }
    // The root is put before the usual paths, so the fake files are read and the limits of the
    // machine running the test have no influence.
    EXPECT_EQ(CgroupMemoryLimit(root), tree.limit);
    fs::remove_all(root);
  }
}

TEST(RequireMemory, SmallRequestsMakeNoSystemCall) {
  // Reads the ceiling before the counter is noted, so that the cost of a first read is not charged
  // to the small requests.
  MemoryCeiling();
  const std::uint64_t before = MemorySystemCalls();
  // The largest product is 999 * 1000 = 999,000 bytes, still below a megabyte. The count of 0 is
  // covered too.
  for (int i = 0; i < 100000; ++i) RequireMemory(static_cast<std::uint64_t>(i % 1000), 1000);
  EXPECT_EQ(MemorySystemCalls(), before);
  // A large request reads the resident set; the counter sees it.
  RequireMemory(1 << 20, 1);
  EXPECT_GT(MemorySystemCalls(), before);
  // The product of count and size does not fit into 64 bits. Such a request has to end in
  // bad_alloc, too.
  EXPECT_THROW(RequireMemory(~0ULL, 2), std::bad_alloc);
  // A request equal to the ceiling is refused as well, although by itself it does not exceed it.
  EXPECT_THROW(RequireMemory(MemoryCeiling(), 1), std::bad_alloc);
}

#if defined(__SANITIZE_ADDRESS__)
// Both branches define the constant, so the test below is compiled in either build and decides at
// run time whether to skip.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The ceiling is kept once read and read again for a request that comes close to it, so
// that a limit lowered or raised during the run counts where it matters.
TEST(RequireMemory, ReadsTheCeilingAgainNearTheLimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
  // The request must lie between the two limits: above the lowered 512 MiB, so that the lowered
  // ceiling would refuse it, and at most half of the normal ceiling, so that it passes once the
  // limit is restored.
  constexpr std::uint64_t kRequest = 768ULL << 20;
  if (MemoryCeiling() < 2 * kRequest) GTEST_SKIP() << "the machine has too little memory for the request";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // Copying keeps the hard limit. Only the soft one is lowered, and a process may raise that again
  // up to the hard limit without privileges.
  rlimit lowered = saved;
  lowered.rlim_cur = 512ULL << 20;  // room for the test program, not for the request
  // From here until the limit is restored no ASSERT may be used: it would return from the test and
  // leave the whole process at 512 MiB for the tests that follow.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  // Most of the kept ceiling: the limits are read again, and the lowered one refuses.
  EXPECT_THROW(RequireMemory(MemoryCeiling() / 4 * 3, 1), std::bad_alloc);
  // Taken while the lowered limit is in force, but compared after the old one is back, so that a
  // failure message is not built under the tight limit.
  const std::uint64_t seen = MemoryCeiling();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(seen, lowered.rlim_cur);
  // Beyond the lowered ceiling: read again before a refusal, the raised limit lets it through.
  const std::uint64_t before = MemorySystemCalls();
  EXPECT_NO_THROW(RequireMemory(kRequest, 1));
  // The kept value itself has moved past 512 MiB, so the new reading was stored and not just used
  // for the one request.
  EXPECT_GT(MemoryCeiling(), lowered.rlim_cur);
  EXPECT_GT(MemorySystemCalls(), before);
}

// A whole Ruvo run (load, greedy, report) on 1,000 labels: the loader asks for every
// label's growing edge list, and none of that may cost a system call.
TEST(RequireMemory, ARuvoRunMakesAHandfulOfSystemCalls) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/instance.txt";
  constexpr int kVertices = 1000, kLabels = 1000, kEdges = 25000;
  // The fixed seed makes the engine produce the same sequence in each run.
  std::mt19937 engine(3);
  std::uniform_int_distribution<int> vertex(0, kVertices - 1), label(0, kLabels - 1);
  std::string text = "p " + std::to_string(kVertices) + " " + std::to_string(kEdges + kVertices - 1) + " " +
                     std::to_string(kLabels) + "\n";
  // The path 0-1, 1-2, ..., 998-999 carries label 0 and connects all vertices, so the greedy can
  // reach a spanning solution whatever the random edges are. Its 999 edges are the kVertices - 1
  // in the problem line, 25,999 in total.
  for (int v = 1; v < kVertices; ++v) text += "e " + std::to_string(v - 1) + " " + std::to_string(v) + " 0\n";
  // Random edges may repeat or be self-loops; the parser keeps both.
  for (int i = 0; i < kEdges; ++i) {
    text += "e " + std::to_string(vertex(engine)) + " " + std::to_string(vertex(engine)) + " " +
            std::to_string(label(engine)) + "\n";
  }
  WriteFile(path, text);
  const char* const argv[] = {"Ruvo", "--graph", path.c_str(), "--seed", "1"};
  // Noted after the instance is built, so the difference covers the run alone.
  const std::uint64_t before = MemorySystemCalls();
  testing::internal::CaptureStdout();
  const int status = RuvoMain(5, argv, RunClock());
  // Ends the capture before any check can fail and before the count is printed below, which would
  // otherwise be swallowed.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << out;
  // Shows that the run got as far as printing its labels; a run that stopped early would make few
  // calls for the wrong reason.
  EXPECT_NE(out.find("Labels: {"), std::string::npos) << out;
  const std::uint64_t calls = MemorySystemCalls() - before;
  // With 1,000 labels, a single call per label would already exceed this bound tenfold.
  EXPECT_LT(calls, 100u);
  std::cout << calls << " system calls\n";
  fs::remove_all(dir);
}

}  // namespace

}  // namespace mlst
