// The lines of one range of ranks that the passes gather in memory before they write them
// (list_tree_in_passes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "datafiles/directory_files.h"
#include "listfile/listing_lines.h"

namespace rostram {

// The lines of one range of ranks, in memory.
struct LineBuffer {
  // Where a line lies in Bytes (below 2^24) and its length, in 32 bits: a pass of short lines
  // needs many of them. A line is never empty, so 0 is no line.
  using Slot = std::uint32_t;
  static constexpr std::size_t kLargestRoom = std::size_t{1} << 24;
  static_assert(kLongestLine < 256);
  std::unique_ptr<char[]> Bytes;
  std::size_t Room = 0;
  std::unique_ptr<Slot[]> Slots;
  std::size_t SlotRoom = 0;
  std::size_t Used = 0;
  std::int32_t Low = 0, High = 0;  // the range [Low, High) of ranks

  bool Make(std::size_t room);
  // Starts the range [low, high) with no line in memory.
  void Begin(std::int32_t low, std::int32_t high);
  bool Wants(std::int32_t rank) const { return rank >= Low && rank < High; }
  // Room for the line at `rank`, which is in the range; nullptr when memory has run out, and
  // the range then ends before that rank: the lines from there on are gathered later.
  char* RoomFor(std::int32_t rank) {
    if (Room - Used < kLongestLine) {
      High = rank;
      return nullptr;
    }
    return Bytes.get() + Used;
  }
  // The line at `rank` ends at `end` (RoomFor gave its start).
  void CommitLine(std::int32_t rank, const char* end) {
    const auto length = static_cast<std::size_t>(end - (Bytes.get() + Used));
    Slots[static_cast<std::size_t>(rank - Low)] = static_cast<Slot>(Used << 8 | length);
    Used += length;
  }
  // The line at `rank` lies in Bytes at `at`, put there by the caller.
  void SetLine(std::int32_t rank, std::size_t at, std::size_t length) {
    Slots[static_cast<std::size_t>(rank - Low)] = static_cast<Slot>(at << 8 | length);
  }
  void FormatLine(std::int32_t rank, EntryView entry, std::uint8_t dateStyle) {
    if (char* start = RoomFor(rank)) CommitLine(rank, PutListingLine(start, entry, dateStyle));
  }
  // Every rank of the range has its line.
  bool HasEveryLine() const;
  // The ranks the next range may hold, by the lengths of the lines of this one; a range that
  // met no room at all for its first line is followed by one of a length that always fits.
  std::size_t NextRangeRanks() const;
  // Writes the range's lines to the report, in the order of their ranks.
  void Write() const;
  // The same, where each slot holds a line's fields packed (PackListingFields).
  void WritePacked(std::uint8_t dateStyle) const;

 private:
  template <typename Put>
  void WriteEach(Put put) const;
};

}  // namespace rostram
