// The report file's writer: lines gathered in its buffer and written in large pieces come out
// whole and in order, whatever their lengths and wherever a piece ends.
#include "listfile/report_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "doubles/fault_files.h"
#include "support/temp_dir.h"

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

// Lines of a listing reach the file in large pieces, not with a write each.
TEST_F(ReportFileTest, ShortLinesAreWrittenInLargePieces) {
  test::FaultInjectingFiles files;
  CreateReportFile();
  for (int i = 0; i < 3000; ++i) WriteReportLine(std::string(78, 'x'));
  PublishReportFile();
  EXPECT_EQ(dir_.Read("filelist.txt").size(), 3000u * 80);
  EXPECT_LE(files.Calls(test::FileOp::Write), 4);
}

// Where each write of the list starts and how long it is.
class WriteWatcher : public ForwardingFileService {
 public:
  WriteWatcher() : ForwardingFileService(PosixFiles()) { SetFileService(this); }
  ~WriteWatcher() override { SetFileService(nullptr); }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    writes.push_back({f.Position, n});
    return inner_.Write(f, b, n, put);
  }
  std::vector<std::pair<std::int64_t, std::size_t>> writes;
};

// Every write but the last starts and ends on a page of the host's cache, whatever the lengths
// of the lines, those passed through in pieces included; none is lost or doubled.
TEST_F(ReportFileTest, WritesStartAndEndOnPages) {
  WriteWatcher files;
  CreateReportFile();
  std::string expected;
  for (std::size_t i = 0; i < 10000; ++i) {
    const std::string line(i % 97 == 0 ? 5000 + i : 60 + i % 23, 'x');
    WriteReportLine(line);
    expected += line + "\r\n";
  }
  PublishReportFile();
  ASSERT_EQ(dir_.Read("filelist.txt"), expected);
  ASSERT_GT(files.writes.size(), 2u);
  std::int64_t at = 0;
  for (std::size_t i = 0; i < files.writes.size(); ++i) {
    const auto [position, length] = files.writes[i];
    EXPECT_EQ(position, at) << "write " << i;
    if (i + 1 < files.writes.size()) {
      EXPECT_EQ(length % 4096, 0u) << "write " << i;
    }
    at += static_cast<std::int64_t>(length);
  }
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
