#include "lister/lines_through_scratch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace rostram {

namespace {

// An entry of a chunk: the place (4 bytes), the line's length (1), the line; where lines are
// sorted by name, the record (4), the fields' length (1), the line's fields packed.
constexpr std::size_t kEntryHead = 5;
constexpr std::size_t kLongestEntry = kEntryHead + kLongestLine;
// A share of memory smaller than this would make a call of very few lines.
constexpr std::size_t kLeastChunk = 1024;
static_assert(kLeastChunk >= kLongestEntry);

struct Chunk {
  std::int64_t At = 0;
  std::size_t Length = 0;
};

class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // Close is no stop point: it may be made while a stop unwinds.
  ~ScratchFile() {
    if (IsOpen(file_)) Files().Close(file_);
  }

  bool Make() {
    return Files().CreateUnnamed(file_, kScratchLinesName, Naming::kScratch) == kDosOk;
  }
  // Room on its disk for `bytes` more; true where the host does not tell.
  bool HasRoomFor(std::int64_t bytes) const {
    const std::int64_t free = FreeBytesBeside(file_);
    return free < 0 || free >= bytes;
  }
  bool Append(const std::uint8_t* bytes, std::size_t length, Chunk& chunk) {
    std::size_t put = 0;
    if (Files().Write(file_, bytes, length, put) != kDosOk || put != length) return false;
    chunk = {end_, length};
    end_ += static_cast<std::int64_t>(length);
    return true;
  }
  bool ReadBack(const Chunk& chunk, std::uint8_t* bytes) {
    std::size_t got = 0;
    return Files().Seek(file_, chunk.At) == kDosOk &&
           Files().Read(file_, bytes, chunk.Length, got) == kDosOk && got == chunk.Length;
  }

 private:
  DosFile file_;
  std::int64_t end_ = 0;
};

struct Ranges {
  std::int32_t From = 0, Count = 0;        // the places [From, Count)
  std::int32_t PerRange = 0;               // places a range
  std::size_t Share = 0;                   // bytes of the lines' memory a range has while sorting
  std::vector<std::vector<Chunk>> Chunks;  // by range, in the order written
};

// Puts an entry's head and line at `entry`, which has room for kLongestEntry bytes; gives its
// size.
std::size_t PutEntry(std::uint8_t* entry, std::int32_t number, EntryView e,
                     std::uint8_t dateStyle) {
  char* line = reinterpret_cast<char*>(entry + kEntryHead);
  const auto length = static_cast<std::uint8_t>(PutListingLine(line, e, dateStyle) - line);
  PutI32({entry, kEntryHead}, 0, number);
  PutU8({entry, kEntryHead}, 4, length);
  return kEntryHead + length;
}

// The pass that formats every line into its range's share of memory; a full share goes to
// the scratch file.
bool SortIntoRanges(PassFile& f, const std::int32_t* places, Ranges& r, LineStore& store,
                    ScratchFile& scratch) {
  auto* memory = reinterpret_cast<std::uint8_t*>(store.Bytes.get());
  std::vector<std::size_t> filled(r.Chunks.size(), 0);
  const auto putDown = [&](std::size_t range) {
    Chunk chunk;
    if (!scratch.Append(memory + range * r.Share, filled[range], chunk)) return false;
    r.Chunks[range].push_back(chunk);
    filled[range] = 0;
    return true;
  };
  const std::uint8_t dateStyle = ConfigDateStyle();
  bool written = true;
  ForEachPlacedEntry(
      f, places, [&](std::int32_t place) { return place >= r.From && place < r.Count; },
      [&](std::int32_t place, EntryView e) {
        const auto range = static_cast<std::size_t>((place - r.From) / r.PerRange);
        if (r.Share - filled[range] < kLongestEntry && !putDown(range)) return written = false;
        filled[range] += PutEntry(memory + range * r.Share + filled[range], place, e, dateStyle);
        return true;
      });
  for (std::size_t range = 0; written && range < filled.size(); ++range) {
    if (filled[range] > 0) written = putDown(range);
  }
  return written;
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
// them and the place placeOf gives its number; false when they are not as they were written.
template <typename PlaceOf, typename Take>
bool ForEachEntry(const std::uint8_t* bytes, std::size_t size, PlaceOf placeOf, Take take) {
  for (std::size_t at = 0; at < size;) {
    if (size - at < kEntryHead) return false;
    const Bytes head(bytes + at, kEntryHead);
    const std::int32_t place = placeOf(GetI32(head, 0));
    const std::size_t length = GetU8(head, 4);
    at += kEntryHead;
    if (length == 0 || length > kLongestLine || size - at < length) return false;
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
// arrived.
template <typename PlaceOf>
bool KeepInPlace(LineStore& store, PlaceOf placeOf) {
  const auto* memory = reinterpret_cast<const std::uint8_t*>(store.Bytes.get());
  return ForEachEntry(memory, store.Used, placeOf,
                      [&](std::int32_t place, std::size_t at, std::size_t n) {
                        if (store.Wants(place)) store.Keep(place, at, n);
                      });
}

// The lines of the store's whole range, its chunks read one after the other into the lines'
// memory, which they fit, and each line left where it arrived.
bool GatherInPlace(const std::vector<Chunk>& chunks, ScratchFile& scratch, LineStore& store) {
  return ReadChunksIntoStore(chunks, scratch, store) && KeepInPlace(store, PlaceIsNumber{});
}

// The lines of the store's range from the chunks of its range, each chunk read into `buffer`
// and the lines the range wants copied out of it while memory lasts.
template <typename PlaceOf, typename Holds>
bool GatherFromChunks(const std::vector<Chunk>& chunks, ScratchFile& scratch, std::uint8_t* buffer,
                      LineStore& store, PlaceOf placeOf, Holds holds) {
  for (const Chunk& chunk : chunks) {
    if (!scratch.ReadBack(chunk, buffer)) return false;
    bool held = true;
    const bool asWritten = ForEachEntry(
        buffer, chunk.Length, placeOf, [&](std::int32_t place, std::size_t at, std::size_t length) {
          if (!store.Wants(place)) return;
          if (!holds(buffer + at, length)) held = false;
          if (char* room = store.RoomFor(place)) {
            std::memcpy(room, buffer + at, length);
            store.Took(place, room + length);
          }
        });
    if (!asWritten || !held) return false;
  }
  return true;
}

// Each range in turn from its chunks: in one round where they fit the lines' memory, else in as
// many rounds as its lines need memory for; the first place not written.
std::int32_t WriteRanges(const Ranges& r, ScratchFile& scratch, std::uint8_t* buffer,
                         LineStore& store) {
  for (std::size_t range = 0; range < r.Chunks.size(); ++range) {
    const std::vector<Chunk>& chunks = r.Chunks[range];
    std::int32_t low = r.From + static_cast<std::int32_t>(range) * r.PerRange;
    const std::int32_t end = low + std::min(r.PerRange, r.Count - low);
    const bool fits = ChunkBytes(chunks) <= store.Room;
    std::size_t places = static_cast<std::size_t>(r.PerRange);
    while (low < end) {
      store.Begin(low, static_cast<std::int32_t>(
                           std::min<std::int64_t>(end, std::int64_t{low} + std::int64_t(places))));
      const bool gathered =
          fits ? GatherInPlace(chunks, scratch, store)
               : GatherFromChunks(chunks, scratch, buffer, store, PlaceIsNumber{}, AnyLine{});
      if (!gathered || !store.Whole()) return low;
      store.Write();
      places = store.NextRangeFits();
      low = store.High;
    }
  }
  return r.Count;
}

// The disk space sorting takes beyond what the list takes without it: the lines and their heads
// in the scratch file while all of the list is still to be written. The lines' length is the
// one the ranges were cut by; the list's own room is asked for again, with an eighth to spare,
// so that a disk with room for the list alone keeps it for the list.
std::int64_t RoomToSort(const Ranges& r, const LineStore& store) {
  const auto places = static_cast<std::int64_t>(r.Count - r.From);
  const std::int64_t lines = places * static_cast<std::int64_t>(store.Room) / r.PerRange;
  const std::int64_t scratch = lines + places * static_cast<std::int64_t>(kEntryHead);
  return scratch + lines + (scratch + lines) / 8;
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
  r.Share = std::min(store.Room / ranges, f.RunBytes);
  if (r.Share < kLeastChunk) return from;
  ScratchFile scratch;
  try {
    r.Chunks.resize(ranges);
    if (!scratch.Make() || !scratch.HasRoomFor(RoomToSort(r, store))) return from;
    if (!SortIntoRanges(f, places, r, store, scratch)) return from;
  } catch (const std::bad_alloc&) {
    return from;
  }
  return WriteRanges(r, scratch, f.Run.get(), store);
}

namespace {

// Lines sorted by name go to at most this many ranges.
constexpr std::size_t kMostNameRanges = 64;
// The names that cut the ranges come from so many runs of records spread over the file.
constexpr std::int32_t kSampleRuns = 128;
constexpr std::int32_t kSampleRunRecords = 16;
// A number in an entry's head that names no record of the file: the chunk is not as written.
constexpr std::int32_t kNoRecord = kNoPlace - 1;
static_assert(kEntryHead + kLongestPacked <= kLongestEntry);

// Puts record `record`'s entry, its line's fields packed, at `entry`, which has room for
// kLongestEntry bytes; gives its size.
std::size_t PutPackedEntry(std::uint8_t* entry, std::int32_t record, EntryView e) {
  const std::size_t size = PackListingFields(entry + kEntryHead, e);
  PutI32({entry, kEntryHead}, 0, record);
  PutU8({entry, kEntryHead}, 4, static_cast<std::uint8_t>(size));
  return kEntryHead + size;
}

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
  // The least key of range i + 1.
  std::array<std::uint64_t, kMostNameRanges> Bounds{};
  std::size_t Ranges = 0;
  std::size_t Share = 0;  // bytes of the lines' memory a range has while sorting
  std::uint8_t* Memory = nullptr;
  std::vector<std::size_t> Filled;
  std::vector<std::vector<Chunk>> Chunks;  // by range, in the order written
  std::int32_t Records = 0;
  std::uint8_t DateStyle = 0;

  std::size_t RangeOf(std::uint64_t key) const {
    // Counted, not searched: the comparisons wait on nothing, and the keys of one range follow
    // no order that a guess of a branch could learn.
    std::size_t range = 0;
    for (std::size_t i = 0; i + 1 < Ranges; ++i) range += Bounds[i] <= key ? 1 : 0;
    return range;
  }
  // False where the chunk cannot be written, or memory for its place in the list is refused.
  bool PutDown(std::size_t range) {
    Chunk chunk;
    if (!Scratch.Append(Memory + range * Share, Filled[range], chunk)) return false;
    try {
      Chunks[range].push_back(chunk);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Filled[range] = 0;
    return true;
  }
};

LinesByName::LinesByName() = default;
LinesByName::~LinesByName() = default;

bool LinesByName::Start(PassFile& f, LineStore& store) {
  End();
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
    const double lines = lineBytes / static_cast<double>(keys.size()) * f.Records;
    const double sorted =
        (packedBytes / static_cast<double>(keys.size()) + static_cast<double>(kEntryHead)) *
        f.Records;
    // A quarter to spare, for ranges that the sample made longer than they are.
    const double ranges = std::ceil(sorted * 1.25 / static_cast<double>(store.Room));
    if (ranges > static_cast<double>(kMostNameRanges)) return false;
    s->Ranges = std::max<std::size_t>(1, static_cast<std::size_t>(ranges));
    // Half of the memory: the links of the pass take the room of the other half.
    s->Share = std::min(store.Room / 2 / s->Ranges, f.RunBytes);
    if (s->Share < kLeastChunk) return false;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i + 1 < s->Ranges; ++i) {
      s->Bounds[i] = keys[(i + 1) * keys.size() / s->Ranges];
    }
    s->Memory = reinterpret_cast<std::uint8_t*>(store.Bytes.get());
    s->Filled.assign(s->Ranges, 0);
    s->Chunks.resize(s->Ranges);
    // The room sorting through the scratch file asks for (RoomToSort).
    const auto room = static_cast<std::int64_t>((sorted + lines) * 9 / 8);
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
  if (s.Share - s.Filled[range] < kLongestEntry && !s.PutDown(range)) {
    End();
    return;
  }
  s.Filled[range] += PutPackedEntry(s.Memory + range * s.Share + s.Filled[range], record, e);
}

namespace {

// The number of tree lines the entries hold; false where one names no record of the file or
// its fields are not as packed.
template <typename PlaceOf>
bool CountTreeLines(const std::uint8_t* bytes, std::size_t size, PlaceOf placeOf,
                    std::int32_t& lines) {
  bool held = true;
  const bool asWritten =
      ForEachEntry(bytes, size, placeOf, [&](std::int32_t place, std::size_t at, std::size_t n) {
        if (place >= 0) ++lines;
        if (place == kNoRecord || !PackedFieldsHold(bytes + at, n)) held = false;
      });
  return asWritten && held;
}

// The same for the entries read into the lines' memory, each line the range wants kept where
// it arrived.
template <typename PlaceOf>
bool KeepTreeLines(LineStore& store, PlaceOf placeOf, std::int32_t& lines) {
  const auto* memory = reinterpret_cast<const std::uint8_t*>(store.Bytes.get());
  bool held = true;
  const bool asWritten = ForEachEntry(
      memory, store.Used, placeOf, [&](std::int32_t place, std::size_t at, std::size_t n) {
        if (place >= 0) ++lines;
        if (place == kNoRecord || !PackedFieldsHold(memory + at, n)) {
          held = false;
        }
        if (store.Wants(place)) store.Keep(place, at, n);
      });
  return asWritten && held;
}

}  // namespace

std::int32_t LinesByName::Write(PassFile& f, const std::int32_t* places, std::int32_t count,
                                LineStore& store) {
  if (!sorting_) return 0;
  Sorting& s = *sorting_;
  for (std::size_t range = 0; range < s.Ranges; ++range) {
    if (s.Filled[range] > 0 && !s.PutDown(range)) return 0;
  }
  const auto placeOf = [&](std::int32_t record) {
    return record >= 1 && record <= s.Records ? places[record - 1] : kNoRecord;
  };
  std::uint8_t* buffer = f.Run.get();
  // The names cut the ranges; the places the links gave must then make each range the places
  // that follow the one before, every one of them with its line.
  std::int32_t low = 0;
  for (const std::vector<Chunk>& chunks : s.Chunks) {
    std::int32_t lines = 0;
    if (ChunkBytes(chunks) <= store.Room) {
      // One look at the entries read back: each line of the tree kept where it arrived, for
      // as many places as there are slots, and counted.
      store.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                           count, std::int64_t{low} + static_cast<std::int64_t>(store.SlotRoom))));
      const std::int32_t slots = store.High;
      if (!ReadChunksIntoStore(chunks, s.Scratch, store) || !KeepTreeLines(store, placeOf, lines)) {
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
            !CountTreeLines(buffer, chunk.Length, placeOf, lines)) {
          return low;
        }
      }
    }
    const std::int32_t end = low + lines;
    if (end > count) return low;
    // More lines than the memory holds: as many rounds as they need.
    std::size_t perRound = store.SlotRoom;
    while (low < end) {
      store.Begin(low, static_cast<std::int32_t>(std::min<std::int64_t>(
                           end, std::int64_t{low} + static_cast<std::int64_t>(perRound))));
      if (!GatherFromChunks(chunks, s.Scratch, buffer, store, placeOf, PackedFieldsHold) ||
          !store.Whole()) {
        return low;
      }
      store.WritePacked(s.DateStyle);
      perRound = store.NextRangeFits();
      low = store.High;
    }
  }
  return low;
}

void LinesByName::End() {
  sorting_.reset();
}

}  // namespace rostram
