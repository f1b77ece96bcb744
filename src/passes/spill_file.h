// The spill file of the passes. A pass formats lines into buckets of the line buffer; a full
// bucket is flushed to the end of the spill file as one spill run, and each bucket is
// later read back from its runs alone.
//
// The spill file, LINES.$$$, is made unnamed in the current directory, as the swap file is, and
// goes when it is closed: it is never left behind and never follows a link of that name. It is
// used only on a disk with room for both it and the list (RoomToSpill), so that a disk with room
// for the list alone keeps it for the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "passes/line_buffer.h"
#include "passes/tree_ranks.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "publish/write_behind.h"

namespace rostram {

inline constexpr const char* kScratchLinesName = "LINES.$$$";

// An entry of a run: the rank (4 bytes), the line's length (1), the line; where lines are
// sorted by name, the record (4), the fields' length (1), the line's fields packed.
inline constexpr std::size_t kEntryHead = 5;
inline constexpr std::size_t kLongestEntry = kEntryHead + kLongestLine;
// A bucket of memory smaller than this would make a call of very few lines.
inline constexpr std::size_t kLeastBucket = 1024;
static_assert(kLeastBucket >= kLongestEntry);
// A number in an entry's head that names no record of the file: the run is not as written.
inline constexpr std::int32_t kNoRecord = kNoRank - 1;

struct SpillRun {
  std::int64_t At = 0;
  std::size_t Length = 0;
};

class SpillFile {
 public:
  SpillFile() = default;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  // Close is no stop point: it may be made while a stop unwinds. No write is still made from
  // a bucket once the file is gone.
  ~SpillFile() {
    behind_.WaitForAll();
    if (IsOpen(file_)) Files().Close(file_);
  }

  // Where a helper can write the runs, they are written while the pass goes on.
  bool Make() {
    if (Files().CreateUnnamed(file_, kScratchLinesName, Naming::kScratch) != kDosOk) return false;
    behind_.Start(file_);
    return true;
  }
  // Room on its disk for `bytes` more; true where the host does not tell.
  bool HasRoomFor(std::int64_t bytes) const {
    const std::int64_t free = FreeBytesBeside(file_);
    return free < 0 || free >= bytes;
  }
  // Appends the first `length` bytes of the bucket at `bytes`, of `bucketBytes` bytes, as the
  // file's next run; gives the bucket to fill next: the same where the run is written at once,
  // else one that no write still reads. nullptr where a write failed, or memory for a bucket
  // or for the writes under way is refused.
  std::uint8_t* Append(std::uint8_t* bytes, std::size_t length, std::size_t bucketBytes,
                       SpillRun& run) {
    run = {end_, length};
    end_ += static_cast<std::int64_t>(length);
    if (!behind_.Started()) {
      std::size_t put = 0;
      const bool written = Files().Seek(file_, run.At) == kDosOk &&
                           Files().Write(file_, bytes, length, put) == kDosOk && put == length;
      return written ? bytes : nullptr;
    }
    try {
      underWay_.push_back({behind_.Write(bytes, length, run.At), bytes});
      if (spares_.size() < kSpareBuckets) {
        spares_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bucketBytes));
        return spares_.back().get();
      }
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    const PendingWrite oldest = underWay_.front();
    underWay_.pop_front();
    return behind_.WaitFor(oldest.Write) ? oldest.Bytes : nullptr;
  }
  // Every run appended is written first.
  bool ReadBack(const SpillRun& run, std::uint8_t* bytes) {
    std::size_t got = 0;
    return behind_.WaitForAll() && Files().Seek(file_, run.At) == kDosOk &&
           Files().Read(file_, bytes, run.Length, got) == kDosOk && got == run.Length;
  }

 private:
  // Buckets beyond one a range, for the runs being written: enough that filling goes on
  // while the helper writes.
  static constexpr std::size_t kSpareBuckets = 3;
  struct PendingWrite {
    std::uint64_t Write;
    std::uint8_t* Bytes;
  };

  DosFile file_;
  std::int64_t end_ = 0;
  WriteBehind behind_;
  std::vector<std::unique_ptr<std::uint8_t[]>> spares_;
  std::deque<PendingWrite> underWay_;  // the buckets of the writes under way, oldest first
};

// The line buffer cut into one bucket for each range of ranks or names while the lines are sorted;
// a full bucket goes to the end of the spill file as its next run, and the range goes on
// in the bucket the spill file gives back.
class SpillBuckets {
 public:
  // `buckets` buckets of `bucketBytes` bytes from `memory` on; the lists may throw bad_alloc.
  void Cut(SpillFile& spill, std::uint8_t* memory, std::size_t bucketBytes, std::size_t buckets) {
    spill_ = &spill;
    bucketBytes_ = bucketBytes;
    at_.resize(buckets);
    for (std::size_t bucket = 0; bucket < buckets; ++bucket)
      at_[bucket] = memory + bucket * bucketBytes;
    filled_.assign(buckets, 0);
    runs_.assign(buckets, {});
  }
  std::size_t Count() const { return runs_.size(); }
  // Room for an entry in the bucket, flushed first where it is full;
  // nullptr where that fails.
  std::uint8_t* RoomFor(std::size_t bucket) {
    if (bucketBytes_ - filled_[bucket] < kLongestEntry && !Flush(bucket)) return nullptr;
    return at_[bucket] + filled_[bucket];
  }
  // The entry put at RoomFor(bucket) takes `bytes`.
  void CommitEntry(std::size_t bucket, std::size_t bytes) { filled_[bucket] += bytes; }
  // Every bucket that holds entries flushed; false where one cannot be.
  bool FlushAll() {
    for (std::size_t bucket = 0; bucket < filled_.size(); ++bucket) {
      if (filled_[bucket] > 0 && !Flush(bucket)) return false;
    }
    return true;
  }
  // The bucket's runs, in the order written.
  const std::vector<SpillRun>& Runs(std::size_t bucket) const { return runs_[bucket]; }

 private:
  // False where the run cannot be written, or memory for its entry in the list is refused.
  bool Flush(std::size_t bucket) {
    SpillRun run;
    std::uint8_t* next = spill_->Append(at_[bucket], filled_[bucket], bucketBytes_, run);
    if (next == nullptr) return false;
    try {
      runs_[bucket].push_back(run);
    } catch (const std::bad_alloc&) {
      return false;
    }
    at_[bucket] = next;
    filled_[bucket] = 0;
    return true;
  }

  SpillFile* spill_ = nullptr;
  std::size_t bucketBytes_ = 0;
  std::vector<std::uint8_t*> at_;
  std::vector<std::size_t> filled_;
  std::vector<std::vector<SpillRun>> runs_;
};

// Puts an entry's head at `entry`: its number, and the size of what follows; gives the
// entry's size.
inline std::size_t PutEntryHead(std::uint8_t* entry, std::int32_t number, std::size_t size) {
  PutI32({entry, kEntryHead}, 0, number);
  PutU8({entry, kEntryHead}, 4, static_cast<std::uint8_t>(size));
  return kEntryHead + size;
}

// The rank of an entry from the number in its head.
struct RankIsHeadNumber {
  std::int32_t operator()(std::int32_t rank) const { return rank; }
};

// Any line an entry holds is one as it was written.
struct AcceptAnyLine {
  bool operator()(const std::uint8_t*, std::size_t) const { return true; }
};

// Calls take(rank, at, length) for each entry of the run bytes, with where its line lies in
// them and the rank rankOf gives its number, and counts the tree's lines (a rank from 0 on)
// into `lines`; false where they are not as they were written: an entry cut short, a number
// that names no record, a line that holds(line, length) does not take.
template <typename RankOf, typename Holds, typename Take>
bool ForEachEntry(const std::uint8_t* bytes, std::size_t size, RankOf rankOf, Holds holds,
                  std::int32_t& lines, Take take) {
  for (std::size_t at = 0; at < size;) {
    if (size - at < kEntryHead) return false;
    const Bytes head(bytes + at, kEntryHead);
    const std::int32_t rank = rankOf(GetI32(head, 0));
    const std::size_t length = GetU8(head, 4);
    at += kEntryHead;
    if (length == 0 || length > kLongestLine || size - at < length) return false;
    if (rank == kNoRecord || !holds(bytes + at, length)) return false;
    if (rank >= 0) ++lines;
    take(rank, at, length);
    at += length;
  }
  return true;
}

inline std::size_t SpilledBytes(const std::vector<SpillRun>& runs) {
  std::size_t bytes = 0;
  for (const SpillRun& run : runs) bytes += run.Length;
  return bytes;
}

// Reads the runs one after the other into the line buffer from buffer.Used on, which they
// fit.
inline bool ReadSpillRunsIntoBuffer(const std::vector<SpillRun>& runs, SpillFile& spill,
                                    LineBuffer& buffer) {
  auto* memory = reinterpret_cast<std::uint8_t*>(buffer.Bytes.get());
  for (const SpillRun& run : runs) {
    if (!spill.ReadBack(run, memory + buffer.Used)) return false;
    buffer.Used += run.Length;
  }
  return true;
}

// Keeps each line of the buffer's range that the entries read into its memory hold, where it
// arrived, and counts the tree's lines they hold into `lines` (ForEachEntry).
template <typename RankOf, typename Holds>
bool IndexLinesInPlace(LineBuffer& buffer, RankOf rankOf, Holds holds, std::int32_t& lines) {
  const auto* memory = reinterpret_cast<const std::uint8_t*>(buffer.Bytes.get());
  return ForEachEntry(memory, buffer.Used, rankOf, holds, lines,
                      [&](std::int32_t rank, std::size_t at, std::size_t n) {
                        if (buffer.Wants(rank)) buffer.SetLine(rank, at, n);
                      });
}

// The lines of the buffer's range from the runs of its bucket, each run read into `spillBuffer`
// and the lines the buffer wants copied out of it while memory lasts.
template <typename RankOf, typename Holds>
bool CopyLinesFromSpillRuns(const std::vector<SpillRun>& runs, SpillFile& spill,
                            std::uint8_t* spillBuffer, LineBuffer& buffer, RankOf rankOf,
                            Holds holds) {
  std::int32_t lines = 0;
  for (const SpillRun& run : runs) {
    if (!spill.ReadBack(run, spillBuffer)) return false;
    const bool asWritten = ForEachEntry(spillBuffer, run.Length, rankOf, holds, lines,
                                        [&](std::int32_t rank, std::size_t at, std::size_t length) {
                                          if (!buffer.Wants(rank)) return;
                                          if (char* room = buffer.RoomFor(rank)) {
                                            std::memcpy(room, spillBuffer + at, length);
                                            buffer.CommitLine(rank, room + length);
                                          }
                                        });
    if (!asWritten) return false;
  }
  return true;
}

// The ranks [low, end) of one bucket in as many rounds as its lines need memory for, the first
// of perRound ranks: each round's lines filled by fill() from buffer.Low on, checked whole,
// and written by write(); gives the first rank not written.
template <typename Fill, typename Write>
std::int32_t WriteInRounds(std::int32_t low, std::int32_t end, std::size_t perRound,
                           LineBuffer& buffer, Fill fill, Write write) {
  while (low < end) {
    buffer.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                          end, std::int64_t{low} + static_cast<std::int64_t>(perRound))));
    if (!fill() || !buffer.HasEveryLine()) return low;
    write();
    perRound = buffer.NextRangeRanks();
    low = buffer.High;
  }
  return low;
}

// The disk space sorting takes beyond what the list takes without it: the `spill` bytes of the
// spill file while all of the list is still to be written. The list's own `list` bytes are
// asked for again, with an eighth to spare, so that a disk with room for the list alone keeps it
// for the list.
inline std::int64_t RoomToSort(std::int64_t spill, std::int64_t list) {
  return spill + list + (spill + list) / 8;
}

}  // namespace rostram
