/*
 * Checks how virtual blocks take and return space, comparing exact piece lists after each step.
 * Chain() shows a block's pieces and FreeSpace() the free list, both as kind, page, offset from 1
 * and length. A block's piece lists the bytes in use but reserves that length rounded up to 16, so
 * the two lists together account for a page only after rounding. Later tests cover block numbers
 * and their table, the order in which kinds of storage are tried, and what remains after a failure
 * or a restart.
 */
#include <unistd.h>

#include "doubles/fault_files.h"
#include "vmem_env.h"

namespace rostram::test {
namespace {

using VBlocksTest = VmemTest;

// Zero stays zero, which is why an empty piece reserves nothing, and an exact multiple such as 16
// is not pushed up to the next one.
TEST(RoundUp16Test, SmallestMultipleOfSixteenNotBelow) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {100, 112}, {16384, 16384}, {40000, 40000}};
  for (auto [n, expected] : cases) EXPECT_EQ(RoundUp16(n), expected) << n;
}

// The result is 1 when the first extent comes before the second, 2 when they are at the same place
// and 3 when it comes after. A higher page outranks any offset, so page 1 offset 9000 precedes
// page 2 offset 1. The cases around 0x8000 fail if fields are compared as signed 16-bit numbers,
// since 0x8000 would then sort below 0x7FFF.
TEST(CompareExtentsTest, KindThenPageThenOffsetAllUnsigned) {
  struct Case {
    Extent A, B;
    int Expected;
  };
  auto e = [](std::uint8_t kind, std::uint16_t page, std::uint16_t offset) {
    Extent x;
    x.Kind = kind;
    x.Page = page;
    x.Offset = offset;
    return x;
  };
  const Case cases[] = {
      {e(0, 9, 9), e(2, 1, 1), 1},           {e(2, 1, 1), e(0, 9, 9), 3},
      {e(2, 1, 9000), e(2, 2, 1), 1},        {e(2, 3, 17), e(2, 3, 17), 2},
      {e(2, 3, 33), e(2, 3, 17), 3},         {e(2, 0x8000, 1), e(2, 0x7FFF, 1), 3},
      {e(0, 1, 0x8001), e(0, 1, 0x7FFF), 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareExtents(c.A, c.B), c.Expected)
        << int(c.A.Kind) << "/" << c.A.Page << "/" << c.A.Offset << " vs " << int(c.B.Kind) << "/"
        << c.B.Page << "/" << c.B.Offset;
  }
}

// Two full pages leave 40000 - 32768 = 7232 bytes, already a multiple of 16, so the free part of
// page 3 starts at 7233. The file grows by whole pages.
TEST_F(VBlocksTest, FortyThousandBytesTakeThreeSwapPages) {
  Start();
  VArray h = AllocateVArray(40000);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(Chain(h),
            (std::vector<Piece>{{kSwap, 1, 1, 16384}, {kSwap, 2, 1, 16384}, {kSwap, 3, 1, 7232}}));
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 3, 7233, 9152}}));
  EXPECT_EQ(SwapFileSize(), 3 * 16384);
}

// The empty piece and the free extent share offset 1 because the piece reserves nothing. Freeing
// it must not put an extent of length 0 on the free list.
TEST_F(VBlocksTest, ZeroBytesGiveOnePieceOfLengthZero) {
  Start();
  VArray h = AllocateVArray(0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 0}}));
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 1, 1, 16384}}));
  FreeVArray(h);
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 1, 1, 16384}}));
}

// 100 bytes reserve 112, so growing by 12 only lengthens the piece and leaves the free list alone.
// The next 13 bytes find no slack and get a piece of their own, even though it directly follows
// the first; it reserves 16, which moves the free space to 129.
TEST_F(VBlocksTest, GrowthUsesTheSlackBeforeNewSpace) {
  Start();
  VArray h = AllocateVArray(100);
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 100}}));
  EXPECT_EQ(FreeSpace().at(0).Offset, 113);
  GrowVArray(h, 12);
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 112}}));
  EXPECT_EQ(FreeSpace().at(0).Offset, 113);
  GrowVArray(h, 13);
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 112}, {kSwap, 1, 113, 13}}));
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 1, 129, 16384 - 128}}));
}

TEST_F(VBlocksTest, GrowthPastTheSlackFillsItFirst) {
  Start();
  VArray h = AllocateVArray(100);
  GrowVArray(h, 30);  // 12 into the slack, 18 in a new piece
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 112}, {kSwap, 1, 113, 18}}));
  // The new piece's 18 bytes reserve 32, so free space starts at 113 + 32.
  EXPECT_EQ(FreeSpace().at(0).Offset, 145);
}

// The 32 bytes left in page 1 are used first, although the whole request would fit in a fresh
// page. The other 68 bytes reserve 80 in page 2, so free space starts at 81.
TEST_F(VBlocksTest, ChunkSplitsOverFreePiecesFromTheFront) {
  Start();
  VArray a = AllocateVArray(16384 - 32);
  VArray b = AllocateVArray(100);  // page 1 has 32 bytes left; b takes the page 2
  EXPECT_EQ(Chain(b), (std::vector<Piece>{{kSwap, 1, 16353, 32}, {kSwap, 2, 1, 68}}));
  EXPECT_EQ(Chain(a).size(), 1u);
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 2, 81, 16384 - 80}}));
}

// Left and Free are the expected piece lists of the block and of the space it returned, after
// shrinking a 100-byte block by By.
struct ShrinkCase {
  std::int32_t By;
  std::vector<Piece> Left;
  std::vector<Piece> Free;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
  *os << "by " << c.By;
}

class ShrinkTest : public VmemTest, public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(ShrinkTest, ReturnsWhatThePieceNoLongerReserves) {
  Start();
  VArray h = AllocateVArray(100);
  VArray fence = AllocateVArray(16);  // keeps the returned space from merging with the rest
  ASSERT_EQ(Chain(fence), (std::vector<Piece>{{kSwap, 1, 113, 16}}));
  ShrinkVArray(h, GetParam().By);
  EXPECT_EQ(Chain(h), GetParam().Left);
  std::vector<Piece> free = FreeSpace();
  ASSERT_FALSE(free.empty());
  // The free list is in page and offset order, so this extent is the last one. Without the fence
  // block it would have joined the returned space.
  free.pop_back();  // the rest of the page behind the fence
  EXPECT_EQ(free, GetParam().Free);
}

// Space comes back in multiples of 16: 50 bytes left reserve 64 of the former 112, which frees 48
// from offset 65, while 98 bytes left still reserve 112 and free nothing. Shrinking by more than
// the length empties the block, just as shrinking by exactly 100 does.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ShrinkTest,
    ::testing::Values(ShrinkCase{50, {{kSwap, 1, 1, 50}}, {{kSwap, 1, 65, 48}}},
                      ShrinkCase{4, {{kSwap, 1, 1, 96}}, {{kSwap, 1, 97, 16}}},
                      ShrinkCase{2, {{kSwap, 1, 1, 98}}, {}},
                      ShrinkCase{0, {{kSwap, 1, 1, 100}}, {}},
                      ShrinkCase{100, {}, {{kSwap, 1, 1, 112}}},
                      ShrinkCase{5000, {}, {{kSwap, 1, 1, 112}}}));

// The first 7232 bytes remove the third piece, and its space joins the rest of page 3 into a whole
// free page. The other 100 shorten the second piece to 16284 bytes, which reserve 16288, so 96
// bytes are freed from 16289.
TEST_F(VBlocksTest, ShrinkAcrossPiecesTakesThemFromTheEnd) {
  Start();
  VArray h = AllocateVArray(40000);
  ShrinkVArray(h, 7232 + 100);
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 16384}, {kSwap, 2, 1, 16284}}));
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 2, 16289, 96}, {kSwap, 3, 1, 16384}}));
}

// Free swap pages stay on the list, and extents of different pages do not merge even when both
// pages are wholly free.
TEST_F(VBlocksTest, FreeingInTheSwapFileKeepsItsSize) {
  Start();
  VArray h = AllocateVArray(40000);
  FreeVArray(h);
  EXPECT_EQ(Chain(h), std::vector<Piece>{});
  EXPECT_EQ(SwapFileSize(), 3 * 16384);
  EXPECT_EQ(FreeSpace(),
            (std::vector<Piece>{{kSwap, 1, 1, 16384}, {kSwap, 2, 1, 16384}, {kSwap, 3, 1, 16384}}));
  // The free pages are used again before the file grows.
  AllocateVArray(40000);
  EXPECT_EQ(SwapFileSize(), 3 * 16384);
}

// Unlike a swap page, an expanded page that becomes wholly free leaves the free list, the handle
// registry and the manager's use.
TEST_F(VBlocksTest, FreeingTheOnlyBlockOfAnExpandedPageGivesItBack) {
  TestEmsManager& ems = UseEms(4);
  Start();
  VArray h = AllocateVArray(100);
  ASSERT_EQ(Chain(h).at(0).Kind, kEms);
  // The handle is copied now because the chain is empty once the block is freed.
  const std::uint16_t handle = static_cast<std::uint16_t>(Chain(h).at(0).Page);
  EXPECT_EQ(ems.FreePages(), 3);
  FreeVArray(h);
  EXPECT_EQ(ems.FreePages(), 4);
  EXPECT_FALSE(ems.Allocated(handle));
  EXPECT_EQ(FreeSpace(), std::vector<Piece>{});
  EXPECT_EQ(std::count(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), handle), 0);
  EXPECT_FALSE(SwapFileOpen);
}

struct MergeCase {
  const char* Name;
  bool WithEms;
  bool FirstBlockFirst;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.Name;
}

class MergeTest : public VmemTest, public ::testing::WithParamInterface<MergeCase> {};

// Block a reserves 1 to 112, b 113 to 320 and the fence 321 to 336. Whichever goes first, a and b
// must end up as one extent of 320 bytes, so merging has to work both towards the front and
// towards the back.
TEST_P(MergeTest, NeighboursMergeWhicheverIsFreedFirst) {
  const MergeCase& c = GetParam();
  TestEmsManager* ems = c.WithEms ? &UseEms(2) : nullptr;
  Start();
  VArray a = AllocateVArray(100);
  VArray b = AllocateVArray(200);
  VArray fence = AllocateVArray(16);
  const Piece pa = Chain(a).at(0);
  ASSERT_EQ(Chain(b).at(0), (Piece{pa.Kind, pa.Page, 113, 200}));
  ASSERT_EQ(Chain(fence).at(0), (Piece{pa.Kind, pa.Page, 321, 16}));
  FreeVArray(c.FirstBlockFirst ? a : b);
  FreeVArray(c.FirstBlockFirst ? b : a);
  EXPECT_EQ(FreeSpace(),
            (std::vector<Piece>{{pa.Kind, pa.Page, 1, 320}, {pa.Kind, pa.Page, 337, 16384 - 336}}));
  // Freeing the fence joins the extents on both sides of it, and the page becomes wholly free.
  FreeVArray(fence);
  if (c.WithEms) {
    EXPECT_EQ(FreeSpace(), std::vector<Piece>{}) << "the whole page went back";
    EXPECT_EQ(ems->FreePages(), 2);
  } else {
    EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, pa.Page, 1, 16384}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, MergeTest,
                         ::testing::Values(MergeCase{"SwapFirstThenSecond", false, true},
                                           MergeCase{"SwapSecondThenFirst", false, false},
                                           MergeCase{"EmsFirstThenSecond", true, true},
                                           MergeCase{"EmsSecondThenFirst", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VBlocksTest, ExpandedPageStaysWhileAnotherBlockUsesIt) {
  TestEmsManager& ems = UseEms(2);
  Start();
  VArray a = AllocateVArray(100);
  VArray b = AllocateVArray(200);
  FreeVArray(a);
  EXPECT_EQ(ems.FreePages(), 1);
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kEms, Chain(b).at(0).Page, 1, 112},
                                             {kEms, Chain(b).at(0).Page, 321, 16384 - 320}}));
}

TEST_F(VBlocksTest, NumbersReuseTheLowestFreedFirst) {
  Start();
  EXPECT_EQ(AllocateVArray(10), 1);
  EXPECT_EQ(AllocateVArray(10), 2);
  EXPECT_EQ(AllocateVArray(10), 3);
  FreeVArray(2);
  EXPECT_EQ(AllocateVArray(10), 2);
  EXPECT_EQ(AllocateVArray(10), 4);
  FreeVArray(1);
  EXPECT_EQ(AllocateVArray(10), 1);
}

// FreeVArray() gives a block's number back, but ShrinkVArray() down to nothing does not. The owner
// can still grow the block later, so handing the number out again would give two owners one block.
TEST_F(VBlocksTest, NumberEmptiedByShrinkStaysWithItsOwner) {
  Start();
  VArray a = AllocateVArray(10);
  VArray b = AllocateVArray(10);
  FreeVArray(a);
  ShrinkVArray(b, 10);
  EXPECT_EQ(Chain(b), std::vector<Piece>{});
  EXPECT_EQ(AllocateVArray(10), a);
  EXPECT_EQ(AllocateVArray(10), 3) << "b is still its owner's";
  GrowVArray(b, 20);
  EXPECT_EQ(Chain(b).size(), 1u);
  EXPECT_EQ(Chain(b).at(0).Length, 20);
}

// Creating block 7 this way does not move the numbering on: the next allocation still gets 2.
TEST_F(VBlocksTest, GrowOnAFreeNumberCreatesThatBlock) {
  Start();
  AllocateVArray(10);
  GrowVArray(7, 50);
  EXPECT_EQ(Chain(7).size(), 1u);
  EXPECT_EQ(Chain(7).at(0).Length, 50);
  EXPECT_EQ(AllocateVArray(10), 2);
}

// A table page holds 256 numbers, so number 257 needs the second page. Empty blocks keep the loop
// from using up storage.
TEST_F(VBlocksTest, TheHandleTableGrowsAPageAtATime) {
  Start();
  EXPECT_EQ(HandlePageCount, 0);
  for (int i = 1; i <= 256; ++i) ASSERT_EQ(AllocateVArray(0), i);
  EXPECT_EQ(HandlePageCount, 1);
  EXPECT_EQ(AllocateVArray(0), 257);
  EXPECT_EQ(HandlePageCount, 2);
}

// The table page is secured before any storage, so a refusal leaves nothing to undo. A largest
// free heap block of 1024 is too small, and 1025 is enough.
TEST_F(VBlocksTest, NoNumberWhenTheHeapCannotHoldAnotherTablePage) {
  Start();
  SetLargestFreeBlock(1024);
  EXPECT_EQ(AllocateVArray(100), 0);
  EXPECT_EQ(FreeSpace(), std::vector<Piece>{});
  EXPECT_FALSE(SwapFileOpen) << "no space was taken";
  SetLargestFreeBlock(1025);
  EXPECT_EQ(AllocateVArray(100), 1);
}

// 128 table pages of 256 numbers make 32768. When they are used up the allocation returns 0 and
// takes no space, and freeing one number makes it available again.
TEST_F(VBlocksTest, NoNumberAfterAllOfThemAreInUse) {
  Start();
  for (int i = 1; i <= 32768; ++i) ASSERT_EQ(AllocateVArray(0), i);
  EXPECT_EQ(HandlePageCount, 128);
  EXPECT_EQ(AllocateVArray(16), 0);
  EXPECT_EQ(FreeSpace(), (std::vector<Piece>{{kSwap, 1, 1, 16384}}));
  FreeVArray(32768);
  EXPECT_EQ(AllocateVArray(16), 32768);
}

// Block b goes to the new expanded page although swap page 1 still has 16272 bytes free. Block c
// then uses exactly what is left of that expanded page, and d falls back to the listed swap space.
TEST_F(VBlocksTest, FreshExpandedPageIsPreferredToFreeSwapSpace) {
  TestEmsManager& ems = UseEms(0);
  Start();
  VArray a = AllocateVArray(100);
  ASSERT_EQ(Chain(a).at(0).Kind, kSwap);
  ems.SetTotalPages(1);  // a page became free after start-up
  VArray b = AllocateVArray(100);
  ASSERT_EQ(Chain(b).size(), 1u);
  EXPECT_EQ(Chain(b).at(0).Kind, kEms);
  EXPECT_EQ(FreeSpace().at(0).Kind, kEms);
  EXPECT_EQ(FreeSpace().at(1), (Piece{kSwap, 1, 113, 16384 - 112}));
  // Expanded memory is used up: the listed swap space comes next, before the file grows.
  VArray c = AllocateVArray(16384 - 112);
  EXPECT_EQ(Chain(c), (std::vector<Piece>{{kEms, Chain(b).at(0).Page, 113, 16384 - 112}}));
  VArray d = AllocateVArray(32);
  EXPECT_EQ(Chain(d), (std::vector<Piece>{{kSwap, 1, 113, 32}}));
  EXPECT_EQ(SwapFileSize(), 16384);
}

TEST_F(VBlocksTest, ExpandedMemoryRunsOutIntoTheSwapFile) {
  UseEms(1);
  Start();
  VArray h = AllocateVArray(20000);
  const std::vector<Piece> pieces = Chain(h);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].Kind, kEms);
  EXPECT_EQ(pieces[0].Length, 16384);
  EXPECT_EQ(pieces[1], (Piece{kSwap, 1, 1, 20000 - 16384}));
}

TEST_F(VBlocksTest, NoPageAnywhereMakesTheAllocationFailWithNothingTaken) {
  FaultInjectingFiles files;
  files.Fail(FileOp::CreateUnnamed, 1, kAccessDenied, "", true);
  TestEmsManager& ems = UseEms(1);
  Start();
  // The first chunk fits in expanded memory, the second finds no page.
  EXPECT_EQ(AllocateVArray(20000), 0);
  EXPECT_EQ(ems.HandlesInUse(), 0u) << "the expanded page went back";
  EXPECT_EQ(FreeSpace(), std::vector<Piece>{});
  EXPECT_EQ(NextHandle, 1);
  VArray small = AllocateVArray(100);
  EXPECT_EQ(small, 1) << "the number was not used up";
  EXPECT_EQ(Chain(small).at(0).Kind, kEms);
}

// The block's 16344 bytes reserve 16352. Growing by 1000 could use 8 bytes of slack and the 32
// free bytes, but 960 would find no page. Growth has no result to report this with, so it stops
// the program, and neither the slack nor the free extent may have been used up by then.
TEST_F(VBlocksTest, GrowthWithoutAnyPageStopsAndLeavesTheBlockAsItWas) {
  FaultInjectingFiles files;
  files.Fail(FileOp::CreateUnnamed, 1, kAccessDenied, "", true);
  TestEmsManager& ems = UseEms(1);
  Start();
  VArray h = AllocateVArray(16384 - 40);  // 8 bytes of slack, then 32 bytes free in the page
  ASSERT_NE(h, 0);
  const std::vector<Piece> before = Chain(h);
  const std::vector<Piece> freeBefore = FreeSpace();
  EXPECT_EQ(StopCode([&] { GrowVArray(h, 1000); }), kAccessDenied);
  EXPECT_EQ(Chain(h), before);
  EXPECT_EQ(FreeSpace(), freeBefore);
  EXPECT_EQ(ems.HandlesInUse(), 0u) << "released at shut-down";
}

// This differs from a swap file that cannot be created, where an allocation returns 0: once the
// file exists, a failed write while it grows stops the program.
TEST_F(VBlocksTest, DiskFullWhileTheSwapFileGrowsIsRunTimeError101) {
  FaultInjectingFiles files;
  files.Fail(FileOp::Write, 1, kShortWrite, "TEMPF", true);
  Start();
  EXPECT_EQ(StopCode([] { AllocateVArray(100); }), kShortWrite);
}

TEST_F(VBlocksTest, StartingAgainBeginsEmpty) {
  UseEms(1);
  Start();
  AllocateVArray(100);
  // The expanded page cannot hold this block, so both kinds of storage are in use before the
  // restart.
  AllocateVArray(40000);
  ASSERT_TRUE(SwapFileOpen);
  // The exit chain has to run and be started afresh before the second Start(), as it is between
  // two runs of the program.
  RunExitChain(ProgramStop{});
  StartExitChain();
  Start();
  EXPECT_EQ(FreeSpace(), std::vector<Piece>{});
  EXPECT_EQ(NextHandle, 1);
  EXPECT_EQ(HandlePageCount, 0);
  EXPECT_FALSE(SwapFileOpen);
  EXPECT_EQ(AllocateVArray(10), 1);
}

}  // namespace
}  // namespace rostram::test
