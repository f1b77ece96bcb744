// The rank of each record of a tree file in its listing, from the links of every record kept in
// memory: for the passes over a large file (list_tree_in_passes.h) and for a file the walk holds
// whole (whole_file_order.h).
//
// A record takes 8 bytes: its two links and a mark, in one word, so that both links of a record
// and its mark come with one line of the cache. The ranks are found in one of two ways:
//   - Where every link of the tree leads to a record further on in the file, as in a file whose
//     records lie in the order their files were uploaded (a record is linked only from one added
//     before it), two sweeps over the records find them: from the last record to the first,
//     the size of each subtree; from the first to the last, each record's rank from where its
//     subtree begins and the size of its left one. The records are met in the file's order, so
//     the memory is read ahead instead of waited for link by link. Where every link leads back
//     (files added in falling name order: a chain to the left), the same sweeps the other way.
//   - Else an in-order walk of the links, as the walk of the file itself makes it.
// Either way there is no rank for any record while the tree has a link back to a record already
// met, or a link outside the records; the walk also gives up deeper than kDeepestWalk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace rostram {

// A record is not in the tree, or its line is not in memory.
inline constexpr std::int32_t kNoRank = -1;

template <typename T>
std::unique_ptr<T[]> AllocateForPasses(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

class TreeRanks {
 public:
  // A walk deeper than this is a chain, which the walk through pieces serves better.
  static constexpr std::size_t kDeepestWalk = std::size_t{1} << 16;
  // The records a word's links can name.
  static constexpr std::int32_t kMostRecords = (std::int32_t{1} << 21) - 2;

  // Room for the links of `records` records; false when memory is refused or there are more
  // records than kMostRecords.
  bool Make(std::int32_t records);
  // Record n's links as its entry has them (any number).
  void SetLinks(std::int32_t n, std::int32_t left, std::int32_t right);
  // The rank of every record by record number - 1 (kNoRank for a record outside the tree),
  // in this object's memory, half of which is given back; `count`: the records of the tree.
  // nullptr where there are none (see above, and memory refused); the links are gone either way.
  const std::int32_t* Ranks(std::int32_t root, std::int32_t& count);
  // After Ranks gave ranks: every link of the tree leads to a record further on in the file,
  // so that a pass over the file meets each record after the one that links to it.
  bool LinksLeadOn() const { return ledOn_; }

 private:
  struct Free {
    void operator()(void* p) const;
  };
  std::uint64_t Word(std::int32_t n) const { return words_[static_cast<std::size_t>(n - 1)]; }
  std::int32_t Left(std::int32_t n) const;
  std::int32_t Right(std::int32_t n) const;
  std::uint32_t Mark(std::int32_t n) const;
  void SetMark(std::int32_t n, std::uint32_t mark);
  void ClearMarks();
  bool OnSide(std::int32_t n, std::int32_t to, bool onward) const;
  void SizeSubtrees(bool onward);
  bool LeadsOn(std::int32_t n, std::int32_t to, bool onward) const;
  bool RanksFromSizes(std::int32_t root, std::int32_t& count, bool onward);
  bool SweepRanks(std::int32_t root, std::int32_t& count, bool onward);
  bool RanksByWalk(std::int32_t root, std::int32_t& count);
  bool FindRanks(std::int32_t root, std::int32_t& count);
  const std::int32_t* CompactRanks();

  std::unique_ptr<std::uint64_t[], Free> words_;
  std::int32_t records_ = 0;
  bool ledOn_ = false;
};

}  // namespace rostram
