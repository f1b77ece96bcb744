/*
 * Turns a list of names and a shape into the left and right links of a binary tree of records.
 * LinkTree sorts the record numbers by name, BuildRankTree links the positions in that order, and
 * LayoutOf translates them back to record numbers. Working on ranks lets plain integer comparison
 * stand for name order. Ranks count from 0 with -1 for none; records count from 1 with 0 for none.
 */
#include <algorithm>
#include <numeric>
#include <random>

#include "areas/area_layouts.h"
#include "bbswriter/bbs_writer.h"
#include "datafiles/file_entry.h"
#include "writer_parts.h"

namespace rostram::test {

namespace writer {

namespace {

// Takes the lower middle as root and recurses into both halves. Ranks 0..3 give root 1, with 0 on
// its left and 2 on its right, and 3 to the right of 2.
void Balance(RankTree& t, std::int64_t lo, std::int64_t hi, std::int64_t& root) {
  if (lo > hi) {
    root = -1;
    return;
  }
  std::int64_t mid = lo + (hi - lo) / 2;
  root = mid;
  Balance(t, lo, mid - 1, t.Left[mid]);
  Balance(t, mid + 1, hi, t.Right[mid]);
}

void InsertRank(RankTree& t, std::int64_t rank) {
  if (t.Root < 0) {
    t.Root = rank;
    return;
  }
  // Ranks inserted in ascending order make a chain as deep as the tree is large; the loop walks it
  // without using stack.
  std::int64_t at = t.Root;
  for (;;) {
    std::vector<std::int64_t>& side = rank < at ? t.Left : t.Right;
    if (side[at] < 0) {
      side[at] = rank;
      return;
    }
    at = side[at];
  }
}

void InsertShuffled(RankTree& t, std::int64_t n, std::uint32_t seed) {
  std::vector<std::int64_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(seed);
  for (std::int64_t i = n - 1; i > 0; --i) {
    // The standard fixes the output of mt19937 but not that of std::shuffle, so drawing by hand
    // gives the same tree for a seed with any library.
    std::int64_t j = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(i + 1));
    std::swap(order[i], order[j]);
  }
  for (std::int64_t r : order) InsertRank(t, r);
}

}  // namespace

RankTree BuildRankTree(std::int64_t n, const TreeShape& shape,
                       const std::vector<std::int64_t>& insertion) {
  RankTree t;
  t.Left.assign(static_cast<std::size_t>(n), -1);
  t.Right.assign(static_cast<std::size_t>(n), -1);
  // An empty tree keeps Root at -1; ChainRight would set it to rank 0, which does not exist.
  if (n == 0) return t;
  switch (shape.Kind) {
    case Shape::Balanced:
      Balance(t, 0, n - 1, t.Root);
      break;
    case Shape::ChainRight:
      t.Root = 0;
      for (std::int64_t r = 0; r + 1 < n; ++r) t.Right[r] = r + 1;
      break;
    case Shape::ChainLeft:
      t.Root = n - 1;
      for (std::int64_t r = 1; r < n; ++r) t.Left[r] = r - 1;
      break;
    case Shape::Random:
      InsertShuffled(t, n, shape.Seed);
      break;
    case Shape::Inserted:
      for (std::int64_t r : insertion) InsertRank(t, r);
      break;
    case Shape::Unlinked:
      break;
  }
  return t;
}

TreeLayout LayoutOf(const RankTree& t, const std::vector<std::int32_t>& rankToRecord,
                    const TreeShape& shape) {
  std::size_t n = rankToRecord.size();
  TreeLayout layout;
  layout.InOrder = rankToRecord;
  layout.Left.assign(n, 0);
  layout.Right.assign(n, 0);
  auto rec = [&](std::int64_t rank) {
    return rank < 0 ? 0 : rankToRecord[static_cast<std::size_t>(rank)];
  };
  for (std::size_t r = 0; r < n; ++r) {
    // rankToRecord has to hold each of 1..n once, or some slots would keep 0 and others be written
    // twice.
    std::size_t i = static_cast<std::size_t>(rankToRecord[r] - 1);
    layout.Left[i] = rec(t.Left[r]);
    layout.Right[i] = rec(t.Right[r]);
  }
  // BuildRankTree leaves Root at -1 for this shape, so record 1 is named here.
  if (shape.Kind == Shape::Unlinked)
    layout.Root = n > 0 ? 1 : 0;
  else
    layout.Root = rec(t.Root);
  // Applied last, so an explicit root wins over the shape's, even if no such record exists.
  if (shape.Root) layout.Root = *shape.Root;
  return layout;
}

void PutLinks(ByteVector& record, std::int32_t left, std::int32_t right) {
  static_assert(area_field::kLeft == entry_field::kLeft &&
                area_field::kRight == entry_field::kRight);
  PutI32(record, entry_field::kLeft, left);
  PutI32(record, entry_field::kRight, right);
}

}  // namespace writer

// An independent statement of the system's name order, which the program's own is tested
// against through every tree these fixtures link.
int CompareNameOrder(std::string_view first, std::string_view second) {
  std::size_t n = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto fold = [](char c) {
      unsigned char u = static_cast<unsigned char>(c);
      // Clears the bit that sets lower case apart: 'a' is 97, and 97 & 223 is 65, 'A'.
      if (u >= 'a' && u <= 'z') u &= 223;
      // Compared as signed, so bytes from 128 up sort before ASCII: 128 becomes -128.
      return static_cast<std::int8_t>(u);
    };
    std::int8_t a = fold(first[i]), b = fold(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // With an equal common part the shorter name comes first: "AB" before "ABC".
  if (first.size() == second.size()) return 0;
  return first.size() < second.size() ? -1 : 1;
}

TreeLayout LinkTree(const std::vector<std::string>& names, const TreeShape& shape) {
  std::size_t n = names.size();
  std::vector<std::int32_t> byName(n);
  std::iota(byName.begin(), byName.end(), 1);
  // Stable, so names that compare equal stay in record order and the tree comes out the same each
  // time.
  std::stable_sort(byName.begin(), byName.end(), [&](std::int32_t a, std::int32_t b) {
    return CompareNameOrder(names[static_cast<std::size_t>(a - 1)],
                            names[static_cast<std::size_t>(b - 1)]) < 0;
  });
  // The inverse of byName: for each record in the order given, its rank. Names C, A, B give byName
  // 2, 3, 1 and insertion 2, 0, 1.
  std::vector<std::int64_t> insertion(n);
  for (std::size_t r = 0; r < n; ++r)
    insertion[static_cast<std::size_t>(byName[r] - 1)] = static_cast<std::int64_t>(r);
  writer::RankTree t = writer::BuildRankTree(static_cast<std::int64_t>(n), shape, insertion);
  return writer::LayoutOf(t, byName, shape);
}

}  // namespace rostram::test
