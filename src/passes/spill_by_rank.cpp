#include "passes/spill_by_rank.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/config.h"
#include "passes/spill_file.h"

namespace rostram {

namespace {

struct Ranges {
  std::int32_t From = 0, Count = 0;  // the places [From, Count)
  std::int32_t PerRange = 0;         // places a range
  Shares Sorted;
};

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

// The lines of the store's whole range, its chunks read one after the other into the lines'
// memory, which they fit, and each line left where it arrived.
bool GatherInPlace(const std::vector<Chunk>& chunks, ScratchFile& scratch, LineStore& store) {
  std::int32_t lines = 0;
  return ReadChunksIntoStore(chunks, scratch, store) &&
         KeepInPlace(store, PlaceIsNumber{}, AnyLine{}, lines);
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

}  // namespace rostram
