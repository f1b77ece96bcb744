// Writes made by the helper thread: each where it was asked for, waited for in order, the first
// failure kept, none left unmade when the object goes, and none made behind a service that
// stands in for the host's.
#include "publish/write_behind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "support/full_device.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

class WriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.Name = dir_.File("SCRATCH.$$$");
    ASSERT_EQ(Files().Create(file_), kDosOk);
  }
  void TearDown() override {
    if (IsOpen(file_)) Files().Close(file_);
  }

  TempDir dir_;
  DosFile file_;
};

// Chunks of many sizes, asked for out of the order of their places and from memory that each
// keeps until its write is waited for: the file holds every byte where it was asked for.
TEST_F(WriteBehindTest, EachChunkLandsWhereItWasAskedFor) {
  std::vector<std::string> chunks;
  std::int64_t size = 0;
  for (int i = 0; i < 200; ++i) {
    chunks.emplace_back(static_cast<std::size_t>(1 + i * 997 % 70000),
                        static_cast<char>('a' + i % 26));
    size += static_cast<std::int64_t>(chunks.back().size());
  }
  std::string expected(static_cast<std::size_t>(size), '?');
  {
    WriteBehind behind;
    ASSERT_TRUE(behind.Start(file_));
    // From the end of the file back to its start.
    std::int64_t at = size;
    std::uint64_t last = 0;
    for (const std::string& chunk : chunks) {
      at -= static_cast<std::int64_t>(chunk.size());
      expected.replace(static_cast<std::size_t>(at), chunk.size(), chunk);
      last = behind.Write(chunk.data(), chunk.size(), at);
      if (last % 50 == 0) {
        EXPECT_TRUE(behind.WaitFor(last - 25));
      }
    }
    EXPECT_EQ(last, chunks.size());
    EXPECT_TRUE(behind.WaitForAll());
    EXPECT_EQ(behind.Failure(), kDosOk);
  }
  EXPECT_EQ(dir_.Read("SCRATCH.$$$"), expected);
}

// The object goes with writes still asked for: every one is made before it is gone, so the
// file may be closed and the memory given back at once.
TEST_F(WriteBehindTest, WritesAskedForAreMadeBeforeTheObjectGoes) {
  const std::string chunk(256 * 1024, 'x');
  {
    WriteBehind behind;
    ASSERT_TRUE(behind.Start(file_));
    for (int i = 0; i < 16; ++i) behind.Write(chunk.data(), chunk.size(), i * 256 * 1024);
  }
  ASSERT_EQ(Files().Close(file_), kDosOk);
  EXPECT_EQ(dir_.Read("SCRATCH.$$$"), std::string(16 * chunk.size(), 'x'));
}

// A full disk: the wait says so, and the failure is the disk's, for every wait after it too.
TEST_F(WriteBehindTest, AWriteThatFailsIsKeptForEveryWaitAfterIt) {
  FullDevice full(dir_);
  if (!full.Ready()) GTEST_SKIP() << full.Why();
  DosFile device;
  device.Name = full.Path();
  device.Handle = full.Fd();
  WriteBehind behind;
  ASSERT_TRUE(behind.Start(device));
  const std::string chunk(4096, 'x');
  const std::uint64_t first = behind.Write(chunk.data(), chunk.size(), 0);
  const std::uint64_t second = behind.Write(chunk.data(), chunk.size(), 4096);
  EXPECT_FALSE(behind.WaitFor(first));
  EXPECT_FALSE(behind.WaitFor(second));
  EXPECT_FALSE(behind.WaitForAll());
  EXPECT_EQ(behind.Failure(), DosCodeFromErrno(ENOSPC));
}

// Where a test's service stands in for the host's, no helper is started: the caller writes
// through that service, which sees each write.
TEST_F(WriteBehindTest, NoHelperBehindAServiceThatStandsIn) {
  FaultInjectingFiles files;
  WriteBehind behind;
  EXPECT_FALSE(behind.Start(file_));
  EXPECT_FALSE(behind.Started());
  EXPECT_TRUE(behind.WaitForAll());
}

// A closed file has no helper either.
TEST_F(WriteBehindTest, NoHelperForAClosedFile) {
  ASSERT_EQ(Files().Close(file_), kDosOk);
  WriteBehind behind;
  EXPECT_FALSE(behind.Start(file_));
}

}  // namespace
}  // namespace rostram::test
