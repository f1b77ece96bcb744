// What the passes over a tree file share (listing_passes.h): the file read front to back in
// runs of whole records, and the lines of one range of ranks gathered in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "datafiles/directory_files.h"
#include "listfile/listing_lines.h"
#include "recfile/read_ahead.h"
#include "recfile/record_file.h"

namespace rostram {

// A record is not in the tree, or its line is not in memory.
inline constexpr std::int32_t kNoRank = -1;

template <typename T>
std::unique_ptr<T[]> AllocateForPasses(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The tree file, read front to back in runs of whole records.
struct PassFile {
  explicit PassFile(RecordFile& tree) : Tree(tree) {}
  RecordFile& Tree;
  std::int32_t Records = 0;  // the whole records its open found
  std::int32_t RunRecords = 0;
  std::unique_ptr<std::uint8_t[]> Run;
  std::size_t RunBytes = 0;  // what Run holds, at least RunRecords records
  // The records of the run last read, by index in it, that were not read steadily.
  std::vector<std::uint32_t> Unsteady;

  // The run, every record of it used: those not read steadily are read again alone, in place.
  bool Read(std::int32_t first, std::int32_t count) {
    if (!ReadAsItLies(first, count)) return false;
    ReadUnsteadyAlone(Tree, first, Run.get(), Unsteady);
    return true;
  }
  // The run, its records not read steadily left in Unsteady for the caller to read if needed.
  bool ReadAsItLies(std::int32_t first, std::int32_t count) {
    return ReadRecordRun(Tree, first, static_cast<std::size_t>(count), Run.get(), Unsteady);
  }
  bool Steady(std::int32_t index) const {
    return ReadSteadily(Unsteady, static_cast<std::uint32_t>(index));
  }
  EntryView Entry(std::int32_t index) const {
    return EntryView(Run.get() + static_cast<std::size_t>(index) * Tree.RecordSize, kFileEntrySize);
  }
  std::int32_t RunLength(std::int32_t first) const {
    return std::min(RunRecords, Records - first + 1);
  }
};

// Calls take(rank, entry) for each record of the file, in the file's order, whose rank
// (ranks[record - 1]) is wanted(rank), until take gives false. A run that cannot be read
// with one call has those records read alone, with every retry of the shared block I/O.
template <typename Wanted, typename Take>
void ForEachRankedEntry(PassFile& f, const std::int32_t* ranks, Wanted wanted, Take take) {
  FileEntry alone{};
  for (std::int32_t first = 1; first <= f.Records; first += f.RunRecords) {
    const std::int32_t count = f.RunLength(first);
    const bool whole = f.ReadAsItLies(first, count);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t rank = ranks[first - 1 + i];
      if (!wanted(rank)) continue;
      if (whole && f.Steady(i)) {
        if (!take(rank, f.Entry(i))) return;
        continue;
      }
      ReadRecord(f.Tree, first + i, alone.data(), alone.size());
      if (!take(rank, EntryView(alone))) return;
    }
  }
}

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
