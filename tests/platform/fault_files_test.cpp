// The fault-injecting file service that other subsystems' fault tests stand on.
#include "doubles/fault_files.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/temp_dir.h"
#include "platform/files.h"

namespace rostram {
namespace {

using test::FaultInjectingFiles;
using test::FileOp;

class FaultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("GAMES.SL2", "0123456789");
    dir_.Write("UTILS.SL2", "0123456789");
  }

  DosCode ReadOne(DosFile& f) {
    char b;
    std::size_t got;
    return Files().Read(f, &b, 1, got);
  }

  DosFile OpenFile(const char* name) {
    DosFile f;
    f.Name = dir_.File(name);
    EXPECT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
    return f;
  }

  test::TempDir dir_;
};

TEST_F(FaultFilesTest, FailsTheNthCallOnceOrFromThenOn) {
  FaultInjectingFiles files;
  DosFile f = OpenFile("GAMES.SL2");
  files.Fail(FileOp::Read, 2, 5);
  files.Fail(FileOp::Write, 2, 101, {}, true);
  EXPECT_EQ(ReadOne(f), kDosOk);
  EXPECT_EQ(ReadOne(f), 5);
  EXPECT_EQ(ReadOne(f), kDosOk);
  std::size_t put;
  EXPECT_EQ(Files().Write(f, "x", 1, put), kDosOk);
  EXPECT_EQ(Files().Write(f, "x", 1, put), 101);
  EXPECT_EQ(Files().Write(f, "x", 1, put), 101);
  EXPECT_EQ(put, 0u);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("GAMES.SL2"), "01x3456789");  // failed calls moved and wrote nothing
}

TEST_F(FaultFilesTest, FaultsAndCountsCanBeLimitedToNames) {
  FaultInjectingFiles files;
  DosFile games = OpenFile("GAMES.SL2");
  DosFile utils = OpenFile("UTILS.SL2");
  files.Fail(FileOp::Read, 1, 33, "UTILS");
  EXPECT_EQ(ReadOne(games), kDosOk);
  EXPECT_EQ(ReadOne(utils), 33);
  EXPECT_EQ(files.Calls(FileOp::Read), 2);
  EXPECT_EQ(files.Calls(FileOp::Read, "GAMES"), 1);
  EXPECT_EQ(files.Calls(FileOp::Lock), 0);
  EXPECT_EQ(files.Calls(FileOp::Open), 2);
  files.ResetCalls();
  EXPECT_EQ(files.Calls(FileOp::Open), 0);
  Files().Close(games);
  Files().Close(utils);
}

TEST_F(FaultFilesTest, FailedCloseStillClosesAndTheServiceIsPutBack) {
  {
    FaultInjectingFiles files;
    EXPECT_EQ(&Files(), &files);
    DosFile f = OpenFile("GAMES.SL2");
    files.Fail(FileOp::Close, 1, 6);
    EXPECT_EQ(Files().Close(f), 6);
    EXPECT_FALSE(IsOpen(f));
  }
  EXPECT_EQ(&Files(), &PosixFiles());
}

}  // namespace
}  // namespace rostram
