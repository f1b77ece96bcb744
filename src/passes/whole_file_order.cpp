/*
 * Ranks from the links are inverted into record numbers by rank, and the lines are written from
 * that list; whatever can return false comes before the first line.
 */
#include "passes/whole_file_order.h"

#include "config/config.h"
#include "datafiles/directory_files.h"
#include "listfile/listing_lines.h"
#include "passes/tree_ranks.h"
#include "recfile/read_ahead.h"

namespace rostram {

namespace {

// Records asked for this many ranks before their lines are written.
constexpr std::int32_t kAhead = 8;

// Record numbers start at 1 and the stride is RecordSize, which may exceed the entry viewed:
// record 3 starts at 2 * RecordSize.
EntryView EntryAt(const std::uint8_t* records, const RecordFile& tree, std::int32_t n) {
  return EntryView(records + static_cast<std::size_t>(n - 1) * tree.RecordSize, kFileEntrySize);
}

}  // namespace

bool ListWholeFileInOrder(RecordFile& tree, std::int32_t root, std::int32_t& listed) {
  // A shorter record would let the last entry's view run past the file's bytes.
  if (root == 0 || tree.RecordSize < kFileEntrySize) return false;
  std::int32_t records = 0;
  const std::uint8_t* bytes = WholeWalkFile(tree, records);
  if (bytes == nullptr || records < 1) return false;
  TreeRanks links;
  if (!links.Make(records)) return false;
  for (std::int32_t n = 1; n <= records; ++n) {
    const EntryView e = EntryAt(bytes, tree, n);
    links.SetLinks(n, EntryLeft(e), EntryRight(e));
  }
  std::int32_t count = 0;
  // The ranks lie in the memory of `links`, so it must outlive the loop that reads them.
  const std::int32_t* ranks = links.Ranks(root, count);
  if (ranks == nullptr) return false;
  auto inOrder = AllocateForPasses<std::int32_t>(static_cast<std::size_t>(count));
  if (!inOrder) return false;
  // Ranks 2, 0, 1 give inOrder 2, 3, 1. Ranks run from 0 to count - 1 without repeats, so no slot
  // stays uninitialised.
  for (std::int32_t n = 1; n <= records; ++n) {
    if (ranks[n - 1] != kNoRank) inOrder[static_cast<std::size_t>(ranks[n - 1])] = n;
  }
  const std::uint8_t dateStyle = ConfigDateStyle();
  for (std::int32_t p = 0; p < count; ++p) {
    if (p + kAhead < count) __builtin_prefetch(EntryAt(bytes, tree, inOrder[p + kAhead]).data());
    WriteListingLine(EntryAt(bytes, tree, inOrder[p]), dateStyle);
  }
  listed = count;
  return true;
}

}  // namespace rostram
