#include "passes/lines_through_scratch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "publish/write_behind.h"

namespace rostram {

namespace {

// An entry of a chunk: the place (4 bytes), the line's length (1), the line; where lines are
// sorted by name, the record (4), the fields' length (1), the line's fields packed.
constexpr std::size_t kEntryHead = 5;
constexpr std::size_t kLongestEntry = kEntryHead + kLongestLine;
// A share of memory smaller than this would make a call of very few lines.
constexpr std::size_t kLeastChunk = 1024;
static_assert(kLeastChunk >= kLongestEntry);
// A number in an entry's head that names no record of the file: the chunk is not as written.
constexpr std::int32_t kNoRecord = kNoPlace - 1;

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

struct Ranges {
  std::int32_t From = 0, Count = 0;  // the places [From, Count)
  std::int32_t PerRange = 0;         // places a range
  Shares Sorted;
};

// Puts an entry's head at `entry`: its number, and the size of what follows; gives the
// entry's size.
std::size_t PutEntryHead(std::uint8_t* entry, std::int32_t number, std::size_t size) {
  PutI32({entry, kEntryHead}, 0, number);
  PutU8({entry, kEntryHead}, 4, static_cast<std::uint8_t>(size));
  return kEntryHead + size;
}

// The pass that formats every line into its range's share of memory.
bool SortIntoRanges(PassFile& f, const std::int32_t* places, Ranges& r) {
  const std::uint8_t dateStyle = ConfigDateStyle();
  bool written = true;
  ForEachPlacedEntry(
      f, places, [&](std::int32_t place) { return place >= r.From && place < r.Count; },
      [&](std::int32_t place, EntryView e) {
        const auto range = static_cast<std::size_t>((place - r.From) / r.PerRange);
        std::uint8_t* entry = r.Sorted.RoomFor(range);
        if (entry == nullptr) return written = false;
        char* line = reinterpret_cast<char*>(entry + kEntryHead);
        const auto length = static_cast<std::size_t>(PutListingLine(line, e, dateStyle) - line);
        r.Sorted.Took(range, PutEntryHead(entry, place, length));
        return true;
      });
  return written && r.Sorted.PutDownAll();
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

std::size_t ChunkBytes(const std::vector<Chunk>& chunks) {
  std::size_t bytes = 0;
  for (const Chunk& chunk : chunks) bytes += chunk.Length;
  return bytes;
}

// Reads the chunks one after the other into the lines' memory from store.Used on, which they
// fit.
bool ReadChunksIntoStore(const std::vector<Chunk>& chunks, ScratchFile& scratch, LineStore& store) {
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

// The lines of the store's whole range, its chunks read one after the other into the lines'
// memory, which they fit, and each line left where it arrived.
bool GatherInPlace(const std::vector<Chunk>& chunks, ScratchFile& scratch, LineStore& store) {
  std::int32_t lines = 0;
  return ReadChunksIntoStore(chunks, scratch, store) &&
         KeepInPlace(store, PlaceIsNumber{}, AnyLine{}, lines);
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

// Each range in turn from its chunks: in one round where they fit the lines' memory, else in as
// many rounds as its lines need memory for; the first place not written.
std::int32_t WriteRanges(const Ranges& r, ScratchFile& scratch, std::uint8_t* buffer,
                         LineStore& store) {
  for (std::size_t range = 0; range < r.Sorted.Count(); ++range) {
    const std::vector<Chunk>& chunks = r.Sorted.Chunks(range);
    const std::int32_t low = r.From + static_cast<std::int32_t>(range) * r.PerRange;
    const std::int32_t end = low + std::min(r.PerRange, r.Count - low);
    const bool fits = ChunkBytes(chunks) <= store.Room;
    const std::int32_t written = WriteInRounds(
        low, end, static_cast<std::size_t>(r.PerRange), store,
        [&] {
          return fits
                     ? GatherInPlace(chunks, scratch, store)
                     : GatherFromChunks(chunks, scratch, buffer, store, PlaceIsNumber{}, AnyLine{});
        },
        [&] { store.Write(); });
    if (written < end) return written;
  }
  return r.Count;
}

// The disk space sorting takes beyond what the list takes without it: the `scratch` bytes of the
// scratch file while all of the list is still to be written. The list's own `list` bytes are
// asked for again, with an eighth to spare, so that a disk with room for the list alone keeps it
// for the list.
std::int64_t RoomToSort(std::int64_t scratch, std::int64_t list) {
  return scratch + list + (scratch + list) / 8;
}

// The same for the places of the ranges: their lines and heads, the lines as long as the ones
// the ranges were cut by.
std::int64_t RoomToSortRanges(const Ranges& r, const LineStore& store) {
  const auto places = static_cast<std::int64_t>(r.Count - r.From);
  const std::int64_t lines = places * static_cast<std::int64_t>(store.Room) / r.PerRange;
  return RoomToSort(lines + places * static_cast<std::int64_t>(kEntryHead), lines);
}

}  // namespace

std::int32_t WriteLinesThroughScratch(PassFile& f, const std::int32_t* places, std::int32_t from,
                                      std::int32_t count, std::int32_t perRange, LineStore& store) {
  if (perRange < 1 || count - from <= perRange) return from;
  Ranges r;
  r.From = from;
  r.Count = count;
  r.PerRange = perRange;
  const std::size_t ranges =
      static_cast<std::size_t>(count - from - 1) / static_cast<std::size_t>(perRange) + 1;
  const std::size_t share = std::min(store.Room / ranges, f.RunBytes);
  if (share < kLeastChunk) return from;
  ScratchFile scratch;
  try {
    r.Sorted.Cut(scratch, reinterpret_cast<std::uint8_t*>(store.Bytes.get()), share, ranges);
  } catch (const std::bad_alloc&) {
    return from;
  }
  if (!scratch.Make() || !scratch.HasRoomFor(RoomToSortRanges(r, store))) return from;
  if (!SortIntoRanges(f, places, r)) return from;
  return WriteRanges(r, scratch, f.Run.get(), store);
}

namespace {

// Lines sorted by name go to at most this many ranges.
constexpr std::size_t kMostNameRanges = 64;
// The names that cut the ranges come from so many runs of records spread over the file.
constexpr std::int32_t kSampleRuns = 128;
constexpr std::int32_t kSampleRunRecords = 16;
static_assert(kEntryHead + kLongestPacked <= kLongestEntry);

// The first eight characters of an entry's name as one number that orders as the system orders
// names (a to z as capitals, codes from 128 before those below, a name before a longer one that
// begins with it); names that differ only further on have the same number. The eight bytes
// are taken as one word, and each changed where it must be, all at once.
std::uint64_t NameKey(EntryView e) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    bytes |= std::uint64_t{e[entry_field::kFileName + 1 + i]} << (8 * i);
  }
  const std::size_t length = std::min<std::size_t>(e[entry_field::kFileName], 8);
  const std::uint64_t held =
      length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
  bytes &= held;
  // A byte from 'a' to 'z' (below 128) has bit 5 cleared: adding 0x80 - 'a' to its low seven
  // bits sets their top bit from 'a' on, adding 0x80 - 'z' - 1 from beyond 'z' on.
  const std::uint64_t low = bytes & ~kHigh;
  const std::uint64_t fromA = (low + (0x80 - 'a') * kOnes) & kHigh;
  const std::uint64_t beyondZ = (low + (0x80 - 'z' - 1) * kOnes) & kHigh;
  bytes ^= (fromA & ~beyondZ & ~bytes) >> 2;
  // Codes from 128 before those below, and what lies beyond the name before both.
  bytes ^= kHigh & held;
  return __builtin_bswap64(bytes);
}

}  // namespace

struct LinesByName::Sorting {
  ScratchFile Scratch;
  Shares Sorted;
  // The least key of range i + 1.
  std::array<std::uint64_t, kMostNameRanges> Bounds{};
  std::int32_t Records = 0;
  std::uint8_t DateStyle = 0;

  std::size_t RangeOf(std::uint64_t key) const {
    // Counted, not searched: the comparisons wait on nothing, and the keys of one range follow
    // no order that a guess of a branch could learn.
    std::size_t range = 0;
    for (std::size_t i = 0; i + 1 < Sorted.Count(); ++i) range += Bounds[i] <= key ? 1 : 0;
    return range;
  }
};

LinesByName::LinesByName() = default;
LinesByName::~LinesByName() = default;

bool LinesByName::Start(PassFile& f, LineStore& store) {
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
    keys.reserve(sampled);
    char line[kLongestLine];
    std::uint8_t packed[kLongestPacked];
    double lineBytes = 0, packedBytes = 0;
    for (std::int32_t k = 0; k < runs; ++k) {
      const auto first = static_cast<std::int32_t>(1 + std::int64_t{f.Records - kSampleRunRecords} *
                                                           k / std::max(1, runs - 1));
      if (!f.Read(first, kSampleRunRecords)) continue;
      for (std::int32_t i = 0; i < kSampleRunRecords; ++i) {
        const EntryView e = f.Entry(i);
        keys.push_back(NameKey(e));
        lineBytes += static_cast<double>(PutListingLine(line, e, s->DateStyle) - line);
        packedBytes += static_cast<double>(PackListingFields(packed, e));
      }
    }
    // Most runs held by other nodes: the sample tells too little.
    if (keys.size() < sampled / 2) return false;
    sampledLine_ = lineBytes / static_cast<double>(keys.size());
    const double lines = sampledLine_ * f.Records;
    const double sorted =
        (packedBytes / static_cast<double>(keys.size()) + static_cast<double>(kEntryHead)) *
        f.Records;
    // A quarter to spare, for ranges that the sample made longer than they are.
    const double ranges = std::ceil(sorted * 1.25 / static_cast<double>(store.Room));
    if (ranges > static_cast<double>(kMostNameRanges)) return false;
    const auto count = std::max<std::size_t>(1, static_cast<std::size_t>(ranges));
    // Half of the memory: the links of the pass take the room of the other half.
    const std::size_t share = std::min(store.Room / 2 / count, f.RunBytes);
    if (share < kLeastChunk) return false;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i + 1 < count; ++i) s->Bounds[i] = keys[(i + 1) * keys.size() / count];
    s->Sorted.Cut(s->Scratch, reinterpret_cast<std::uint8_t*>(store.Bytes.get()), share, count);
    const std::int64_t room =
        RoomToSort(static_cast<std::int64_t>(sorted), static_cast<std::int64_t>(lines));
    if (!s->Scratch.Make() || !s->Scratch.HasRoomFor(room)) return false;
    sorting_ = std::move(s);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void LinesByName::Take(std::int32_t record, EntryView e) {
  if (!sorting_) return;
  Sorting& s = *sorting_;
  const std::size_t range = s.RangeOf(NameKey(e));
  std::uint8_t* entry = s.Sorted.RoomFor(range);
  if (entry == nullptr) {
    End();
    return;
  }
  s.Sorted.Took(range, PutEntryHead(entry, record, PackListingFields(entry + kEntryHead, e)));
}

std::int32_t LinesByName::Write(PassFile& f, const std::int32_t* places, std::int32_t count,
                                LineStore& store) {
  if (!sorting_) return 0;
  Sorting& s = *sorting_;
  if (!s.Sorted.PutDownAll()) return 0;
  const auto placeOf = [&](std::int32_t record) {
    return record >= 1 && record <= s.Records ? places[record - 1] : kNoRecord;
  };
  std::uint8_t* buffer = f.Run.get();
  // The names cut the ranges; the places the links gave must then make each range the places
  // that follow the one before, every one of them with its line.
  std::int32_t low = 0;
  for (std::size_t range = 0; range < s.Sorted.Count(); ++range) {
    const std::vector<Chunk>& chunks = s.Sorted.Chunks(range);
    std::int32_t lines = 0;
    if (ChunkBytes(chunks) <= store.Room) {
      // One look at the entries read back: each line of the tree kept where it arrived, for
      // as many places as there are slots, and counted.
      store.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                           count, std::int64_t{low} + static_cast<std::int64_t>(store.SlotRoom))));
      const std::int32_t slots = store.High;
      if (!ReadChunksIntoStore(chunks, s.Scratch, store) ||
          !KeepInPlace(store, placeOf, PackedFieldsHold, lines)) {
        return low;
      }
      if (lines <= slots - low) {
        store.High = low + lines;
        if (!store.Whole()) return low;
        store.WritePacked(s.DateStyle);
        low += lines;
        continue;
      }
    } else {
      for (const Chunk& chunk : chunks) {
        if (!s.Scratch.ReadBack(chunk, buffer) ||
            !ForEachEntry(buffer, chunk.Length, placeOf, PackedFieldsHold, lines,
                          [](std::int32_t, std::size_t, std::size_t) {})) {
          return low;
        }
      }
    }
    const std::int32_t end = low + lines;
    if (end > count) return low;
    // More lines than the memory holds.
    low = WriteInRounds(
        low, end, store.SlotRoom, store,
        [&] {
          return GatherFromChunks(chunks, s.Scratch, buffer, store, placeOf, PackedFieldsHold);
        },
        [&] { store.WritePacked(s.DateStyle); });
    if (low < end) return low;
  }
  return low;
}

void LinesByName::End() {
  sorting_.reset();
}

}  // namespace rostram
