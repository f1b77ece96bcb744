#include "passes/spill_by_name.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "config/config.h"
#include "passes/name_key.h"
#include "passes/spill_file.h"

namespace rostram {

namespace {

// Lines sorted by name go to at most this many buckets.
constexpr std::size_t kMostNameBuckets = 64;
// The names that cut the buckets come from so many runs of records spread over the file.
constexpr std::int32_t kSampleRuns = 128;
constexpr std::int32_t kSampleRunRecords = 16;
static_assert(kEntryHead + kLongestPacked <= kLongestEntry);

// The keys of the names of `runs` runs of records spread over the file, and the lengths of
// their lines and packed fields; a run that cannot be read whole is left out. May throw bad_alloc.
void SampleNames(PassFile& f, std::int32_t runs, std::uint8_t dateStyle,
                 std::vector<std::uint64_t>& keys, double& lineBytes, double& packedBytes) {
  keys.reserve(static_cast<std::size_t>(runs * kSampleRunRecords));
  char line[kLongestLine];
  std::uint8_t packed[kLongestPacked];
  for (std::int32_t k = 0; k < runs; ++k) {
    const auto first = static_cast<std::int32_t>(1 + std::int64_t{f.Records - kSampleRunRecords} *
                                                         k / std::max(1, runs - 1));
    if (!f.Read(first, kSampleRunRecords)) continue;
    for (std::int32_t i = 0; i < kSampleRunRecords; ++i) {
      const EntryView e = f.Entry(i);
      keys.push_back(NameKey(e));
      lineBytes += static_cast<double>(PutListingLine(line, e, dateStyle) - line);
      packedBytes += static_cast<double>(PackListingFields(packed, e));
    }
  }
}

// Counts into `lines` the tree's lines that the bucket's spill runs hold, each read into
// `spillBuffer`; false where one is not as written.
template <typename RankOf>
bool CountSpilledLines(const std::vector<SpillRun>& runs, SpillFile& spill,
                       std::uint8_t* spillBuffer, RankOf rankOf, std::int32_t& lines) {
  for (const SpillRun& run : runs) {
    if (!spill.ReadBack(run, spillBuffer) ||
        !ForEachEntry(spillBuffer, run.Length, rankOf, PackedFieldsHold, lines,
                      [](std::int32_t, std::size_t, std::size_t) {})) {
      return false;
    }
  }
  return true;
}

// What became of a bucket whose spill runs fit the line buffer.
enum class BucketAtOnce { kWritten, kTooManyLines, kFailed };

// One look at the entries of the bucket's runs read back into the line buffer: each line of the
// tree kept where it arrived, for as many ranks from `low` as there are slots, and counted into
// `lines`; the bucket is written where those are all of its lines and every rank has its line.
template <typename RankOf>
BucketAtOnce WriteBucketAtOnce(const std::vector<SpillRun>& runs, SpillFile& spill, RankOf rankOf,
                               std::int32_t low, std::int32_t count, std::uint8_t dateStyle,
                               LineBuffer& buffer, std::int32_t& lines) {
  buffer.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                        count, std::int64_t{low} + static_cast<std::int64_t>(buffer.SlotRoom))));
  const std::int32_t slots = buffer.High;
  if (!ReadSpillRunsIntoBuffer(runs, spill, buffer) ||
      !IndexLinesInPlace(buffer, rankOf, PackedFieldsHold, lines)) {
    return BucketAtOnce::kFailed;
  }
  if (lines > slots - low) return BucketAtOnce::kTooManyLines;
  buffer.High = low + lines;
  if (!buffer.HasEveryLine()) return BucketAtOnce::kFailed;
  buffer.WritePacked(dateStyle);
  return BucketAtOnce::kWritten;
}

}  // namespace

struct LinesByName::Sorting {
  SpillFile Spill;
  SpillBuckets Buckets;
  // The least key of bucket i + 1.
  std::array<std::uint64_t, kMostNameBuckets> Bounds{};
  std::int32_t Records = 0;
  std::uint8_t DateStyle = 0;

  std::size_t BucketOf(std::uint64_t key) const {
    // Counted, not searched: the comparisons wait on nothing, and the keys of one bucket follow
    // no order that a guess of a branch could learn.
    std::size_t bucket = 0;
    for (std::size_t i = 0; i + 1 < Buckets.Count(); ++i) bucket += Bounds[i] <= key ? 1 : 0;
    return bucket;
  }
};

LinesByName::LinesByName() = default;
LinesByName::~LinesByName() = default;

bool LinesByName::Start(PassFile& f, LineBuffer& buffer) {
  End();
  sampledLine_ = 0;
  const std::int32_t runs = std::min(kSampleRuns, f.Records / kSampleRunRecords);
  if (runs < 1) return false;
  try {
    auto s = std::make_unique<Sorting>();
    s->Records = f.Records;
    s->DateStyle = ConfigDateStyle();
    const auto sampled = static_cast<std::size_t>(runs * kSampleRunRecords);
    std::vector<std::uint64_t> keys;
    double lineBytes = 0, packedBytes = 0;
    SampleNames(f, runs, s->DateStyle, keys, lineBytes, packedBytes);
    // Most runs held by other nodes: the sample tells too little.
    if (keys.size() < sampled / 2) return false;
    sampledLine_ = lineBytes / static_cast<double>(keys.size());
    const double lines = sampledLine_ * f.Records;
    const double sorted =
        (packedBytes / static_cast<double>(keys.size()) + static_cast<double>(kEntryHead)) *
        f.Records;
    // A quarter to spare, for buckets that the sample made longer than they are.
    const double buckets = std::ceil(sorted * 1.25 / static_cast<double>(buffer.Room));
    if (buckets > static_cast<double>(kMostNameBuckets)) return false;
    const auto count = std::max<std::size_t>(1, static_cast<std::size_t>(buckets));
    // Half of the memory: the links of the pass take the room of the other half.
    const std::size_t bucketBytes = std::min(buffer.Room / 2 / count, f.RunBytes);
    if (bucketBytes < kLeastBucket) return false;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i + 1 < count; ++i) s->Bounds[i] = keys[(i + 1) * keys.size() / count];
    s->Buckets.Cut(s->Spill, reinterpret_cast<std::uint8_t*>(buffer.Bytes.get()), bucketBytes,
                   count);
    const std::int64_t room =
        RoomToSort(static_cast<std::int64_t>(sorted), static_cast<std::int64_t>(lines));
    if (!s->Spill.Make() || !s->Spill.HasRoomFor(room)) return false;
    sorting_ = std::move(s);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void LinesByName::Take(std::int32_t record, EntryView e) {
  if (!sorting_) return;
  Sorting& s = *sorting_;
  const std::size_t bucket = s.BucketOf(NameKey(e));
  std::uint8_t* entry = s.Buckets.RoomFor(bucket);
  if (entry == nullptr) {
    End();
    return;
  }
  s.Buckets.CommitEntry(bucket,
                        PutEntryHead(entry, record, PackListingFields(entry + kEntryHead, e)));
}

std::int32_t LinesByName::Write(PassFile& f, const std::int32_t* ranks, std::int32_t count,
                                LineBuffer& buffer) {
  if (!sorting_) return 0;
  Sorting& s = *sorting_;
  if (!s.Buckets.FlushAll()) return 0;
  const auto rankOf = [&](std::int32_t record) {
    return record >= 1 && record <= s.Records ? ranks[record - 1] : kNoRecord;
  };
  std::uint8_t* spillBuffer = f.Run.get();
  // The names cut the buckets; the ranks the links gave must then make each bucket the ranks
  // that follow the one before, every one of them with its line.
  std::int32_t low = 0;
  for (std::size_t bucket = 0; bucket < s.Buckets.Count(); ++bucket) {
    const std::vector<SpillRun>& runs = s.Buckets.Runs(bucket);
    std::int32_t lines = 0;
    if (SpilledBytes(runs) <= buffer.Room) {
      const BucketAtOnce done =
          WriteBucketAtOnce(runs, s.Spill, rankOf, low, count, s.DateStyle, buffer, lines);
      if (done == BucketAtOnce::kFailed) return low;
      if (done == BucketAtOnce::kWritten) {
        low += lines;
        continue;
      }
    } else if (!CountSpilledLines(runs, s.Spill, spillBuffer, rankOf, lines)) {
      return low;
    }
    const std::int32_t end = low + lines;
    if (end > count) return low;
    // More lines than the memory holds.
    low = WriteInRounds(
        low, end, buffer.SlotRoom, buffer,
        [&] {
          return CopyLinesFromSpillRuns(runs, s.Spill, spillBuffer, buffer, rankOf,
                                        PackedFieldsHold);
        },
        [&] { buffer.WritePacked(s.DateStyle); });
    if (low < end) return low;
  }
  return low;
}

void LinesByName::End() {
  sorting_.reset();
}

}  // namespace rostram
