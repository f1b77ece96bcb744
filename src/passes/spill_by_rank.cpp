#include "passes/spill_by_rank.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/config.h"
#include "passes/spill_file.h"

namespace rostram {

namespace {

struct Ranges {
  std::int32_t From = 0, Count = 0;  // the ranks [From, Count)
  std::int32_t PerRange = 0;         // ranks a range
  SpillBuckets Buckets;
};

// The pass that formats every line into its range's bucket of memory.
bool SortIntoRanges(PassFile& f, const std::int32_t* ranks, Ranges& r) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  bool written = true;
  ForEachRankedEntry(
      f, ranks, [&](std::int32_t rank) { return rank >= r.From && rank < r.Count; },
      [&](std::int32_t rank, EntryView e) {
        const auto range = static_cast<std::size_t>((rank - r.From) / r.PerRange);
        std::uint8_t* entry = r.Buckets.RoomFor(range);
        if (entry == nullptr) return written = false;
        char* line = reinterpret_cast<char*>(entry + kEntryHead);
        const auto length = static_cast<std::size_t>(PutListingLine(line, e, dateStyle) - line);
        r.Buckets.CommitEntry(range, PutEntryHead(entry, rank, length));
        return true;
      });
  return written && r.Buckets.FlushAll();
}

// The lines of the buffer's whole range, its runs read one after the other into the lines'
// memory, which they fit, and each line left where it arrived.
bool ReadBucketInPlace(const std::vector<SpillRun>& runs, SpillFile& spill, LineBuffer& buffer) {
  std::int32_t lines = 0;
  return ReadSpillRunsIntoBuffer(runs, spill, buffer) &&
         IndexLinesInPlace(buffer, RankIsHeadNumber{}, AcceptAnyLine{}, lines);
}

// Each range in turn from its runs: in one round where they fit the line buffer, else in as
// many rounds as its lines need memory for; the first rank not written.
std::int32_t WriteRanges(const Ranges& r, SpillFile& spill, std::uint8_t* spillBuffer,
                         LineBuffer& buffer) {
  for (std::size_t range = 0; range < r.Buckets.Count(); ++range) {
    const std::vector<SpillRun>& runs = r.Buckets.Runs(range);
    const std::int32_t low = r.From + static_cast<std::int32_t>(range) * r.PerRange;
    const std::int32_t end = low + std::min(r.PerRange, r.Count - low);
    const bool fits = SpilledBytes(runs) <= buffer.Room;
    const std::int32_t written = WriteInRounds(
        low, end, static_cast<std::size_t>(r.PerRange), buffer,
        [&] {
          return fits ? ReadBucketInPlace(runs, spill, buffer)
                      : CopyLinesFromSpillRuns(runs, spill, spillBuffer, buffer, RankIsHeadNumber{},
                                               AcceptAnyLine{});
        },
        [&] { buffer.Write(); });
    if (written < end) return written;
  }
  return r.Count;
}

// The same for the ranks of the ranges: their lines and heads, the lines as long as the ones
// the ranges were cut by.
std::int64_t RoomToSortRanges(const Ranges& r, const LineBuffer& buffer) {
  const auto ranks = static_cast<std::int64_t>(r.Count - r.From);
  const std::int64_t lines = ranks * static_cast<std::int64_t>(buffer.Room) / r.PerRange;
  return RoomToSort(lines + ranks * static_cast<std::int64_t>(kEntryHead), lines);
}

}  // namespace

std::int32_t WriteLinesThroughScratch(PassFile& f, const std::int32_t* ranks, std::int32_t from,
                                      std::int32_t count, std::int32_t perRange,
                                      LineBuffer& buffer) {
  if (perRange < 1 || count - from <= perRange) return from;
  Ranges r;
  r.From = from;
  r.Count = count;
  r.PerRange = perRange;
  const std::size_t ranges =
      static_cast<std::size_t>(count - from - 1) / static_cast<std::size_t>(perRange) + 1;
  const std::size_t bucket = std::min(buffer.Room / ranges, f.RunBytes);
  if (bucket < kLeastBucket) return from;
  SpillFile spill;
  try {
    r.Buckets.Cut(spill, reinterpret_cast<std::uint8_t*>(buffer.Bytes.get()), bucket, ranges);
  } catch (const std::bad_alloc&) {
    return from;
  }
  if (!spill.Make() || !spill.HasRoomFor(RoomToSortRanges(r, buffer))) return from;
  if (!SortIntoRanges(f, ranks, r)) return from;
  return WriteRanges(r, spill, f.Run.get(), buffer);
}

}  // namespace rostram
