// The walk's read-ahead on real tree files: which reads reach the file, which bytes come from
// memory and when they must not, records of other sizes, files that grow, and locks held
// through another open file.
#include "recfile/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "doubles/fault_files.h"
#include "doubles/tree_read_log.h"
#include "platform/bytes.h"
#include "recfile/engine_env.h"
#include "recfile/record_file.h"
#include "support/read_ahead_setting.h"

namespace rostram::test {
namespace {

constexpr std::int32_t kHeaderArea = 256;  // as a directory's tree file has
constexpr std::int32_t kDataOffset = 12 + kHeaderArea;

// Record n of a test file: its number in its first four bytes, then a pattern of the number
// and the version (a node's rewrite makes a new version).
std::string RecordBytes(std::int32_t n, std::uint16_t recordSize, int version = 0) {
  std::string r(recordSize, '\0');
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<char>((static_cast<std::size_t>(n) * 31 + i * 7 + version * 101) % 251);
  }
  for (std::size_t i = 0; i < 4 && i < r.size(); ++i) r[i] = static_cast<char>((n >> (8 * i)));
  return r;
}

std::string TreeFileBytes(std::int32_t records, std::uint16_t recordSize) {
  std::string header(12, '\0');
  header[0] = 10;
  header[2] = static_cast<char>(recordSize & 0xFF);
  header[3] = static_cast<char>(recordSize >> 8);
  header[4] = static_cast<char>(kDataOffset & 0xFF);
  header[5] = static_cast<char>(kDataOffset >> 8);
  std::string bytes = header + std::string(kHeaderArea, '\0');
  for (std::int32_t n = 1; n <= records; ++n) bytes += RecordBytes(n, recordSize);
  return bytes;
}

off_t AddressOf(std::int32_t n, std::uint16_t recordSize = 256) {
  return kDataOffset + static_cast<off_t>(n - 1) * recordSize;
}

// A node's rewrite of record n (of 256 bytes) through an open file of its own.
void Rewrite(const std::string& path, std::int32_t n, int version) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, RecordBytes(n, 256, version).data(), 256, AddressOf(n)), 256);
  ::close(fd);
}

class ReadAheadTest : public EngineTest {
 protected:
  void Make(std::int32_t records, std::uint16_t recordSize = 256) {
    dir.Write("TREE.SL2", TreeFileBytes(records, recordSize));
    InitRecordFile(tree);
    AssignRecordFile(tree, dir.File("TREE.SL2"));
    ASSERT_TRUE(OpenRecordFile(tree));
  }
  void TearDown() override {
    EndWalkReads();
    CloseRecordFile(tree);
    EngineTest::TearDown();
  }
  // Record n through the walk's reads, asked for with the given link stamp.
  std::string Walked(std::int32_t n, ReadStamp linkStamp, ReadStamp* stamp = nullptr) {
    std::vector<std::uint8_t> buffer(256, 0x55);
    WalkRecord r = ReadWalkRecord(tree, n, buffer, linkStamp);
    if (stamp != nullptr) *stamp = r.Stamp;
    return std::string(reinterpret_cast<const char*>(r.Bytes), buffer.size());
  }
  // What ReadRecord gives for record n.
  std::string Direct(std::int32_t n) {
    std::string got(256, '\x55');
    ReadRecord(tree, n, got.data(), got.size());
    return got;
  }

  RecordFile tree;
  TreeReadLog log;
};

// Records met in any order, each asked with the stamp of the one before (a link from it): the
// Record numbers 1 to `count` in an order of their own, the same for the same seed.
std::vector<std::int32_t> ShuffledRecords(std::int32_t count, unsigned seed) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

// whole file comes in one read and never again.
TEST_F(ReadAheadTest, FileThatFitsIsReadWholeOnceWhateverTheOrder) {
  Make(40);
  const std::vector<std::int32_t> order = ShuffledRecords(40, 7);
  WalkReadsScope walk(tree);
  ReadStamp stamp = 0;
  for (std::int32_t n : order) {
    EXPECT_EQ(Walked(n, stamp, &stamp), RecordBytes(n, 256)) << n;
  }
  EXPECT_EQ(log.Reads, (std::vector<TreeReadLog::Span>{{kDataOffset, 40 * 256}}));
  // The file's end is the one its open found: no call asks for it again.
  EXPECT_EQ(log.Calls(FileOp::SeekEnd), 0);
}

// Bytes given as ReadRecord gives them: a shorter record leaves the rest of the buffer zero, a
// longer one gives its first 256 bytes; whole file and small pieces alike.
TEST_F(ReadAheadTest, RecordsOfAnySizeAreGivenAsReadRecordGivesThem) {
  for (bool pieces : {false, true}) {
    ScopedReadAhead limits(pieces ? ScopedReadAhead::Pieces(1000, 3000) : ReadAheadLimits{});
    for (std::uint16_t size : {1, 100, 255, 256, 257, 300, 1000}) {
      SCOPED_TRACE(std::to_string(size) + (pieces ? " in pieces" : " whole"));
      Make(12, size);
      WalkReadsScope walk(tree);
      for (std::int32_t n : {1, 12, 5, 6, 11, 2}) EXPECT_EQ(Walked(n, 0), Direct(n)) << n;
      CloseRecordFile(tree);
    }
  }
}

TEST_F(ReadAheadTest, OffReadsEveryRecordAlone) {
  ScopedReadAhead off(ScopedReadAhead::Off());
  Make(8);
  WalkReadsScope walk(tree);
  for (std::int32_t n : {3, 1, 3}) EXPECT_EQ(Walked(n, 0), RecordBytes(n, 256));
  EXPECT_EQ(log.Reads, (std::vector<TreeReadLog::Span>{
                           {AddressOf(3), 256}, {AddressOf(1), 256}, {AddressOf(3), 256}}));
  EXPECT_EQ(log.Calls(FileOp::SeekEnd), 0);
}

// A file larger than the whole-file budget, met in order: one read per piece.
TEST_F(ReadAheadTest, LargerFileMetInOrderIsReadOncePerPiece) {
  ScopedReadAhead limits(ScopedReadAhead::Pieces(4 * 256, 2 * 4 * 256));
  Make(40);
  WalkReadsScope walk(tree);
  ReadStamp stamp = 0;
  for (std::int32_t n = 1; n <= 40; ++n) EXPECT_EQ(Walked(n, stamp, &stamp), RecordBytes(n, 256));
  ASSERT_EQ(log.Reads.size(), 10u);
  for (int p = 0; p < 10; ++p)
    EXPECT_EQ(log.Reads[p], (TreeReadLog::Span{AddressOf(4 * p + 1), 1024}));
  // Two pieces are kept: the least recently used has gone, and comes back with a read.
  Walked(37, 0);
  Walked(33, 0);
  EXPECT_EQ(log.Reads.size(), 10u);
  Walked(1, 0);
  EXPECT_EQ(log.Reads.back(), (TreeReadLog::Span{AddressOf(1), 1024}));
}

// A node rewrites record 2 after its piece was read. Asked for with a link from that piece (or
// older) it comes from memory; asked for with a link from a piece read later, the piece is read
// again and the new bytes are given.
TEST_F(ReadAheadTest, LinkFromALaterPieceSendsTheRecordBackToTheFile) {
  ScopedReadAhead limits(ScopedReadAhead::Pieces(4 * 256, 64 * 1024));
  Make(12);
  WalkReadsScope walk(tree);
  ReadStamp first = 0;
  Walked(1, 0, &first);
  Rewrite(dir.File("TREE.SL2"), 2, 1);
  EXPECT_EQ(Walked(2, first), RecordBytes(2, 256));
  ReadStamp later = 0;
  Walked(9, first, &later);
  EXPECT_GT(later, first);
  ReadStamp again = 0;
  EXPECT_EQ(Walked(2, later, &again), RecordBytes(2, 256, 1));
  EXPECT_GE(again, later);
  EXPECT_EQ(log.Reads, (std::vector<TreeReadLog::Span>{
                           {AddressOf(1), 1024}, {AddressOf(9), 1024}, {AddressOf(1), 1024}}));
}

// Records beyond the end the open found are read alone: a node may have added them since,
// before the walk began or during it.
TEST_F(ReadAheadTest, RecordsAddedSinceTheOpenAreReadAlone) {
  for (bool beforeTheWalk : {true, false}) {
    SCOPED_TRACE(beforeTheWalk ? "added before the walk" : "added during the walk");
    log.Reads.clear();
    Make(4);
    OtherNode node(dir.File("TREE.SL2"));
    if (beforeTheWalk) node.Append(RecordBytes(5, 256));
    WalkReadsScope walk(tree);
    ReadStamp stamp = 0;
    Walked(1, 0, &stamp);
    if (!beforeTheWalk) node.Append(RecordBytes(5, 256));
    EXPECT_EQ(Walked(5, stamp), RecordBytes(5, 256));
    EXPECT_EQ(log.Reads,
              (std::vector<TreeReadLog::Span>{{kDataOffset, 4 * 256}, {AddressOf(5), 256}}));
    CloseRecordFile(tree);
  }
}

// Nothing read for one walk serves the next, nor a run after the engine's start-up.
TEST_F(ReadAheadTest, PiecesServeOneWalkOnly) {
  Make(4);
  const int endings = 3;
  for (int ending = 0; ending < endings; ++ending) {
    SCOPED_TRACE(ending);
    BeginWalkReads(tree);
    EXPECT_EQ(Walked(3, 0), RecordBytes(3, 256, ending));
    Rewrite(dir.File("TREE.SL2"), 3, ending + 1);
    if (ending == 0) EndWalkReads();
    if (ending == 1) StartReadAhead();
    // ending 2: the next walk begins without the last one's end
  }
  BeginWalkReads(tree);
  EXPECT_EQ(Walked(3, 0), RecordBytes(3, 256, endings));
  EXPECT_EQ(log.ReadsOf(4 * 256), endings + 1);
}

// A read of another file, or outside a walk, goes to the file.
TEST_F(ReadAheadTest, ReadsOutsideTheWalkGoToTheFile) {
  Make(4);
  EXPECT_EQ(Walked(2, 0), RecordBytes(2, 256));
  RecordFile other;
  InitRecordFile(other);
  AssignRecordFile(other, dir.File("TREE.SL2"));
  ASSERT_TRUE(OpenRecordFile(other));
  WalkReadsScope walk(tree);
  std::vector<std::uint8_t> buffer(256, 0);
  WalkRecord r = ReadWalkRecord(other, 2, buffer, 0);
  EXPECT_EQ(r.Bytes, buffer.data());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), RecordBytes(2, 256));
  CloseRecordFile(other);
  EXPECT_EQ(log.Reads, (std::vector<TreeReadLog::Span>{{AddressOf(2), 256}, {AddressOf(2), 256}}));
}

// Records met in no order in a file far larger than the pieces kept: after a run of pieces
// that served little, the misses are read alone, so the walk reads hardly more than it would
// without read-ahead.
TEST_F(ReadAheadTest, ScatteredRecordsOfALargerFileAreSoonReadAlone) {
  ScopedReadAhead limits(ScopedReadAhead::Pieces(16 * 256, 2 * 16 * 256));
  Make(2000);
  const std::vector<std::int32_t> order = ShuffledRecords(2000, 3);
  WalkReadsScope walk(tree);
  ReadStamp stamp = 0;
  for (std::int32_t n : order) ASSERT_EQ(Walked(n, stamp, &stamp), RecordBytes(n, 256)) << n;
  EXPECT_LE(log.ReadsOf(16 * 256), 12);
  EXPECT_GE(log.ReadsOf(256), 1900);
}

// A piece whose read fails is not kept: the record is read alone, with the rules of the
// shared block I/O, and the walk goes on.
TEST_F(ReadAheadTest, PieceThatCannotBeReadLeavesTheRecordToBeReadAlone) {
  Make(8);
  log.Fail(FileOp::Read, 1, 153, "TREE.SL2");
  WalkReadsScope walk(tree);
  EXPECT_EQ(Walked(6, 0), RecordBytes(6, 256));
  EXPECT_EQ(log.Reads,
            (std::vector<TreeReadLog::Span>{{kDataOffset, 8 * 256}, {AddressOf(6), 256}}));
  EXPECT_EQ(LastIoError, 0);
}

// Another node holds record 3. With locking on, the piece's read meets the lock: the records
// around it are read in runs and served from the piece, and only the held one is read alone,
// waited for as the block I/O waits. A lock on one record holds up no other.
TEST_F(ReadAheadTest, RecordHeldByAnotherNodeIsWaitedForAloneAndItsNeighboursAreNot) {
  Make(8);
  SetLockingEnabled(true);
  OtherNode node(dir.File("TREE.SL2"));
  node.Lock(AddressOf(3), 256);
  AtEachPause letGo(clock, [&] {
    if (clock.WaitsOf(kBusyPauseTicks) == 2) node.Release(AddressOf(3), 256);
  });
  WalkReadsScope walk(tree);
  for (std::int32_t n : {1, 2, 4, 5, 6}) EXPECT_EQ(Walked(n, 0), RecordBytes(n, 256)) << n;
  EXPECT_TRUE(clock.Waits.empty());
  EXPECT_EQ(Walked(3, 0), RecordBytes(3, 256));

  EXPECT_EQ(clock.WaitsOf(kBusyPauseTicks), 2);
  std::vector<TreeReadLog::Span> expected = {
      {kDataOffset, 8 * 256}, {AddressOf(1), 2 * 256}, {AddressOf(4), 5 * 256}};
  // The held record: the first try, those made at once, and one after each pause.
  expected.insert(expected.end(), 1 + kQuickBusyTries + 2, {AddressOf(3), 256});
  EXPECT_EQ(log.Reads, expected);
}

// On a single-node system nothing is checked for locks, for pieces as for single records.
TEST_F(ReadAheadTest, SingleNodeReadsThePieceWhateverIsLocked) {
  Make(8);
  OtherNode node(dir.File("TREE.SL2"));
  node.Lock(AddressOf(3), 256);
  WalkReadsScope walk(tree);
  EXPECT_EQ(Walked(3, 0), RecordBytes(3, 256));
  EXPECT_EQ(log.Reads, (std::vector<TreeReadLog::Span>{{kDataOffset, 8 * 256}}));
  EXPECT_TRUE(clock.Waits.empty());
}

}  // namespace
}  // namespace rostram::test
