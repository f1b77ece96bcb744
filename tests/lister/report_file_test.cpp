// The report file's writer: lines gathered in its buffer and written in large pieces come out
// whole and in order, whatever their lengths and wherever a piece ends.
#include "lister/report_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doubles/fault_files.h"
#include "doubles/temp_dir.h"

namespace rostram::test {
namespace {

class ReportFileTest : public ::testing::Test {
 protected:
  void TearDown() override { DropReportFile(); }
  test::TempDir dir_;
  test::ScopedChdir chdir_{dir_};
};

// Lines of every length up to far beyond the room of one line built in place, in and out of
// place, across many pieces: the file holds each, ended by CR LF, in the order written.
TEST_F(ReportFileTest, LinesOfAnyLengthComeOutWholeAndInOrder) {
  CreateReportFile();
  std::string expected;
  for (std::size_t i = 0; i < 400; ++i) {
    const std::size_t length = i * 37 % 9000;
    const std::string line(length, static_cast<char>('a' + i % 26));
    if (i % 2 == 0 || length > kLargestLineInPlace) {
      WriteReportLine(line);
    } else {
      char* room = ReportLineRoom(length);
      std::memcpy(room, line.data(), length);
      EndReportLineAt(room + length);
    }
    expected += line + "\r\n";
  }
  PublishReportFile();
  EXPECT_EQ(dir_.Read("filelist.txt"), expected);
}

// Lines of a listing reach the file in pieces of about 64 KB, not with a write each.
TEST_F(ReportFileTest, ShortLinesAreWrittenInLargePieces) {
  test::FaultInjectingFiles files;
  CreateReportFile();
  for (int i = 0; i < 3000; ++i) WriteReportLine(std::string(78, 'x'));
  PublishReportFile();
  EXPECT_EQ(dir_.Read("filelist.txt").size(), 3000u * 80);
  EXPECT_LE(files.Calls(test::FileOp::Write), 4);
}

// A run that stops drops what it had gathered: the next list starts empty.
TEST_F(ReportFileTest, ADroppedListLeavesNothingForTheNext) {
  CreateReportFile();
  WriteReportLine("from the run that stopped");
  DropReportFile();
  CreateReportFile();
  WriteReportLine("the new list");
  PublishReportFile();
  EXPECT_EQ(dir_.Read("filelist.txt"), "the new list\r\n");
}

}  // namespace
}  // namespace rostram::test
