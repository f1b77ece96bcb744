#include "passes/spill_by_rank.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/config.h"
#include "passes/spill_file.h"

namespace rostram {

namespace {

struct RankBuckets {
  std::int32_t From = 0, Count = 0;  // the ranks [From, Count)
  std::int32_t PerBucket = 0;        // ranks a bucket
  SpillBuckets Buckets;
};

// The pass that formats every line into its bucket of memory.
bool SpillIntoBuckets(PassFile& f, const std::int32_t* ranks, RankBuckets& r) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  bool written = true;
  ForEachRankedEntry(
      f, ranks, [&](std::int32_t rank) { return rank >= r.From && rank < r.Count; },
      [&](std::int32_t rank, EntryView e) {
        const auto bucket = static_cast<std::size_t>((rank - r.From) / r.PerBucket);
        std::uint8_t* entry = r.Buckets.RoomFor(bucket);
        if (entry == nullptr) return written = false;
        char* line = reinterpret_cast<char*>(entry + kEntryHead);
        const auto length = static_cast<std::size_t>(PutListingLine(line, e, dateStyle) - line);
        r.Buckets.CommitEntry(bucket, PutEntryHead(entry, rank, length));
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

// Each bucket in turn from its runs: in one round where they fit the line buffer, else in as
// many rounds as its lines need memory for; the first rank not written.
std::int32_t WriteBuckets(const RankBuckets& r, SpillFile& spill, std::uint8_t* spillBuffer,
                          LineBuffer& buffer) {
  for (std::size_t bucket = 0; bucket < r.Buckets.Count(); ++bucket) {
    const std::vector<SpillRun>& runs = r.Buckets.Runs(bucket);
    const std::int32_t low = r.From + static_cast<std::int32_t>(bucket) * r.PerBucket;
    const std::int32_t end = low + std::min(r.PerBucket, r.Count - low);
    const bool fits = SpilledBytes(runs) <= buffer.Room;
    const std::int32_t written = WriteInRounds(
        low, end, static_cast<std::size_t>(r.PerBucket), buffer,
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

// The same for the ranks of the buckets: their lines and heads, the lines as long as the ones
// the buckets were cut by.
std::int64_t RoomToSpillByRank(const RankBuckets& r, const LineBuffer& buffer) {
  const auto ranks = static_cast<std::int64_t>(r.Count - r.From);
  const std::int64_t lines = ranks * static_cast<std::int64_t>(buffer.Room) / r.PerBucket;
  return RoomToSort(lines + ranks * static_cast<std::int64_t>(kEntryHead), lines);
}

}  // namespace

std::int32_t WriteLinesSpilledByRank(PassFile& f, const std::int32_t* ranks, std::int32_t from,
                                     std::int32_t count, std::int32_t perBucket,
                                     LineBuffer& buffer) {
  if (perBucket < 1 || count - from <= perBucket) return from;
  RankBuckets r;
  r.From = from;
  r.Count = count;
  r.PerBucket = perBucket;
  const std::size_t buckets =
      static_cast<std::size_t>(count - from - 1) / static_cast<std::size_t>(perBucket) + 1;
  const std::size_t bucketBytes = std::min(buffer.Room / buckets, f.RunBytes);
  if (bucketBytes < kLeastBucket) return from;
  SpillFile spill;
  try {
    r.Buckets.Cut(spill, reinterpret_cast<std::uint8_t*>(buffer.Bytes.get()), bucketBytes, buckets);
  } catch (const std::bad_alloc&) {
    return from;
  }
  if (!spill.Make() || !spill.HasRoomFor(RoomToSpillByRank(r, buffer))) return from;
  if (!SpillIntoBuckets(f, ranks, r)) return from;
  return WriteBuckets(r, spill, f.Run.get(), buffer);
}

}  // namespace rostram
