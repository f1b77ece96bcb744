/*
 * Checks record files by comparing their bytes on disk with images built by hand, and by counting
 * the lock, unlock and close calls made for them. A RecordFile is initialised, given a name, then
 * created or opened; the header found there sets the record size and data offset from which
 * addresses are worked out. LockDepth ties the locking tests together: nested header locks only
 * count, and the region is locked at the first and released at the last. Failures are followed up
 * to the console text and the code left in LastIoError.
 */
#include "recfile/record_file.h"

#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "platform/bytes.h"
#include "recfile/engine_env.h"

namespace rostram::test {
namespace {

// Built value by value because these images contain zero bytes, at which a plain string literal
// would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// A record file laid down byte by byte: the FileHeader, the header area, the records.
std::string RecordFileBytes(std::uint16_t mark, std::uint16_t recordSize, std::int32_t dataOffset,
                            const std::string& headerArea, const std::string& records) {
  // The layout is the mark at 0, the record size at 2, the data offset at 4 and the free head at
  // 8. The caller must keep dataOffset equal to 12 plus the length of headerArea, as 140 goes with
  // 128 bytes, or the records will not lie where the header says.
  std::string s(12, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(s.data());
  MutableBytes header(b, 12);
  PutU16(header, 0, mark);
  PutU16(header, 2, recordSize);
  PutI32(header, 4, dataOffset);
  PutI32(header, 8, 0);
  return s + headerArea + records;
}

// The root goes at 0 and the count at 8. The four bytes between keep the filler 0x77, which must
// come back untouched as 0x77777777 in Uninterpreted.
std::string TreeHeaderBytes(std::int32_t root, std::int32_t count) {
  std::string s(12, '\x77');
  MutableBytes b(reinterpret_cast<std::uint8_t*>(s.data()), 12);
  PutI32(b, 0, root);
  PutI32(b, 8, count);
  return s;
}

class RecordFileTest : public EngineTest {
 protected:
  // Gives a description that is named but not open. The disk is not touched, so a test can still
  // set sizes for a create or write the file for an open.
  RecordFile Assigned(const std::string& name) {
    RecordFile rf;
    InitRecordFile(rf);
    AssignRecordFile(rf, dir.File(name));
    return rf;
  }
};

TEST_F(RecordFileTest, NewDescriptionFileIs140BytesByteForByte) {
  RecordFile rf = Assigned("GAMES.EDF");
  rf.RecordSize = 256;
  // Before a create, DataOffset holds only the length of the header area. The create adds the 12
  // bytes of the FileHeader, 128 + 12 = 140, so setting 140 here would move the records to 152.
  rf.DataOffset = 128;
  ASSERT_TRUE(CreateRecordFile(rf));
  EXPECT_TRUE(rf.IsOpen);
  EXPECT_EQ(rf.DataOffset, 140);
  EXPECT_EQ(RecordAddress(rf, 1), 140);
  EXPECT_EQ(RecordAddress(rf, 3), 140 + 2 * 256);
  EXPECT_EQ(rf.HeaderCopy.HeaderMark, 10);
  EXPECT_EQ(rf.LockDepth, 0);
  EXPECT_EQ(LastIoError, 0);
  CloseRecordFile(rf);
  // Numbers are stored low byte first: the record size 256 is 0, 1 and the data offset 140 is
  // 0x8C, 0, 0, 0.
  EXPECT_EQ(dir.Read("GAMES.EDF"),
            Bytes({0x0A, 0, 0, 1, 0x8C, 0, 0, 0, 0, 0, 0, 0}) + std::string(128, '\0'));
}

// A file of that name that a node made meanwhile is never emptied: it is opened instead, as it
// stands.
TEST_F(RecordFileTest, CreateOpensAFileMadeMeanwhile) {
  const std::string nodes = RecordFileBytes(10, 256, 140, std::string(128, '\0'), "node's");
  dir.Write("GAMES.EDF", nodes);
  RecordFile rf = Assigned("GAMES.EDF");
  // Sizes that differ from those in the node's file, to show that the header on disk replaces the
  // caller's values.
  rf.RecordSize = 100;
  rf.DataOffset = 0;
  ASSERT_TRUE(CreateRecordFile(rf));
  EXPECT_TRUE(rf.IsOpen);
  EXPECT_EQ(rf.RecordSize, 256);
  EXPECT_EQ(rf.DataOffset, 140);
  CloseRecordFile(rf);
  EXPECT_EQ(dir.Read("GAMES.EDF"), nodes);
}

TEST_F(RecordFileTest, OpenTakesTheHeaderAsItStands) {
  // Neither the mark 7, where the engine itself writes 10, nor the odd sizes are refused.
  dir.Write("ODD.SL2", RecordFileBytes(7, 33, 50, std::string(38, '\0'), ""));
  RecordFile rf = Assigned("ODD.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));
  EXPECT_EQ(rf.HeaderCopy.HeaderMark, 7);
  EXPECT_EQ(rf.RecordSize, 33);
  EXPECT_EQ(rf.DataOffset, 50);
  EXPECT_EQ(LastIoError, 0);
  CloseRecordFile(rf);
}

TEST_F(RecordFileTest, OpenOfAMissingFileFailsWithItsCode) {
  RecordFile rf = Assigned("MISSING.SL2");
  EXPECT_FALSE(OpenRecordFile(rf));
  EXPECT_FALSE(rf.IsOpen);
  // The failed open only returns false; its code stays in LastIoError, and the exit report prints
  // it when the run ends.
  EXPECT_EQ(LastIoError, kFileNotFound);
  CloseRecordFile(rf);  // nothing to do
  EndRun();
  EXPECT_EQ(console.Text(), "I/O Error Code = 2\n");
}

TEST_F(RecordFileTest, FileShorterThanItsHeaderStopsAtOpen) {
  // Three bytes of the twelve: the read comes up short, which is error 100 and stops the program
  // instead of returning false.
  dir.Write("SHORT.SL2", Bytes({10, 0, 16}));
  RecordFile rf = Assigned("SHORT.SL2");
  ProgramStop stop = StopOf([&] { OpenRecordFile(rf); });
  EXPECT_EQ(stop.ExitCode, 2);
  // Only the first line is compared, since the advice follows it.
  EXPECT_EQ(console.Text().substr(0, console.Text().find('\n')),
            "READ Error 100 on file " + dir.File("SHORT.SL2"));
  ExpectEachHandlerRanOnce();
  CloseRecordFile(rf);
}

// Record 2 starts at 24 + (2 - 1) * 4 = 28, as numbering begins at 1.
TEST_F(RecordFileTest, RecordsAreReadByNumberIntoBuffersOfAnySize) {
  // Records of 4 bytes: "AAAA", "BBBB", "CCCC".
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 24, TreeHeaderBytes(2, 3), "AAAABBBBCCCC"));
  RecordFile rf = Assigned("LIST.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));

  std::string wide(7, '?');  // larger than a record: the rest is zero
  ReadRecord(rf, 2, wide.data(), wide.size());
  EXPECT_EQ(wide, std::string("BBBB") + std::string(3, '\0'));
  std::string narrow(2, '?');  // smaller: only the buffer's bytes are read
  ReadRecord(rf, 3, narrow.data(), narrow.size());
  EXPECT_EQ(narrow, "CC");

  // A record size smaller than the fields read leaves them zero, never the last record's.
  rf.RecordSize = 1;
  ReadRecord(rf, 1, wide.data(), wide.size());
  EXPECT_EQ(wide, std::string("A") + std::string(6, '\0'));
  CloseRecordFile(rf);
}

// A damaged link names a record past the end, or one whose address lies before the start of
// the file (a 32-bit position far beyond the end): both are short reads, so the READ line
// and the advice name a damaged data file.
TEST_F(RecordFileTest, RecordOutsideTheFileIsAShortRead) {
  // The file is 16 bytes long. Record 2 would start at 12 + 1 * 4 = 16, exactly its end; record -5
  // at 12 - 6 * 4 = -12; record -3 at 12 - 4 * 4 = -4.
  struct Case {
    const char* What;
    std::int32_t Record;
  };
  const Case cases[] = {
      {"past the end", 2},
      {"address below 0", -5},
      {"address just below 0", -3},
  };
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 12, "", "AAAA"));
  for (const Case& c : cases) {
    RecordFile rf = Assigned("LIST.SL2");
    ASSERT_TRUE(OpenRecordFile(rf));
    console.Clear();
    char record[4];
    ProgramStop stop = StopOf([&] { ReadRecord(rf, c.Record, record, sizeof record); });
    EXPECT_EQ(stop.ExitCode, 2) << c.What;
    EXPECT_EQ(LastIoError, kShortRead) << c.What;
    EXPECT_EQ(console.Text().substr(0, console.Text().find('\n')),
              "READ Error 100 on file " + dir.File("LIST.SL2"))
        << c.What;
    // The stop left the file open in this description, so it is closed before the next case opens
    // it again.
    CloseRecordFile(rf);
  }
}

TEST_F(RecordFileTest, RecordAddressWrapsIn32Bits) {
  RecordFile rf;
  InitRecordFile(rf);
  rf.RecordSize = 65535;
  rf.DataOffset = 140;
  // The sum is 2621334605, above the largest signed 32-bit value, and wraps to -1673632691. The
  // expected value is computed unsigned because signed overflow is undefined in C++.
  EXPECT_EQ(RecordAddress(rf, 40000), static_cast<std::int32_t>(39999u * 65535u + 140u));
  EXPECT_EQ(RecordAddress(rf, 0), 140 - 65535);
}

TEST_F(RecordFileTest, TreeHeaderIsReadAfreshWithFull32BitValues) {
  // Both numbers are above 65535, so a read of only 16 bits would show.
  dir.Write("FILEDIR.SL2",
            RecordFileBytes(10, 160, 24, TreeHeaderBytes(70001, 100000), std::string(160, 'r')));
  RecordFile rf = Assigned("FILEDIR.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));
  EXPECT_EQ(TreeRoot(rf), 70001);
  EXPECT_EQ(TreeCount(rf), 100000);
  EXPECT_EQ(ReadTreeHeader(rf).Uninterpreted, 0x77777777u);

  // Another node adds an entry: the next call sees it.
  std::string header = TreeHeaderBytes(5, 100001);
  DosFile other = OpenData(dir, "FILEDIR.SL2");
  // The tree header starts at 12, right behind the FileHeader. Writing it through another handle
  // leaves rf unaware, so a copy kept in rf would give the old root.
  WriteBlock(other, header.data(), 12, 12);
  Files().Close(other);
  EXPECT_EQ(TreeRoot(rf), 5);
  EXPECT_EQ(TreeCount(rf), 100001);
  CloseRecordFile(rf);
}

TEST_F(RecordFileTest, SingleNodeHeaderLockCountsButCostsNoLockCall) {
  FaultInjectingFiles files;
  RecordFile rf = Assigned("GAMES.EDF");
  rf.RecordSize = 256;
  rf.DataOffset = 128;
  ASSERT_TRUE(CreateRecordFile(rf));
  EXPECT_TRUE(LockHeader(rf));
  EXPECT_TRUE(LockHeader(rf));
  EXPECT_EQ(rf.LockDepth, 2);
  UnlockHeader(rf);
  UnlockHeader(rf);
  UnlockHeader(rf);  // below 0 it stays 0
  EXPECT_EQ(rf.LockDepth, 0);
  // WriteFileHeader writes HeaderCopy, so a change takes effect on disk only through it; the free
  // head lands at bytes 8 to 11.
  rf.HeaderCopy.FreeHead = 9;
  EXPECT_TRUE(WriteFileHeader(rf));
  CloseRecordFile(rf);
  EXPECT_EQ(files.Calls(FileOp::Lock), 0);
  EXPECT_EQ(files.Calls(FileOp::Unlock), 0);
  EXPECT_EQ(dir.Read("GAMES.EDF").substr(8, 4), Bytes({9, 0, 0, 0}));
}

TEST_F(RecordFileTest, MultiNodeHeaderWriteLocksTheTwelveBytesOnce) {
  SetLockingEnabled(true);
  FaultInjectingFiles files;
  RecordFile rf = Assigned("GAMES.EDF");
  rf.RecordSize = 256;
  rf.DataOffset = 128;
  ASSERT_TRUE(CreateRecordFile(rf));
  // The create writes its header under a lock of its own, which accounts for one call of each kind
  // before the test takes any.
  EXPECT_EQ(files.Calls(FileOp::Lock), 1);
  EXPECT_EQ(files.Calls(FileOp::Unlock), 1);
  ASSERT_TRUE(LockHeader(rf));
  ASSERT_TRUE(WriteFileHeader(rf));  // nested: no second lock call
  // LockHeader made the second call. The write inside it only raises the depth from 1 to 2 and
  // back, so the region stays held until the UnlockHeader below brings the depth to 0.
  EXPECT_EQ(files.Calls(FileOp::Lock), 2);
  EXPECT_EQ(files.Calls(FileOp::Unlock), 1);
  EXPECT_EQ(rf.LockDepth, 1);
  UnlockHeader(rf);
  EXPECT_EQ(files.Calls(FileOp::Unlock), 2);
  CloseRecordFile(rf);
}

TEST_F(RecordFileTest, CloseAtLockDepthThreeReleasesOnce) {
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 12, "", "AAAA"));
  SetLockingEnabled(true);
  FaultInjectingFiles files;
  RecordFile rf = Assigned("LIST.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(LockHeader(rf));
  EXPECT_EQ(rf.LockDepth, 3);
  EXPECT_EQ(files.Calls(FileOp::Lock), 1);

  // Closing drops all three levels at once with a single unlock, so a caller that closes early
  // leaves no region held.
  CloseRecordFile(rf);

  EXPECT_EQ(files.Calls(FileOp::Unlock), 1);
  EXPECT_EQ(rf.LockDepth, 0);
  EXPECT_FALSE(rf.IsOpen);
  // The region is free for the other nodes.
  DosFile other = OpenData(dir, "LIST.SL2");
  EXPECT_EQ(Files().Lock(other, 0, 12), kDosOk);
  Files().Close(other);
  // One close for rf and one for the second handle.
  EXPECT_EQ(files.Calls(FileOp::Close), 2);
}

TEST_F(RecordFileTest, CloseOfAClosedFileDoesNothing) {
  FaultInjectingFiles files;
  RecordFile rf = Assigned("LIST.SL2");
  // Not opened yet: this must make no close call, or the count of one below would be exceeded.
  CloseRecordFile(rf);
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 12, "", ""));
  ASSERT_TRUE(OpenRecordFile(rf));
  LastIoError = 0;
  files.Fail(FileOp::Close, 1, 6);
  CloseRecordFile(rf);  // a failed close reports nothing
  CloseRecordFile(rf);
  // The failed close still marks the file as closed, so the second call does not try the same
  // handle again.
  EXPECT_EQ(files.Calls(FileOp::Close), 1);
  EXPECT_EQ(LastIoError, 0);
  EXPECT_EQ(console.Text(), "");
}

TEST_F(RecordFileTest, HeaderLockRefusedIsReportedAndTheHeaderKept) {
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 12, "", "AAAA"));
  SetLockingEnabled(true);
  RecordFile rf = Assigned("LIST.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));
  OtherNode node(dir.File("LIST.SL2"));
  node.Lock(0, 12);
  // A change only in memory: the comparison with the original bytes at the end shows that it never
  // reached the disk.
  rf.HeaderCopy.FreeHead = 1;

  EXPECT_FALSE(WriteFileHeader(rf));

  // A refused lock must not count, or a later LockHeader would take the region for held and make
  // no call.
  EXPECT_EQ(rf.LockDepth, 0);
  EXPECT_EQ(clock.WaitsOf(9), 46);
  EXPECT_EQ(console.Text(), "LOCK Error 33 on file " + dir.File("LIST.SL2") + "\n");
  node.Release(0, 12);
  CloseRecordFile(rf);
  EXPECT_EQ(dir.Read("LIST.SL2"), RecordFileBytes(10, 4, 12, "", "AAAA"));
}

// The header lock of a new file is refused (no node can see the file yet, so only a host that
// refuses every lock does this): a file without its FileHeader is never given the name.
TEST_F(RecordFileTest, CreateWhoseHeaderLockIsRefusedFails) {
  SetLockingEnabled(true);
  FaultInjectingFiles files;
  // The failure repeats, so retrying cannot get past it.
  files.Fail(FileOp::Lock, 1, kLockViolation, "GAMES.EDF", true);
  RecordFile rf = Assigned("GAMES.EDF");
  rf.RecordSize = 256;
  rf.DataOffset = 128;

  EXPECT_FALSE(CreateRecordFile(rf));

  EXPECT_FALSE(rf.IsOpen);
  EXPECT_FALSE(IsOpen(rf.File));
  EXPECT_EQ(LastIoError, kLockViolation);
  EXPECT_EQ(console.Text(), "LOCK Error 33 on file " + dir.File("GAMES.EDF") + "\n");
  EXPECT_FALSE(dir.Exists("GAMES.EDF"));
  // The name is given by the Publish step, after the header is written. Since the header could not
  // be locked, that step is not reached and no file appears in the directory.
  EXPECT_EQ(files.Calls(FileOp::Publish), 0);
}

TEST_F(RecordFileTest, UnlockRefusedIsReportedAndTheRunGoesOn) {
  dir.Write("LIST.SL2", RecordFileBytes(10, 4, 12, "", "AAAA"));
  SetLockingEnabled(true);
  FaultInjectingFiles files;
  files.Fail(FileOp::Unlock, 1, kLockViolation, "", true);
  RecordFile rf = Assigned("LIST.SL2");
  ASSERT_TRUE(OpenRecordFile(rf));
  ASSERT_TRUE(LockHeader(rf));
  UnlockHeader(rf);
  // The depth falls to 0 although the host refused the release, so the next LockHeader asks for
  // the region again.
  EXPECT_EQ(rf.LockDepth, 0);
  // An unlock is tried as often as a lock, 46 times, before the refusal is reported; unlike a
  // share error it does not stop the program.
  EXPECT_EQ(files.Calls(FileOp::Unlock), 46);
  EXPECT_EQ(console.Text(), "UNLOCK Error 33 on file " + dir.File("LIST.SL2") + "\n");
  CloseRecordFile(rf);
}

}  // namespace
}  // namespace rostram::test
