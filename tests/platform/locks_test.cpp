// Region locks between open files, and the check that keeps reads and writes off a region
// another open file holds (as DOS with SHARE does for another node).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// Two separate opens of one 100-byte file play two nodes inside a single process, so a lock taken
// through one must refuse the other.
class LocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFileService(nullptr);
    // The setting outlives a test in the shared service, so it is switched off both here and in
    // TearDown.
    Files().SetForeignLockCheck(false);
    dir_.Write("DATA.SL2", std::string(100, 'd'));
    ASSERT_EQ(OpenData(mine_), kDosOk);
    ASSERT_EQ(OpenData(other_), kDosOk);
  }
  void TearDown() override {
    Files().SetForeignLockCheck(false);
    // A test may already have closed its file, as the one that closes the holder does.
    if (IsOpen(mine_)) Files().Close(mine_);
    if (IsOpen(other_)) Files().Close(other_);
  }

  DosCode OpenData(DosFile& f) {
    f.Name = dir_.File("DATA.SL2");
    return Files().Open(f, kOpenSharedRW);
  }

  test::TempDir dir_;
  DosFile mine_, other_;
};

TEST_F(LocksTest, RegionHeldThroughAnotherOpenFileIsLocked) {
  // Offset 10 with length 12 holds bytes 10 to 21.
  ASSERT_EQ(Files().Lock(other_, 10, 12), kDosOk);
  EXPECT_EQ(Files().Lock(mine_, 10, 12), kLockViolation);
  EXPECT_EQ(Files().Lock(mine_, 21, 1), kLockViolation);  // overlaps the last byte
  EXPECT_EQ(Files().Lock(mine_, 0, 10), kDosOk);          // ends just before it
  EXPECT_EQ(Files().Lock(mine_, 22, 5), kDosOk);          // starts just after it
  ASSERT_EQ(Files().Unlock(other_, 10, 12), kDosOk);
  EXPECT_EQ(Files().Lock(mine_, 10, 12), kDosOk);
}

// A look for another open file's lock over a range finds one region, cut to the range, with
// or without the check on reads, and never its own locks. A lock to the end of the file and
// beyond (length 0 to POSIX) is cut at the range's end.
TEST_F(LocksTest, LookForAForeignLockFindsOneRegionCutToTheRange) {
  ASSERT_EQ(Files().Lock(mine_, 0, 10), kDosOk);
  ASSERT_EQ(Files().Lock(other_, 40, 20), kDosOk);
  struct flock toTheEnd = {};
  toTheEnd.l_type = F_WRLCK;
  toTheEnd.l_whence = SEEK_SET;
  toTheEnd.l_start = 90;
  toTheEnd.l_len = 0;
  ASSERT_EQ(fcntl(other_.Handle, F_OFD_SETLK, &toTheEnd), 0);
  const struct {
    std::int64_t Offset;
    std::size_t Count;
    std::int64_t Start, Length;
  } cases[] = {
      {0, 40, 0, 0},     {0, 30, 0, 0},     // only this file's own lock, or nothing
      {30, 20, 40, 10},  {45, 10, 45, 10},  // the held region cut to the range
      {59, 1, 59, 1},    {60, 30, 60, 0},   // its last byte; the bytes just after it
      {80, 100, 90, 90}, {95, 5, 95, 5},    // held to the end and beyond
  };
  for (bool check : {false, true}) {
    Files().SetForeignLockCheck(check);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Offset) + "+" + std::to_string(c.Count));
      std::int64_t start = -1, length = -1;
      ASSERT_EQ(Files().FindForeignLock(mine_, c.Offset, c.Count, start, length), kDosOk);
      EXPECT_EQ(length, c.Length);
      if (c.Length > 0) {
        EXPECT_EQ(start, c.Start);
      }
    }
  }
}

TEST_F(LocksTest, EmptyRegionLocksNothing) {
  // To POSIX record locks a length of 0 means up to the end of the file; here it must succeed and
  // hold no byte.
  ASSERT_EQ(Files().Lock(other_, 10, 0), kDosOk);
  EXPECT_EQ(Files().Lock(mine_, 10, 12), kDosOk);
  EXPECT_EQ(Files().Lock(mine_, 50, 1000), kDosOk);
}

// Classic POSIX locks vanish when the process closes any descriptor of the file. Neither a
// separate open nor a duplicate of the holder may have that effect here.
TEST_F(LocksTest, ClosingAnotherOpenOfTheFileKeepsTheLock) {
  ASSERT_EQ(Files().Lock(other_, 0, 12), kDosOk);
  DosFile third;
  ASSERT_EQ(OpenData(third), kDosOk);
  DosFile copy;
  ASSERT_EQ(Files().Duplicate(other_, copy), kDosOk);
  Files().Close(third);
  Files().Close(copy);
  EXPECT_EQ(Files().Lock(mine_, 0, 12), kLockViolation);
}

TEST_F(LocksTest, ClosingTheHolderReleasesTheLock) {
  ASSERT_EQ(Files().Lock(other_, 0, 12), kDosOk);
  Files().Close(other_);
  EXPECT_EQ(Files().Lock(mine_, 0, 12), kDosOk);
}

TEST_F(LocksTest, TransferOverAForeignLockIsRefusedWhileTheCheckIsOn) {
  ASSERT_EQ(Files().Lock(other_, 40, 10), kDosOk);
  Files().SetForeignLockCheck(true);
  char b[20] = {};
  // Starts at 99 so that the 0 expected below must come from the refused call.
  std::size_t n = 99;

  ASSERT_EQ(Files().Seek(mine_, 35), kDosOk);
  // Bytes 35 to 44 meet the lock only from 40 on, yet the free first half is not transferred
  // either.
  EXPECT_EQ(Files().Read(mine_, b, 10, n), kLockViolation);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(mine_.Position, 35);  // nothing moved
  EXPECT_EQ(Files().Write(mine_, "wwwwwwwwww", 10, n), kLockViolation);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dir_.Read("DATA.SL2"), std::string(100, 'd'));

  // Bytes beside the region are free.
  ASSERT_EQ(Files().Seek(mine_, 30), kDosOk);
  EXPECT_EQ(Files().Read(mine_, b, 10, n), kDosOk);
  ASSERT_EQ(Files().Seek(mine_, 50), kDosOk);
  EXPECT_EQ(Files().Write(mine_, "ww", 2, n), kDosOk);

  // The holder itself reads and writes its own region.
  ASSERT_EQ(Files().Seek(other_, 40), kDosOk);
  EXPECT_EQ(Files().Read(other_, b, 10, n), kDosOk);

  Files().SetForeignLockCheck(false);
  ASSERT_EQ(Files().Seek(mine_, 35), kDosOk);
  EXPECT_EQ(Files().Read(mine_, b, 10, n), kDosOk);
}

TEST_F(LocksTest, LockHeldByAnotherProcessIsSeen) {
  // The child reports its lock through ready and keeps it until done is written, so the parent's
  // checks fall while it is held.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child needs an open of its own, since mine_ and other_ are inherited from the parent.
    DosFile node;
    int ok = OpenData(node) == kDosOk && Files().Lock(node, 0, 12) == kDosOk;
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);  // hold the lock until the parent has looked
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(Files().Lock(mine_, 4, 4), kLockViolation);
  Files().SetForeignLockCheck(true);
  char b[12];
  std::size_t n = 0;
  EXPECT_EQ(Files().Read(mine_, b, 12, n), kLockViolation);
  (void)!write(done[1], "x", 1);
  int status = 0;
  // Only after this wait is the child surely gone, and its lock with it.
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // The lock went with the process.
  EXPECT_EQ(Files().Lock(mine_, 0, 12), kDosOk);
  // The check is still on, and mine_ reads under its own new lock.
  EXPECT_EQ(Files().Read(mine_, b, 12, n), kDosOk);
}

}  // namespace
}  // namespace rostram::test
