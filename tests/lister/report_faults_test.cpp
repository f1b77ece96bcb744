// The report file under faults: whatever write of filelist.txt fails, the run stops with the
// run-time error of its code, and the previous list stands as it was with nothing beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"
#include "doubles/fault_files.h"
#include "support/entries_under.h"
#include "support/run_in_process.h"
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

  // The run in the BBS's home directory, ZIVAV unset.
  test::InProcessRun Run() const { return {dir_.File("c"), work_, nullptr}; }

  test::TempDir dir_;
  std::string work_;
};

TEST_P(ReportFaults, PreviousListStandsAndNothingIsLeftBeside) {
  const Fault& fault = GetParam();
  std::vector<std::string> before = test::EntriesUnder(work_);

  test::FaultInjectingFiles files;
  files.Fail(fault.Op, fault.Nth, fault.Code, "filelist.txt");
  const test::RunResult run = test::RunInProcess(Run(), &files);

  EXPECT_EQ(run.ExitCode, fault.Code) << run.Console;
  EXPECT_NE(run.Console.find("Runtime error " + std::to_string(fault.Code) + " at "),
            std::string::npos)
      << run.Console;
  EXPECT_EQ(run.Console.find("fileList.txt was made"), std::string::npos);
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
  test::WriteWholeFile(work_ + "/bypass.dir", "UPLOADS\r\n");
  test::FaultInjectingFiles files;
  files.Fail(FileOp::Read, 1, 5, "bypass.dir");
  const test::RunResult run = test::RunInProcess(Run(), &files);
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_NE(run.Console.find("Runtime error 5 at "), std::string::npos) << run.Console;
  EXPECT_EQ(test::ReadWholeFile(work_ + "/filelist.txt"), "the previous list\r\n");
}

// Runs in one process (a fuzzer's, say) each start from nothing: the same list twice.
TEST_F(ReportFaults, SecondRunInOneProcessGivesTheSameList) {
  const test::RunResult once = test::RunInProcess(Run());
  ASSERT_EQ(once.ExitCode, 0) << once.Console;
  std::string first = test::ReadWholeFile(work_ + "/filelist.txt");
  EXPECT_NE(first.find("Total files on ROSTRAM TEST BBS = 8000\r\n"), std::string::npos);
  const test::RunResult again = test::RunInProcess(Run());
  ASSERT_EQ(again.ExitCode, 0) << again.Console;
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
