#include "passes/list_tree_in_passes.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/config.h"
#include "datafiles/directory_files.h"
#include "listfile/listing_lines.h"
#include "passes/line_buffer.h"
#include "passes/pass_file.h"
#include "passes/spill_by_name.h"
#include "passes/spill_by_rank.h"
#include "passes/tree_ranks.h"
#include "recfile/read_ahead.h"

namespace rostram {

namespace {

constexpr std::size_t kLinkBytesPerRecord = 8;
// The records whose links tell whether the file lies in name order, and the span of a link
// that stays near.
constexpr std::int32_t kSampledRecords = 256;
constexpr std::int64_t kNearLink = 32;
// The first pass formats the line of every so many records, to learn how long lines are.
constexpr std::int32_t kSampleEvery = 16;

// True when passes serve the file better than the walk through pieces: the records around its
// middle link mostly to records far from them (records uploaded in the middle of a BBS's life
// link to later uploads anywhere after them), or every link among them leads back in the file
// (a chain to the left, whose walk reads every piece twice and waits on every record it pushes).
// The links of a tree made from a sorted list span 2^(h-1) records at height h, so nearly all
// span fewer than kNearLink, both ways: such a file is read about once by the walk.
// `onward`: every one of those links leads further on in the file, as in upload order.
bool PassesServeBetter(PassFile& f, bool& onward) {
  const std::int32_t first = std::max(1, f.Records / 2 - kSampledRecords / 2);
  const std::int32_t count = std::min(kSampledRecords, f.Records - first + 1);
  if (!f.Read(first, count)) return false;
  int links = 0, near = 0, back = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const EntryView e = f.Entry(i);
    for (std::int32_t link : {EntryLeft(e), EntryRight(e)}) {
      if (link == 0) continue;
      ++links;
      const std::int64_t span = std::int64_t{link} - (first + i);
      if (span > -kNearLink && span < kNearLink) ++near;
      if (span < 0) ++back;
    }
  }
  onward = links > 0 && back == 0;
  return links == 0 || 2 * near < links || back == links;
}

// A link to a record beyond those the open found leads to a file a node has uploaded since,
// when the record lies before the file's end now: the link is cut, and that file is listed by
// the next run, as a file uploaded where the walk has passed already is. A link beyond the
// file's end now is damage, and is kept for the walk's rules.
struct LinksSinceTheOpen {
  PassFile& File;
  std::int64_t RecordsNow = 0;  // as far as the file was last found to reach

  std::int32_t Cut(std::int32_t link) {
    if (link <= File.Records) return link;
    if (link > RecordsNow) RecordsNow = RecordsInTheFileNow();
    return link <= RecordsNow ? 0 : link;
  }
  std::int64_t RecordsInTheFileNow() {
    const RecordFile& tree = File.Tree;
    std::int64_t size = 0;
    if (Files().SeekEnd(File.Tree.File, size) != kDosOk || tree.RecordSize == 0) return 0;
    return std::max<std::int64_t>(0, (size - tree.DataOffset) / tree.RecordSize);
  }
};

// The first pass: the two links of every record, the mean length of a sample of the lines, and
// every line to byName where it sorts them. Where it does, the sample that cut its ranges gives
// the lines' length: the lines of the passes that may follow are as long.
bool ReadLinks(PassFile& f, TreeRanks& links, double& meanLine, LinesByName& byName) {
  LinksSinceTheOpen since{f};
  const std::uint8_t dateStyle = ConfigDateStyle();
  const bool sampleHere = !byName.Sorts();
  char line[kLongestLine];
  double sampled = 0, sampledBytes = 0;
  for (std::int32_t first = 1; first <= f.Records; first += f.RunRecords) {
    const std::int32_t count = f.RunLength(first);
    if (!f.Read(first, count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const EntryView e = f.Entry(i);
      links.SetLinks(first + i, since.Cut(EntryLeft(e)), since.Cut(EntryRight(e)));
      byName.Take(first + i, e);
      if (!sampleHere || (first + i) % kSampleEvery != 0) continue;
      sampledBytes += static_cast<double>(PutListingLine(line, e, dateStyle) - line);
      ++sampled;
    }
  }
  if (!sampleHere) {
    meanLine = byName.SampledLine();
  } else {
    meanLine = sampled > 0 ? sampledBytes / sampled : static_cast<double>(kLongestLine);
  }
  return true;
}

// One later pass: the lines of the range gathered from the whole file, then written.
void FormatRangeFromTree(PassFile& f, const std::int32_t* ranks, LineBuffer& buffer) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  ForEachRankedEntry(
      f, ranks, [&](std::int32_t rank) { return buffer.Wants(rank); },
      [&](std::int32_t rank, EntryView e) {
        buffer.FormatLine(rank, e, dateStyle);
        return true;
      });
}

// True when the ranks of the tree's records follow the file: each record's line comes after
// those of the records before it, as in a chain to the left in name order.
bool RanksFollowTheFile(const std::int32_t* ranks, std::int32_t records) {
  std::int32_t last = -1;
  for (std::int32_t r = 0; r < records; ++r) {
    if (ranks[r] == kNoRank) continue;
    if (ranks[r] <= last) return false;
    last = ranks[r];
  }
  return true;
}

// Where the ranks follow the file, the lines in one pass, each written as its record goes by.
void WriteInFileOrder(PassFile& f, const std::int32_t* ranks) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  ForEachRankedEntry(
      f, ranks, [](std::int32_t rank) { return rank != kNoRank; },
      [&](std::int32_t, EntryView e) {
        WriteListingLine(e, dateStyle);
        return true;
      });
}

// The lines of the ranks [from, count): sorted through the spill file where that can be
// done, else (and from wherever that stopped) range by range from the tree file, each range as
// long as the line buffer holds by the lengths met so far.
void WriteInPasses(PassFile& f, const std::int32_t* ranks, std::int32_t from, std::int32_t count,
                   double meanLine, LineBuffer& buffer) {
  std::size_t perPass = std::clamp<std::size_t>(
      buffer.Room / (static_cast<std::size_t>(meanLine * 1.1) + 1), 1, buffer.SlotRoom);
  std::int32_t low =
      WriteLinesSpilledByRank(f, ranks, from, count, static_cast<std::int32_t>(perPass), buffer);
  while (low < count) {
    buffer.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                          count, std::int64_t{low} + static_cast<std::int64_t>(perPass))));
    FormatRangeFromTree(f, ranks, buffer);
    buffer.Write();
    perPass = buffer.NextRangeRanks();
    low = buffer.High;
  }
}

}  // namespace

std::int64_t RecordsForPasses(RecordFile& tree, std::int32_t root) {
  const ReadAheadLimits& limits = CurrentReadAheadLimits();
  if (!limits.On || limits.PassLinkBytes == 0 || tree.RecordSize < kFileEntrySize || root == 0) {
    return 0;
  }
  const std::int64_t records = WalkRecordsAtOpen(tree);
  if (records * tree.RecordSize <= static_cast<std::int64_t>(limits.WholeFileBytes)) return 0;
  if (records * static_cast<std::int64_t>(kLinkBytesPerRecord) >
      static_cast<std::int64_t>(limits.PassLinkBytes)) {
    return 0;
  }
  return records;
}

bool ListTreeInPasses(std::int32_t root, std::int64_t records, std::int32_t& listed) {
  const ReadAheadLimits& limits = CurrentReadAheadLimits();
  RecordFile& tree = CurrentDirectory.TreeFile;
  PassFile f(tree);
  f.Records = static_cast<std::int32_t>(records);
  f.RunRecords =
      static_cast<std::int32_t>(std::max<std::size_t>(1, limits.PassRunBytes / tree.RecordSize));
  // The sample of links is read into the same memory as the runs.
  f.RunBytes = static_cast<std::size_t>(std::max(f.RunRecords, kSampledRecords)) * tree.RecordSize;
  f.Run = AllocateForPasses<std::uint8_t>(f.RunBytes);
  if (!f.Run) return false;
  bool onward = false;
  if (!PassesServeBetter(f, onward)) return false;
  // The pieces' memory is the walk's; the passes need theirs.
  GiveBackWalkMemory();
  // A file not held in memory is then read from the disk in larger steps.
  WillReadFrontToBack(tree.File);

  TreeRanks links;
  LineBuffer buffer;
  LinesByName byName;
  if (!links.Make(f.Records) || !buffer.Make(limits.PassLineBytes)) return false;
  if (onward) byName.Start(f, buffer);
  double meanLine = 0;
  std::int32_t count = 0;
  if (!ReadLinks(f, links, meanLine, byName)) return false;
  const std::int32_t* ranks = links.Ranks(root, count);
  if (ranks == nullptr) return false;
  listed = count;
  if (RanksFollowTheFile(ranks, f.Records)) {
    byName.End();
    WriteInFileOrder(f, ranks);
    return true;
  }
  // A line sorted by name is as fresh as the link to its record only where that link was read
  // before the record.
  const std::int32_t low = links.LinksLeadOn() ? byName.Write(f, ranks, count, buffer) : 0;
  byName.End();
  WriteInPasses(f, ranks, low, count, meanLine, buffer);
  return true;
}

}  // namespace rostram
