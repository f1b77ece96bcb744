// The guard of a tree walk knows a record by its place in the file, whatever number names it.
#include "recfile/tree_walk_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doubles/capture_console.h"

namespace rostram::test {
namespace {

struct GuardCase {
  const char* What;
  std::uint16_t RecordSize;
  std::int32_t DataOffset;
  std::vector<std::int32_t> Links;
  std::vector<bool> Followed;
  std::optional<std::int32_t> LinkBackTo;
};

TEST(TreeWalkGuard, FollowsEachPlaceOnceAndNamesTheFileAtTheFirstLinkBack) {
  const GuardCase cases[] = {
      {"a proper tree", 160, 24, {1, 2, 3}, {true, true, true}, std::nullopt},
      {"a link back and a second one", 160, 24, {1, 2, 1, 2}, {true, true, false, false}, 1},
      // 134217728 records of 160 bytes are 5 * 2^32 bytes: the address wraps to record 1's.
      {"a number that wraps to a place met",
       160,
       24,
       {1, 1 + 134217728},
       {true, false},
       1 + 134217728},
      // Record 0 and below wrap to places far beyond the bitmap's slots.
      {"numbers of 0 and below", 160, 24, {0, -3, -3, 1}, {true, true, false, true}, -3},
      // 2^32 is no multiple of 24: this number wraps to a place between two records.
      {"a place between two records",
       24,
       12,
       {178956972, 178956972, 1},
       {true, false, true},
       178956972},
      {"records of size 0 all lie at one place", 0, 12, {1, 2}, {true, false}, 2},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.What);
    CaptureConsole console;
    RecordFile tree;
    tree.File.Name = "C:\\FILES\\GAMES\\GAMES.SL2";
    tree.RecordSize = c.RecordSize;
    tree.DataOffset = c.DataOffset;
    TreeWalkGuard guard(tree);
    std::vector<bool> followed;
    for (std::int32_t link : c.Links) followed.push_back(guard.MayFollow(link));
    EXPECT_EQ(followed, c.Followed);
    const std::string line =
        "Damaged tree in C:\\FILES\\GAMES\\GAMES.SL2: a link leads back to record " +
        std::to_string(c.LinkBackTo.value_or(0)) + "; that branch is left out\n";
    EXPECT_EQ(console.Text(), c.LinkBackTo ? line : "");
  }
}

// A walk names the file once; the next walk of the same file starts afresh.
TEST(TreeWalkGuard, EachWalkStartsAfresh) {
  CaptureConsole console;
  RecordFile tree;
  tree.File.Name = "TREE.SL2";
  tree.RecordSize = 256;
  tree.DataOffset = 268;
  for (int walk = 0; walk < 2; ++walk) {
    TreeWalkGuard guard(tree);
    EXPECT_TRUE(guard.MayFollow(7));
    EXPECT_FALSE(guard.MayFollow(7));
  }
  EXPECT_EQ(console.Text(),
            "Damaged tree in TREE.SL2: a link leads back to record 7; that branch is left out\n"
            "Damaged tree in TREE.SL2: a link leads back to record 7; that branch is left "
            "out\n");
}

}  // namespace
}  // namespace rostram::test
