// The POSIX file service on real files: the DOS codes callers rely on, transfers and positions,
// time stamps and directory searches.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bbswriter/bbs_writer.h"
#include "doubles/fault_files.h"
#include "support/child_process.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// Drives the file service behind Files() over real files in a temporary directory and checks the
// DOS code each step answers. A test typically names a DosFile, opens or creates it, seeks and
// transfers, then looks at the code, the byte count and Position, and reads the result back
// through the directory helper rather than the service. The installed service and its lock check
// are shared by the whole process, so the fixture resets both before a test. Tests that lower a
// process limit do so in a forked child and report through its exit status. Tests needing a small
// mount, a kernel read count or exact time stamps skip where the host cannot give them.
class FilesTest : public ::testing::Test {
 protected:
  // The service is reset first, because Files() on the next line must already be the one the test
  // will use; otherwise the lock check would be switched off on a service left by an earlier test.
  void SetUp() override {
    SetFileService(nullptr);
    Files().SetForeignLockCheck(false);
  }

  // Only fills in the full host path. Nothing is created or opened, so a test can name a file that
  // must not exist.
  DosFile Named(std::string_view name) {
    DosFile f;
    f.Name = dir_.File(name);
    return f;
  }

  test::TempDir dir_;
};

// ---- DOS codes ----

TEST_F(FilesTest, OpenOfAMissingFileIsFileNotFound) {
  DosFile f = Named("NOSUCH.SL2");
  EXPECT_EQ(Files().Open(f, kOpenSharedRW), kFileNotFound);
  EXPECT_FALSE(IsOpen(f));
}

TEST_F(FilesTest, MissingOrNonDirectoryComponentIsPathNotFound) {
  dir_.Write("PLAIN", "x");
  // The host reports ENOENT for a missing file and for a missing directory alike, and the errno
  // table turns that into 2. The service therefore has to look at the path itself to answer 3 for
  // the NODIR names. PLAIN/FILE.SL2 is the other case, where a component exists but is a file.
  for (const char* name : {"NODIR/FILE.SL2", "NODIR/DEEPER/FILE.SL2", "PLAIN/FILE.SL2"}) {
    DosFile f = Named(name);
    EXPECT_EQ(Files().Open(f, kOpenSharedRW), kPathNotFound) << name;
    EXPECT_EQ(Files().Create(f), kPathNotFound) << name;
    FoundFile found;
    EXPECT_EQ(Files().FindFirst(f.Name, kFindPlainFiles, found), kPathNotFound) << name;
  }
}

TEST_F(FilesTest, DirectoryCannotBeOpenedOrCreatedAsAFile) {
  dir_.MakeDirectory("AREA");
  // POSIX lets a directory be opened read-only and refuses it only for writing, so the read-only
  // mode is the one where the service cannot rely on open() failing.
  for (std::uint8_t mode : {kOpenReadOnly, kOpenSharedRW}) {
    DosFile f = Named("AREA");
    EXPECT_EQ(Files().Open(f, mode), kAccessDenied) << int(mode);
    EXPECT_FALSE(IsOpen(f));
  }
  DosFile f = Named("AREA");
  EXPECT_EQ(Files().Create(f), kAccessDenied);
  EXPECT_EQ(Files().Delete(f.Name), kAccessDenied);
}

TEST_F(FilesTest, NoFreeDescriptorIsTooManyOpenFiles) {
  dir_.Write("A.SL2", "x");
  // In a child, so the lowered limit cannot disturb this process.
  const int status = ForkedStatus([&]() -> int {
    struct rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    // dup gives the lowest free number, so every descriptor below it is in use. With 0 to 4 taken,
    // next is 5, and a limit of 5 allows only 0 to 4: the following open must fail with EMFILE.
    int next = dup(0);
    close(next);
    lim.rlim_cur = static_cast<rlim_t>(next);
    setrlimit(RLIMIT_NOFILE, &lim);
    DosFile f = Named("A.SL2");
    // The DOS code travels as the exit status, which keeps only eight bits; the expected code 4
    // fits.
    return Files().Open(f, kOpenSharedRW);
  });
  ASSERT_NE(status, -1) << "no child could be made";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kTooManyOpenFiles);
}

TEST_F(FilesTest, ClosedOrForeignHandleIsInvalid) {
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  ASSERT_EQ(Files().Close(f), kDosOk);
  EXPECT_EQ(Files().Close(f), kInvalidHandle);
  char b[4];
  std::size_t n = 0;
  EXPECT_EQ(Files().Read(f, b, 4, n), kInvalidHandle);
  EXPECT_EQ(Files().Write(f, b, 4, n), kInvalidHandle);
  EXPECT_EQ(Files().Lock(f, 0, 4), kInvalidHandle);
  // Unlike the closed file above, this handle is not negative, so a mere sign check lets it
  // through and the kernel's EBADF has to become the invalid-handle code.
  DosFile stale = Named("A.SL2");
  stale.Handle = 1000;  // a descriptor number nothing holds
  EXPECT_EQ(Files().Read(stale, b, 4, n), kInvalidHandle);
}

TEST_F(FilesTest, ReadPastTheEndIsShortReadWithWhatArrived) {
  dir_.Write("A.SL2", "abcdef");
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  // From position 4 of 6 bytes, a request for 10 gets 2 and moves the position to 6. The next read
  // gets none and is still a short read, not success; got starts at 99 so that a count left unset
  // would show.
  ASSERT_EQ(Files().Seek(f, 4), kDosOk);
  char b[10] = {};
  std::size_t got = 99;
  EXPECT_EQ(Files().Read(f, b, sizeof b, got), kShortRead);
  EXPECT_EQ(std::string(b, got), "ef");
  EXPECT_EQ(f.Position, 6);
  EXPECT_EQ(Files().Read(f, b, sizeof b, got), kShortRead);
  EXPECT_EQ(got, 0u);
  Files().Close(f);
}

// A write the disk has no room for is a short write. The room ends here at a file-size limit,
// taken by a child so that the suite keeps none; EFBIG is 101 as ENOSPC is.
TEST_F(FilesTest, FullDiskIsShortWrite) {
  dir_.Write("A.SL2", "");
  DosFile f = Named("A.SL2");
  const int status = ForkedStatus([&]() -> int {
    // The default action of SIGXFSZ ends the process. Ignored, it lets write() return EFBIG, which
    // the service can then report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit room = {2, 2};
    // Status 2 means the setup failed and 1 that the service answered wrongly. The open happens in
    // the child's copy of f, so the parent has nothing to close.
    if (setrlimit(RLIMIT_FSIZE, &room) != 0 || Files().Open(f, kOpenSharedRW) != kDosOk) return 2;
    std::size_t put = 99;
    DosCode code = Files().Write(f, "data", 4, put);
    return code == kShortWrite && put == 2 ? 0 : 1;
  });
  ASSERT_NE(status, -1) << "no child could be made";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir_.Read("A.SL2"), "da");
}

// A disk that fills during a write: what fitted is written, the rest is a short write; a
// later write finds no room at all; the commit still succeeds.
TEST_F(FilesTest, AFileSystemThatFillsIsAShortWrite) {
  test::SmallMount disk(dir_, "small", 16 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  DosFile f;
  f.Name = disk.Path() + "/A.SL2";
  ASSERT_EQ(Files().Create(f), kDosOk);
  // Four times the size asked of the mount, so the block cannot fit whole however much the file
  // system keeps for itself.
  const std::string block(64 * 1024, 'x');
  std::size_t put = 0;
  EXPECT_EQ(Files().Write(f, block.data(), block.size(), put), kShortWrite);
  EXPECT_GT(put, 0u);
  EXPECT_LT(put, block.size());
  // The position moves by what was written, not by what was asked, so the next write starts at the
  // true end.
  EXPECT_EQ(f.Position, static_cast<std::int64_t>(put));
  std::size_t more = 99;
  EXPECT_EQ(Files().Write(f, "data", 4, more), kShortWrite);
  EXPECT_EQ(more, 0u);
  EXPECT_EQ(Files().Commit(f), kDosOk);
  EXPECT_EQ(Files().Close(f), kDosOk);
}

// A 32-bit position below 0 lies far beyond the end, as DOS takes it: nothing is read there
// and nothing written, and the file keeps its size.
TEST_F(FilesTest, PositionBelowZeroIsBeyondTheEnd) {
  dir_.Write("A.SL2", "abcdef");
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  // The seek itself succeeds; only the transfers feel the position. Taken as an unsigned 32-bit
  // number, -4 is 4294967292.
  ASSERT_EQ(Files().Seek(f, -4), kDosOk);
  char b[4] = {};
  std::size_t n = 99;
  EXPECT_EQ(Files().Read(f, b, sizeof b, n), kShortRead);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Files().Write(f, "wxyz", 4, n), kShortWrite);
  EXPECT_EQ(n, 0u);
  // A request for no bytes cannot fall short, so it succeeds even out here.
  EXPECT_EQ(Files().Read(f, b, 0, n), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("A.SL2"), "abcdef");
}

// ---- close ----

// Every implementation gives the descriptor back and leaves the handle at -1, whatever Close
// answers and however the file was made: the callers rely on it and reset nothing themselves.
TEST_F(FilesTest, CloseLeavesTheHandleAtMinusOneInEveryImplementation) {
  ForwardingFileService forwarding(PosixFiles());
  test::FaultInjectingFiles faults;
  test::FaultInjectingFiles failing;
  // The fault has to last: this one double serves every way of making a file below, and the first
  // Close of each is expected to be refused.
  failing.Fail(test::FileOp::Close, 1, kAccessDenied, "", true);
  struct Service {
    const char* Label;
    FileService& Files;
    DosCode Answer;  // of the first Close
  };
  const Service services[] = {{"the program's", PosixFiles(), kDosOk},
                              {"a forwarding one", forwarding, kDosOk},
                              {"the fault double", faults, kDosOk},
                              {"the fault double, its close failing", failing, kAccessDenied}};
  struct Making {
    const char* Label;
    const char* Name;
    DosCode (*Make)(FileService&, DosFile&);
  };
  // The rows run again for each service, so each must stand repeating. Create cuts the B.SL2 of
  // the round before, and the unnamed files are never published, which keeps C.SL2 free as a fresh
  // name must be. A.SL2 has to exist already and is written before the loops.
  const Making makings[] = {
      {"opened", "A.SL2", [](FileService& s, DosFile& f) { return s.Open(f, kOpenSharedRW); }},
      {"created", "B.SL2", [](FileService& s, DosFile& f) { return s.Create(f); }},
      {"unnamed", "C.SL2",
       [](FileService& s, DosFile& f) { return s.CreateUnnamed(f, f.Name, Naming::kFreshName); }},
      {"scratch", "D.SL2",
       [](FileService& s, DosFile& f) { return s.CreateUnnamed(f, f.Name, Naming::kScratch); }},
      {"named temporary", "E.SL2",
       [](FileService& s, DosFile& f) {
         // The switch is global, so it goes back to false before the result is returned; left on,
         // it would change how the unnamed rows of the next service make their files.
         UseNamedTemporaryFiles(true);
         DosCode c = s.CreateUnnamed(f, f.Name, Naming::kReplacesEntry);
         UseNamedTemporaryFiles(false);
         return c;
       }},
  };
  dir_.Write("A.SL2", "x");
  for (const Service& service : services) {
    for (const Making& making : makings) {
      SCOPED_TRACE(std::string(service.Label) + ", " + making.Label);
      DosFile f = Named(making.Name);
      ASSERT_EQ(making.Make(service.Files, f), kDosOk);
      // Kept aside because Close overwrites the handle, and the number is needed to ask the kernel
      // whether the descriptor is really gone.
      const int fd = f.Handle;
      EXPECT_EQ(service.Files.Close(f), service.Answer);
      EXPECT_EQ(f.Handle, -1);
      EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is still open";
      // Only success is ruled out: the double whose close keeps failing need not answer with the
      // invalid-handle code.
      EXPECT_NE(service.Files.Close(f), kDosOk);
      EXPECT_EQ(f.Handle, -1);
    }
  }
  DosFile never = Named("A.SL2");
  // A handle that is invalid but not -1 must also end at -1, so callers can compare with that one
  // value.
  never.Handle = -2;
  EXPECT_EQ(PosixFiles().Close(never), kInvalidHandle);
  EXPECT_EQ(never.Handle, -1);
}

TEST(DosCodeFromErrno, HostFailuresTakeTheirDosCodes) {
  struct Case {
    int Errno;
    DosCode Code;
  };
  // The mapping loses detail: EMFILE, the limit of the process, and ENFILE, that of the system,
  // both become 4. The numbers are spelled out, so a changed constant cannot hide a changed code.
  for (auto c : {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{ENFILE, 4},
                 Case{EACCES, 5}, Case{EPERM, 5}, Case{EROFS, 5}, Case{EISDIR, 5}, Case{EBADF, 6},
                 Case{ENOLCK, 36}, Case{ENOSPC, 101}, Case{EDQUOT, 101}, Case{EFBIG, 101}}) {
    EXPECT_EQ(DosCodeFromErrno(c.Errno), c.Code) << c.Errno;
  }
  // Failures DOS has no number for get codes of our own, stable and out of DOS's range.
  for (int e : {EIO, ELOOP, EINVAL, EXDEV, ENAMETOOLONG, EPIPE, 4095}) {
    EXPECT_GT(DosCodeFromErrno(e), 150) << e;
    EXPECT_EQ(DosCodeFromErrno(e), DosCodeFromErrno(e));
  }
  // Codes above 150 must still tell failures apart; a single catch-all number would pass the loop
  // above but not this.
  EXPECT_NE(DosCodeFromErrno(EIO), DosCodeFromErrno(EXDEV));
}

// ---- transfers and positions ----

TEST_F(FilesTest, CreateCutsAnExistingFileAndOpensReadWrite) {
  dir_.Write("A.SL2", "old contents");
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  // Starts at -1, so the 0 expected below can only come from SeekEnd. That call also leaves the
  // position at the end, here 0, where the write then begins.
  std::int64_t size = -1;
  EXPECT_EQ(Files().SeekEnd(f, size), kDosOk);
  EXPECT_EQ(size, 0);
  std::size_t put = 0;
  EXPECT_EQ(Files().Write(f, "new", 3, put), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("A.SL2"), "new");
}

TEST_F(FilesTest, TransfersStartAtThePositionAndMoveIt) {
  dir_.Write("A.SL2", "0123456789");
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  EXPECT_EQ(f.Name, dir_.File("A.SL2"));
  // Writing "ab" at 3 replaces "34" and moves to 5; reading three bytes gives "567" and moves to
  // 8; SeekEnd moves to 10, so "XY" is appended and the file grows to 12 bytes.
  ASSERT_EQ(Files().Seek(f, 3), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, "ab", 2, n), kDosOk);
  EXPECT_EQ(f.Position, 5);
  char b[3] = {};
  ASSERT_EQ(Files().Read(f, b, 3, n), kDosOk);
  EXPECT_EQ(std::string(b, 3), "567");
  EXPECT_EQ(f.Position, 8);
  std::int64_t size = 0;
  ASSERT_EQ(Files().SeekEnd(f, size), kDosOk);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(f.Position, 10);
  ASSERT_EQ(Files().Write(f, "XY", 2, n), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("A.SL2"), "012ab56789XY");
}

// Read system calls of this process so far (the kernel's own count), or -1 where the kernel
// does not keep it. Taking the count costs one read itself.
long ReadCalls() {
  int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char b[512];
  ssize_t n = read(fd, b, sizeof b - 1);
  close(fd);
  if (n <= 0) return -1;
  b[n] = '\0';
  const char* at = strstr(b, "syscr: ");
  // The label is seven characters long, so at + 7 is the first digit; atol stops at the line's
  // end.
  return at != nullptr ? atol(at + 7) : -1;
}

TEST_F(FilesTest, ARecordReadIsOneSystemCall) {
  dir_.Write("A.SL2", std::string(4096, 'r'));
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Open(f, kOpenSharedRW), kDosOk);
  long base = ReadCalls();
  if (base < 0) GTEST_SKIP() << "the kernel keeps no read count here";
  // Two counts in a row differ by what counting costs. With a cost of 1, the seek and read below
  // should raise the count by 2, leaving 1 for the record. A read-ahead or a second read to
  // confirm the length would show as more.
  long overhead = ReadCalls() - base;
  char record[128];
  std::size_t got = 0;
  long before = ReadCalls();
  ASSERT_EQ(Files().Seek(f, 1024), kDosOk);
  ASSERT_EQ(Files().Read(f, record, sizeof record, got), kDosOk);
  long after = ReadCalls();
  EXPECT_EQ(after - before - overhead, 1);
  Files().Close(f);
}

TEST_F(FilesTest, WritingBeyondTheEndExtendsTheFileWithZeros) {
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  ASSERT_EQ(Files().Seek(f, 4), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, "z", 1, n), kDosOk);
  Files().Close(f);
  // The length is given because the literal begins with zero bytes; without it the string would
  // end at the first one and be empty.
  EXPECT_EQ(dir_.Read("A.SL2"), std::string("\0\0\0\0z", 5));
}

TEST_F(FilesTest, ReadOnlyOpenCannotWrite) {
  dir_.Write("A.TXT", "text");
  DosFile f = Named("A.TXT");
  ASSERT_EQ(Files().Open(f, kOpenReadOnly), kDosOk);
  std::size_t n = 0;
  // The kernel answers EBADF to a write on a read-only descriptor, which the errno table maps to
  // 6. The service has to tell this case from a bad handle to answer access denied.
  EXPECT_EQ(Files().Write(f, "x", 1, n), kAccessDenied);
  EXPECT_EQ(n, 0u);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("A.TXT"), "text");
}

TEST_F(FilesTest, DuplicateSharesTheFileAndKeepsTheName) {
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  std::size_t n = 0;
  ASSERT_EQ(Files().Write(f, "abc", 3, n), kDosOk);
  DosFile copy;
  ASSERT_EQ(Files().Duplicate(f, copy), kDosOk);
  EXPECT_EQ(copy.Name, f.Name);
  EXPECT_NE(copy.Handle, f.Handle);
  EXPECT_EQ(Files().Commit(copy), kDosOk);
  EXPECT_EQ(Files().Close(copy), kDosOk);
  // The original stays usable after its copy is closed.
  ASSERT_EQ(Files().Write(f, "d", 1, n), kDosOk);
  Files().Close(f);
  EXPECT_EQ(dir_.Read("A.SL2"), "abcd");
}

TEST_F(FilesTest, DescriptorsDoNotLeakIntoChildPrograms) {
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  EXPECT_TRUE(fcntl(f.Handle, F_GETFD) & FD_CLOEXEC);
  DosFile copy;
  ASSERT_EQ(Files().Duplicate(f, copy), kDosOk);
  // A plain dup() clears the close-on-exec flag on the new descriptor, so the copy has to be given
  // it explicitly.
  EXPECT_TRUE(fcntl(copy.Handle, F_GETFD) & FD_CLOEXEC);
  Files().Close(copy);
  Files().Close(f);
}

TEST_F(FilesTest, DeleteRemovesAndReportsMissingFiles) {
  dir_.Write("A.SL2", "x");
  EXPECT_EQ(Files().Delete(dir_.File("A.SL2")), kDosOk);
  EXPECT_FALSE(dir_.Exists("A.SL2"));
  EXPECT_EQ(Files().Delete(dir_.File("A.SL2")), kFileNotFound);
}

// ---- time stamps ----

std::uint32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16) |
         static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
}

TEST_F(FilesTest, StampsRoundTripInLocalTime) {
  DosFile f = Named("A.SL2");
  ASSERT_EQ(Files().Create(f), kDosOk);
  if (test::StatShiftOf(f.Name) != 0) GTEST_SKIP() << test::kStampsDoNotRoundTrip;
  // The seconds are all even, since an odd one could not come back from two-second steps. Each
  // stamp is read both through the handle and by name, and the two must agree.
  for (std::uint32_t stamp : {DosStamp(1980, 1, 1, 0, 0, 0), DosStamp(1994, 7, 15, 13, 45, 58),
                              DosStamp(2026, 12, 31, 23, 59, 58), DosStamp(2099, 2, 28, 6, 7, 8)}) {
    ASSERT_EQ(Files().SetStamp(f, stamp), kDosOk);
    std::uint32_t back = 0;
    ASSERT_EQ(Files().GetStamp(f, back), kDosOk);
    EXPECT_EQ(back, stamp);
    FoundFile found;
    ASSERT_EQ(Files().FindFirst(f.Name, kFindPlainFiles, found), kDosOk);
    EXPECT_EQ(found.Stamp, stamp);
  }
  // The stamp is the file's modification time as the local clock shows it.
  ASSERT_EQ(Files().SetStamp(f, DosStamp(1994, 7, 15, 13, 45, 58)), kDosOk);
  // Asks the kernel directly, because a wrong time zone applied both in setting and in getting
  // would cancel out in the round trip above.
  struct stat st;
  ASSERT_EQ(fstat(f.Handle, &st), 0);
  struct tm lt;
  localtime_r(&st.st_mtime, &lt);
  // struct tm counts years from 1900 and months from 0, so 94 and 6 are July 1994.
  EXPECT_EQ(lt.tm_year, 94);
  EXPECT_EQ(lt.tm_mon, 6);
  EXPECT_EQ(lt.tm_mday, 15);
  EXPECT_EQ(lt.tm_hour, 13);
  EXPECT_EQ(lt.tm_min, 45);
  EXPECT_EQ(lt.tm_sec, 58);
  Files().Close(f);
}

TEST_F(FilesTest, StampsOrderAsTheTimesTheyHold) {
  dir_.Write("OLD", "x");
  dir_.Write("NEW", "x");
  // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
  // time, which the stamps come from.
  struct timespec t[2] = {{0, UTIME_OMIT}, {0, 0}};
  t[1].tv_sec = 800000000;  // 1995
  utimensat(AT_FDCWD, dir_.File("OLD").c_str(), t, 0);
  t[1].tv_sec = 800000000 + 3 * 86400 + 7;
  utimensat(AT_FDCWD, dir_.File("NEW").c_str(), t, 0);
  FoundFile older, newer;
  ASSERT_EQ(Files().FindFirst(dir_.File("OLD"), kFindPlainFiles, older), kDosOk);
  ASSERT_EQ(Files().FindFirst(dir_.File("NEW"), kFindPlainFiles, newer), kDosOk);
  // Larger units sit in higher bits, so comparing stamps as plain integers compares the times.
  EXPECT_LT(older.Stamp, newer.Stamp);
}

TEST_F(FilesTest, TimesBeforeTheFirstDosDateReadAsThatDate) {
  dir_.Write("ANCIENT", "x");
  // A year after the epoch is before 1980 in every time zone. Unclamped, the year field would be
  // negative and spill over the rest of the stamp.
  test::SetModTime(dir_.File("ANCIENT"), 86400 * 365);  // 1971
  FoundFile found;
  ASSERT_EQ(Files().FindFirst(dir_.File("ANCIENT"), kFindPlainFiles, found), kDosOk);
  EXPECT_EQ(found.Stamp, DosStamp(1980, 1, 1, 0, 0, 0));
}

// ---- find first ----

TEST_F(FilesTest, FindFirstFindsPlainFilesOnly) {
  dir_.Write("FILE.SL2", "12345");
  dir_.MakeDirectory("SUBDIR");
  // Relative link targets are resolved from the directory holding the link, so these work whatever
  // the current directory is.
  ASSERT_EQ(symlink("FILE.SL2", dir_.File("TOFILE").c_str()), 0);
  ASSERT_EQ(symlink("SUBDIR", dir_.File("TODIR").c_str()), 0);
  ASSERT_EQ(symlink("GONE", dir_.File("DANGLING").c_str()), 0);
  struct Case {
    const char* Name;
    bool Found;
  };
  for (auto c : {Case{"FILE.SL2", true}, Case{"TOFILE", true}, Case{"SUBDIR", false},
                 Case{"TODIR", false}, Case{"DANGLING", false}, Case{"MISSING", false}}) {
    FoundFile found;
    DosCode code = Files().FindFirst(dir_.File(c.Name), kFindPlainFiles, found);
    if (c.Found) {
      EXPECT_EQ(code, kDosOk) << c.Name;
      // For TOFILE this shows that the link was followed: 5 is the size of the file behind it,
      // while the link's own size would be 8, the length of its target's name.
      EXPECT_EQ(found.Size, 5u) << c.Name;
    } else {
      // Either code counts as nothing found, so callers should not depend on which one arrives.
      EXPECT_TRUE(code == kFileNotFound || code == kNoMoreFiles) << c.Name << " " << code;
    }
  }
}

}  // namespace
}  // namespace rostram::test
