#include "lister/listing_passes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/lines_through_scratch.h"
#include "lister/listing.h"
#include "lister/pass_parts.h"
#include "recfile/read_ahead.h"

namespace rostram {

namespace {

constexpr std::size_t kLinkBytesPerRecord = 8;
// A walk deeper than this is a chain, which the walk through pieces serves better.
constexpr std::size_t kDeepestWalk = std::size_t{1} << 16;
// The records whose links tell whether the file lies in name order, and the span of a link
// that stays near.
constexpr std::int32_t kSampledRecords = 256;
constexpr std::int64_t kNearLink = 32;
// The first pass formats the line of every so many records, to learn how long lines are.
constexpr std::int32_t kSampleEvery = 16;
// True when the records around the middle of the file link mostly to records near them, as in
// a file in name order: the links of a tree made from a sorted list span 2^(h-1) records at
// height h, so nearly all span fewer than kNearLink. Records uploaded in the middle of a BBS's
// life link to later uploads anywhere after them.
bool LinksStayNear(PassFile& f) {
  const std::int32_t first = std::max(1, f.Records / 2 - kSampledRecords / 2);
  const std::int32_t count = std::min(kSampledRecords, f.Records - first + 1);
  if (!f.Read(first, count)) return true;
  int links = 0, near = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const EntryView e = f.Entry(i);
    for (std::int32_t link : {EntryLeft(e), EntryRight(e)}) {
      if (link == 0) continue;
      ++links;
      const std::int64_t span = std::int64_t{link} - (first + i);
      if (span > -kNearLink && span < kNearLink) ++near;
    }
  }
  return 2 * near >= links && links > 0;
}

// The two links of every record side by side, so that a step of the walk in memory finds both
// in one line of the cache; after the walk, each record's place.
struct Links {
  struct Free {
    void operator()(std::int32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::int32_t[], Free> Pairs;  // left, right; by record number - 1
  double MeanLine = 0;

  bool Make(std::int32_t records) {
    Pairs.reset(static_cast<std::int32_t*>(
        std::malloc(2 * sizeof(std::int32_t) * static_cast<std::size_t>(records))));
    return Pairs != nullptr;
  }
  std::int32_t& Left(std::int32_t n) { return Pairs[2 * static_cast<std::size_t>(n - 1)]; }
  std::int32_t& Right(std::int32_t n) { return Pairs[2 * static_cast<std::size_t>(n - 1) + 1]; }
  // The places, in the first half, and the second half given back.
  const std::int32_t* Places(std::int32_t records) {
    for (std::int32_t n = 1; n <= records; ++n) Pairs[static_cast<std::size_t>(n - 1)] = Left(n);
    if (auto* kept = static_cast<std::int32_t*>(
            std::realloc(Pairs.get(), sizeof(std::int32_t) * static_cast<std::size_t>(records)))) {
      (void)Pairs.release();
      Pairs.reset(kept);
    }
    return Pairs.get();
  }
};

// A link no record has: the walk meets it as a link outside the records.
constexpr std::int32_t kNoRecord = INT32_MAX;

// The first pass: the two links of every record, and a sample of the lines' lengths. A negative
// link is kept as kNoRecord, so that the walk can mark what it has met with negative numbers.
bool ReadLinks(PassFile& f, Links& links) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  char line[kLongestLine];
  double sampled = 0, sampledBytes = 0;
  for (std::int32_t first = 1; first <= f.Records; first += f.RunRecords) {
    const std::int32_t count = f.RunLength(first);
    if (!f.Read(first, count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const EntryView e = f.Entry(i);
      const std::int32_t left = EntryLeft(e), right = EntryRight(e);
      links.Left(first + i) = left < 0 ? kNoRecord : left;
      links.Right(first + i) = right < 0 ? kNoRecord : right;
      if ((first + i) % kSampleEvery != 0) continue;
      sampledBytes += static_cast<double>(PutListingLine(line, e, dateStyle) - line);
      ++sampled;
    }
  }
  links.MeanLine = sampled > 0 ? sampledBytes / sampled : static_cast<double>(kLongestLine);
  return true;
}

// An in-order walk of the links in memory, which leaves in each record's left link its mark: -1
// met on the way down, -2 - place once its turn has come. False on a link back, a link outside
// the records, or a walk too deep. `count`: the records of the tree.
bool PlaceRecords(std::int32_t root, std::int32_t records, Links& links, std::int32_t& count) {
  constexpr std::int32_t kMet = -1;
  std::vector<std::int32_t> waiting;
  std::int32_t place = 0;
  std::int32_t n = root;
  for (;;) {
    while (n != 0) {
      if (n < 1 || n > records) return false;
      const std::int32_t left = links.Left(n);
      if (left < 0) return false;  // met before
      if (waiting.size() == kDeepestWalk) return false;
      links.Left(n) = kMet;
      waiting.push_back(n);
      // The right subtree comes next once this left one is done, which is often soon.
      const std::int32_t right = links.Right(n);
      if (right >= 1 && right <= records) __builtin_prefetch(&links.Left(right));
      n = left;
    }
    if (waiting.empty()) break;
    n = waiting.back();
    waiting.pop_back();
    links.Left(n) = -2 - place++;
    n = links.Right(n);
  }
  count = place;
  return true;
}

// Memory refused for the walk in memory leaves the file to the walk through pieces, as any
// other memory of the passes. Each record's place, or kNoPlace outside the tree.
const std::int32_t* PlaceRecordsIfMemory(std::int32_t root, std::int32_t records, Links& links,
                                         std::int32_t& count) {
  try {
    if (!PlaceRecords(root, records, links, count)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (std::int32_t n = 1; n <= records; ++n) {
    std::int32_t& mark = links.Left(n);
    mark = mark <= -2 ? -2 - mark : kNoPlace;
  }
  return links.Places(records);
}

// One later pass: the lines of the range gathered from the whole file, then written.
void GatherRange(PassFile& f, const std::int32_t* places, LineStore& store) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  ForEachPlacedEntry(
      f, places, [&](std::int32_t place) { return store.Wants(place); },
      [&](std::int32_t place, EntryView e) {
        store.Gather(place, e, dateStyle);
        return true;
      });
}

// The lines of the places [0, count): sorted through the scratch file where that can be done,
// else (and from wherever that stopped) range by range from the tree file, each range as long
// as the lines' memory holds by the lengths met so far.
void WriteInPasses(PassFile& f, const std::int32_t* places, std::int32_t count, double meanLine,
                   LineStore& store) {
  std::size_t perPass = std::clamp<std::size_t>(
      store.Room / (static_cast<std::size_t>(meanLine * 1.1) + 1), 1, store.SlotRoom);
  std::int32_t low =
      WriteLinesThroughScratch(f, places, count, static_cast<std::int32_t>(perPass), store);
  while (low < count) {
    store.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                         count, std::int64_t{low} + static_cast<std::int64_t>(perPass))));
    GatherRange(f, places, store);
    store.Write();
    perPass = store.NextRangeFits();
    low = store.High;
  }
}

}  // namespace

bool ListTreeInPasses(std::int32_t root) {
  const ReadAheadLimits& limits = CurrentReadAheadLimits();
  RecordFile& tree = CurrentDirectory.TreeFile;
  if (!limits.On || limits.PassLinkBytes == 0 || tree.RecordSize < kFileEntrySize || root == 0) {
    return false;
  }
  const std::int64_t records = WalkRecordsAtOpen(tree);
  if (records * tree.RecordSize <= static_cast<std::int64_t>(limits.WholeFileBytes)) return false;
  if (records * static_cast<std::int64_t>(kLinkBytesPerRecord) >
      static_cast<std::int64_t>(limits.PassLinkBytes)) {
    return false;
  }
  PassFile f(tree);
  f.Records = static_cast<std::int32_t>(records);
  f.RunRecords =
      static_cast<std::int32_t>(std::max<std::size_t>(1, limits.PassRunBytes / tree.RecordSize));
  // The sample of links is read into the same memory as the runs.
  f.RunBytes = static_cast<std::size_t>(std::max(f.RunRecords, kSampledRecords)) * tree.RecordSize;
  f.Run = AllocateForPasses<std::uint8_t>(f.RunBytes);
  if (!f.Run) return false;
  if (LinksStayNear(f)) return false;
  // The pieces' memory is the walk's; the passes need theirs.
  GiveBackWalkMemory();

  Links links;
  std::int32_t count = 0;
  if (!links.Make(f.Records) || !ReadLinks(f, links)) return false;
  const std::int32_t* places = PlaceRecordsIfMemory(root, f.Records, links, count);
  if (places == nullptr) return false;
  LineStore store;
  if (!store.Make(limits.PassLineBytes)) return false;
  WriteInPasses(f, places, count, links.MeanLine, store);
  return true;
}

}  // namespace rostram
