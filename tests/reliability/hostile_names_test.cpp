// Names read from the BBS's data files (the configuration's data path, an area's Path and
// Name) under whole runs of the built program. Whoever can change those files can write any
// text into them; the run must neither read nor make a file outside drive C:, and must still
// make its list.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "reliability/harness.h"

namespace rostram::test {
namespace {

using namespace std::string_literals;

// An area (or the data path) that leads elsewhere when taken as a host path. Drive C: is x/c
// in the test's directory, so that names climbing one or two levels out of it still land
// inside the test's directory, where the fixture writes what a host path would reach.
struct HostileCase {
  const char* Label;
  std::string Path;  // the hostile area's Path and Name; an empty Name: no such area
  std::string Name;
  std::string DataPath;  // the configuration's; empty: the standard one
  const char* Inside;    // the tree file the names mean on drive C:, written with INSIDE.ZIP
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.Label;
}

const HostileCase kCases[] = {
    {"DriveThenParent", "C:\\..\\outside\\", "EVIL", "", "C:\\outside\\EVIL.SL2"},
    {"RootThenParents", "\\..\\..\\outside\\", "EVIL", "", nullptr},
    {"ForwardSlashes", "C:/../outside/", "EVIL", "", "C:\\outside\\EVIL.SL2"},
    {"DeeperThanThePath", "C:\\FILES\\..\\..\\outside\\", "EVIL", "", nullptr},
    {"SlashInTheName", "C:\\", "../EVIL", "", "C:\\EVIL.SL2"},
    // Here the file reached lies on the drive, but it is not the area's.
    {"NulInThePath", "C:\\FILES\\PRIVATE\\SECRET.SL2\0"s, "EVIL", "", nullptr},
    {"DataPathOutside", "", "", "C:\\SLBBS\\..\\..\\outside\\", nullptr},
};

class HostileNames : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    bbs_.DriveC = bbs_.Root.Path() + "/x/c";
    StandardInstallation(bbs_, 1, 3);
    const HostileCase& c = GetParam();
    if (!c.Name.empty()) bbs_.Installation.Directories.push_back(Hostile(c));
    if (!c.DataPath.empty()) bbs_.Installation.Config.DataPath = c.DataPath;
    bbs_.Write();
    if (c.Inside != nullptr) {
      test::DirectoryTreeDescription inside;
      inside.Files = {test::File("INSIDE.ZIP", "where the area lies", 8)};
      test::MakeDirectories(fs::path(bbs_.Host(c.Inside)).parent_path());
      test::WriteDirectoryTree(bbs_.Host(c.Inside), inside);
    }
  }

  // The hostile area, with its tree written wherever a host path would lead.
  static test::DirectoryInstall Hostile(const HostileCase& c) {
    test::DirectoryInstall d;
    d.Area = test::Area(c.Name, c.Path, "Not on the drive");
    for (const char* name : {"OUTSIDE1.ZIP", "OUTSIDE2.ZIP"}) {
      d.Tree.Files.push_back(test::File(name, "must not be listed", 8));
    }
    d.WriteDesc = false;
    return d;
  }

  Bbs bbs_;
};

TEST_P(HostileNames, NothingOffTheDriveIsReadOrMade) {
  const HostileCase& c = GetParam();
  const Snapshot before = TakeSnapshot(bbs_.Root.Path());

  ChildResult run = RunRostram(bbs_);

  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::string report = test::ReadWholeFile(bbs_.Report());
  EXPECT_TRUE(IsWholeReport(report)) << Tail(report);
  EXPECT_EQ(report.find("OUTSIDE"), std::string::npos) << report;
  std::vector<std::string> names = SectionNames(report);
  std::vector<std::string> expected = {"GAMES", "TEXTS", "UTILS"};
  if (!c.DataPath.empty()) expected.clear();  // no area list on the drive where it points
  if (c.Inside != nullptr) expected.insert(expected.begin(), c.Name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(report.find("INSIDE.ZIP") != std::string::npos, c.Inside != nullptr);

  // Every file that was there is as it was; what is new is on drive C: or the list.
  const Snapshot after = TakeSnapshot(bbs_.Root.Path());
  for (const auto& [name, state] : before) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_TRUE(after.at(name) == state) << name << " was changed";
  }
  for (const auto& [name, state] : after) {
    if (before.count(name)) continue;
    EXPECT_TRUE(name.rfind("x/c/", 0) == 0 || name == "run/filelist.txt") << name << " was made";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileNames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace rostram::test
