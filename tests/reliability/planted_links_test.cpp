// Links a BBS user planted lend him nothing: run from root's crontab (or by a sysop who is not
// root), a user's link to a file only root (or the sysop) may read is not followed, whether it
// stands for bypass.dir (whose lines the console echoes), a tree file or an area's directory
// (whose descriptions the list shows); the sysop's own links and root's work as before, and so
// does a user's link to what he may read himself. The built rostram and rostram-check on the
// same files: both answer alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "check/check_support.h"

namespace rostram::test {
namespace {

constexpr uid_t kBbsUser = 4242;  // no account need exist

const std::string kSecret = "ONLY ROOT MAY READ THIS";
const std::vector<std::string> kAllAreas = {"GAMES", "TEXTS", "UTILS"};

struct Planted {
  Bbs& B;
  uid_t Sysop;  // the user the programs run as

  std::string Host(const std::string& dos) const { return B.Host(dos); }
  std::string Vault() const { return B.Root.Path() + "/vault"; }  // the runner's alone
  std::string Open() const { return B.Root.Path() + "/open"; }    // anyone's to read
  std::string Bypass() const { return B.RunDir + "/bypass.dir"; }
  std::string Games() const { return Host("C:\\FILES\\GAMES\\GAMES.SL2"); }
  std::string Texts() const { return Host("C:\\FILES\\TEXTS"); }

  void Link(const std::string& target, const std::string& path, uid_t owner) const {
    std::error_code e;
    fs::remove_all(path, e);
    if (symlink(target.c_str(), path.c_str()) != 0) std::abort();
    if (lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) std::abort();
  }
};

// The same text or tree in the vault and in the open directory: bypass.dir lines, a GAMES tree
// whose descriptions tell where they were read, and a directory with the TEXTS tree.
void FillVaultAndOpen(const Planted& p) {
  for (const std::string& dir : {p.Vault(), p.Open()}) {
    fs::create_directories(dir + "/texts");
    test::WriteWholeFile(dir + "/bypass.txt", "GAMES\r\n" + kSecret + "\r\n");
    test::DirectoryTreeDescription tree = p.B.Installation.Directories[1].Tree;
    for (auto& f : tree.Files) f.Description = kSecret;
    test::WriteDirectoryTree(dir + "/GAMES.SL2", tree);
    fs::copy_file(p.Host("C:\\FILES\\TEXTS\\TEXTS.SL2"), dir + "/texts/TEXTS.SL2");
  }
  for (const auto& e : fs::recursive_directory_iterator(p.B.Root.Path())) {
    if (!e.is_symlink() && lchown(e.path().c_str(), p.Sysop, static_cast<gid_t>(-1)) != 0) {
      std::abort();
    }
  }
  fs::permissions(p.B.Root.Path(), fs::perms(0755));
  fs::permissions(p.Vault(), fs::perms(0700));
  fs::permissions(p.Open(), fs::perms(0755));
}

using Lines = std::vector<std::string>;

struct LinkCase {
  const char* Name;
  bool AsSysop;  // else as root
  std::function<void(const Planted&)> Arrange;
  Lines Listed;
  bool Secret;                                // what the vault holds is shown
  std::function<Lines(const Planted&)> Told;  // whole lines of the run's output
  std::function<Lines(const Planted&)> CheckTold;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string At(const Planted& p, const std::string& dos) {
  return dos + " (" + p.Host(dos) + ")";
}

std::string Refusal(const std::string& link) {
  return "the symbolic link " + link +
         " on its way belongs to user 4242, who may not read what it leads to";
}

const std::string kNoBypass = "Bypass.dir not found - All directories will be processed.";

Lines Nothing(const Planted&) {
  return {};
}

// The lines of both programs for an area left out for its tree file behind `link`.
Lines RunLeftOut(const Planted& p, const std::string& area, const std::string& link) {
  const std::string tree = "C:\\FILES\\" + area + "\\" + area + ".SL2";
  return {"rostram: area " + area + " left out: its tree file " + At(p, tree) + ": " +
          Refusal(link)};
}
Lines CheckLeftOut(const Planted& p, const std::string& area, const std::string& link) {
  const std::string dir = "C:\\FILES\\" + area + "\\";
  return {"area " + area + ": " + At(p, dir) + ": left out: its tree file " +
          At(p, dir + area + ".SL2") + ": " + Refusal(link)};
}

const LinkCase kCases[] = {
    {"BypassUsersLinkToRootsFile", false,
     [](const Planted& p) { p.Link(p.Vault() + "/bypass.txt", p.Bypass(), kBbsUser); }, kAllAreas,
     false, [](const Planted&) -> Lines { return {kNoBypass}; },
     [](const Planted& p) -> Lines {
       return {"bypass.dir: cannot be opened (" + Refusal(p.Bypass()) +
               "): every directory is listed"};
     }},
    {"BypassRootsLinkToRootsFile",
     false,
     [](const Planted& p) { p.Link(p.Vault() + "/bypass.txt", p.Bypass(), 0); },
     {"TEXTS", "UTILS"},
     true,
     [](const Planted&) -> Lines { return {kSecret + " Directory not processed"}; },
     Nothing},
    {"BypassUsersLinkToWhatHeMayRead",
     false,
     [](const Planted& p) { p.Link(p.Open() + "/bypass.txt", p.Bypass(), kBbsUser); },
     {"TEXTS", "UTILS"},
     true,
     Nothing,
     Nothing},
    {"TreeUsersLinkToRootsFile",
     false,
     [](const Planted& p) { p.Link(p.Vault() + "/GAMES.SL2", p.Games(), kBbsUser); },
     {"TEXTS", "UTILS"},
     false,
     [](const Planted& p) { return RunLeftOut(p, "GAMES", p.Games()); },
     [](const Planted& p) { return CheckLeftOut(p, "GAMES", p.Games()); }},
    {"TreeRootsLinkToRootsFile", false,
     [](const Planted& p) { p.Link(p.Vault() + "/GAMES.SL2", p.Games(), 0); }, kAllAreas, true,
     Nothing, Nothing},
    {"AreaDirectoryUsersLinkToRootsDirectory",
     false,
     [](const Planted& p) { p.Link(p.Vault() + "/texts", p.Texts(), kBbsUser); },
     {"GAMES", "UTILS"},
     false,
     [](const Planted& p) { return RunLeftOut(p, "TEXTS", p.Texts()); },
     [](const Planted& p) { return CheckLeftOut(p, "TEXTS", p.Texts()); }},
    {"AreaDirectoryUsersLinkToWhatHeMayRead", false,
     [](const Planted& p) { p.Link(p.Open() + "/texts", p.Texts(), kBbsUser); }, kAllAreas, false,
     Nothing, Nothing},
    {"SysopsOwnLinksToHisOwnFiles",
     true,
     [](const Planted& p) {
       p.Link(p.Vault() + "/GAMES.SL2", p.Games(), p.Sysop);
       p.Link(p.Vault() + "/bypass.txt", p.Bypass(), p.Sysop);
     },
     {"TEXTS", "UTILS"},
     true,
     [](const Planted&) -> Lines { return {kSecret + " Directory not processed"}; },
     Nothing},
    {"UsersLinkToTheSysopsFile",
     true,
     [](const Planted& p) { p.Link(p.Vault() + "/GAMES.SL2", p.Games(), kBbsUser); },
     {"TEXTS", "UTILS"},
     false,
     [](const Planted& p) { return RunLeftOut(p, "GAMES", p.Games()); },
     [](const Planted& p) { return CheckLeftOut(p, "GAMES", p.Games()); }},
};

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class PlantedLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLinks, LendTheirOwnerNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "links and files of another user need root here";
  const LinkCase& c = GetParam();
  Bbs bbs;
  StandardInstallation(bbs);
  bbs.Write();
  const ChildSetup setup = c.AsSysop ? AsSysop(bbs) : RunSetup();
  const Planted p{bbs, c.AsSysop ? kSysop : 0};
  FillVaultAndOpen(p);
  c.Arrange(p);

  ChildResult run = RunRostram(bbs, setup);
  ASSERT_EQ(run.ExitCode, 0) << Tail(run.Output);
  const std::string list = test::ReadWholeFile(bbs.Report());
  EXPECT_EQ(SectionNames(list), c.Listed);
  EXPECT_EQ((list + run.Output).find(kSecret) != std::string::npos, c.Secret) << Tail(run.Output);
  const Lines lines = SplitLines(run.Output, "\n");
  for (const std::string& line : c.Told(p))
    EXPECT_TRUE(Has(lines, line)) << line << "\n" << run.Output;

  const CheckResult check = RunChecker(bbs, setup);
  EXPECT_EQ(ListedAreas(check), SectionNames(list)) << check.Output;
  for (const std::string& line : c.CheckTold(p))
    EXPECT_TRUE(HasLine(check, line)) << line << "\n" << check.Output;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLinks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LinkCase>& i) {
                           return std::string(i.param.Name);
                         });

}  // namespace
}  // namespace rostram::test
