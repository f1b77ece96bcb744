// What the built rostram tells when a run cannot be made as asked: its console line, the exit
// code, and on standard error where and why, in words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/report_fixture.h"
#include "support/full_device.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

const std::string kGames =
    "dir GAMES C:\\SLBBS\\FILES\\GAMES\\\n"
    "  description Shareware games\n"
    "  file FOO.ZIP 987u 98.7.5 12 Tools\n";

const std::string kNotOpened = "Could not open CONFIG File!\n";

class DiagnosticsRun : public ReportRun {
 protected:
  // rostram GO in the DOS directory `workDir` with exactly the environment given (no drive
  // mapped unless it says so).
  ChildResult RostramWith(const std::string& workDir, const Environment& env, int outFd = -1) {
    return RunChild({kRostram, "GO"}, Host(workDir), {.Env = env, .OutputTo = outFd});
  }
  Environment DriveC() const { return {{"ROSTRAM_DRIVE_C", driveC_}}; }
  Environment DriveCAndHome() const {
    return {{"ROSTRAM_DRIVE_C", driveC_}, {"ZIVAV", "C:\\SLBBS"}};
  }
};

// A script saved with CR LF line ends passes "GO\r": the report runs.
TEST_F(DiagnosticsRun, ACarriageReturnEndsTheStartWord) {
  MakeBbs(kBbsTop + kGames);
  ChildResult r = Rostram({"GO\r"});
  EXPECT_EQ(r.ExitCode, 0) << r.Error;
  EXPECT_EQ(r.Output, "Please wait\n" + kStandBy + kNoBypass + Processing("GAMES") + kMade);
  EXPECT_TRUE(test::FileExists(List()));

  r = Rostram({"\rGO"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.rfind("'ROSTRAM GO'  will start program\n", 0), 0u) << r.Output;
}

// Each setup mistake: exit code 1, the console line, and on standard error each location looked
// in with its DOS name, host path and reason; the previous list stays as it was.
TEST_F(DiagnosticsRun, AConfigurationNotOpenedTellsWhereItWasLookedFor) {
  MakeBbs(kBbsTop + "workdir C:\\LISTS\\\n" + kGames);
  const std::string c = driveC_;
  const std::string lists =
      "rostram: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (" + c +
      "/LISTS/CONFIG.SL2): file not found\n";
  struct Case {
    const char* Label;
    std::string WorkDir;
    Environment Env;
    std::string Err;
  };
  const Case cases[] = {
      {"ZIVAV not set", "C:\\LISTS\\", DriveC(),
       lists + "rostram: looked for CONFIG.SL2 in the directory ZIVAV names: ZIVAV is not set\n"},
      {"ZIVAV names a missing directory",
       "C:\\LISTS\\",
       {{"ROSTRAM_DRIVE_C", c}, {"ZIVAV", "C:\\BBS"}},
       lists +
           "rostram: looked for CONFIG.SL2 in the directory ZIVAV names, C:\\BBS\\CONFIG.SL2 (" +
           c + "/BBS/CONFIG.SL2): no directory " + c + "/BBS\n"},
      {"drive C: mapped to a missing directory",
       "C:\\LISTS\\",
       {{"ROSTRAM_DRIVE_C", c + "/gone"}, {"ZIVAV", "C:\\SLBBS"}},
       lists +
           "rostram: looked for CONFIG.SL2 in the directory ZIVAV names, C:\\SLBBS\\CONFIG.SL2 (" +
           c + "/gone/SLBBS/CONFIG.SL2): no directory " + c + "/gone\n"},
      {"drive C: not mapped",
       "C:\\LISTS\\",
       {{"ZIVAV", "C:\\SLBBS"}},
       "rostram: drive C: is not mapped; set ROSTRAM_DRIVE_C to its directory\n" + lists +
           "rostram: looked for CONFIG.SL2 in the directory ZIVAV names, C:\\SLBBS\\CONFIG.SL2: "
           "drive C: is not mapped; set ROSTRAM_DRIVE_C to its directory\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Label);
    test::WriteWholeFile(Host(k.WorkDir + "filelist.txt"), "the previous list\r\n");
    ChildResult r = RostramWith(k.WorkDir, k.Env);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output, kNotOpened);
    EXPECT_EQ(r.Error, k.Err);
    EXPECT_EQ(test::ReadWholeFile(Host(k.WorkDir + "filelist.txt")), "the previous list\r\n");
  }
}

TEST_F(DiagnosticsRun, ANodesFileMissingTellsEachLocationOfIt) {
  MakeBbs(kBbsTop + "node-records none\n" + kGames);
  ChildResult r = RostramWith("C:\\SLBBS\\", DriveC());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, kNotOpened);
  const std::string home = driveC_ + "/SLBBS";
  EXPECT_EQ(r.Error, "rostram: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (" +
                         home +
                         "/CONFIG.SL2): found\n"
                         "rostram: looked for NODES.SL2 in the data directory, "
                         "C:\\SLBBS\\DATA\\NODES.SL2 (" +
                         home +
                         "/DATA/NODES.SL2): file not found\n"
                         "rostram: looked for NODES.SL2 in the current directory, NODES.SL2 (" +
                         home + "/NODES.SL2): file not found\n");
  EXPECT_FALSE(test::FileExists(List()));
}

// The BBS's files on a disk that cannot be written: the configuration is opened for reading
// and writing, as a node opens it.
TEST_F(DiagnosticsRun, AConfigurationOnAReadOnlyDisk) {
  test::SmallMount disk(Host("C:\\RO\\"), 64 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  MakeBbs(kBbsTop + kGames);
  for (const char* file : {"CONFIG.SL2", "NODES.SL2"}) {
    test::WriteWholeFile(Host(std::string("C:\\RO\\") + file),
                         test::ReadWholeFile(Host(std::string("C:\\SLBBS\\") + file)));
  }
  ASSERT_TRUE(disk.MakeReadOnly()) << disk.Why();
  ChildResult r = RostramWith("C:\\RO\\", DriveC());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output, kNotOpened);
  EXPECT_EQ(r.Error, "rostram: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (" +
                         driveC_ + "/RO/CONFIG.SL2): read-only file system\n");
}

TEST_F(DiagnosticsRun, AVersionMismatchTellsWhatWasFoundAndWhatIsExpected) {
  struct Case {
    std::string Description;
    std::string Found;
  };
  for (const Case& c : {Case{"config-size 6857\n", "found 6857 bytes (its version is not read)"},
                        Case{"version 199\n", "found 6858 bytes and version 199"}}) {
    SCOPED_TRACE(c.Description);
    MakeBbs(kBbsTop + "workdir C:\\LISTS\\\n" + c.Description + kGames);
    ChildResult r = RostramWith("C:\\LISTS\\", DriveCAndHome());
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output, "Version mismatch -- Please run CONFIG program\n");
    EXPECT_EQ(r.Error, "rostram: C:\\SLBBS\\CONFIG.SL2 (" + driveC_ + "/SLBBS/CONFIG.SL2): " +
                           c.Found + "; expected 6858 bytes and version 200 or later\n");
  }
}

// A disk that fills: the run-time error names the operation and the file on the console, and
// standard error adds the reason in words. The previous list stays.
TEST_F(DiagnosticsRun, ADiskThatFillsIsARunTimeErrorWithItsFileAndReason) {
  std::string games = kGames;
  for (int i = 0; i < 2000; ++i) {
    games += "  file F" + std::to_string(100000 + i) + ".ZIP 8u 98.7.5 1 A file of the games\n";
  }
  struct Case {
    std::size_t Room;
    std::string Location;
  };
  // The swap file wants its first page of 16 KB before the list is written in 256 KB pieces.
  for (const Case& c :
       {Case{8 * 1024, "grow swap file TEMPF.$$$"}, Case{32 * 1024, "write filelist.txt"}}) {
    SCOPED_TRACE(c.Location);
    test::SmallMount disk(Host("C:\\LISTS\\"), c.Room);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    MakeBbs(kBbsTop + "workdir C:\\LISTS\\\n" + games);
    test::WriteWholeFile(Host("C:\\LISTS\\filelist.txt"), "old\r\n");
    ChildResult r = RostramWith("C:\\LISTS\\", DriveCAndHome());
    EXPECT_EQ(r.ExitCode, 101);
    const std::string line = "Runtime error 101 at " + c.Location;
    EXPECT_EQ(r.Output.substr(r.Output.rfind('\n', r.Output.size() - 2) + 1), line + ".\n")
        << r.Output;
    EXPECT_EQ(r.Error, "rostram: " + line +
                           ": no space left on device (or a quota or a file-size limit reached)\n");
    EXPECT_EQ(test::ReadWholeFile(Host("C:\\LISTS\\filelist.txt")), "old\r\n");
  }
}

// The console itself fails (a full disk under standard output, a reader that went away): the
// run-time error cannot be shown there, so standard error tells it.
TEST_F(DiagnosticsRun, AConsoleThatFailsIsToldOnStandardError) {
  MakeBbs(kBbsTop + kGames);
  test::TempDir devices;
  test::FullDevice full(devices);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  close(pipeFds[0]);  // `rostram GO | head` once head has gone
  struct Case {
    const char* Label;
    int Fd;
    int Code;
    std::string Reason;
  };
  for (const Case& c :
       {Case{"reader gone", pipeFds[1], 159, "broken pipe (the reader went away)"},
        Case{"disk full", full.Fd(), 101,
             "no space left on device (or a quota or a file-size limit reached)"}}) {
    SCOPED_TRACE(c.Label);
    if (c.Fd < 0) {
      std::cout << "[  SKIPPED ] " << full.Why() << "\n";
      continue;
    }
    ChildResult r = RostramWith("C:\\SLBBS\\", DriveC(), c.Fd);
    EXPECT_EQ(r.ExitCode, c.Code);
    EXPECT_EQ(r.Error, "rostram: Runtime error " + std::to_string(c.Code) +
                           " at write standard output: " + c.Reason + "\n");
  }
  close(pipeFds[1]);
}

}  // namespace
}  // namespace rostram::test
