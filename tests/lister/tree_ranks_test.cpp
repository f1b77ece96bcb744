// Each record's rank in the listing from the links in memory: the same ranks whether every
// link leads further on in the file (the sweeps) or not (the walk), none for a tree the walk of
// the file has rules of its own for.
#include "passes/tree_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace rostram::test {
namespace {

struct Links {
  std::int32_t Left = 0, Right = 0;
};

// The ranks TreeRanks gives for records 1 to links.size(), or nothing.
std::optional<std::vector<std::int32_t>> RanksOf(const std::vector<Links>& links, std::int32_t root,
                                                 std::int32_t* count = nullptr) {
  TreeRanks tree;
  const auto records = static_cast<std::int32_t>(links.size());
  EXPECT_TRUE(tree.Make(records));
  for (std::int32_t n = 1; n <= records; ++n) {
    tree.SetLinks(n, links[n - 1].Left, links[n - 1].Right);
  }
  std::int32_t treeRecords = -1;
  const std::int32_t* ranks = tree.Ranks(root, treeRecords);
  if (ranks == nullptr) return std::nullopt;
  if (count) *count = treeRecords;
  return std::vector<std::int32_t>(ranks, ranks + records);
}

constexpr std::int32_t kOut = kNoRank;

TEST(TreeRanks, GivesEachRecordItsPlaceInNameOrder) {
  const struct {
    const char* Label;
    std::vector<Links> Records;
    std::int32_t Root;
    std::vector<std::int32_t> Ranks;  // empty: none
  } cases[] = {
      // Upload order: 1 is the root, every link leads further on.
      {"one record", {{}}, 1, {0}},
      {"upload order", {{2, 3}, {0, 4}, {5, 0}, {}, {}}, 1, {2, 0, 4, 1, 3}},
      {"upload order, records outside the tree", {{0, 3}, {}, {}, {}}, 1, {0, kOut, 1, kOut}},
      {"root further on", {{}, {}, {1, 4}, {0, 2}}, 3, {0, 3, 1, 2}},
      {"a record outside the tree links into it", {{0, 2}, {}, {2, 0}}, 1, {0, 1, kOut}},
      {"a record outside the tree links outside the records", {{0, 0}, {-4, 99}}, 1, {0, kOut}},
      // A record freed and used again for a later upload: a link leads back in the file.
      {"a link back in the file", {{0, 0}, {3, 1}, {}}, 2, {2, 1, 0}},
      {"a chain to the left in name order", {{}, {1, 0}, {2, 0}, {3, 0}}, 4, {0, 1, 2, 3}},
      // The walk of the file has rules of its own for these.
      {"a link back to the root", {{2, 0}, {0, 1}}, 1, {}},
      {"two links to one record", {{2, 3}, {0, 0}, {2, 0}}, 1, {}},
      {"both links to one record", {{2, 2}, {}}, 1, {}},
      {"a link beyond the records", {{2, 0}, {0, 3}}, 1, {}},
      {"a negative link", {{0, -1}, {}}, 1, {}},
      {"a root beyond the records", {{}, {}}, 3, {}},
      {"a cycle back in the file", {{}, {3, 0}, {2, 0}}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const auto ranks = RanksOf(c.Records, c.Root);
    if (c.Ranks.empty()) {
      EXPECT_FALSE(ranks.has_value());
      continue;
    }
    ASSERT_TRUE(ranks.has_value());
    EXPECT_EQ(*ranks, c.Ranks);
  }
}

// The links an insertion of keys 0..n-1 in this order makes, records numbered in that order.
std::vector<Links> Inserted(const std::vector<int>& keys) {
  std::vector<Links> links(keys.size());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    std::int32_t at = 1;
    for (;;) {
      Links& l = links[at - 1];
      std::int32_t& next = keys[i] < keys[at - 1] ? l.Left : l.Right;
      if (next == 0) {
        next = static_cast<std::int32_t>(i + 1);
        break;
      }
      at = next;
    }
  }
  return links;
}

// A large tree in upload order, and the same tree with its records in another order (so that
// links lead back in the file and the walk finds the ranks): each record's key is its rank.
TEST(TreeRanks, LargeTreeInAnyOrderOfItsRecords) {
  std::vector<int> keys(20000);
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  const std::vector<Links> uploaded = Inserted(keys);
  std::int32_t count = 0;
  const auto ranks = RanksOf(uploaded, 1, &count);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_EQ(count, 20000);
  EXPECT_TRUE(std::equal(keys.begin(), keys.end(), ranks->begin()));

  // Record n moves to number moved[n - 1].
  std::vector<std::int32_t> moved(keys.size());
  for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = static_cast<std::int32_t>(i + 1);
  std::shuffle(moved.begin(), moved.end(), std::mt19937(8));
  std::vector<Links> shuffled(keys.size());
  std::vector<int> shuffledKeys(keys.size());
  const auto to = [&](std::int32_t n) { return n == 0 ? 0 : moved[n - 1]; };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    shuffled[moved[i] - 1] = {to(uploaded[i].Left), to(uploaded[i].Right)};
    shuffledKeys[moved[i] - 1] = keys[i];
  }
  const auto walked = RanksOf(shuffled, moved[0]);
  ASSERT_TRUE(walked.has_value());
  EXPECT_TRUE(std::equal(shuffledKeys.begin(), shuffledKeys.end(), walked->begin()));
}

// A chain to the left deeper than the walk goes: placed when every link leads the same way in
// the file, as a sweep needs no stack; else left to the walk through pieces.
TEST(TreeRanks, ChainDeeperThanTheWalkIsPlacedOnlyWhenItsLinksLeadOneWay) {
  const auto depth = static_cast<std::int32_t>(TreeRanks::kDeepestWalk) + 10;
  std::vector<Links> forward(static_cast<std::size_t>(depth));
  for (std::int32_t n = 1; n < depth; ++n) forward[n - 1].Left = n + 1;
  const auto ranks = RanksOf(forward, 1);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_EQ(ranks->front(), depth - 1);
  EXPECT_EQ(ranks->back(), 0);

  std::vector<Links> backward(static_cast<std::size_t>(depth));
  for (std::int32_t n = 2; n <= depth; ++n) backward[n - 1].Left = n - 1;
  const auto backRanks = RanksOf(backward, depth);
  ASSERT_TRUE(backRanks.has_value());
  EXPECT_EQ(backRanks->front(), 0);
  EXPECT_EQ(backRanks->back(), depth - 1);

  // 1, 3, 2, 5, 4, 7, 6, ...: each record's left link leads on from the one before, by turns
  // further on and back.
  std::vector<std::int32_t> chain{1};
  for (std::int32_t pair = 2; pair + 1 <= depth; pair += 2) {
    chain.push_back(pair + 1);
    chain.push_back(pair);
  }
  std::vector<Links> zigzag(chain.size());
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) zigzag[chain[i] - 1].Left = chain[i + 1];
  EXPECT_FALSE(RanksOf(zigzag, 1).has_value());
}

TEST(TreeRanks, RefusesMoreRecordsThanItsWordsCanName) {
  TreeRanks tree;
  EXPECT_FALSE(tree.Make(TreeRanks::kMostRecords + 1));
  EXPECT_FALSE(tree.Make(0));
}

}  // namespace
}  // namespace rostram::test
