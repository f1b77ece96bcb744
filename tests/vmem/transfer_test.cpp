/*
 * Checks that bytes move correctly between a caller's buffer and a virtual block, whether its
 * pieces lie in expanded memory or in the swap file. A test sets up any file or expanded-memory
 * double first, calls Start(), allocates a block and then reads or writes it by 1-based position
 * or by record number. Most compare the result with a generated pattern through Contents(). The
 * rest count the file or manager calls a transfer makes, or make a file call fail and look at the
 * stop code and the clean-up.
 */
#include <algorithm>
#include <numeric>

#include "doubles/fault_files.h"
#include "vmem_env.h"

namespace rostram::test {
namespace {

using TransferTest = VmemTest;

// The i / 251 term keeps pages distinguishable. i * 7 alone repeats every 256 bytes, so every
// 16384-byte page would hold the same data and a mixed-up page would go unnoticed. With it and
// seed 1, index 0 gives 1, while index 16384 gives 1 + 0 + 65 = 66.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Reads the whole block, piece by piece of at most 65,535 bytes.
std::vector<std::uint8_t> Contents(VArray h, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t at = 0; at < size; at += 65535) {
    // The count parameter is 16 bits wide, so one call can ask for 65,535 bytes at most. For
    // 98,304 bytes the loop reads 65,535 from position 1 and then 32,769 from position 65,536.
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(65535, size - at));
    ReadVArray(h, out.data() + at, static_cast<std::int32_t>(at + 1), n);
  }
  return out;
}

// Record r of size s starts at position (r - 1) * s + 1, so record 3 of 16 bytes starts at 33,
// which is index 32 in the vector. The write to record 2 must change indexes 16 to 31 and leave
// the neighbouring records as they were.
TEST_F(TransferTest, RecordThreeOfSixteenIsBytes33To48) {
  Start();
  VArray h = AllocateVArray(64);
  const auto bytes = Pattern(64);
  WriteVArray(h, bytes.data(), 1, 64);
  std::vector<std::uint8_t> record(16);
  ReadVArrayRecord(h, record.data(), 3, 16);
  EXPECT_EQ(record, std::vector<std::uint8_t>(bytes.begin() + 32, bytes.begin() + 48));

  const auto other = Pattern(16, 200);
  WriteVArrayRecord(h, other.data(), 2, 16);
  auto expected = bytes;
  std::copy(other.begin(), other.end(), expected.begin() + 16);
  EXPECT_EQ(Contents(h, 64), expected);
}

struct SpanCase {
  const char* Name;
  std::uint16_t EmsPages;  // 0: no manager
  std::vector<int> Kinds;  // the kinds of the two pieces the range spans
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of its bytes.
void PrintTo(const SpanCase& c, std::ostream* os) {
  *os << c.Name;
}

class SpanTest : public VmemTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(SpanTest, RangeAcrossTwoPiecesUsesTheEndOfOneAndTheStartOfTheNext) {
  const SpanCase& c = GetParam();
  // The manager has to be installed before Start(), and a case with 0 pages runs without one.
  if (c.EmsPages > 0) UseEms(c.EmsPages);
  Start();
  VArray h = AllocateVArray(20000);
  const std::vector<Piece> pieces = Chain(h);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].Kind, c.Kinds[0]);
  EXPECT_EQ(pieces[1].Kind, c.Kinds[1]);

  const auto all = Pattern(20000);
  WriteVArray(h, all.data(), 1, 20000);
  const auto middle = Pattern(300, 99);
  // The range starts at position 16285, so positions 16285 to 16384 end the first piece and 16385
  // to 16584 begin the second.
  WriteVArray(h, middle.data(), 16384 - 99, 300);  // 100 bytes in piece 1, 200 in piece 2
  std::vector<std::uint8_t> back(300);
  ReadVArray(h, back.data(), 16384 - 99, 300);
  EXPECT_EQ(back, middle);

  auto expected = all;
  // The vector counts from 0, so position 16285 is index 16284, or 16384 - 100.
  std::copy(middle.begin(), middle.end(), expected.begin() + 16384 - 100);
  EXPECT_EQ(Contents(h, 20000), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpanTest,
                         ::testing::Values(SpanCase{"SwapThenSwap", 0, {kSwap, kSwap}},
                                           SpanCase{"EmsThenSwap", 1, {kEms, kSwap}},
                                           SpanCase{"EmsThenEms", 2, {kEms, kEms}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A block allocated with 0 bytes owns a piece that reserves nothing, so growth has no slack to
// fill and adds a second piece. A transfer must step over the empty piece; taking length 0 as the
// end of the chain would move none of the 20 bytes.
TEST_F(TransferTest, PieceOfLengthZeroDoesNotEndTheWalk) {
  Start();
  VArray h = AllocateVArray(0);
  GrowVArray(h, 20);
  ASSERT_EQ(Chain(h).size(), 2u);
  ASSERT_EQ(Chain(h).at(0).Length, 0);
  const auto bytes = Pattern(20);
  WriteVArray(h, bytes.data(), 1, 20);
  EXPECT_EQ(Contents(h, 20), bytes);
}

TEST_F(TransferTest, RangePastTheEndMovesOnlyUpToTheEnd) {
  Start();
  VArray h = AllocateVArray(20);
  const auto bytes = Pattern(20);
  WriteVArray(h, bytes.data(), 1, 20);
  // The 0xAA filler shows which bytes the read touched: the last 12 must still hold it.
  std::vector<std::uint8_t> buffer(32, 0xAA);
  ReadVArray(h, buffer.data(), 1, 32);
  std::vector<std::uint8_t> expected(32, 0xAA);
  std::copy(bytes.begin(), bytes.end(), expected.begin());
  EXPECT_EQ(buffer, expected);

  // Writing past the end touches no byte of the page beyond the block's own.
  VArray next = AllocateVArray(16);
  const auto fence = Pattern(16, 50);
  WriteVArray(next, fence.data(), 1, 16);
  const auto wide = Pattern(64, 77);
  // Positions 11 to 20 take 10 of the 64 bytes. The 20-byte block reserves 32, so the next block
  // starts at offset 33 of the same page, and a write that ran on would reach it with its 23rd
  // byte.
  WriteVArray(h, wide.data(), 11, 64);
  EXPECT_EQ(Contents(next, 16), fence);
}

struct NothingCase {
  const char* Name;
  std::int32_t Start;
  std::uint16_t Count;
};

void PrintTo(const NothingCase& c, std::ostream* os) {
  *os << c.Name;
}

class MovesNothingTest : public VmemTest, public ::testing::WithParamInterface<NothingCase> {};

// The buffer must keep its filler after the read, and the block its pattern after the write, so
// both directions have to turn the range down.
TEST_P(MovesNothingTest, LeavesBufferAndBlockAlone) {
  Start();
  VArray h = AllocateVArray(40);
  const auto bytes = Pattern(40);
  WriteVArray(h, bytes.data(), 1, 40);
  std::vector<std::uint8_t> buffer(64, 0xAA);
  ReadVArray(h, buffer.data(), GetParam().Start, GetParam().Count);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xAA));
  WriteVArray(h, buffer.data(), GetParam().Start, GetParam().Count);
  EXPECT_EQ(Contents(h, 40), bytes);
}

// Position 41 is the first one past a 40-byte block. The starts at 0 and -15 describe ranges that
// would overlap the block (-15 with 64 bytes runs to 48), yet nothing moves: a start below 1
// rejects the whole range instead of being clipped.
INSTANTIATE_TEST_SUITE_P(Ranges, MovesNothingTest,
                         ::testing::Values(NothingCase{"StartAfterTheEnd", 41, 16},
                                           NothingCase{"FarAfterTheEnd", 100000, 16},
                                           NothingCase{"CountZero", 1, 0},
                                           NothingCase{"StartZero", 0, 16},
                                           NothingCase{"StartNegative", -15, 64}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With 16-byte records, number 0 would work out to position (0 - 1) * 16 + 1 = -15, and number -1
// to -31.
TEST_F(TransferTest, RecordNumberBelowOneMovesNothing) {
  Start();
  VArray h = AllocateVArray(32);
  const auto bytes = Pattern(32);
  WriteVArray(h, bytes.data(), 1, 32);
  std::vector<std::uint8_t> buffer(16, 0xAA);
  ReadVArrayRecord(h, buffer.data(), 0, 16);
  ReadVArrayRecord(h, buffer.data(), -1, 16);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xAA));
  WriteVArrayRecord(h, buffer.data(), 0, 16);
  EXPECT_EQ(Contents(h, 32), bytes);
}

TEST_F(TransferTest, OneSeekAndOneTransferPerSwapPieceTouched) {
  FaultInjectingFiles files;
  Start();
  VArray h = AllocateVArray(40000);
  std::vector<std::uint8_t> buffer(40000);
  // Allocation also makes calls while the swap file grows, so the counters restart here.
  files.ResetCalls();
  // The range ends at position 39099, and piece 3 starts at 32769.
  ReadVArray(h, buffer.data(), 100, 39000);  // pieces 1, 2 and 3
  EXPECT_EQ(files.Calls(FileOp::Seek), 3);
  EXPECT_EQ(files.Calls(FileOp::Read), 3);
  files.ResetCalls();
  // Page 2 was read just before, but the write still has to reach the file at once.
  WriteVArray(h, buffer.data(), 16385, 100);  // piece 2 only
  EXPECT_EQ(files.Calls(FileOp::Seek), 1);
  EXPECT_EQ(files.Calls(FileOp::Write), 1);
}

TEST_F(TransferTest, OneMappingPerExpandedPieceTouched) {
  TestEmsManager& ems = UseEms(3);
  Start();
  VArray h = AllocateVArray(40000);
  ASSERT_EQ(Chain(h).at(2).Kind, kEms);
  std::vector<std::uint8_t> buffer(40000);
  // Subtracting the earlier count leaves out mappings made before the read.
  const int before = ems.Calls(kEmsMapPage);
  ReadVArray(h, buffer.data(), 16000, 20000);  // pieces 1, 2 and 3
  EXPECT_EQ(ems.Calls(kEmsMapPage) - before, 3);
  // The last logged call is the mapping for piece 3. For an expanded piece, Page holds the
  // manager's handle, which the call passes in DX.
  EXPECT_EQ(AL(ems.Log.back()), 0) << "window 1";
  EXPECT_EQ(ems.Log.back().BX, 0) << "logical page 1";
  EXPECT_EQ(ems.Log.back().DX, Chain(h).at(2).Page);
}

// Block a is there to push b off the start of the page. Its 100 bytes reserve 112, so b begins at
// offset 113, which is index 112 in the page, and its 50 bytes end before index 162.
TEST_F(TransferTest, BytesLandInTheirPageAtTheirOffset) {
  TestEmsManager& ems = UseEms(1);
  Start();
  VArray a = AllocateVArray(100);
  VArray b = AllocateVArray(50);
  const auto bytes = Pattern(50);
  WriteVArray(b, bytes.data(), 1, 50);
  const std::vector<std::uint8_t> page =
      ems.PageBytes(static_cast<std::uint16_t>(Chain(b).at(0).Page), 0);
  ASSERT_EQ(page.size(), 16384u);
  EXPECT_EQ(std::vector<std::uint8_t>(page.begin() + 112, page.begin() + 162), bytes);
  (void)a;
}

// More pages than are kept in memory, read and written in turns: every read sees the last write.
TEST_F(TransferTest, SwapPagesKeptInMemoryFollowEveryWrite) {
  Start();
  constexpr std::size_t kSize = 6 * 16384;
  VArray h = AllocateVArray(static_cast<std::int32_t>(kSize));
  ASSERT_EQ(Chain(h).size(), 6u);
  auto expected = Pattern(kSize);
  // Two calls are needed because 98,304 bytes exceed a 16-bit count.
  WriteVArray(h, expected.data(), 1, 65535);
  WriteVArray(h, expected.data() + 65535, 65536, static_cast<std::uint16_t>(kSize - 65535));
  EXPECT_EQ(Contents(h, kSize), expected);
  for (std::uint8_t round = 1; round <= 3; ++round) {
    for (std::size_t page = 0; page < 6; ++page) {
      // Each round moves 1000 bytes further into the page, so the 40-byte spots never overlap, and
      // the seeds 50 to 55, 100 to 105 and 150 to 155 differ for every spot.
      const std::size_t at = page * 16384 + 1000u * round;
      const auto piece = Pattern(40, static_cast<std::uint8_t>(round * 50 + page));
      WriteVArray(h, piece.data(), static_cast<std::int32_t>(at + 1), 40);
      std::copy(piece.begin(), piece.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
      std::vector<std::uint8_t> back(40);
      ReadVArray(h, back.data(), static_cast<std::int32_t>(at + 1), 40);
      EXPECT_EQ(back, piece) << "round " << int(round) << ", page " << page;
    }
    EXPECT_EQ(Contents(h, kSize), expected) << "round " << int(round);
  }
}

// A search looks at a few entries of the same pages again and again.
TEST_F(TransferTest, APageOfTheSwapFileLookedAtAgainIsNotReadAgain) {
  FaultInjectingFiles files;
  Start();
  VArray h = AllocateVArray(2 * 16384);
  const auto bytes = Pattern(2 * 16384);
  WriteVArray(h, bytes.data(), 1, 2 * 16384);
  std::vector<std::uint8_t> entry(16);
  for (std::int32_t n = 1; n <= 100; ++n) {
    // Even n gives records 2 to 100 in page 1, and odd n gives 2047 down to 1949 in page 2, since
    // each page holds 1024 records. The lookups therefore switch pages every time, and 100 of them
    // may cost one file read per page.
    const std::int32_t record = n % 2 == 0 ? n : 2048 - n;
    ReadVArrayRecord(h, entry.data(), record, 16);
    const auto from = bytes.begin() + (record - 1) * 16;
    EXPECT_EQ(entry, std::vector<std::uint8_t>(from, from + 16)) << "record " << record;
  }
  EXPECT_EQ(files.Calls(FileOp::Read, "TEMPF"), 2);
}

TEST_F(TransferTest, FailedSwapReadStopsWithError100AndShutsDown) {
  FaultInjectingFiles files;
  TestEmsManager& ems = UseEms(1);
  Start();
  VArray h = AllocateVArray(20000);  // page 1 in expanded memory, the rest in the swap file
  ASSERT_EQ(Chain(h).at(1).Kind, kSwap);
  files.Fail(FileOp::Read, 1, kShortRead, "TEMPF");
  std::vector<std::uint8_t> buffer(20000);
  // StopCode() also runs the exit chain, so the checks below see the state after shut-down.
  EXPECT_EQ(StopCode([&] { ReadVArray(h, buffer.data(), 1, 20000); }), kShortRead);
  EXPECT_FALSE(SwapFileOpen);
  EXPECT_EQ(ems.HandlesInUse(), 0u);
  EXPECT_EQ(files.Calls(FileOp::Close, "TEMPF"), 1);
}

TEST_F(TransferTest, FailedSwapWriteStopsWithError101) {
  FaultInjectingFiles files;
  Start();
  VArray h = AllocateVArray(100);
  // The fault is set after the allocation because growing the swap file writes too and would meet
  // it first.
  files.Fail(FileOp::Write, 1, kShortWrite, "TEMPF");
  const auto bytes = Pattern(100);
  EXPECT_EQ(StopCode([&] { WriteVArray(h, bytes.data(), 1, 100); }), kShortWrite);
  EXPECT_FALSE(SwapFileOpen);
}

}  // namespace
}  // namespace rostram::test
