// The spill file of the passes. A pass formats lines into buckets of the line buffer; a full
// bucket is flushed to the end of the spill file as one spill run, and each bucket is later read
// back from its runs alone.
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

#include "passes/pass_parts.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "publish/write_behind.h"

namespace rostram {

inline constexpr const char* kScratchLinesName = "LINES.$$$";

// An entry of a chunk: the place (4 bytes), the line's length (1), the line; where lines are
// sorted by name, the record (4), the fields' length (1), the line's fields packed.
inline constexpr std::size_t kEntryHead = 5;
inline constexpr std::size_t kLongestEntry = kEntryHead + kLongestLine;
// A share of memory smaller than this would make a call of very few lines.
inline constexpr std::size_t kLeastChunk = 1024;
static_assert(kLeastChunk >= kLongestEntry);
// A number in an entry's head that names no record of the file: the chunk is not as written.
inline constexpr std::int32_t kNoRecord = kNoPlace - 1;

struct Chunk {
  std::int64_t At = 0;
  std::size_t Length = 0;
};

class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // Close is no stop point: it may be made while a stop unwinds. No write is still made from
  // a share once the file is gone.
  ~ScratchFile() {
    behind_.WaitForAll();
    if (IsOpen(file_)) Files().Close(file_);
  }

  // Where a helper can write the chunks, they are written while the pass goes on.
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
  // Appends the first `length` bytes of the share at `bytes`, of `share` bytes, as the file's
  // next chunk; gives the share to fill next: the same where the chunk is written at once, else
  // one that no write still reads. nullptr where a write failed, or memory for a share or for
  // the writes under way is refused.
  std::uint8_t* Append(std::uint8_t* bytes, std::size_t length, std::size_t share, Chunk& chunk) {
    chunk = {end_, length};
    end_ += static_cast<std::int64_t>(length);
    if (!behind_.Started()) {
      std::size_t put = 0;
      const bool written = Files().Seek(file_, chunk.At) == kDosOk &&
                           Files().Write(file_, bytes, length, put) == kDosOk && put == length;
      return written ? bytes : nullptr;
    }
    try {
      underWay_.push_back({behind_.Write(bytes, length, chunk.At), bytes});
      if (spares_.size() < kSpareShares) {
        spares_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(share));
        return spares_.back().get();
      }
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    const Share oldest = underWay_.front();
    underWay_.pop_front();
    return behind_.WaitFor(oldest.Write) ? oldest.Bytes : nullptr;
  }
  // Every chunk appended is written first.
  bool ReadBack(const Chunk& chunk, std::uint8_t* bytes) {
    std::size_t got = 0;
    return behind_.WaitForAll() && Files().Seek(file_, chunk.At) == kDosOk &&
           Files().Read(file_, bytes, chunk.Length, got) == kDosOk && got == chunk.Length;
  }

 private:
  // Shares beyond one a range, for the chunks being written: enough that filling goes on
  // while the helper writes.
  static constexpr std::size_t kSpareShares = 3;
  struct Share {
    std::uint64_t Write;
    std::uint8_t* Bytes;
  };

  DosFile file_;
  std::int64_t end_ = 0;
  WriteBehind behind_;
  std::vector<std::unique_ptr<std::uint8_t[]>> spares_;
  std::deque<Share> underWay_;  // the shares of the writes under way, oldest first
};

// The lines' memory cut into one share for each range while the lines are sorted; a full share
// goes to the end of the scratch file as its range's next chunk, and the range goes on in the
// share the scratch file gives back.
class Shares {
 public:
  // `ranges` shares of `share` bytes from `memory` on; the lists may throw bad_alloc.
  void Cut(ScratchFile& scratch, std::uint8_t* memory, std::size_t share, std::size_t ranges) {
    scratch_ = &scratch;
    share_ = share;
    at_.resize(ranges);
    for (std::size_t range = 0; range < ranges; ++range) at_[range] = memory + range * share;
    filled_.assign(ranges, 0);
    chunks_.assign(ranges, {});
  }
  std::size_t Count() const { return chunks_.size(); }
  // Room for an entry in the range's share, the share put down first where it is full;
  // nullptr where that fails.
  std::uint8_t* RoomFor(std::size_t range) {
    if (share_ - filled_[range] < kLongestEntry && !PutDown(range)) return nullptr;
    return at_[range] + filled_[range];
  }
  // The entry put at RoomFor(range) takes `bytes`.
  void Took(std::size_t range, std::size_t bytes) { filled_[range] += bytes; }
  // Every share that holds entries put down; false where one cannot be.
  bool PutDownAll() {
    for (std::size_t range = 0; range < filled_.size(); ++range) {
      if (filled_[range] > 0 && !PutDown(range)) return false;
    }
    return true;
  }
  // The range's chunks, in the order written.
  const std::vector<Chunk>& Chunks(std::size_t range) const { return chunks_[range]; }

 private:
  // False where the chunk cannot be written, or memory for its place in the list is refused.
  bool PutDown(std::size_t range) {
    Chunk chunk;
    std::uint8_t* next = scratch_->Append(at_[range], filled_[range], share_, chunk);
    if (next == nullptr) return false;
    try {
      chunks_[range].push_back(chunk);
    } catch (const std::bad_alloc&) {
      return false;
    }
    at_[range] = next;
    filled_[range] = 0;
    return true;
  }

  ScratchFile* scratch_ = nullptr;
  std::size_t share_ = 0;
  std::vector<std::uint8_t*> at_;
  std::vector<std::size_t> filled_;
  std::vector<std::vector<Chunk>> chunks_;
};

// Puts an entry's head at `entry`: its number, and the size of what follows; gives the
// entry's size.
inline std::size_t PutEntryHead(std::uint8_t* entry, std::int32_t number, std::size_t size) {
  PutI32({entry, kEntryHead}, 0, number);
  PutU8({entry, kEntryHead}, 4, static_cast<std::uint8_t>(size));
  return kEntryHead + size;
}

// The place of an entry from the number in its head.
struct PlaceIsNumber {
  std::int32_t operator()(std::int32_t place) const { return place; }
};

// Any line an entry holds is one as it was written.
struct AnyLine {
  bool operator()(const std::uint8_t*, std::size_t) const { return true; }
};

// Calls take(place, at, length) for each entry of the chunk bytes, with where its line lies in
// them and the place placeOf gives its number, and counts the tree's lines (a place from 0 on)
// into `lines`; false where they are not as they were written: an entry cut short, a number
// that names no record, a line that holds(line, length) does not take.
template <typename PlaceOf, typename Holds, typename Take>
bool ForEachEntry(const std::uint8_t* bytes, std::size_t size, PlaceOf placeOf, Holds holds,
                  std::int32_t& lines, Take take) {
  for (std::size_t at = 0; at < size;) {
    if (size - at < kEntryHead) return false;
    const Bytes head(bytes + at, kEntryHead);
    const std::int32_t place = placeOf(GetI32(head, 0));
    const std::size_t length = GetU8(head, 4);
    at += kEntryHead;
    if (length == 0 || length > kLongestLine || size - at < length) return false;
    if (place == kNoRecord || !holds(bytes + at, length)) return false;
    if (place >= 0) ++lines;
    take(place, at, length);
    at += length;
  }
  return true;
}

inline std::size_t ChunkBytes(const std::vector<Chunk>& chunks) {
  std::size_t bytes = 0;
  for (const Chunk& chunk : chunks) bytes += chunk.Length;
  return bytes;
}

// Reads the chunks one after the other into the lines' memory from store.Used on, which they
// fit.
inline bool ReadChunksIntoStore(const std::vector<Chunk>& chunks, ScratchFile& scratch,
                                LineStore& store) {
  auto* memory = reinterpret_cast<std::uint8_t*>(store.Bytes.get());
  for (const Chunk& chunk : chunks) {
    if (!scratch.ReadBack(chunk, memory + store.Used)) return false;
    store.Used += chunk.Length;
  }
  return true;
}

// Keeps each line of the store's range that the entries read into its memory hold, where it
// arrived, and counts the tree's lines they hold into `lines` (ForEachEntry).
template <typename PlaceOf, typename Holds>
bool KeepInPlace(LineStore& store, PlaceOf placeOf, Holds holds, std::int32_t& lines) {
  const auto* memory = reinterpret_cast<const std::uint8_t*>(store.Bytes.get());
  return ForEachEntry(memory, store.Used, placeOf, holds, lines,
                      [&](std::int32_t place, std::size_t at, std::size_t n) {
                        if (store.Wants(place)) store.Keep(place, at, n);
                      });
}

// The lines of the store's range from the chunks of its range, each chunk read into `buffer`
// and the lines the range wants copied out of it while memory lasts.
template <typename PlaceOf, typename Holds>
bool GatherFromChunks(const std::vector<Chunk>& chunks, ScratchFile& scratch, std::uint8_t* buffer,
                      LineStore& store, PlaceOf placeOf, Holds holds) {
  std::int32_t lines = 0;
  for (const Chunk& chunk : chunks) {
    if (!scratch.ReadBack(chunk, buffer)) return false;
    const bool asWritten =
        ForEachEntry(buffer, chunk.Length, placeOf, holds, lines,
                     [&](std::int32_t place, std::size_t at, std::size_t length) {
                       if (!store.Wants(place)) return;
                       if (char* room = store.RoomFor(place)) {
                         std::memcpy(room, buffer + at, length);
                         store.Took(place, room + length);
                       }
                     });
    if (!asWritten) return false;
  }
  return true;
}

// The places [low, end) of one range in as many rounds as its lines need memory for, the first
// of perRound places: each round's lines gathered by gather() from store.Low on, checked whole,
// and written by write(); gives the first place not written.
template <typename Gather, typename Write>
std::int32_t WriteInRounds(std::int32_t low, std::int32_t end, std::size_t perRound,
                           LineStore& store, Gather gather, Write write) {
  while (low < end) {
    store.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                         end, std::int64_t{low} + static_cast<std::int64_t>(perRound))));
    if (!gather() || !store.Whole()) return low;
    write();
    perRound = store.NextRangeFits();
    low = store.High;
  }
  return low;
}

// The disk space sorting takes beyond what the list takes without it: the `scratch` bytes of the
// scratch file while all of the list is still to be written. The list's own `list` bytes are
// asked for again, with an eighth to spare, so that a disk with room for the list alone keeps it
// for the list.
inline std::int64_t RoomToSort(std::int64_t scratch, std::int64_t list) {
  return scratch + list + (scratch + list) / 8;
}

}  // namespace rostram
