/*
 * Drives the expanded memory driver against a TestEmsManager that logs the registers of the calls
 * it receives. UseEms has to come before Start, because the manager is looked for and the page
 * frame fetched at start-up. Handles from EmsAllocate are entered in EmsHandleRegistry, EmsFree
 * takes them out again, and RunExitChain gives back those still entered. EmsRegs is one register
 * block shared by the calls, so values left by one call can show up in the next.
 */
#include <algorithm>

#include "vmem_env.h"

namespace rostram::test {
namespace {

using EmsDriverTest = VmemTest;

TEST_F(EmsDriverTest, WithoutManagerEveryQueryAnswersNothing) {
  Start();
  EXPECT_FALSE(EmsPresent);
  EXPECT_EQ(EmsFreePages(), 0);
  EXPECT_EQ(EmsAllocate(1), 0);
  // Handle 5 was never allocated. Without a manager these three calls must return without touching
  // the registers.
  EmsMap(1, 1, 5);
  EmsRelease(5);
  EmsFree(5);
  // Nothing reached the (absent) manager: the register block is as start-up left it.
  EXPECT_EQ(EmsRegs.AX, 0);
  EXPECT_EQ(EmsRegs.BX, 0);
  EXPECT_EQ(EmsRegs.DX, 0);
  EXPECT_TRUE(EmsHandleRegistry.empty());
  for (auto* window : EmsWindow) EXPECT_EQ(window, nullptr);
}

struct DetectionCase {
  const char* Name;
  bool AtVector;
  bool ByName;
  bool Present;
  int Opens;  // the open by name is tried only when the vector does not carry the name
};

void PrintTo(const DetectionCase& c, std::ostream* os) {
  *os << c.Name;
}

class EmsDetectionTest : public VmemTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(EmsDetectionTest, FindsTheManagerByVectorOrByName) {
  const DetectionCase& c = GetParam();
  TestEmsManager& ems = UseEms(4);
  ems.NameAtVector = c.AtVector;
  ems.OpensAsFile = c.ByName;
  Start();
  EXPECT_EQ(EmsPresent, c.Present);
  EXPECT_EQ(ems.DetectionOpens(), c.Opens);
  EXPECT_EQ(EmsFreePages(), c.Present ? 4 : 0);
  // A manager that was not found must not receive a single call, not even the query for free pages
  // above.
  if (!c.Present) {
    EXPECT_TRUE(ems.Log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, EmsDetectionTest,
                         ::testing::Values(DetectionCase{"NameAtVector", true, false, true, 0},
                                           DetectionCase{"OpensByName", false, true, true, 1},
                                           DetectionCase{"Both", true, true, true, 0},
                                           DetectionCase{"Neither", false, false, false, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EmsDriverTest, WindowsAreTheFourQuartersOfThePageFrame) {
  TestEmsManager& ems = UseEms(4);
  ems.FrameSegment = 0xE000;
  Start();
  ASSERT_TRUE(EmsPresent);
  EXPECT_EQ(ems.Calls(kEmsGetPageFrame), 1);
  // The frame is split into four windows of 0x4000 (16384) bytes, so EmsWindow[2] lies 0x8000
  // bytes after its start.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(EmsWindow[i], ems.Frame() + i * 0x4000);
  EXPECT_EQ(EmsHandleRegistry.size(), 4u) << "one slot per page free at start-up";
}

TEST_F(EmsDriverTest, RefusedPageFrameKeepsDataOutOfExpandedMemory) {
  TestEmsManager& ems = UseEms(8);
  // The manager is still detected, but without a frame no page can be reached. The driver
  // therefore reports 0 free pages although 8 exist, and the virtual memory falls back to the swap
  // file.
  ems.RefusePageFrame = true;
  Start();
  EXPECT_TRUE(EmsPresent);
  for (auto* window : EmsWindow) EXPECT_EQ(window, nullptr);
  EXPECT_EQ(EmsFreePages(), 0);
  EXPECT_EQ(EmsAllocate(1), 0);

  VArray h = AllocateVArray(100);
  ASSERT_NE(h, 0);
  // A piece is kind, page, offset and length, with pages and offsets counted from 1. The whole
  // block is one piece of 100 bytes at the start of swap page 1.
  EXPECT_EQ(Chain(h), (std::vector<Piece>{{kSwap, 1, 1, 100}}));
  const char text[] = "kept in the swap file";
  WriteVArray(h, text, 1, sizeof text);
  char back[sizeof text] = {};
  ReadVArray(h, back, 1, sizeof back);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(ems.Calls(kEmsAllocatePages), 0);
  EXPECT_EQ(ems.HandlesInUse(), 0u);
}

TEST_F(EmsDriverTest, CallsSetOnlyTheRegistersTheirFunctionNeeds) {
  TestEmsManager& ems = UseEms(4);
  Start();
  const std::uint16_t h = EmsAllocate(1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ems.Log.back().BX, 1);

  // Marker values in registers that mapping does not use; they must reach the manager unchanged.
  EmsRegs.CX = 0x1234;
  EmsRegs.SI = 0x5678;
  EmsMap(2, 1, h);
  const EmsRegisters map = ems.Log.back();
  EXPECT_EQ(AH(map), kEmsMapPage);
  EXPECT_EQ(AL(map), 1) << "window 2 is physical page 1";
  EXPECT_EQ(map.BX, 0) << "page 1 is logical page 0";
  EXPECT_EQ(map.DX, h);
  EXPECT_EQ(map.CX, 0x1234);
  EXPECT_EQ(map.SI, 0x5678);

  EmsFreePages();
  const EmsRegisters counts = ems.Log.back();
  EXPECT_EQ(AH(counts), kEmsGetPageCounts);
  EXPECT_EQ(AL(counts), 1) << "AL keeps what the mapping left";
  EXPECT_EQ(counts.DX, h);

  EmsRelease(h);
  const EmsRegisters release = ems.Log.back();
  EXPECT_EQ(AH(release), kEmsDeallocatePages);
  EXPECT_EQ(release.DX, h);
  // Four pages less the one allocated leave 3.
  EXPECT_EQ(release.BX, 3) << "BX keeps the free count the manager answered";
  EXPECT_EQ(EmsStatus, 0);
}

TEST_F(EmsDriverTest, MappedPageShowsInItsWindowAndKeepsItsBytes) {
  UseEms(4);
  Start();
  const std::uint16_t a = EmsAllocate(1);
  const std::uint16_t b = EmsAllocate(1);
  // Both pages take turns in the same window, so each mapping hides the other page. The bytes
  // written through the window must belong to the page and come back when it is mapped again.
  EmsMap(1, 1, a);
  std::fill_n(EmsWindow[0], 16, 'a');
  EmsMap(1, 1, b);
  std::fill_n(EmsWindow[0], 16, 'b');
  EmsMap(1, 1, a);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(EmsWindow[0]), 16), std::string(16, 'a'));
  EmsMap(1, 1, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(EmsWindow[0]), 16), std::string(16, 'b'));
}

TEST_F(EmsDriverTest, FailedAllocationGivesNoHandleAndRecordsNothing) {
  TestEmsManager& ems = UseEms(1);
  Start();
  ASSERT_NE(EmsAllocate(1), 0);
  EXPECT_EQ(EmsAllocate(1), 0);
  EXPECT_EQ(EmsStatus, TestEmsManager::kMoreThanFree);
  // The single start-up slot holds the first handle, and the failed call must not have entered its
  // 0 as a second one.
  EXPECT_EQ(std::count(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), 0), 0);
  EXPECT_EQ(ems.HandlesInUse(), 1u);
}

TEST_F(EmsDriverTest, FreedHandleIsNotReleasedAgainAtShutDown) {
  TestEmsManager& ems = UseEms(4);
  Start();
  const std::uint16_t h = EmsAllocate(1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(std::count(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), h), 1);
  EmsFree(h);
  EXPECT_EQ(std::count(EmsHandleRegistry.begin(), EmsHandleRegistry.end(), h), 0);
  EXPECT_FALSE(ems.Allocated(h));
  // EmsFree has already taken the handle out of the registry, so the exit chain finds nothing to
  // release and the manager's list keeps a single entry for it.
  RunExitChain(ProgramStop{});
  EXPECT_EQ(ems.Released, std::vector<std::uint16_t>{h});
  EXPECT_TRUE(EmsHandleRegistry.empty());
}

TEST_F(EmsDriverTest, ShutDownReleasesEveryRegisteredHandleOnce) {
  TestEmsManager& ems = UseEms(4);
  Start();
  const std::uint16_t a = EmsAllocate(1);
  const std::uint16_t b = EmsAllocate(1);
  const std::uint16_t c = EmsAllocate(1);
  EmsFree(b);
  // A page the virtual memory still uses is given back as well.
  VArray v = AllocateVArray(10);
  // Expanded memory is used first while the manager has a free page. With b given back, two of the
  // four are free here.
  ASSERT_EQ(Chain(v).at(0).Kind, kEms);
  const auto inUse = static_cast<std::uint16_t>(Chain(v).at(0).Page);
  RunExitChain(ProgramStop{});
  EXPECT_EQ(ems.HandlesInUse(), 0u);
  std::vector<std::uint16_t> released = ems.Released;
  std::sort(released.begin(), released.end());
  // b was released early by EmsFree, the others by the exit chain. Sorting both lists makes the
  // order of release irrelevant. If the virtual memory got b's number again, that number stands
  // twice on both sides.
  std::vector<std::uint16_t> expected{a, b, c, inUse};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(released, expected);
}

TEST_F(EmsDriverTest, NoPageFreeAtStartUpLeavesNoRegistry) {
  // The registry gets one slot per page free at start-up, here none, so shut-down has nothing to
  // walk through.
  TestEmsManager& ems = UseEms(0);
  Start();
  EXPECT_TRUE(EmsPresent);
  EXPECT_TRUE(EmsHandleRegistry.empty());
  RunExitChain(ProgramStop{});
  EXPECT_EQ(ems.Calls(kEmsDeallocatePages), 0);
}

TEST_F(EmsDriverTest, HandleBeyondTheStartUpSlotsIsStillReleased) {
  TestEmsManager& ems = UseEms(1);
  Start();
  ASSERT_EQ(EmsHandleRegistry.size(), 1u);
  // The registry was sized for one handle. It has to take a second one as well, or that page would
  // stay allocated after the program ends.
  ems.SetTotalPages(3);  // another program gave pages back
  const std::uint16_t a = EmsAllocate(1);
  const std::uint16_t b = EmsAllocate(1);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  RunExitChain(ProgramStop{});
  EXPECT_EQ(ems.HandlesInUse(), 0u);
}

TEST_F(EmsDriverTest, ShutDownRunsOnceInItsPlaceOnTheChain) {
  TestEmsManager& ems = UseEms(2);
  Start();
  ASSERT_NE(EmsAllocate(1), 0);
  try {
    // RunTimeError throws ProgramStop, and the exit chain runs in the handler below. If nothing
    // were thrown, the chain would not run and the check for handles in use would fail.
    RunTimeError(5, "test");
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(RunExitChain(stop).ExitCode, 5);
  }
  EXPECT_EQ(ems.HandlesInUse(), 0u);
  // A null handler means that the chain has been used up. One handle was allocated, so exactly one
  // deallocation is expected.
  EXPECT_EQ(CurrentExitHandler(), nullptr);
  EXPECT_EQ(ems.Calls(kEmsDeallocatePages), 1);
}

}  // namespace
}  // namespace rostram::test
