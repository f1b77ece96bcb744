// The swap file and the shut-down handlers of the virtual memory and of expanded memory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "doubles/fault_files.h"
#include "vmem_env.h"

namespace rostram::test {
namespace {

using SwapFileTest = VmemTest;

// F_GETFD only queries the descriptor and fails if it is closed. Negative numbers count as closed.
bool DescriptorOpen(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t value) {
  return std::vector<std::uint8_t>(n, value);
}

TEST_F(SwapFileTest, IsCreatedOnlyWhenItsFirstPageIsNeeded) {
  Start();
  EXPECT_FALSE(SwapFileOpen);
  AllocateVArray(10);
  EXPECT_TRUE(SwapFileOpen);
  EXPECT_EQ(SwapFile.Name, "TEMPF.$$$");
}

TEST_F(SwapFileTest, HasNoNameInTheDirectory) {
  Start();
  VArray h = AllocateVArray(40000);
  const auto bytes = Filled(40000, 0x5A);
  WriteVArray(h, bytes.data(), 1, 40000);
  struct stat st;
  ASSERT_EQ(fstat(SwapFile.Handle, &st), 0);
  // A link count of 0 means that no directory entry leads to the file, so it vanishes once its
  // last descriptor is closed.
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(SwapLeftovers(dir_.Path()), std::vector<std::string>{});
}

TEST_F(SwapFileTest, ShutDownClosesIt) {
  Start();
  AllocateVArray(100);
  // Noted before shut-down, so that the descriptor itself can be tested afterwards whatever
  // becomes of SwapFile.
  const int fd = SwapFile.Handle;
  ASSERT_TRUE(DescriptorOpen(fd));
  RunExitChain(ProgramStop{});
  EXPECT_FALSE(SwapFileOpen);
  EXPECT_FALSE(DescriptorOpen(fd));
  EXPECT_EQ(CurrentExitHandler(), nullptr);
}

TEST_F(SwapFileTest, ShutDownAfterAnErrorClosesItAndReleasesExpandedMemory) {
  TestEmsManager& ems = UseEms(2);
  Start();
  VArray h = AllocateVArray(40000);  // two expanded pages, then the swap file
  // Two expanded pages hold 32768 bytes, and the remaining 7232 go to the swap file. Both kinds of
  // storage are thus in use when the error strikes.
  ASSERT_EQ(Chain(h).back().Kind, kSwap);
  const int fd = SwapFile.Handle;
  ProgramStop ending;
  try {
    RunTimeError(101, "elsewhere in the program");
  } catch (const ProgramStop& stop) {
    ending = RunExitChain(stop);
  }
  EXPECT_EQ(ending.ExitCode, 101);
  EXPECT_FALSE(DescriptorOpen(fd));
  EXPECT_EQ(ems.HandlesInUse(), 0u);
  EXPECT_TRUE(EmsHandleRegistry.empty());
}

// Records whether expanded memory was still held when the swap file was closed.
class CloseWatcher : public ForwardingFileService {
 public:
  // Puts itself in front of the POSIX file service and forwards to it. The destructor takes it out
  // again, so the object has to live until the exit chain has run.
  explicit CloseWatcher(TestEmsManager& ems) : ForwardingFileService(PosixFiles()), ems_(ems) {
    SetFileService(this);
  }
  ~CloseWatcher() override { SetFileService(nullptr); }
  DosCode Close(DosFile& f) override {
    if (f.Name == kSwapFileName) handlesAtClose = static_cast<int>(ems_.HandlesInUse());
    return inner_.Close(f);
  }
  // Stays -1 if the swap file is never closed, so the test fails in that case too.
  int handlesAtClose = -1;

 private:
  TestEmsManager& ems_;
};

TEST_F(SwapFileTest, IsClosedBeforeExpandedMemoryIsGivenBack) {
  TestEmsManager& ems = UseEms(1);
  CloseWatcher files(ems);
  Start();
  // 16384 bytes fill the only expanded page and 3616 go to the swap file, so there is both a file
  // to close and a handle to give back.
  AllocateVArray(20000);
  RunExitChain(ProgramStop{});
  EXPECT_EQ(files.handlesAtClose, 1);
  EXPECT_EQ(ems.HandlesInUse(), 0u);
}

TEST_F(SwapFileTest, FailedCloseAtShutDownIsARunTimeError) {
  FaultInjectingFiles files;
  Start();
  AllocateVArray(100);
  files.Fail(FileOp::Close, 1, kInvalidHandle, "TEMPF");
  // The code of the failed close replaces the exit code of an ending that began without error, and
  // the file still counts as closed afterwards.
  EXPECT_EQ(RunExitChain(ProgramStop{}).ExitCode, kInvalidHandle);
  EXPECT_FALSE(SwapFileOpen);
}

// Reports the swap file as holding every page a 16-bit page number can name.
class FullSwapFile : public ForwardingFileService {
 public:
  FullSwapFile() : ForwardingFileService(PosixFiles()) { SetFileService(this); }
  ~FullSwapFile() override { SetFileService(nullptr); }
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override {
    if (f.Name != kSwapFileName) return inner_.SeekEnd(f, size);
    // 65535 pages are 1073725440 bytes. One more would need number 65536, which wraps to 0 in 16
    // bits, so the allocation must fail with 0 before anything is written.
    size = std::int64_t{0xFFFF} * 16384;
    return kDosOk;
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    if (f.Name == kSwapFileName) ++swapWrites;
    return inner_.Write(f, b, n, put);
  }
  int swapWrites = 0;
};

TEST_F(SwapFileTest, NeverGrowsPastTheLastPageNumber) {
  FullSwapFile files;
  Start();
  EXPECT_EQ(AllocateVArray(100), 0);
  EXPECT_EQ(files.swapWrites, 0);
  EXPECT_EQ(FreeSpace(), std::vector<Piece>{});
}

TEST_F(SwapFileTest, LinkOfThatNameIsNotFollowed) {
  TempDir elsewhere;
  // Writing the swap file through the link would overwrite this text, so it is compared after
  // shut-down.
  elsewhere.Write("precious", "keep me");
  const std::string target = elsewhere.File("precious");
  ASSERT_EQ(symlink(target.c_str(), dir_.File("TEMPF.$$$").c_str()), 0);
  Start();
  VArray h = AllocateVArray(20000);
  ASSERT_NE(h, 0);
  const auto bytes = Filled(20000, 0x42);
  WriteVArray(h, bytes.data(), 1, 20000);
  std::vector<std::uint8_t> back(20000);
  ReadVArray(h, back.data(), 1, 20000);
  EXPECT_EQ(back, bytes);
  RunExitChain(ProgramStop{});
  EXPECT_EQ(elsewhere.Read("precious"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("TEMPF.$$$")));
  EXPECT_EQ(std::filesystem::read_symlink(dir_.File("TEMPF.$$$")).string(), target);
  std::filesystem::remove(dir_.File("TEMPF.$$$"));
}

// Hidden names of swap files that a file system without unnamed files gets instead.
std::vector<std::string> HiddenSwapFiles(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    const std::string name = e.path().filename().string();
    // A backward search that starts at position 0 can match only there, which makes this a test
    // for the prefix.
    if (name.rfind(".TEMPF.$$$.", 0) == 0) found.push_back(name);
  }
  return found;
}

// Where the swap file cannot be unnamed it gets a hidden name of its own: in the current
// directory, whatever a link of its name points at.
TEST_F(SwapFileTest, ALinkOfThatNameDoesNotChooseItsDirectory) {
  TempDir elsewhere;
  // The link points into another directory. A hidden file placed beside the link's target would
  // show up there.
  ASSERT_EQ(symlink(elsewhere.File("target").c_str(), dir_.File("TEMPF.$$$").c_str()), 0);
  UseNamedTemporaryFiles(true);
  Start();
  const VArray h = AllocateVArray(100);
  // Both directories are listed while the swap file is still open, because its hidden name must be
  // gone after shut-down.
  const std::vector<std::string> here = HiddenSwapFiles(dir_.Path());
  const std::vector<std::string> there = HiddenSwapFiles(elsewhere.Path());
  RunExitChain(ProgramStop{});
  UseNamedTemporaryFiles(false);
  EXPECT_NE(h, 0);
  EXPECT_EQ(here.size(), 1u);
  EXPECT_EQ(there, std::vector<std::string>{});
  EXPECT_EQ(HiddenSwapFiles(dir_.Path()), std::vector<std::string>{});
  EXPECT_FALSE(elsewhere.Exists("target"));
  std::filesystem::remove(dir_.File("TEMPF.$$$"));
}

TEST_F(SwapFileTest, DanglingLinkOfThatNameStillGivesASwapFile) {
  // The target's directory does not exist, so creating the file through the link would fail.
  const std::string nowhere = dir_.File("no-such-dir/target");
  ASSERT_EQ(symlink(nowhere.c_str(), dir_.File("TEMPF.$$$").c_str()), 0);
  Start();
  VArray h = AllocateVArray(100);
  ASSERT_NE(h, 0);
  const auto bytes = Filled(100, 0x5A);
  WriteVArray(h, bytes.data(), 1, 100);
  std::vector<std::uint8_t> back(100);
  ReadVArray(h, back.data(), 1, 100);
  EXPECT_EQ(back, bytes);
  RunExitChain(ProgramStop{});
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("TEMPF.$$$")));
  std::filesystem::remove(dir_.File("TEMPF.$$$"));
}

TEST_F(SwapFileTest, ExistingFileOfThatNameIsLeftAlone) {
  dir_.Write("TEMPF.$$$", "not ours");
  Start();
  VArray h = AllocateVArray(100);
  const auto bytes = Filled(100, 0x11);
  WriteVArray(h, bytes.data(), 1, 100);
  RunExitChain(ProgramStop{});
  EXPECT_EQ(dir_.Read("TEMPF.$$$"), "not ours");
  std::filesystem::remove(dir_.File("TEMPF.$$$"));
}

// Writes its own pattern into a block, waits until the other run has written too, and checks
// that its bytes are still its own. Returns whether they were.
bool OwnBytesSurvive(std::uint8_t value, int readyOut, int readyIn) {
  // Starts the parts directly, in this process, so that each of the two runs has its own swap file
  // and exit chain.
  StartExitChain();
  StartEms();
  StartVirtualMemory();
  VArray h = AllocateVArray(50000);
  const auto bytes = Filled(50000, value);
  WriteVArray(h, bytes.data(), 1, 50000);
  char token = 'w';
  // Tells the other run that the pattern is written, then blocks until the same message arrives.
  // Both files therefore hold data at the same time before either is read back. A pipe buffers the
  // byte, so the two writes do not wait for each other.
  if (write(readyOut, &token, 1) != 1 || read(readyIn, &token, 1) != 1) return false;
  std::vector<std::uint8_t> back(50000);
  ReadVArray(h, back.data(), 1, 50000);
  RunExitChain(ProgramStop{});
  return back == bytes;
}

TEST_F(SwapFileTest, TwoRunsInOneDirectoryKeepTheirOwnData) {
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // Forks before either run has started its virtual memory, so the two share no swap file
  // descriptor.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = false;
    try {
      ok = OwnBytesSurvive(0xC1, toParent[1], toChild[0]);
    } catch (...) {
    }
    // Leaves at once, without destructors or the rest of the test program, which would otherwise
    // run a second time in the child. Exceptions are swallowed above for the same reason and count
    // as failure.
    _exit(ok ? 0 : 1);
  }
  // The pipe ends are crossed: the parent writes to the pipe the child reads, and reads from the
  // one the child writes.
  const bool parentOk = OwnBytesSurvive(0x9A, toChild[1], toParent[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  EXPECT_TRUE(parentOk);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other run lost its bytes";
}

}  // namespace
}  // namespace rostram::test
