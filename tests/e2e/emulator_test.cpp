// The sample BBS under a real DOS emulator: Debian's DOSBox, run headless beside rostram on the
// same host directories. DOS must find every file rostram reads under the DOS name rostram
// reads it by, and read the list rostram made byte for byte as the host wrote it. Everything
// DOSBox is given (its configuration, its home, its drives, its working directory) lies in the
// test's own temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/report_fixture.h"

namespace rostram::test {
namespace {

using Clock = std::chrono::steady_clock;
using Names = std::set<std::string>;

// DOSBox starts and runs these sessions in about a second; a hung one is killed long after.
constexpr auto kDosboxTimeout = std::chrono::seconds(120);

const std::string kSample = std::string(ROSTRAM_SOURCE_DIR) + "/sample/sample-bbs.txt";
const std::string kListDir = "C:\\SLBBS\\LISTS\\";

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A file directory of the sample BBS as its description gives it.
struct SampleArea {
  std::string Name;
  std::string Path;  // DOS name, ending in a backslash
  Names Files;
};

// The `dir` and `file` statements of the sample's description.
std::vector<SampleArea> SampleAreas() {
  std::istringstream in(test::ReadWholeFile(kSample));
  std::vector<SampleArea> areas;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key, name, path;
    words >> key >> name >> path;
    if (key == "dir") areas.push_back({name, path, {}});
    if (key == "file" && !areas.empty()) areas.back().Files.insert(name);
  }
  return areas;
}

// The DOS name of a directory under drive C:, from its path relative to the drive's root.
std::string DosDirectory(const std::string& relative) {
  std::string dos = "C:\\" + relative;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
  return dos;
}

// The lines of a DIR /B listing.
Names Listing(const std::string& text) {
  Names names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.insert(line);
  }
  return names;
}

// The entries of a host directory, in capitals as DOS shows names.
Names HostNames(const std::string& dir) {
  Names names;
  for (const std::string& entry : EntriesUnder(dir)) {
    std::size_t slash = entry.find('/');
    if (slash == std::string::npos || slash + 1 == entry.size()) {
      names.insert(Upper(entry.substr(0, slash)));
    }
  }
  return names;
}

class EmulatorRun : public ReportRun {
 protected:
  void SetUp() override {
    ReportRun::SetUp();
    dosbox_ = ProgramOnPath("dosbox");
    if (dosbox_.empty()) {
      GTEST_SKIP() << "dosbox is missing (apt-get install dosbox): the check against a real "
                      "DOS emulator is skipped";
    }
    out_ = root_ + "/out";
    signals_ = root_ + "/signals";
    for (const std::string& dir : {out_, signals_, root_ + "/home"}) test::MakeDirectories(dir);
  }
  void TearDown() override {
    emulator_ = test::Child();  // a DOSBox still running is killed
    ReportRun::TearDown();
  }

  // The sample BBS with a file on disk for every entry of its directories, as callers
  // uploaded them.
  void MakeSampleBbs() {
    ASSERT_NO_FATAL_FAILURE(MkBbs({kSample, driveC_}));
    for (const SampleArea& area : SampleAreas()) {
      for (const std::string& file : area.Files) test::WriteWholeFile(Host(area.Path + file), "");
    }
  }

  ChildResult RostramForSample() { return Rostram({"GO"}, kListDir, {{"ZIVAV", "C:\\SLBBS"}}); }

  // Starts DOSBox on its own configuration: drive C: is the BBS, D: takes what DOS writes,
  // E: what the test tells DOS; the commands run, then DOSBox ends.
  void StartDosbox(const std::vector<std::string>& commands) {
    std::string config =
        "[sdl]\nfullscreen=false\noutput=surface\n"
        "[dosbox]\nmemsize=4\ncaptures=" +
        root_ +
        "/capture\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
        "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
        "[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\nserial2=disabled\n"
        "[dos]\nkeyboardlayout=none\n"
        "[autoexec]\nmount c \"" +
        driveC_ + "\"\nmount d \"" + out_ + "\"\nmount e \"" + signals_ + "\"\n";
    for (const std::string& command : commands) config += command + "\n";
    config += "exit\n";
    test::WriteWholeFile(root_ + "/dosbox.conf", config);
    Exec({dosbox_, "-conf", root_ + "/dosbox.conf", "-exit"}, {{"HOME", root_ + "/home"},
                                                               {"SDL_VIDEODRIVER", "dummy"},
                                                               {"SDL_AUDIODRIVER", "dummy"},
                                                               {"PATH", "/usr/bin:/bin"}});
  }

  // Starts a program in the temporary directory with only the environment given, its output
  // in dosbox.log.
  void Exec(const std::vector<std::string>& args, const Environment& env) {
    int log = open((root_ + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    emulator_ = test::StartChild(args, root_,
                                 {.Env = env,
                                  .OnlyEnv = true,
                                  .OutputTo = log,
                                  .ErrorTo = test::kWithOutput,
                                  .TimeLimit = kDosboxTimeout});
    close(log);
  }

  // Waits for DOS to write `name` on drive D:.
  ::testing::AssertionResult WaitForDos(const std::string& name) {
    while (!test::FileExists(out_ + "/" + name)) {
      if (test::HasEnded(emulator_)) {
        return ::testing::AssertionFailure()
               << "DOSBox ended before DOS wrote " << name << "; its output:\n"
               << DosboxLog();
      }
      if (Clock::now() > emulator_.Started + kDosboxTimeout) {  // TearDown kills it
        return ::testing::AssertionFailure()
               << "DOS wrote no " << name << " within " << kDosboxTimeout.count() << " s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
  }

  // Waits for DOSBox to end; one that is still running at the deadline is killed.
  ::testing::AssertionResult FinishDosbox() {
    const ChildResult ended = test::FinishChild(emulator_);
    if (!ended.TimedOut && ended.ExitCode == 0) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failed = ::testing::AssertionFailure();
    if (ended.TimedOut) {
      failed << "DOSBox was still running after " << kDosboxTimeout.count() << " s";
    } else {
      failed << "DOSBox ended with exit code " << ended.ExitCode << ", signal " << ended.Signal;
    }
    return failed << "; its output:\n" << DosboxLog();
  }

  std::string DosboxLog() const { return test::ReadWholeFile(root_ + "/dosbox.log"); }
  std::string FromDos(const std::string& name) const {
    return test::ReadWholeFile(out_ + "/" + name);
  }
  void TellDos(const std::string& name) const { test::WriteWholeFile(signals_ + "/" + name, ""); }

  std::string dosbox_;
  std::string out_, signals_;
  test::Child emulator_;
};

// Every directory of drive C: as DOS lists it after the run, against the host's entries and
// against the names rostram reads and writes; then the list as DOS copies it.
TEST_F(EmulatorRun, DosSeesTheFilesRostramReadsAndTheListAsWritten) {
  MakeSampleBbs();
  ChildResult r = RostramForSample();
  ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;

  std::vector<std::string> dirs = {""};
  for (const std::string& entry : EntriesUnder(driveC_)) {
    if (entry.back() == '/') dirs.push_back(entry);
  }
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    commands.push_back("DIR /B " + DosDirectory(dirs[i]) + " > D:\\DIR" + std::to_string(i) +
                       ".TXT");
  }
  commands.push_back("COPY /B " + kListDir + "FILELIST.TXT D:\\LIST.TXT");
  StartDosbox(commands);
  ASSERT_TRUE(FinishDosbox());

  std::map<std::string, Names> dos;  // by DOS directory name
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    Names seen = Listing(FromDos("DIR" + std::to_string(i) + ".TXT"));
    EXPECT_EQ(seen, HostNames(driveC_ + "/" + dirs[i])) << DosDirectory(dirs[i]);
    dos[DosDirectory(dirs[i])] = seen;
  }

  // What rostram opened: the configuration and node file in the home directory, the list of
  // file directories and its cache, bypass.dir and the list it wrote.
  auto has = [&](const std::string& dir, const Names& names) {
    for (const std::string& name : names)
      EXPECT_EQ(dos[dir].count(name), 1u) << dir << "\\" << name;
  };
  has("C:\\SLBBS", {"CONFIG.SL2", "NODES.SL2"});
  has("C:\\SLBBS\\DATA", {"FILEDIR.SL2", "FILEDIR.SQX"});
  has("C:\\SLBBS\\LISTS", {"BYPASS.DIR", "FILELIST.TXT"});
  // Each file directory's tree and description files beside the files the list names.
  std::map<std::string, std::vector<std::string>> listed =
      ListedFiles(test::ReadWholeFile(Host(kListDir + "filelist.txt")));
  for (const SampleArea& area : SampleAreas()) {
    std::string dir = area.Path.substr(0, area.Path.size() - 1);
    Names expected = area.Files;
    expected.insert({area.Name + ".SL2", area.Name + ".EDF"});
    EXPECT_EQ(dos[dir], expected) << dir;
    if (area.Name == "UPLOADS") continue;  // in bypass.dir
    ASSERT_EQ(listed.count(area.Name), 1u) << area.Name;
    EXPECT_EQ(Names(listed[area.Name].begin(), listed[area.Name].end()), area.Files) << area.Name;
  }
  EXPECT_EQ(FromDos("LIST.TXT"), test::ReadWholeFile(Host(kListDir + "filelist.txt")));
}

// The BBS runs while the list is made. DOSBox keeps each directory's entries once read, so
// the first list in a directory DOS has read appears to DOS after RESCAN; a list replaced
// later is read new without it.
TEST_F(EmulatorRun, ListMadeWhileDosboxRunsIsReadAfterRescanAndReplacedWithout) {
  MakeSampleBbs();
  StartDosbox({
      "DIR /B " + kListDir + " > D:\\BEFORE.TXT",
      "ECHO ready > D:\\READ.TXT",
      "E:",
      ":MADE",
      "RESCAN",
      "IF NOT EXIST E:\\MADE.TXT GOTO MADE",
      "C:",
      "RESCAN",
      "COPY /B " + kListDir + "FILELIST.TXT D:\\FIRST.TXT",
      "ECHO copied > D:\\COPIED.TXT",
      "E:",
      ":REMADE",
      "RESCAN",
      "IF NOT EXIST E:\\REMADE.TXT GOTO REMADE",
      "C:",
      "COPY /B " + kListDir + "FILELIST.TXT D:\\SECOND.TXT",
  });
  ASSERT_TRUE(WaitForDos("READ.TXT"));
  EXPECT_EQ(Listing(FromDos("BEFORE.TXT")), Names{"BYPASS.DIR"});

  ChildResult first = RostramForSample();
  ASSERT_EQ(first.ExitCode, 0) << first.Output << first.Error;
  std::string firstList = test::ReadWholeFile(Host(kListDir + "filelist.txt"));
  TellDos("MADE.TXT");
  ASSERT_TRUE(WaitForDos("COPIED.TXT"));

  // The second night GAMES is left out too, so the two lists differ.
  test::WriteWholeFile(Host(kListDir + "bypass.dir"), "UPLOADS\r\nGAMES\r\n");
  ChildResult second = RostramForSample();
  ASSERT_EQ(second.ExitCode, 0) << second.Output << second.Error;
  std::string secondList = test::ReadWholeFile(Host(kListDir + "filelist.txt"));
  ASSERT_NE(secondList, firstList);
  TellDos("REMADE.TXT");
  ASSERT_TRUE(FinishDosbox());

  EXPECT_EQ(FromDos("FIRST.TXT"), firstList);
  EXPECT_EQ(FromDos("SECOND.TXT"), secondList);
}

}  // namespace
}  // namespace rostram::test
