// What a read may have through another user's link: real links, owned by a BBS user through
// lchown, to real files and directories whose owners and bits each case sets. The program runs
// as root here (and as a sysop of no account in a child), the user a planted link would lend
// his rights to. Every service that reads answers alike: an open for reading, one for reading
// and writing, a search, and what a setup check foretells of the open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host_mapping.h"
#include "platform/paths/foreign_links.h"
#include "platform/posix/host_opens.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbsUser = 4242;  // no account need exist
constexpr uid_t kSysop = 4343;
constexpr gid_t kSysopGroup = 4344;

// The answer of each reading service for `path`: an open for reading, one for reading and
// writing, a search, and the setup check's verdict on the read and write open. They agree, or
// the first that differs is told.
DosCode ReadAnswer(const std::string& path, std::string& disagreement) {
  auto open = [&](std::uint8_t mode) {
    DosFile f;
    f.Name = path;
    const DosCode code = PosixFiles().Open(f, mode);
    if (IsOpen(f)) PosixFiles().Close(f);
    return code;
  };
  FoundFile found;
  const DosCode read = open(kOpenReadOnly);
  const DosCode answers[] = {open(kOpenSharedRW), PosixFiles().FindFirst(path, 0x21, found),
                             ExistingOpenVerdict(path, O_RDWR)};
  const char* names[] = {"read and write open", "search", "check's verdict"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (answers[i] != read) {
      disagreement = std::string(names[i]) + " answers " + std::to_string(answers[i]) +
                     ", the open for reading " + std::to_string(read);
    }
  }
  return read;
}

class ReadsThroughLinks : public ::testing::Test {
 public:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "links and files of another user need root here";
    fs::permissions(dir_.Path(), fs::perms(0755));
    if (!OthersReach()) {
      GTEST_SKIP() << "other users cannot reach the temporary directory " << dir_.Path();
    }
    File("open/file", 0644, 0);
    File("private/file", 0644, 0);
    File("private/sub/file", 0644, 0);
    File("secret", 0600, 0);
    File("his", 0600, kBbsUser);
    File("his-others-only", 0004, kBbsUser);
    Chmod("private", 0700);
    Chmod("private/sub", 0755);
    dir_.MakeDirectory("c");
    Chmod("c", 0755);
  }

  std::string At(const std::string& name) const { return dir_.File(name); }

  void File(const std::string& name, mode_t mode, uid_t owner) {
    dir_.Write(name, "the words of " + name + "\r\n");
    ASSERT_EQ(chown(At(name).c_str(), owner, 0), 0);
    Chmod(name, mode);
  }
  void Chmod(const std::string& name, mode_t mode) {
    ASSERT_EQ(chmod(At(name).c_str(), mode), 0) << name;
  }
  // A link at `name` to `target` (as written), belonging to `owner`.
  void Link(const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), At(name).c_str()), 0) << name;
    ASSERT_EQ(lchown(At(name).c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
  }

  bool OthersReach() const {
    const int fd = open(dir_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool reach = fd >= 0 && UserCouldSearch(kBbsUser, fd);
    if (fd >= 0) close(fd);
    return reach;
  }

  test::TempDir dir_;
};

struct LinkCase {
  const char* What;
  std::function<void(ReadsThroughLinks&)> Arrange;
  const char* Path;  // under the test's directory
  DosCode Answer;
};

// clang-format off
const LinkCase kLinkCases[] = {
  {"a file only root may read, named without a link", nullptr, "secret", kDosOk},
  {"the BBS user's link to a file only root may read",
   [](ReadsThroughLinks& t) { t.Link(t.At("secret"), "c/L", kBbsUser); }, "c/L", kAccessDenied},
  {"the BBS user's relative link to a file only root may read",
   [](ReadsThroughLinks& t) { t.Link("../secret", "c/L", kBbsUser); }, "c/L", kAccessDenied},
  {"the BBS user's link to a file in a directory only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private/file"), "c/L", kBbsUser); }, "c/L",
   kAccessDenied},
  {"the BBS user's link to a file below a directory only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private/sub/file"), "c/L", kBbsUser); }, "c/L",
   kAccessDenied},
  {"the BBS user's link to a file he may read",
   [](ReadsThroughLinks& t) { t.Link(t.At("open/file"), "c/L", kBbsUser); }, "c/L", kDosOk},
  {"root's link to a file only root may read",
   [](ReadsThroughLinks& t) { t.Link(t.At("secret"), "c/L", 0); }, "c/L", kDosOk},
  {"the BBS user's directory link to a directory only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private"), "c/D", kBbsUser); }, "c/D/file",
   kAccessDenied},
  {"the BBS user's directory link to a directory open to all",
   [](ReadsThroughLinks& t) { t.Link(t.At("open"), "c/D", kBbsUser); }, "c/D/file", kDosOk},
  {"root's directory link to a directory only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private"), "c/D", 0); }, "c/D/file", kDosOk},
  {"the BBS user's link to his own file that only he may read",
   [](ReadsThroughLinks& t) { t.Link(t.At("his"), "c/L", kBbsUser); }, "c/L", kDosOk},
  {"the BBS user's link to his own file whose owner bits refuse him",
   [](ReadsThroughLinks& t) { t.Link(t.At("his-others-only"), "c/L", kBbsUser); }, "c/L",
   kAccessDenied},
  {"root's link to the BBS user's link to a file only root may read",
   [](ReadsThroughLinks& t) {
     t.Link("M", "c/L", 0);
     t.Link(t.At("secret"), "c/M", kBbsUser);
   },
   "c/L", kAccessDenied},
  {"the BBS user's link to root's link to a file only root may read",
   [](ReadsThroughLinks& t) {
     t.Link("M", "c/L", kBbsUser);
     t.Link(t.At("secret"), "c/M", 0);
   },
   "c/L", kAccessDenied},
  {"the BBS user's link to a missing file in a directory only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private/none"), "c/L", kBbsUser); }, "c/L",
   kAccessDenied},
  {"the BBS user's directory link, to a missing directory below one only root may enter",
   [](ReadsThroughLinks& t) { t.Link(t.At("private"), "c/D", kBbsUser); }, "c/D/none/file",
   kAccessDenied},
  {"the BBS user's link to a missing file in a directory open to all",
   [](ReadsThroughLinks& t) { t.Link(t.At("open/none"), "c/L", kBbsUser); }, "c/L",
   kFileNotFound},
  {"the BBS user's directory link, to a missing directory below one open to all",
   [](ReadsThroughLinks& t) { t.Link(t.At("open"), "c/D", kBbsUser); }, "c/D/none/file",
   kPathNotFound},
};
// clang-format on

TEST_F(ReadsThroughLinks, FollowOnlyToWhatTheLinksOwnerCouldRead) {
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.What);
    std::error_code e;
    for (const char* name : {"c/L", "c/M", "c/D"}) fs::remove(At(name), e);
    if (c.Arrange) c.Arrange(*this);
    std::string disagreement;
    EXPECT_EQ(ReadAnswer(At(c.Path), disagreement), c.Answer);
    EXPECT_EQ(disagreement, "");
  }
}

// The sysop is told which link refused the read, and whose it is; nothing of what lies behind it.
TEST_F(ReadsThroughLinks, TheRefusalNamesTheLinkAndItsOwner) {
  Link(At("private"), "c/D", kBbsUser);
  const std::string words = "the symbolic link " + At("c/D") +
                            " on its way belongs to user 4242, who may not read what it leads to";
  for (const char* path : {"c/D/file", "c/D/none", "c/D/none/file"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LinkRefusalOf(At(path)), words);
    EXPECT_EQ(RefusalReason(kAccessDenied, HostMappingOf(At(path))), words);
  }
  EXPECT_EQ(LinkRefusalOf(At("secret")), "");
  EXPECT_EQ(RefusalReason(kAccessDenied, HostMappingOf(At("open/file"))),
            DosCodeText(kAccessDenied));
}

// Judged by the bits of his own group: the account's primary group. A user with an account and
// a group of his own is needed (nobody, as most systems have it).
TEST_F(ReadsThroughLinks, TheLinksOwnersGroupCounts) {
  const struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_gid == 0) GTEST_SKIP() << "no account nobody here";
  const uid_t user = nobody->pw_uid;
  const gid_t group = nobody->pw_gid;
  StartForeignLinks();
  struct {
    const char* What;
    gid_t FileGroup;
    mode_t Mode;
    DosCode Answer;
  } rows[] = {
      {"his group may read", group, 0640, kDosOk},
      {"another group may read", group + 1, 0640, kAccessDenied},
      {"his group may not, all others may", group, 0604, kAccessDenied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    std::error_code e;
    fs::remove(At("c/L"), e);
    ASSERT_EQ(chown(At("secret").c_str(), 0, row.FileGroup), 0);
    Chmod("secret", row.Mode);
    Link(At("secret"), "c/L", user);
    std::string disagreement;
    EXPECT_EQ(ReadAnswer(At("c/L"), disagreement), row.Answer);
    EXPECT_EQ(disagreement, "");
  }
}

// Run by a sysop who is not root: his own links and root's work, a BBS user's link to the
// sysop's own file does not. Each answer comes from a child that runs as the sysop.
TEST_F(ReadsThroughLinks, ASysopsOwnLinksWork) {
  File("sysops", 0600, kSysop);
  struct {
    const char* What;
    uid_t LinkOwner;
    DosCode Answer;
  } rows[] = {
      {"the sysop's own link to his own file", kSysop, kDosOk},
      {"root's link to the sysop's file", 0, kDosOk},
      {"the BBS user's link to the sysop's file", kBbsUser, kAccessDenied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    std::error_code e;
    fs::remove(At("c/L"), e);
    Link(At("sysops"), "c/L", row.LinkOwner);
    const std::string path = At("c/L");
    const int status = ForkedStatus([&]() -> int {
      if (setgroups(0, nullptr) != 0 || setgid(kSysopGroup) != 0 || setuid(kSysop) != 0) {
        return 250;
      }
      std::string disagreement;
      const DosCode code = ReadAnswer(path, disagreement);
      return disagreement.empty() ? code : 251;
    });
    ASSERT_NE(status, -1) << "no child could be made";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.Answer) << "250: no user change, 251: services disagree";
  }
}

}  // namespace
}  // namespace rostram::test
