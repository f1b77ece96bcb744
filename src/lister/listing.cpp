#include "lister/listing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/config.h"
#include "listfile/listing_lines.h"
#include "passes/list_tree_in_passes.h"
#include "passes/whole_file_order.h"
#include "recfile/read_ahead.h"
#include "recfile/tree_walk_guard.h"
#include "text/text.h"

namespace rostram {

namespace {

// The entries whose left subtree is being listed, by record number, with the stamp of the read
// each came from. The stamps never fall from the bottom of the stack to its top (every read is
// at least as fresh as the one whose link led to it), so they are kept in runs: a chain of a
// million entries read from a few thousand pieces keeps a few thousand stamps.
struct WaitingEntries {
  std::vector<std::int32_t> Records;
  std::vector<std::pair<std::size_t, ReadStamp>> Runs;  // first entry of a run, and its stamp
};

void PushWaiting(WaitingEntries& waiting, std::int32_t n, ReadStamp stamp) {
  if (waiting.Runs.empty() || waiting.Runs.back().second != stamp) {
    waiting.Runs.emplace_back(waiting.Records.size(), stamp);
  }
  waiting.Records.push_back(n);
}

std::pair<std::int32_t, ReadStamp> PopWaiting(WaitingEntries& waiting) {
  const std::int32_t n = waiting.Records.back();
  waiting.Records.pop_back();
  const ReadStamp stamp = waiting.Runs.back().second;
  if (waiting.Runs.back().first == waiting.Records.size()) waiting.Runs.pop_back();
  return {n, stamp};
}

// One walk of CurrentDirectory's tree file: its reads, its guard against links back, the
// buffer for an entry that is not read in place, and the entries waiting for their left
// subtrees.
struct TreeWalk {
  RecordFile& Tree = CurrentDirectory.TreeFile;
  TreeWalkGuard Guard{Tree};
  WalkReadsScope Reads{Tree};
  FileEntry Buffer{};
  WaitingEntries Waiting;

  // A link to follow, or 0 for none and for a link back to an entry already met.
  std::int32_t Follow(std::int32_t link) { return link != 0 && Guard.MayFollow(link) ? link : 0; }
  // The entry, valid until the next read.
  EntryView Read(std::int32_t n, ReadStamp linkStamp, ReadStamp& stamp) {
    WalkRecord r = ReadWalkRecord(Tree, n, Buffer, linkStamp);
    stamp = r.Stamp;
    return EntryView(r.Bytes, kFileEntrySize);
  }
};

// How a subtree is listed. The file's size and the limits choose; a strategy that meets what it
// does not serve (links sampled near, a link back, memory refused) hands the subtree to the walk
// before a line is written.
enum class ListingStrategy {
  // Larger than the budget for reading a file whole, its links within what the passes may keep:
  // passes over the file front to back (list_tree_in_passes.h).
  kInPasses,
  // Any other: where the walk holds the file whole, from memory in the order of its links.
  kWholeFileInOrder,
  // An empty subtree, or records too short for entries: the walk alone.
  kWalk,
};

struct ListingChoice {
  ListingStrategy Strategy = ListingStrategy::kWalk;
  std::int64_t Records = 0;  // for kInPasses: the whole records the open found
};

// A file larger than the budget for reading it whole is never held whole by the walk, so a
// file the passes hand back goes to the walk straight away.
ListingChoice ChooseListingStrategy(RecordFile& tree, std::int32_t root) {
  if (root == 0 || tree.RecordSize < kFileEntrySize) return {ListingStrategy::kWalk, 0};
  if (const std::int64_t records = RecordsForPasses(tree, root); records > 0) {
    return {ListingStrategy::kInPasses, records};
  }
  return {ListingStrategy::kWholeFileInOrder, 0};
}

// In order: left subtree, the entry, right subtree. Only the entries whose left subtree is
// being listed wait on the stack, by record number; each is read again when its turn comes,
// since the deeper levels have overwritten the one entry buffer. The right subtree needs no
// stack level, so a chain to the right costs none and a chain to the left one number per entry.
// A link back to an entry already met is not followed: no entry is listed twice. Every read
// says how fresh the link that led to it was (read_ahead.h); the root's came from the
// TreeHeader, read before the walk began.
std::int32_t WalkTree(TreeWalk& walk, std::int32_t n) {
  std::int32_t listed = 0;
  ReadStamp linkStamp = 0;
  n = walk.Follow(n);
  for (;;) {
    while (n != 0) {
      ReadStamp stamp = 0;
      const EntryView entry = walk.Read(n, linkStamp, stamp);
      const std::int32_t left = walk.Follow(EntryLeft(entry));
      if (left != 0) {
        PushWaiting(walk.Waiting, n, stamp);
        n = left;
      } else {
        WriteListingLine(entry, ConfigDateStyle());
        ++listed;
        n = walk.Follow(EntryRight(entry));
      }
      linkStamp = stamp;
    }
    if (walk.Waiting.Records.empty()) return listed;
    const auto [waiting, firstStamp] = PopWaiting(walk.Waiting);
    const EntryView entry = walk.Read(waiting, firstStamp, linkStamp);
    WriteListingLine(entry, ConfigDateStyle());
    ++listed;
    n = walk.Follow(EntryRight(entry));
  }
}

}  // namespace

std::int32_t ListTree(std::int32_t n) {
  const ListingChoice choice = ChooseListingStrategy(CurrentDirectory.TreeFile, n);
  std::int32_t listed = 0;
  if (choice.Strategy == ListingStrategy::kInPasses &&
      ListTreeInPasses(n, choice.Records, listed)) {
    return listed;
  }
  TreeWalk walk;
  if (choice.Strategy == ListingStrategy::kWholeFileInOrder &&
      ListWholeFileInOrder(walk.Tree, n, listed)) {
    return listed;
  }
  return WalkTree(walk, n);
}

}  // namespace rostram
