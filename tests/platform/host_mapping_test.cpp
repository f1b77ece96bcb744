// Where a DOS name leads on the host and why a file there was refused, in words, and the
// words of every code a service or a run can end with.
#include "platform/host_mapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_names.h"
#include "platform/files.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// A host failure that DOS has no number for still gets words of its own: a code added to the
// errno table without them would say "unknown error".
TEST(DosCodeText, EveryCodeTheHostCanGiveHasWords) {
  for (int err = 1; err < 134; ++err) {
    EXPECT_NE(DosCodeText(DosCodeFromErrno(err)), "unknown error") << "errno " << err;
  }
}

TEST(DosCodeText, TheCodesARunCanEndWith) {
  struct Case {
    DosCode Code;
    const char* Starts;
  };
  for (const Case& c :
       {Case{2, "file not found"}, Case{3, "path not found"}, Case{4, "too many open files"},
        Case{5, "access denied"}, Case{6, "invalid file handle"}, Case{100, "short read"},
        Case{101, "no space left on device"}, Case{103, "file not open"}, Case{159, "broken pipe"},
        Case{203, "out of memory"}}) {
    EXPECT_EQ(std::string(DosCodeText(c.Code)).rfind(c.Starts, 0), 0u)
        << c.Code << ": " << DosCodeText(c.Code);
  }
  EXPECT_EQ(DosCodeText(77), "unknown error");
}

class HostMappingTest : public ::testing::Test {
 protected:
  void SetUp() override { StartDosNames(); }

  HostMapping At(const std::string& name) const { return HostMappingOf(dir.File(name)); }

  TempDir dir;
  ScopedEnv noDriveD{"ROSTRAM_DRIVE_D", nullptr};
};

TEST_F(HostMappingTest, NamesLeadToAbsoluteHostPaths) {
  dir.Write("BBS/CONFIG.SL2", "x");
  ScopedChdir cd(dir.File("BBS"));
  ScopedEnv drive("ROSTRAM_DRIVE_C", dir.Path().c_str());
  EXPECT_EQ(HostMappingOf("config.sl2").Path, dir.File("BBS/CONFIG.SL2"));
  EXPECT_EQ(HostMappingOf("C:\\BBS\\CONFIG.SL2").Path, dir.File("BBS/CONFIG.SL2"));
  HostMapping unmapped = HostMappingOf({"D:\\BBS\\CONFIG.SL2", NameOrigin::kData});
  EXPECT_EQ(unmapped.Path, "");
  EXPECT_EQ(unmapped.Problem, "drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory");
  EXPECT_EQ(NameWithHostPath("C:\\BBS\\CONFIG.SL2", HostMappingOf("C:\\BBS\\CONFIG.SL2")),
            "C:\\BBS\\CONFIG.SL2 (" + dir.File("BBS/CONFIG.SL2") + ")");
  EXPECT_EQ(NameWithHostPath("D:\\BBS\\CONFIG.SL2", unmapped), "D:\\BBS\\CONFIG.SL2");
}

// What stands at the path tells more than the code.
TEST_F(HostMappingTest, ReasonsFromWhatStandsThere) {
  dir.MakeDirectory("BBS/CONFIG.SL2");
  dir.Write("BBS/NODES.SL2", "");
  ASSERT_EQ(mkfifo(dir.File("BBS/CHAT.SL2").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", dir.File("BBS/FILEDIR.SL2").c_str()), 0);
  struct Case {
    const char* Name;
    DosCode Code;
    std::string Reason;
  };
  const Case cases[] = {
      {"BBS/CONFIG.SL2", kAccessDenied, "is a directory"},
      {"BBS/CONFIG.SL2", kFileNotFound, "is a directory"},  // find-first finds no plain file
      {"BBS/CHAT.SL2", kAccessDenied, "is not a regular file"},
      {"BBS/FILEDIR.SL2", kFileNotFound, "is a symbolic link that leads nowhere"},
      {"BBS/GONE.SL2", kFileNotFound, "file not found"},
      {"GONE/DATA/NODES.SL2", kPathNotFound, "no directory " + dir.File("GONE")},
      {"BBS/NODES.SL2/X", kPathNotFound, "a directory of the path is a file"},
      {"BBS/NODES.SL2", kTooManyOpenFiles, "too many open files"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefusalReason(c.Code, At(c.Name)), c.Reason) << c.Name << " " << c.Code;
  }
  EXPECT_EQ(RefusalReason(kPathNotFound, HostMappingOf({"D:\\X", NameOrigin::kData})),
            "drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory");
}

TEST_F(HostMappingTest, AReadOnlyFileSystem) {
  test::SmallMount disk(dir, "ro", 16 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  dir.Write("ro/CONFIG.SL2", "x");
  ASSERT_TRUE(disk.MakeReadOnly()) << disk.Why();
  EXPECT_EQ(RefusalReason(kAccessDenied, At("ro/CONFIG.SL2")), "read-only file system");
}

// A user without the right to write the file (root is never refused): the reason is asked
// for in a child that runs as nobody.
TEST_F(HostMappingTest, APermissionDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a child as another user";
  dir.Write("CONFIG.SL2", "x");
  ASSERT_EQ(chmod(dir.File("CONFIG.SL2").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const HostMapping mapping = At("CONFIG.SL2");
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string reason = RefusalReason(kAccessDenied, mapping);
    _exit(write(p[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size()) ? 0 : 1);
  }
  close(p[1]);
  char buffer[200];
  ssize_t n = read(p[0], buffer, sizeof buffer);
  close(p[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "permission denied");
}

}  // namespace
}  // namespace rostram::test
