/*
 * Checks block reads and writes at given offsets on files in a temporary directory, and what
 * happens when a transfer cannot be completed. Typically a test opens a file, sets up a fault, a
 * stale end or a second node's lock, makes the transfer, and then looks at LastIoError, the
 * console and the recorded waits. A final failure arrives as a ProgramStop exception, taken by
 * StopOf or a catch. The order of setup matters: a file service double counts calls from its
 * making on, so an open made earlier is not in its counts. Pauses are recorded by a test clock and
 * compared in ticks.
 */
#include "recfile/block_io.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "recfile/engine_env.h"
#include "support/caught_signals.h"

namespace rostram::test {
namespace {

// Compared byte for byte with the console, so wording, spelling, line breaks and the closing blank
// line must stay equal to what the program prints after code 100.
const std::string kAdvice100 =
    "This error usually indicates that a data file is corrupt. If the error occured\n"
    "on a message subboard or file area, use the CONFIG program to repair the area.\n"
    "If it occured on the User or Alias file, run User/Balance. If you cannot\n"
    "resolve the problem, try restoring the affected files from your last backup.\n"
    "\n";

// 7 and 251 share no factor, so the bytes repeat only after 251 places and a block taken from a
// slightly wrong offset shows. The seed shifts the values: seed 3 starts at 3, seed 0 at 0.
std::string Pattern(std::size_t size, int seed = 0) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
  return s;
}

class BlockIoTest : public EngineTest {};

TEST_F(BlockIoTest, ReadsAndWritesWholeBlocksAtOffsets) {
  dir.Write("DATA.SL2", Pattern(64));
  DosFile f = OpenData(dir, "DATA.SL2");
  WriteBlock(f, "abcd", 60, 4);
  WriteBlock(f, "xyz", 70, 3);  // beyond the end: the file grows
  char got[4] = {};
  ReadBlock(f, got, 60, 4);
  EXPECT_EQ(std::string(got, 4), "abcd");
  EXPECT_EQ(LastIoError, 0);
  Files().Close(f);
  // The second write began at 70 while the file ended at 64, so the six bytes between are zeros
  // and the size becomes 73.
  std::string expected = Pattern(60) + "abcd" + std::string(6, '\0') + "xyz";
  EXPECT_EQ(dir.Read("DATA.SL2"), expected);
  EXPECT_TRUE(clock.Waits.empty());
}

TEST_F(BlockIoTest, CountZeroPositionsAndSucceeds) {
  dir.Write("DATA.SL2", "0123456789");
  DosFile f = OpenData(dir, "DATA.SL2");
  ReadBlock(f, nullptr, 500, 0);
  WriteBlock(f, nullptr, 500, 0);
  EXPECT_EQ(LastIoError, 0);
  // The position goes to 500 in a file of 10 bytes, yet the file does not grow, and the null
  // buffers do no harm because no byte is moved.
  EXPECT_EQ(f.Position, 500);
  Files().Close(f);
  EXPECT_EQ(dir.Read("DATA.SL2"), "0123456789");
}

TEST_F(BlockIoTest, ReadPastTheTrueEndStopsWithTheReadLineAndTheAdvice) {
  ScopedEnv drive("ROSTRAM_DRIVE_C", dir.Path().c_str());
  dir.Write("FILES/GAMES.SL2", "0123456789");
  DosFile f;
  f.Name = "C:\\FILES\\GAMES.SL2";
  ASSERT_EQ(Files().Open(f, OpenMode), kDosOk);
  // Leaves the cursor in the middle of a line: the report has to begin on a new one, as the
  // expected text shows.
  ConsoleWrite("Processing GAMES        Directory");
  char buffer[4];

  // Bytes 8 and 9 exist, 10 and 11 do not: a block that can be filled only in part is a failure
  // too.
  ProgramStop stop = StopOf([&] { ReadBlock(f, buffer, 8, 4); });

  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_FALSE(stop.RuntimeError);
  EXPECT_EQ(console.Text(),
            "Processing GAMES        Directory\n"
            "READ Error 100 on file C:\\FILES\\GAMES.SL2\n"
            "I/O Error Code = 100\n" +
                kAdvice100);
  ExpectEachHandlerRanOnce();
  // No pause for the short reads; only the report's own.
  EXPECT_EQ(clock.Waits, std::vector<std::int16_t>{4});
  Files().Close(f);
  EXPECT_EQ(dir.Read("FILES/GAMES.SL2"), "0123456789");
}

TEST_F(BlockIoTest, ReadsWhatAnotherDescriptorAppended) {
  dir.Write("NODES.SL2", Pattern(128));
  DosFile f = OpenData(dir, "NODES.SL2");
  OtherNode node(dir.File("NODES.SL2"));
  node.Append(Pattern(128, 3));
  std::string got(128, '\0');
  ReadBlock(f, got.data(), 128, 128);
  EXPECT_EQ(got, Pattern(128, 3));
  Files().Close(f);
  EXPECT_EQ(dir.Read("NODES.SL2"), Pattern(128) + Pattern(128, 3));
}

// A handle that keeps reporting the end of file it knew, as DOS handles do after another node
// extended the file: reads beyond that end come back short until this handle writes there.
class StaleEndFiles : public FaultInjectingFiles {
 public:
  explicit StaleEndFiles(std::string staleName) : staleName_(std::move(staleName)) {}
  std::int64_t StaleEnd = 0;
  std::vector<std::size_t> OwnWrites;

  // The base call comes first, so the call is counted and its code kept; then both the size and
  // the position are put back to the stale end.
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override {
    DosCode code = FaultInjectingFiles::SeekEnd(f, size);
    if (IsStale(f)) size = f.Position = StaleEnd;
    return code;
  }
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    if (!IsStale(f)) return FaultInjectingFiles::Read(f, b, n, got);
    // With the end at 100, a read of 16 at 90 has room for 10 and comes back short. The comparison
    // keeps the difference from going negative, which as a size_t would be huge.
    std::size_t room = f.Position >= StaleEnd ? 0 : static_cast<std::size_t>(StaleEnd - f.Position);
    DosCode code = FaultInjectingFiles::Read(f, b, std::min(n, room), got);
    return code == kDosOk && got < n ? kShortRead : code;
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    // Taken before the write, which may move the position; the new end is this place plus the
    // bytes written.
    std::int64_t at = f.Position;
    DosCode code = FaultInjectingFiles::Write(f, b, n, put);
    if (IsStale(f)) {
      OwnWrites.push_back(put);
      StaleEnd = std::max<std::int64_t>(StaleEnd, at + static_cast<std::int64_t>(put));
    }
    return code;
  }
  int OwnHandle = -1;

 private:
  // The handle has to match as well as the name, so a second handle on the same file still sees
  // the true end. That is what lets a refresh read the appended bytes.
  bool IsStale(const DosFile& f) const { return f.Handle == OwnHandle && f.Name == staleName_; }
  std::string staleName_;
};

// The second handle supplies the bytes beyond the known end, and the stale handle writes them back
// in place. That moves its end from 100 to 65635 and then to 70100, exactly where the wanted block
// of 16 at 70084 ends.
TEST_F(BlockIoTest, StaleEndIsRefreshedByCopyingTheTailInPieces) {
  const std::string head = Pattern(100);
  const std::string tail = Pattern(70000, 5);
  dir.Write("FILEDIR.SL2", head);
  StaleEndFiles files(dir.File("FILEDIR.SL2"));
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  files.OwnHandle = f.Handle;
  files.StaleEnd = 100;
  OtherNode node(dir.File("FILEDIR.SL2"));
  node.Append(tail);

  std::string got(16, '\0');
  ReadBlock(f, got.data(), 100 + 69984, 16);

  EXPECT_EQ(got, tail.substr(69984));
  EXPECT_EQ(LastIoError, 0);
  EXPECT_EQ(files.OwnWrites, (std::vector<std::size_t>{65535, 70000 - 65535}));
  EXPECT_EQ(files.Calls(FileOp::Open), 2);   // ours and the refresh's second handle
  EXPECT_EQ(files.Calls(FileOp::Close), 1);  // the second handle
  EXPECT_TRUE(clock.Waits.empty());
  files.Close(f);
  EXPECT_EQ(dir.Read("FILEDIR.SL2"), head + tail);
}

TEST_F(BlockIoTest, BusyThenShortIsNotRefreshed) {
  dir.Write("DATA.SL2", "0123456789");
  DosFile f = OpenData(dir, "DATA.SL2");
  // Made after the open, so the count of opens starts at 0 and a refresh's second handle would
  // show in it.
  FaultInjectingFiles files;
  files.Fail(FileOp::Read, 1, kAccessDenied);
  char buffer[4];

  ProgramStop stop = StopOf([&] { ReadBlock(f, buffer, 8, 4); });

  EXPECT_EQ(stop.ExitCode, 2);
  // The refused read and the short one. A short read that follows a refusal goes straight to error
  // 100.
  EXPECT_EQ(files.Calls(FileOp::Read), 2);
  EXPECT_EQ(files.Calls(FileOp::Open), 0);  // no refresh
  // The one refusal was tried again at once, with no pause.
  EXPECT_EQ(clock.WaitsOf(kBusyPauseTicks), 0);
  EXPECT_EQ(console.Text().substr(0, console.Text().find('\n')),
            "READ Error 100 on file " + f.Name);
  files.Close(f);
}

struct FinalCase {
  const char* Label;
  bool Write;
  DosCode Code;
  const char* Line;
};

TEST_F(BlockIoTest, OtherCodesAreFinalAtOnce) {
  const FinalCase cases[] = {
      {"disk full", true, kShortWrite, "WRITE Error 101 on file "},
      {"bad handle on read", false, kInvalidHandle, "READ Error 6 on file "},
      {"host failure", false, 153, "READ Error 153 on file "},
  };
  dir.Write("DATA.SL2", "0123456789");
  for (const FinalCase& c : cases) {
    SCOPED_TRACE(c.Label);
    console.Clear();
    clock.Waits.clear();
    // The stop in the round before has already run the exit handlers, so the chain and the engine
    // are started afresh for each case.
    StartExitChain();
    StartRecordEngine();
    DosFile f = OpenData(dir, "DATA.SL2");
    FaultInjectingFiles files;
    files.Fail(c.Write ? FileOp::Write : FileOp::Read, 1, c.Code, "", true);
    char buffer[4] = {};

    ProgramStop stop = StopOf([&] {
      if (c.Write) {
        WriteBlock(f, buffer, 0, 4);
      } else {
        ReadBlock(f, buffer, 0, 4);
      }
    });

    EXPECT_EQ(stop.ExitCode, 2);
    // One call shows that these codes are not tried again, unlike a refusal by a lock.
    EXPECT_EQ(files.Calls(c.Write ? FileOp::Write : FileOp::Read), 1);
    EXPECT_EQ(console.Text(),
              c.Line + f.Name + "\nI/O Error Code = " + std::to_string(c.Code) + "\n");
    EXPECT_EQ(clock.Waits, std::vector<std::int16_t>{4});
    files.Close(f);
  }
}

TEST_F(BlockIoTest, ClosedFileIsAFinalBadHandle) {
  DosFile closed;
  // The name is set although the file was never opened, because the report prints it.
  closed.Name = "C:\\SLBBS\\NODES.SL2";
  char buffer[2];
  ProgramStop stop = StopOf([&] { ReadBlock(closed, buffer, 0, 2); });
  EXPECT_EQ(stop.ExitCode, 2);
  EXPECT_EQ(console.Text(), "READ Error 6 on file C:\\SLBBS\\NODES.SL2\nI/O Error Code = 6\n");
}

// Another node holds a lock on the bytes; with locking on, our transfers answer 33 and wait.
class ContentionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir.Write("FILEDIR.SL2", Pattern(200));
    SetLockingEnabled(true);
  }
};

TEST_F(ContentionTest, TransferWaitsUntilTheOtherNodeLetsGo) {
  // The read goes first, while the block still holds the pattern; the write round then replaces
  // those bytes.
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    clock.Waits.clear();
    OtherNode node(dir.File("FILEDIR.SL2"));
    node.Lock(0, 100);
    DosFile f = OpenData(dir, "FILEDIR.SL2");
    // The lock covers bytes 50 to 59, which are transferred. The release goes by the recorded
    // waits, not by the number of callbacks, because the callback also runs when a time slice is
    // given up, which records no wait.
    AtEachPause letGo(clock, [&] {
      if (clock.Waits.size() == 3) node.Release(0, 100);
    });
    std::string block(10, 'w');

    if (write) {
      WriteBlock(f, block.data(), 50, 10);
    } else {
      ReadBlock(f, block.data(), 50, 10);
      EXPECT_EQ(block, Pattern(200).substr(50, 10));
    }

    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(clock.WaitsOf(kBusyPauseTicks), 3);
    Files().Close(f);
  }
  EXPECT_EQ(dir.Read("FILEDIR.SL2").substr(50, 10), std::string(10, 'w'));
}

// A node holds a region for a moment: the read is tried again at once, each time after the
// time slice is given up, and the half-second pauses never begin.
TEST_F(ContentionTest, AMomentsLockCostsNoPause) {
  OtherNode node(dir.File("FILEDIR.SL2"));
  node.Lock(0, 12);
  int releases = 0;
  AtEachPause letGo(clock, [&] {
    if (++releases == 2) node.Release(0, 12);
  });
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  char header[12];
  ReadBlock(f, header, 0, 12);
  EXPECT_EQ(LastIoError, 0);
  EXPECT_EQ(releases, 2);
  EXPECT_TRUE(clock.Waits.empty());
  Files().Close(f);
}

TEST_F(ContentionTest, LockHeldForGoodStopsAfter121Attempts) {
  OtherNode node(dir.File("FILEDIR.SL2"));
  node.Lock(0, 12);
  FaultInjectingFiles files;
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  char header[12];

  ProgramStop stop = StopOf([&] { ReadBlock(f, header, 0, 12); });

  EXPECT_EQ(stop.ExitCode, 2);
  // The tries made at once come on top of the 121 that have pauses. At 9 ticks each, those pauses
  // add up to 1089 ticks, about a minute.
  EXPECT_EQ(files.Calls(FileOp::Read), kQuickBusyTries + kMaxBusyAttempts);
  EXPECT_EQ(clock.WaitsOf(kBusyPauseTicks), 121);
  EXPECT_EQ(console.Text(), "READ Error 33 on file " + f.Name + "\nI/O Error Code = 33\n");
  ExpectEachHandlerRanOnce();
  files.Close(f);
}

// Standard error tells a wait once it has lasted about five seconds (91 ticks of the delay
// clock): ten pauses of 9 ticks are not yet that, eleven are. A mode that does not wait never
// waits that long, however often it is refused.
TEST_F(ContentionTest, AWaitOfFiveSecondsIsToldOnce) {
  struct Case {
    std::uint8_t Timing;
    int Refusals;  // pauses before the read succeeds; 121: refused for good
    DosCode Code;
    bool Told;
  };
  // Ten refusals make 90 ticks, one short of the limit; eleven make 99. In the row with timing 1
  // and 121 refusals the wait goes on for 110 pauses after the message, so the exact comparison
  // below also shows that it is not repeated.
  const Case cases[] = {
      {1, 10, kLockViolation, false},  {1, 11, kLockViolation, true},
      {1, 11, kAccessDenied, true},    {0, 10, kLockViolation, false},
      {0, 11, kLockViolation, true},   {2, 10, kAccessDenied, false},
      {2, 11, kAccessDenied, true},    {1, 121, kLockViolation, true},
      {3, 121, kLockViolation, false},
  };
  const std::string line =
      "rostram: " + dir.File("FILEDIR.SL2") +
      " is held by another node; the run waits for it (READ refused for 5 seconds)\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("timing " + std::to_string(c.Timing) + ", " + std::to_string(c.Refusals) +
                 " refusals of " + std::to_string(c.Code));
    StartExitChain();
    TimingMode = c.Timing;
    CaptureStandardError err;
    DosFile f = OpenData(dir, "FILEDIR.SL2");
    FaultInjectingFiles files;
    // The tries made at once come before the pauses.
    for (int nth = 1; nth <= kQuickBusyTries + c.Refusals; ++nth) {
      // One fault for each read up to the last refusal, so the next read goes through. With 121
      // refusals no attempt is left, and the read ends in a stop.
      files.Fail(FileOp::Read, nth, c.Code);
    }
    char header[12];
    // Both outcomes are possible here, so the stop is caught by hand, and each branch checks that
    // the case was meant to end that way.
    try {
      ReadBlock(f, header, 0, 12);
      EXPECT_LT(c.Refusals, kMaxBusyAttempts);
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(c.Refusals, kMaxBusyAttempts);
      EXPECT_EQ(stop.ExitCode, 2);
    }
    EXPECT_EQ(err.Text(), c.Told ? line : "");
    files.Close(f);
  }
}

TEST_F(ContentionTest, BytesBesideTheLockedRegionAreNotHeldUp) {
  OtherNode node(dir.File("FILEDIR.SL2"));
  node.Lock(0, 12);
  DosFile f = OpenData(dir, "FILEDIR.SL2");
  char record[20];
  // Takes bytes 12 to 31, while the lock covers 0 to 11. The two ranges touch, so a range one byte
  // too wide would run into the lock and wait.
  ReadBlock(f, record, 12, 20);
  EXPECT_TRUE(clock.Waits.empty());
  Files().Close(f);
}

}  // namespace
}  // namespace rostram::test
