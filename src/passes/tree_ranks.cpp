#include "passes/tree_ranks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace rostram {

namespace {

// A word: the left link in bits 0 to 20, the right one in 21 to 41, the mark in 42 to 63. A
// link beyond the records, or below 0, is kept as kOutside.
constexpr int kLinkBits = 21;
constexpr std::uint64_t kLinkMask = (std::uint64_t{1} << kLinkBits) - 1;
constexpr std::int32_t kOutside = static_cast<std::int32_t>(kLinkMask);
constexpr int kMarkShift = 2 * kLinkBits;
// A mark: kRanked and a rank (or where a subtree's ranks begin), or without kRanked a
// subtree's size; kMet for a record the walk has gone below. 0: nothing yet.
constexpr std::uint32_t kRanked = std::uint32_t{1} << 21;
constexpr std::uint32_t kValue = kRanked - 1;
constexpr std::uint32_t kMet = 1;

}  // namespace

void TreeRanks::Free::operator()(void* p) const {
  std::free(p);
}

std::int32_t TreeRanks::Left(std::int32_t n) const {
  return static_cast<std::int32_t>(Word(n) & kLinkMask);
}

std::int32_t TreeRanks::Right(std::int32_t n) const {
  return static_cast<std::int32_t>(Word(n) >> kLinkBits & kLinkMask);
}

std::uint32_t TreeRanks::Mark(std::int32_t n) const {
  return static_cast<std::uint32_t>(Word(n) >> kMarkShift);
}

void TreeRanks::SetMark(std::int32_t n, std::uint32_t mark) {
  std::uint64_t& w = words_[static_cast<std::size_t>(n - 1)];
  w = (w & ((std::uint64_t{1} << kMarkShift) - 1)) | std::uint64_t{mark & (2 * kRanked - 1)}
                                                         << kMarkShift;
}

void TreeRanks::ClearMarks() {
  for (std::int32_t n = 1; n <= records_; ++n) SetMark(n, 0);
}

bool TreeRanks::Make(std::int32_t records) {
  if (records < 1 || records > kMostRecords) return false;
  records_ = records;
  words_.reset(static_cast<std::uint64_t*>(
      std::malloc(sizeof(std::uint64_t) * static_cast<std::size_t>(records))));
  return words_ != nullptr;
}

void TreeRanks::SetLinks(std::int32_t n, std::int32_t left, std::int32_t right) {
  const auto link = [this](std::int32_t to) {
    return static_cast<std::uint64_t>(to < 0 || to > records_ ? kOutside : to);
  };
  words_[static_cast<std::size_t>(n - 1)] = link(left) | link(right) << kLinkBits;
}

// A link of record n that a sweep `onward` (further on in the file) or back follows: one to a
// record on that side of n.
bool TreeRanks::OnSide(std::int32_t n, std::int32_t to, bool onward) const {
  return onward ? to > n && to <= records_ : to >= 1 && to < n;
}

// From the far end of the sweep to its start, each record's subtree size, counting only the
// links that lead the sweep's way: a record's subtrees are sized before it. A size beyond the
// records (links that meet again) is cut there; the sweep that follows finds that meeting.
void TreeRanks::SizeSubtrees(bool onward) {
  const auto below = [&](std::int32_t n, std::int32_t to) {
    return OnSide(n, to, onward) ? Mark(to) : 0u;
  };
  const auto most = static_cast<std::uint32_t>(records_) + 1;
  const std::int32_t step = onward ? -1 : 1;
  for (std::int32_t n = onward ? records_ : 1; n >= 1 && n <= records_; n += step) {
    const std::uint32_t size = 1 + below(n, Left(n)) + below(n, Right(n));
    SetMark(n, size < most ? size : most);
  }
}

// A link the ranks' sweep can follow: to the sweep's side, and to a record not reached yet.
bool TreeRanks::LeadsOn(std::int32_t n, std::int32_t to, bool onward) const {
  return OnSide(n, to, onward) && (Mark(to) & kRanked) == 0;
}

// The sweeps one way (see SweepRanks); false, with no marks left, where they cannot rank the
// tree.
bool TreeRanks::RanksFromSizes(std::int32_t root, std::int32_t& count, bool onward) {
  if (root < 1 || root > records_) return false;
  // A tree in name order has links both ways from its root already: no sweep to size it for.
  for (const std::int32_t to : {Left(root), Right(root)}) {
    if (to != 0 && !OnSide(root, to, onward)) return false;
  }
  SizeSubtrees(onward);
  if (SweepRanks(root, count, onward)) return true;
  ClearMarks();
  return false;
}

// Over the records in the sweep's order (from the first to the last `onward`, else from the
// last to the first): a record reached from the root holds where its subtree's ranks begin,
// so its own rank follows its left subtree, which begins where it does, and its right subtree
// begins after it. False on a link that does not lead on (see LeadsOn).
bool TreeRanks::SweepRanks(std::int32_t root, std::int32_t& count, bool onward) {
  SetMark(root, kRanked);
  count = 0;
  const std::int32_t step = onward ? 1 : -1;
  for (std::int32_t n = onward ? 1 : records_; n >= 1 && n <= records_; n += step) {
    const std::uint32_t mark = Mark(n);
    if ((mark & kRanked) == 0) continue;  // not in the tree
    const std::uint32_t start = mark & kValue;
    std::uint32_t rank = start;
    if (const std::int32_t left = Left(n); left != 0) {
      if (!LeadsOn(n, left, onward)) return false;
      rank = start + Mark(left);
      SetMark(left, kRanked | start);
    }
    if (rank >= kValue) return false;
    if (const std::int32_t right = Right(n); right != 0) {
      if (!LeadsOn(n, right, onward)) return false;
      SetMark(right, kRanked | (rank + 1));
    }
    SetMark(n, kRanked | rank);
    ++count;
  }
  return true;
}

// The in-order walk: kMet on the way down, kRanked and the rank once a record's turn has come.
bool TreeRanks::RanksByWalk(std::int32_t root, std::int32_t& count) {
  std::vector<std::int32_t> waiting;
  std::uint32_t rank = 0;
  std::int32_t n = root;
  for (;;) {
    while (n != 0) {
      if (n < 1 || n > records_) return false;
      if (Mark(n) != 0) return false;  // met before
      if (waiting.size() == kDeepestWalk) return false;
      SetMark(n, kMet);
      waiting.push_back(n);
      // The right subtree comes next once this left one is done, which is often soon.
      const std::int32_t right = Right(n);
      if (right >= 1 && right <= records_) __builtin_prefetch(&words_[right - 1]);
      n = Left(n);
    }
    if (waiting.empty()) break;
    n = waiting.back();
    waiting.pop_back();
    SetMark(n, kRanked | rank++);
    n = Right(n);
  }
  count = static_cast<std::int32_t>(rank);
  return true;
}

// The ranks into the first half of the words' memory (a rank is 4 bytes, a word 8: each
// rank lands where words already read lay), and the second half given back.
const std::int32_t* TreeRanks::CompactRanks() {
  auto* bytes = reinterpret_cast<unsigned char*>(words_.get());
  for (std::int32_t n = 1; n <= records_; ++n) {
    const std::uint32_t mark = Mark(n);
    const std::int32_t rank = mark & kRanked ? static_cast<std::int32_t>(mark & kValue) : kNoRank;
    std::memcpy(bytes + sizeof(std::int32_t) * static_cast<std::size_t>(n - 1), &rank, sizeof rank);
  }
  if (void* kept =
          std::realloc(words_.get(), sizeof(std::int32_t) * static_cast<std::size_t>(records_))) {
    (void)words_.release();
    words_.reset(static_cast<std::uint64_t*>(kept));
  }
  return reinterpret_cast<const std::int32_t*>(words_.get());
}

// The sweeps one way, then the other, then the walk; each starts from no marks.
bool TreeRanks::FindRanks(std::int32_t root, std::int32_t& count) {
  ledOn_ = false;
  for (const bool onward : {true, false}) {
    if (RanksFromSizes(root, count, onward)) {
      ledOn_ = onward;
      return true;
    }
  }
  try {
    return RanksByWalk(root, count);
  } catch (const std::bad_alloc&) {
    return false;  // memory refused leaves the file to the walk through pieces
  }
}

const std::int32_t* TreeRanks::Ranks(std::int32_t root, std::int32_t& count) {
  return FindRanks(root, count) ? CompactRanks() : nullptr;
}

}  // namespace rostram
