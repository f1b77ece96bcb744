// The report file under faults: whatever write of filelist.txt fails, the run stops with the
// run-time error of its code, and the previous list stands as it was with nothing beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "doubles/capture_console.h"
#include "doubles/fake_clock.h"
#include "doubles/fault_files.h"
#include "lister/program.h"
#include "support/entries_under.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

struct Fault {
  const char* What;
  FileOp Op;
  int Nth;
  int Code;
};

// Names the case in test listings (the default prints its raw bytes).
void PrintTo(const Fault& c, std::ostream* os) {
  *os << '"' << c.What << '"';
}

class ReportFaults : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    test::InstallationDescription description;
    description.DriveC = dir_.File("c");
    test::DirectoryInstall games;
    games.Area.Name = "GAMES";
    games.Area.Path = "C:\\FILES\\";
    // Enough lines that the list is written in more than one piece.
    for (int i = 0; i < 8000; ++i) {
      test::FileEntryDescription f;
      char name[16];
      std::snprintf(name, sizeof name, "G%06d.ZIP", i);
      f.FileName = name;
      f.Size = 8 * i;
      f.Date = {98, 7, 5};
      f.Description = "A game that needs a longer description than most";
      games.Tree.Files.push_back(f);
    }
    description.Directories.push_back(games);
    test::WriteInstallation(description);
    work_ = dir_.File("c/SLBBS");
    test::WriteWholeFile(work_ + "/filelist.txt", "the previous list\r\n");
  }

  test::TempDir dir_;
  std::string work_;
};

TEST_P(ReportFaults, PreviousListStandsAndNothingIsLeftBeside) {
  const Fault& fault = GetParam();
  test::ScopedEnv drive("ROSTRAM_DRIVE_C", dir_.File("c").c_str());
  test::ScopedEnv home("ZIVAV", nullptr);
  test::ScopedChdir in(work_);
  std::vector<std::string> before = test::EntriesUnder(work_);

  FakeClock clock;
  test::CaptureConsole console;
  test::FaultInjectingFiles files;
  files.Fail(fault.Op, fault.Nth, fault.Code, "filelist.txt");
  int exitCode = RunProgram({"GO"});

  EXPECT_EQ(exitCode, fault.Code) << console.Text();
  EXPECT_NE(console.Text().find("Runtime error " + std::to_string(fault.Code) + " at "),
            std::string::npos)
      << console.Text();
  EXPECT_EQ(console.Text().find("fileList.txt was made"), std::string::npos);
  EXPECT_EQ(test::ReadWholeFile(work_ + "/filelist.txt"), "the previous list\r\n");
  // Beside the list only the index cache may have changed, in the data directory.
  auto outsideData = [](std::vector<std::string> entries) {
    std::erase_if(entries, [](const std::string& e) { return e.rfind("DATA/", 0) == 0; });
    return entries;
  };
  EXPECT_EQ(outsideData(test::EntriesUnder(work_)), outsideData(before));
}

// A bypass.dir that opens but cannot be read is checked I/O too.
TEST_F(ReportFaults, UnreadableBypassFile) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_C", dir_.File("c").c_str());
  test::ScopedEnv home("ZIVAV", nullptr);
  test::ScopedChdir in(work_);
  test::WriteWholeFile(work_ + "/bypass.dir", "UPLOADS\r\n");
  FakeClock clock;
  test::CaptureConsole console;
  test::FaultInjectingFiles files;
  files.Fail(FileOp::Read, 1, 5, "bypass.dir");
  EXPECT_EQ(RunProgram({"GO"}), 5);
  EXPECT_NE(console.Text().find("Runtime error 5 at "), std::string::npos) << console.Text();
  EXPECT_EQ(test::ReadWholeFile(work_ + "/filelist.txt"), "the previous list\r\n");
}

// Runs in one process (a fuzzer's, say) each start from nothing: the same list twice.
TEST_F(ReportFaults, SecondRunInOneProcessGivesTheSameList) {
  test::ScopedEnv drive("ROSTRAM_DRIVE_C", dir_.File("c").c_str());
  test::ScopedEnv home("ZIVAV", nullptr);
  test::ScopedChdir in(work_);
  FakeClock clock;
  test::CaptureConsole console;
  ASSERT_EQ(RunProgram({"GO"}), 0) << console.Text();
  std::string first = test::ReadWholeFile(work_ + "/filelist.txt");
  EXPECT_NE(first.find("Total files on ROSTRAM TEST BBS = 8000\r\n"), std::string::npos);
  ASSERT_EQ(RunProgram({"GO"}), 0) << console.Text();
  EXPECT_EQ(test::ReadWholeFile(work_ + "/filelist.txt"), first);
}

INSTANTIATE_TEST_SUITE_P(EveryWriteOfTheList, ReportFaults,
                         ::testing::Values(Fault{"create", FileOp::CreateUnnamed, 1, 5},
                                           Fault{"first piece, disk full", FileOp::Write, 1, 101},
                                           Fault{"second piece, disk full", FileOp::Write, 2, 101},
                                           Fault{"commit", FileOp::Commit, 1, 5},
                                           Fault{"publish", FileOp::Publish, 1, 5}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           std::string name;
                           for (const char* p = info.param.What; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace rostram::test
