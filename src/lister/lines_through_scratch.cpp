#include "lister/lines_through_scratch.h"

#include <cstring>
#include <new>
#include <vector>

#include "config/config.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace rostram {

namespace {

// An entry of a chunk: the place (4 bytes), the line's length (1), the line.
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
  std::int32_t Count = 0;                  // places
  std::int32_t PerRange = 0;               // places a range
  std::size_t Share = 0;                   // bytes of the lines' memory a range has while sorting
  std::vector<std::vector<Chunk>> Chunks;  // by range, in the order written
};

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
      f, places, [&](std::int32_t place) { return place >= 0 && place < r.Count; },
      [&](std::int32_t place, EntryView e) {
        const auto range = static_cast<std::size_t>(place / r.PerRange);
        if (r.Share - filled[range] < kLongestEntry && !putDown(range)) return written = false;
        std::uint8_t* entry = memory + range * r.Share + filled[range];
        char* line = reinterpret_cast<char*>(entry + kEntryHead);
        const auto length = static_cast<std::uint8_t>(PutListingLine(line, e, dateStyle) - line);
        PutI32({entry, kEntryHead}, 0, place);
        PutU8({entry, kEntryHead}, 4, length);
        filled[range] += kEntryHead + length;
        return true;
      });
  for (std::size_t range = 0; written && range < filled.size(); ++range) {
    if (filled[range] > 0) written = putDown(range);
  }
  return written;
}

// Calls take(place, at, length) for each entry of the chunk bytes, with where its line lies in
// them; false when they are not as they were written.
template <typename Take>
bool ForEachEntry(const std::uint8_t* bytes, std::size_t size, Take take) {
  for (std::size_t at = 0; at < size;) {
    if (size - at < kEntryHead) return false;
    const Bytes head(bytes + at, kEntryHead);
    const std::int32_t place = GetI32(head, 0);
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

// The lines of the store's whole range, its chunks read one after the other into the lines'
// memory, which they fit, and each line left where it arrived.
bool GatherInPlace(const std::vector<Chunk>& chunks, ScratchFile& scratch, LineStore& store) {
  auto* memory = reinterpret_cast<std::uint8_t*>(store.Bytes.get());
  for (const Chunk& chunk : chunks) {
    if (!scratch.ReadBack(chunk, memory + store.Used)) return false;
    store.Used += chunk.Length;
  }
  return ForEachEntry(memory, store.Used, [&](std::int32_t place, std::size_t at, std::size_t n) {
    if (store.Wants(place)) store.Keep(place, at, n);
  });
}

// The lines of the store's range from the chunks of its range, each chunk read into `buffer`
// and the lines the range wants copied out of it while memory lasts.
bool GatherFromChunks(const std::vector<Chunk>& chunks, ScratchFile& scratch, std::uint8_t* buffer,
                      LineStore& store) {
  for (const Chunk& chunk : chunks) {
    if (!scratch.ReadBack(chunk, buffer)) return false;
    const bool asWritten = ForEachEntry(
        buffer, chunk.Length, [&](std::int32_t place, std::size_t at, std::size_t length) {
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

// Each range in turn from its chunks: in one round where they fit the lines' memory, else in as
// many rounds as its lines need memory for; the first place not written.
std::int32_t WriteRanges(const Ranges& r, ScratchFile& scratch, std::uint8_t* buffer,
                         LineStore& store) {
  for (std::size_t range = 0; range < r.Chunks.size(); ++range) {
    const std::vector<Chunk>& chunks = r.Chunks[range];
    std::int32_t low = static_cast<std::int32_t>(range) * r.PerRange;
    const std::int32_t end = low + std::min(r.PerRange, r.Count - low);
    const bool fits = ChunkBytes(chunks) <= store.Room;
    std::size_t places = static_cast<std::size_t>(r.PerRange);
    while (low < end) {
      store.Begin(low, static_cast<std::int32_t>(
                           std::min<std::int64_t>(end, std::int64_t{low} + std::int64_t(places))));
      const bool gathered = fits ? GatherInPlace(chunks, scratch, store)
                                 : GatherFromChunks(chunks, scratch, buffer, store);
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
  const auto places = static_cast<std::int64_t>(r.Count);
  const std::int64_t lines = places * static_cast<std::int64_t>(store.Room) / r.PerRange;
  const std::int64_t scratch = lines + places * static_cast<std::int64_t>(kEntryHead);
  return scratch + lines + (scratch + lines) / 8;
}

}  // namespace

std::int32_t WriteLinesThroughScratch(PassFile& f, const std::int32_t* places, std::int32_t count,
                                      std::int32_t perRange, LineStore& store) {
  if (perRange < 1 || count <= perRange) return 0;
  Ranges r;
  r.Count = count;
  r.PerRange = perRange;
  const std::size_t ranges =
      static_cast<std::size_t>(count - 1) / static_cast<std::size_t>(perRange) + 1;
  r.Share = std::min(store.Room / ranges, f.RunBytes);
  if (r.Share < kLeastChunk) return 0;
  ScratchFile scratch;
  try {
    r.Chunks.resize(ranges);
    if (!scratch.Make() || !scratch.HasRoomFor(RoomToSort(r, store))) return 0;
    if (!SortIntoRanges(f, places, r, store, scratch)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return WriteRanges(r, scratch, f.Run.get(), store);
}

}  // namespace rostram
