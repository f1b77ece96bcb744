// The listing of a tree file held whole, in the order its links give: the lines of the walk for
// every tree proper, in any order of its records; nothing written, and the walk left to list it
// as it always did, for any other file.
#include "passes/whole_file_order.h"

#include <gtest/gtest.h>

#include "doubles/tree_read_log.h"
#include "lister/tree_listing_fixture.h"
#include "recfile/read_ahead.h"

namespace rostram::test {
namespace {

class WholeFileInOrderTest : public TreeListingTest {
 protected:
  // The directory listed by ListWholeFileInOrder alone, in a walk of its own; `listed`: what
  // it gave.
  Listed ListInOrder(const ReadAheadLimits& limits, bool& listed) {
    listed = false;
    std::int32_t entries = -1;
    Listed result = ListWith(limits, [&](std::int32_t root) {
      WalkReadsScope walk(CurrentDirectory.TreeFile);
      listed = ListWholeFileInOrder(CurrentDirectory.TreeFile, root, entries);
    });
    if (listed) result.Entries = entries;
    return result;
  }
};

TEST_F(WholeFileInOrderTest, ListsEveryTreeProperAsTheWalkDoes) {
  const struct {
    const char* Label;
    Tree Files;
  } cases[] = {
      {"upload order", {}},
      {"random tree in name order", {.Order = RecordOrder::Name}},
      {"balanced in name order", {.Kind = Shape::Balanced, .Order = RecordOrder::Name}},
      {"chain to the left", {.Kind = Shape::ChainLeft, .Order = RecordOrder::Name}},
      {"chain to the right", {.Kind = Shape::ChainRight, .Order = RecordOrder::Name}},
      {"records longer than an entry", {.RecordSize = 300}},
      {"one file", {.Files = 1}},
      {"records outside the tree: subtrees cut off",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i % 97 == 5) f.Left = 0;
              if (i % 89 == 7) f.Right = 0;
            }}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Write(c.Files);
    const Listed reference = List(ScopedReadAhead::Off());
    ASSERT_EQ(reference.ExitCode, 0);
    bool listed = false;
    const Listed inOrder = ListInOrder(ReadAheadLimits{}, listed);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(inOrder.Report == reference.Report);
    EXPECT_EQ(inOrder.Console, reference.Console);
    EXPECT_EQ(reference.Entries, LinesOf(reference.Report));
    EXPECT_EQ(inOrder.Entries, reference.Entries);
    const Listed walked = List(ReadAheadLimits{});
    EXPECT_TRUE(walked.Report == reference.Report);
    EXPECT_EQ(walked.Entries, reference.Entries);
  }
}

// What the walk has rules of its own for, and a file not held whole: nothing written, and the
// walk lists it as it lists it with read-ahead off, with the same words and the same end.
TEST_F(WholeFileInOrderTest, LeavesToTheWalkWhatItHasRulesFor) {
  const ReadAheadLimits pieces = ScopedReadAhead::Pieces(4 * 256, 16 * 256);
  const struct {
    const char* Label;
    Tree Files;
    ReadAheadLimits Limits;
  } cases[] = {
      {"a link back to the root",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Left = 1;
            }},
       {}},
      {"a link beyond the records",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Right = 601;
            }},
       {}},
      {"a negative link",
       {.Damage =
            [](std::int64_t i, FileEntryDescription& f) {
              if (i == 450) f.Right = -5;
            }},
       {}},
      {"records shorter than an entry", {.RecordSize = 200}, {}},
      {"read-ahead off", {}, ScopedReadAhead::Off()},
      {"a file not read whole", {}, pieces},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Write(c.Files);
    const Listed reference = List(ScopedReadAhead::Off());
    bool listed = true;
    const Listed inOrder = ListInOrder(c.Limits, listed);
    EXPECT_FALSE(listed);
    EXPECT_EQ(inOrder.ExitCode, 0);
    EXPECT_EQ(inOrder.Report, "");
    const Listed walked = List(c.Limits);
    EXPECT_EQ(walked.ExitCode, reference.ExitCode);
    EXPECT_TRUE(walked.Report == reference.Report);
    EXPECT_EQ(walked.Console, reference.Console);
  }
}

// With several nodes, a file of which another node holds a byte is not held whole: it is left
// to the walk, which reads the held record alone and waits for it.
TEST_F(WholeFileInOrderTest, FileAnotherNodeHoldsPartOfIsLeftToTheWalk) {
  Write({});
  const Listed reference = List(ScopedReadAhead::Off());
  SetLockingEnabled(true);
  OtherNode node(dir.File("TREE.SL2"));
  const std::int64_t held = TreeReadLog::kFirstRecord + 41 * 256 + 100;
  node.Lock(held, 1);
  bool listed = true;
  ListInOrder(ReadAheadLimits{}, listed);
  EXPECT_FALSE(listed);
  AtEachPause letGo(clock, [&] { node.Release(held, 1); });
  const Listed walked = List(ReadAheadLimits{});
  SetLockingEnabled(false);
  EXPECT_EQ(walked.ExitCode, 0);
  EXPECT_TRUE(walked.Report == reference.Report);
  EXPECT_GE(clock.WaitsOf(kBusyPauseTicks), 1);
}

}  // namespace
}  // namespace rostram::test
