#include "lister/listing_passes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/listing.h"
#include "lister/report_file.h"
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
// Lines are seldom shorter than this (an empty name and description, every number of one
// digit, are 37 characters); a pass of shorter lines only holds fewer of them.
constexpr std::size_t kShortestLine = 40;
// A record is not in the tree, or its line is not in memory.
constexpr std::int32_t kNoPlace = -1;

template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The tree file, read front to back in runs of whole records.
struct PassFile {
  explicit PassFile(RecordFile& tree) : Tree(tree) {}
  RecordFile& Tree;
  std::int32_t Records = 0;  // the whole records its open found
  std::int32_t RunRecords = 0;
  std::unique_ptr<std::uint8_t[]> Run;

  bool Read(std::int32_t first, std::int32_t count) {
    return ReadRecordRun(Tree, first, static_cast<std::size_t>(count), Run.get());
  }
  EntryView Entry(std::int32_t index) const {
    return EntryView(Run.get() + static_cast<std::size_t>(index) * Tree.RecordSize, kFileEntrySize);
  }
  std::int32_t RunLength(std::int32_t first) const {
    return std::min(RunRecords, Records - first + 1);
  }
};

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

struct Links {
  std::unique_ptr<std::int32_t[]> Left;  // by record number - 1; later each record's place
  std::unique_ptr<std::int32_t[]> Right;
  double MeanLine = 0;
};

// The first pass: the two links of every record, and a sample of the lines' lengths.
bool ReadLinks(PassFile& f, Links& links) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  char line[kLongestLine];
  double sampled = 0, sampledBytes = 0;
  for (std::int32_t first = 1; first <= f.Records; first += f.RunRecords) {
    const std::int32_t count = f.RunLength(first);
    if (!f.Read(first, count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const EntryView e = f.Entry(i);
      const auto at = static_cast<std::size_t>(first - 1 + i);
      links.Left[at] = EntryLeft(e);
      links.Right[at] = EntryRight(e);
      if ((first + i) % kSampleEvery != 0) continue;
      sampledBytes += static_cast<double>(PutListingLine(line, e, dateStyle) - line);
      ++sampled;
    }
  }
  links.MeanLine = sampled > 0 ? sampledBytes / sampled : static_cast<double>(kLongestLine);
  return true;
}

// An in-order walk of the links in memory: each record of the tree gets its place in the
// listing, kept where its left link was (it is not needed once the record's turn has come);
// every other record gets kNoPlace. False on a link back, a link outside the records, or a
// walk too deep. `count`: the records of the tree.
bool PlaceRecords(std::int32_t root, std::int32_t records, Links& links, std::int32_t& count) {
  std::vector<bool> met(static_cast<std::size_t>(records) + 1);
  std::vector<std::int32_t> waiting;
  std::int32_t place = 0;
  std::int32_t n = root;
  for (;;) {
    while (n != 0) {
      if (n < 1 || n > records || met[static_cast<std::size_t>(n)]) return false;
      met[static_cast<std::size_t>(n)] = true;
      if (waiting.size() == kDeepestWalk) return false;
      waiting.push_back(n);
      n = links.Left[static_cast<std::size_t>(n - 1)];
    }
    if (waiting.empty()) break;
    n = waiting.back();
    waiting.pop_back();
    links.Left[static_cast<std::size_t>(n - 1)] = place++;
    n = links.Right[static_cast<std::size_t>(n - 1)];
  }
  for (std::int32_t r = 1; r <= records; ++r) {
    if (!met[static_cast<std::size_t>(r)]) links.Left[static_cast<std::size_t>(r - 1)] = kNoPlace;
  }
  count = place;
  return true;
}

// Memory refused for the walk in memory leaves the file to the walk through pieces, as any
// other memory of the passes.
bool PlaceRecordsIfMemory(std::int32_t root, std::int32_t records, Links& links,
                          std::int32_t& count) {
  try {
    return PlaceRecords(root, records, links, count);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The lines of one range of places, in memory.
struct LineStore {
  // Where a line lies in Bytes (below 2^24) and its length, in 32 bits: a pass of short lines
  // needs many of them.
  using Slot = std::uint32_t;
  static constexpr std::size_t kLargestRoom = std::size_t{1} << 24;
  static_assert(kLongestLine < 256);
  std::unique_ptr<char[]> Bytes;
  std::size_t Room = 0;
  std::unique_ptr<Slot[]> Slots;
  std::size_t SlotRoom = 0;
  std::size_t Used = 0;
  std::int32_t Low = 0, High = 0;  // the range [Low, High) of places

  // The line of the entry at `place`, which is in the range. When memory runs out, the range
  // ends before that place: the lines from there on are gathered in a later pass.
  void Gather(std::int32_t place, EntryView entry, std::uint8_t dateStyle) {
    if (Room - Used < kLongestLine) {
      High = place;
      return;
    }
    char* start = Bytes.get() + Used;
    const auto length = static_cast<std::size_t>(PutListingLine(start, entry, dateStyle) - start);
    Slots[static_cast<std::size_t>(place - Low)] = static_cast<Slot>(Used << 8 | length);
    Used += length;
  }
  void Write() const {
    for (std::int32_t p = Low; p < High; ++p) {
      const Slot s = Slots[static_cast<std::size_t>(p - Low)];
      const std::size_t length = s & 0xFF;
      char* room = ReportLineRoom(length);
      std::memcpy(room, Bytes.get() + (s >> 8), length);
      EndReportLineAt(room + length);
    }
  }
};

// One later pass: the lines of the range gathered from the whole file, then written. A run
// that cannot be read with one call has the records the range needs read alone.
void GatherRange(PassFile& f, const std::int32_t* places, LineStore& store) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  FileEntry alone{};
  for (std::int32_t first = 1; first <= f.Records && store.Low < store.High;
       first += f.RunRecords) {
    const std::int32_t count = f.RunLength(first);
    const bool whole = f.Read(first, count);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t place = places[first - 1 + i];
      if (place < store.Low || place >= store.High) continue;
      if (whole) {
        store.Gather(place, f.Entry(i), dateStyle);
        continue;
      }
      ReadRecord(f.Tree, first + i, alone.data(), alone.size());
      store.Gather(place, EntryView(alone), dateStyle);
    }
  }
}

bool MakeLineStore(LineStore& store) {
  store.Room =
      std::clamp(CurrentReadAheadLimits().PassLineBytes, 2 * kLongestLine, LineStore::kLargestRoom);
  store.SlotRoom = store.Room / kShortestLine;
  store.Bytes = Allocate<char>(store.Room);
  store.Slots = Allocate<LineStore::Slot>(store.SlotRoom);
  return store.Bytes && store.Slots;
}

void WriteInPasses(PassFile& f, const std::int32_t* places, std::int32_t count, double meanLine,
                   LineStore& store) {
  std::size_t perPass = store.Room / (static_cast<std::size_t>(meanLine * 1.1) + 1);
  for (std::int32_t low = 0; low < count;) {
    perPass = std::clamp<std::size_t>(perPass, 1, store.SlotRoom);
    store.Low = low;
    store.High = static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::int64_t{low} + static_cast<std::int64_t>(perPass)));
    store.Used = 0;
    GatherRange(f, places, store);
    store.Write();
    const std::int32_t lines = store.High - store.Low;
    // A range that met no room at all for its first line is tried again at the size that
    // always fits.
    perPass = lines == 0
                  ? store.Room / kLongestLine
                  : store.Room / (store.Used / static_cast<std::size_t>(lines) * 11 / 10 + 1);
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
  f.Run = Allocate<std::uint8_t>(static_cast<std::size_t>(std::max(f.RunRecords, kSampledRecords)) *
                                 tree.RecordSize);
  if (!f.Run) return false;
  if (LinksStayNear(f)) return false;
  // The pieces' memory is the walk's; the passes need theirs.
  GiveBackWalkMemory();

  Links links;
  links.Left = Allocate<std::int32_t>(static_cast<std::size_t>(records));
  links.Right = Allocate<std::int32_t>(static_cast<std::size_t>(records));
  std::int32_t count = 0;
  if (!links.Left || !links.Right || !ReadLinks(f, links) ||
      !PlaceRecordsIfMemory(root, f.Records, links, count)) {
    return false;
  }
  links.Right.reset();
  LineStore store;
  if (!MakeLineStore(store)) return false;
  WriteInPasses(f, links.Left.get(), count, links.MeanLine, store);
  return true;
}

}  // namespace rostram
