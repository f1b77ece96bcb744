// Whole-program runs for the reliability tests: a small BBS installation in a temporary
// directory, runs of the report in this process or as the built rostram, other programs (the
// node simulator) beside it, and snapshots of every file to prove that nothing was lost.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "doubles/capture_console.h"
#include "doubles/fake_clock.h"
#include "fixtures/report_text.h"
#include "lister/program.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/directory_snapshot.h"
#include "support/run_in_process.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"

namespace rostram::test {

namespace fs = std::filesystem;

inline std::string Tool(const std::string& name) {
  return std::string(ROSTRAM_TOOLS_DIR) + "/node/" + name;
}

// --- The installation ------------------------------------------------------------------------

// A BBS on drive C (Root/c) with its home at C:\SLBBS\, its data at C:\SLBBS\DATA\ and the
// run directory (where filelist.txt goes) at Root/run.
struct Bbs {
  test::TempDir Root;
  std::string DriveC = Root.Path() + "/c";
  std::string RunDir = Root.Path() + "/run";
  test::InstallationDescription Installation;
  test::InstallationLayout Layout;

  std::string Host(std::string_view dosName) const { return test::HostPathOf(dosName, DriveC); }
  std::string Report() const { return RunDir + "/filelist.txt"; }
  void Write() {
    fs::create_directories(RunDir);
    Layout = test::WriteInstallation(Installation);
  }
};

inline test::FileEntryDescription FileNumbered(const std::string& stem, int i) {
  test::FileEntryDescription f;
  char name[16];
  std::snprintf(name, sizeof name, "%s%04d.ZIP", stem.c_str(), i);
  f.FileName = name;
  f.Description = "File number " + std::to_string(i) + " of " + stem;
  f.Size = 8 * i + i % 8;
  f.Date = {98, static_cast<std::uint8_t>(1 + i % 12), static_cast<std::uint8_t>(1 + i % 28)};
  f.Downloads = i % 50;
  return f;
}

inline test::DirectoryInstall Directory(const std::string& name, int files,
                                        test::Shape shape = test::Shape::Random) {
  test::DirectoryInstall d;
  d.Area.Name = name;
  d.Area.Path = "C:\\FILES\\" + name + "\\";
  d.Area.Description = "The " + name + " directory";
  d.Tree.Tree.Kind = shape;
  for (int i = 1; i <= files; ++i) d.Tree.Files.push_back(FileNumbered(name.substr(0, 4), i));
  return d;
}

// `count` more directories of `files` files each, named `stem` and a number of `digits` digits
// (STEM00, STEM01, ...).
inline void AddDirectories(test::InstallationDescription& installation, const std::string& stem,
                           int count, int digits, int files) {
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    number.insert(
        0, static_cast<std::size_t>(std::max(0, digits - static_cast<int>(number.size()))), '0');
    installation.Directories.push_back(Directory(stem + number, files));
  }
}

// Three directories (GAMES, TEXTS, UTILS) of a few files each, `nodes` nodes.
inline void StandardInstallation(Bbs& bbs, int nodes = 1, int filesPerDirectory = 12) {
  bbs.Installation.DriveC = bbs.DriveC;
  bbs.Installation.Config.Nodes = static_cast<std::int16_t>(nodes);
  bbs.Installation.Directories = {Directory("UTILS", filesPerDirectory),
                                  Directory("GAMES", filesPerDirectory),
                                  Directory("TEXTS", filesPerDirectory)};
  bbs.Installation.ListShape.Kind = test::Shape::Inserted;
}

// --- Runs in this process --------------------------------------------------------------------

// Runs `rostram GO` in this process in the installation's run directory (run_in_process.h).
template <typename TestClock = FakeClock>
RunResult RunInProcess(const Bbs& bbs, FileService* files = nullptr) {
  return RunInProcess<TestClock>(InProcessRun{bbs.DriveC, bbs.RunDir, "C:\\SLBBS\\"}, files);
}

// --- Other processes -------------------------------------------------------------------------

// How these tests run a program unless they ask for more: its standard error on its standard
// output, the two one text as a sysop's log shows them (ErrorTo = test::kCaptured takes them
// apart).
inline ChildSetup RunSetup() {
  ChildSetup setup;
  setup.ErrorTo = test::kWithOutput;
  return setup;
}

// A user and group of no account, for the runs that must not be root's to meet permissions.
inline constexpr uid_t kSysop = 4343;
inline constexpr gid_t kSysopGroup = 4344;

// In the child, before exec: the sysop's user and group alone.
inline bool BecomeSysop() {
  return setgroups(0, nullptr) == 0 && setgid(kSysopGroup) == 0 && setuid(kSysop) == 0;
}

// Every file of the installation made the sysop's, and a child that runs as the sysop, so it
// meets only the permissions a test takes away. A test not run as root is the sysop itself.
inline ChildSetup AsSysop(const Bbs& bbs) {
  ChildSetup setup = RunSetup();
  if (geteuid() != 0) return setup;
  if (lchown(bbs.Root.Path().c_str(), kSysop, kSysopGroup) != 0) std::abort();
  for (const auto& e : std::filesystem::recursive_directory_iterator(bbs.Root.Path())) {
    if (lchown(e.path().c_str(), kSysop, kSysopGroup) != 0) std::abort();
  }
  setup.InChild = BecomeSysop;
  return setup;
}

// Another program beside the runs (a node) in the run directory.
inline Child StartBeside(const Bbs& bbs, const std::vector<std::string>& argv) {
  return StartChild(argv, bbs.RunDir, RunSetup());
}

inline Environment RostramEnv(const Bbs& bbs) {
  return {{"ROSTRAM_DRIVE_C", bbs.DriveC}, {"ZIVAV", "C:\\SLBBS\\"}};
}

// The setup with the installation's drive and home added.
inline ChildSetup ForInstallation(const Bbs& bbs, ChildSetup setup) {
  setup.Env.merge(RostramEnv(bbs));
  return setup;
}

inline Child StartRostram(const Bbs& bbs, const ChildSetup& setup = RunSetup()) {
  return StartChild({ROSTRAM_BIN, "GO"}, bbs.RunDir, ForInstallation(bbs, setup));
}

inline ChildResult RunRostram(const Bbs& bbs, const ChildSetup& setup = RunSetup()) {
  Child p = StartRostram(bbs, setup);
  return FinishChild(p);
}

// --- Points of a run, counted in system calls ------------------------------------------------

// A whole run followed from call to call (traced_child.h): the calls it entered after `ready`,
// and the first of them to meet a new list under its name, a list having stood there before.
struct CallsOfARun {
  ChildResult End;
  long Calls = -1;      // -1: it could not be followed
  long ListNamed = -1;  // -1: the list was not replaced
};

inline CallsOfARun FollowRun(const Bbs& bbs, const ChildSetup& traced, const ReadyTest& ready) {
  CallsOfARun run;
  struct stat old {};
  const bool listThere = stat(bbs.Report().c_str(), &old) == 0;
  auto replaced = [&] {
    struct stat now {};
    return listThere && stat(bbs.Report().c_str(), &now) == 0 && now.st_ino != old.st_ino;
  };
  long calls = 0;
  Child child = StartRostram(bbs, traced);
  const bool followed = FollowCalls(child, CountingCalls(ready, [&](long call) {
                                      calls = call + 1;
                                      if (run.ListNamed < 0 && replaced()) run.ListNamed = call;
                                      return true;
                                    }));
  run.End = FinishChild(child);
  if (followed) run.Calls = calls;
  return run;
}

// Where a test stops a run of these calls: `seeded` points drawn from all of them, then each
// call from a few before the one that met the new list to a few after it, where the list and
// the caches are given their names and the run shuts down.
inline std::vector<long> PointsOf(const CallsOfARun& run, int seeded, std::uint32_t seed) {
  constexpr long kBeforeTheList = 4, kAroundTheList = 16;
  std::vector<long> points;
  if (run.Calls <= 0) return points;
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> call(0, run.Calls - 1);
  for (int i = 0; i < seeded; ++i) points.push_back(call(random));
  const long from = std::max(0L, run.ListNamed - kBeforeTheList);
  for (long at = from; run.ListNamed >= 0 && at < std::min(run.Calls, from + kAroundTheList);
       ++at) {
    points.push_back(at);
  }
  return points;
}

// --- Failure messages ------------------------------------------------------------------------

// The end of a long text, for failure messages.
inline std::string Tail(const std::string& text, std::size_t n = 600) {
  return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

}  // namespace rostram::test
