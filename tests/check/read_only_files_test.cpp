// The checker's file service: real files underneath, nothing of them changed, and opens that
// answer what the run's read-write opens would.
#include "check/read_only_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "vmem/swap_file.h"

namespace rostram::test {
namespace {

namespace fs = std::filesystem;

class ReadOnlyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFileService(&files_); }
  void TearDown() override { SetFileService(nullptr); }

  DosFile Opened(const std::string& name, std::uint8_t mode = kOpenSharedRW) {
    DosFile f;
    f.Name = dir_.File(name);
    EXPECT_EQ(Files().Open(f, mode), kDosOk) << name;
    return f;
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_};
  ReadOnlyFiles files_{PosixFiles()};
};

// A user of no account: root may write any file, so a permission is met only by another user.
constexpr uid_t kNobody = 65534;
// What a child tells when, as that user, it cannot even read the file: its path is closed to it.
constexpr int kPathClosed = 200;

// The answer of a read-write open of `name` by a user who is not root: as this process when it
// is not root, else in a child that runs as kNobody.
DosCode OpenForWritingWithoutRoot(const std::string& name) {
  DosFile f;
  f.Name = name;
  if (geteuid() != 0) {
    const DosCode code = Files().Open(f, kOpenSharedRW);
    Files().Close(f);
    return code;
  }
  return ForkedExit([&] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 201;
    DosFile reader;
    reader.Name = name;
    if (Files().Open(reader, kOpenReadOnly) != kDosOk) return static_cast<int>(kPathClosed);
    return static_cast<int>(Files().Open(f, kOpenSharedRW));
  });
}

// Each call that would change a file answers 5, is counted, and leaves the file as it was.
TEST_F(ReadOnlyFilesTest, EveryChangeIsRefusedAndCounted) {
  dir_.Write("DATA.SL2", "0123456789");
  const auto before = fs::last_write_time(dir_.File("DATA.SL2"));
  DosFile f = Opened("DATA.SL2");
  std::size_t put = 1;
  EXPECT_EQ(Files().Write(f, "xx", 2, put), kAccessDenied);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(Files().Lock(f, 0, 4), kAccessDenied);
  EXPECT_EQ(Files().Unlock(f, 0, 4), kAccessDenied);
  EXPECT_EQ(Files().Commit(f), kAccessDenied);
  EXPECT_EQ(Files().SetStamp(f, 0x21000000), kAccessDenied);
  DosFile other = Opened("DATA.SL2");
  EXPECT_EQ(Files().TakeOwnerOf(other, f), kAccessDenied);
  DosFile made;
  made.Name = dir_.File("NEW.SL2");
  EXPECT_EQ(Files().Create(made), kAccessDenied);
  EXPECT_EQ(Files().Delete(dir_.File("DATA.SL2")), kAccessDenied);
  DosFile unnamed;
  EXPECT_EQ(Files().CreateUnnamed(unnamed, dir_.File("FILEDIR.SQX"), Naming::kReplacesEntry),
            kAccessDenied);
  EXPECT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kAccessDenied);
  EXPECT_EQ(files_.Refused(), 10);
  // The open is for reading: the handle itself cannot write, whoever asks.
  EXPECT_NE(PosixFiles().Write(f, "yy", 2, put), kDosOk);
  Files().Close(f);
  Files().Close(other);
  EXPECT_EQ(dir_.Read("DATA.SL2"), "0123456789");
  EXPECT_EQ(fs::last_write_time(dir_.File("DATA.SL2")), before);
  EXPECT_FALSE(dir_.Exists("NEW.SL2"));
  EXPECT_FALSE(dir_.Exists("FILEDIR.SQX"));
  EXPECT_FALSE(dir_.Exists("filelist.txt"));
}

// Reads and the rest of what only looks go through.
TEST_F(ReadOnlyFilesTest, ReadsAndLooksGoThrough) {
  dir_.Write("DATA.SL2", "0123456789");
  DosFile f = Opened("DATA.SL2");
  char got[4] = {};
  std::size_t n = 0;
  ASSERT_EQ(Files().Seek(f, 3), kDosOk);
  ASSERT_EQ(Files().Read(f, got, 4, n), kDosOk);
  EXPECT_EQ(std::string(got, 4), "3456");
  std::int64_t size = 0;
  EXPECT_EQ(Files().SeekEnd(f, size), kDosOk);
  EXPECT_EQ(size, 10);
  std::uint32_t stamp = 0;
  EXPECT_EQ(Files().GetStamp(f, stamp), kDosOk);
  FoundFile found;
  EXPECT_EQ(Files().FindFirst(dir_.File("DATA.SL2"), kFindPlainFiles, found), kDosOk);
  EXPECT_EQ(found.Size, 10u);
  Files().Close(f);
  EXPECT_EQ(files_.Refused(), 0);
}

// A read-write open answers as the run's would, though only a read-only one is made.
TEST_F(ReadOnlyFilesTest, AReadWriteOpenAnswersAsTheRunsWould) {
  dir_.MakeDirectory("ADIR.SL2");
  DosFile f;
  f.Name = dir_.File("ADIR.SL2");
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kAccessDenied);
  f.Name = dir_.File("GONE.SL2");
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kFileNotFound);
  f.Name = dir_.File("NODIR/GONE.SL2");
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound);
  dir_.Write("LOCKED.SL2", "x");
  ASSERT_EQ(chmod(dir_.File("LOCKED.SL2").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  const DosCode locked = OpenForWritingWithoutRoot(dir_.File("LOCKED.SL2"));
  if (locked == kPathClosed) GTEST_SKIP() << "the temporary directory is closed to other users";
  EXPECT_EQ(locked, kAccessDenied);
  DosFile readOnly = Opened("LOCKED.SL2", kOpenReadOnly);
  Files().Close(readOnly);
}

// The swap file is made where the run's would be, by the same check of that place, and lives
// in memory: the directory never holds it.
TEST_F(ReadOnlyFilesTest, TheSwapFileLivesInMemory) {
  DosFile swap;
  ASSERT_EQ(Files().CreateUnnamed(swap, kSwapFileName, Naming::kScratch), kDosOk);
  const std::string page(16384, 'p');
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(swap, page.data(), page.size(), n), kDosOk);
  std::string back(16384, '\0');
  ASSERT_EQ(Files().Seek(swap, 0), kDosOk);
  ASSERT_EQ(Files().Read(swap, back.data(), back.size(), n), kDosOk);
  EXPECT_EQ(back, page);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
  Files().Close(swap);
  EXPECT_EQ(files_.Refused(), 0);

  DosFile elsewhere;
  EXPECT_EQ(Files().CreateUnnamed(elsewhere, dir_.File("GONE/TEMPF.$$$"), Naming::kScratch),
            kPathNotFound);
}

// The list is made where the run's would be, by the same look at its place; its writes are
// taken whole and kept nowhere, and it can never be published.
TEST_F(ReadOnlyFilesTest, TheListIsWrittenNowhere) {
  dir_.Write("filelist.txt", "the old list");
  DosFile list;
  ASSERT_EQ(Files().CreateUnnamed(list, "filelist.txt", Naming::kReplacesTarget), kDosOk);
  const std::string lines(300000, 'x');
  std::size_t put = 0;
  ASSERT_EQ(Files().Write(list, lines.data(), lines.size(), put), kDosOk);
  EXPECT_EQ(put, lines.size());
  std::int64_t size = -1;
  ASSERT_EQ(Files().SeekEnd(list, size), kDosOk);
  EXPECT_EQ(size, 0) << "the bytes were kept";
  EXPECT_EQ(Files().Publish(list, "filelist.txt"), kAccessDenied);
  EXPECT_EQ(Files().Close(list), kDosOk);
  EXPECT_EQ(files_.Refused(), 1);
  EXPECT_EQ(dir_.Read("filelist.txt"), "the old list");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);

  DosFile elsewhere;
  EXPECT_EQ(
      Files().CreateUnnamed(elsewhere, dir_.File("GONE/filelist.txt"), Naming::kReplacesTarget),
      kPathNotFound);
  fs::remove(dir_.File("filelist.txt"));
  dir_.MakeDirectory("filelist.txt");
  EXPECT_EQ(Files().CreateUnnamed(elsewhere, "filelist.txt", Naming::kReplacesTarget),
            kAccessDenied);
}

// Close leaves the handle at -1, as every file service's does, for the swap file in memory and
// a data file alike; the swap file's descriptor number, given to the next open, cannot write.
TEST_F(ReadOnlyFilesTest, CloseLeavesTheHandleAtMinusOne) {
  dir_.Write("DATA.SL2", "0123456789");
  DosFile swap;
  ASSERT_EQ(Files().CreateUnnamed(swap, kSwapFileName, Naming::kScratch), kDosOk);
  const int swapNumber = swap.Handle;
  DosFile data = Opened("DATA.SL2");
  for (DosFile* f : {&swap, &data}) {
    SCOPED_TRACE(f->Name);
    const int fd = f->Handle;
    EXPECT_EQ(Files().Close(*f), kDosOk);
    EXPECT_EQ(f->Handle, -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is still open";
    EXPECT_EQ(Files().Close(*f), kInvalidHandle);
    EXPECT_EQ(f->Handle, -1);
  }
  DosFile next = Opened("DATA.SL2");
  EXPECT_EQ(next.Handle, swapNumber) << "the lowest free number";
  std::size_t put = 1;
  EXPECT_EQ(Files().Write(next, "x", 1, put), kAccessDenied);
  Files().Close(next);
}

}  // namespace
}  // namespace rostram::test
