// The tree file as the passes read it (list_tree_in_passes.h): front to back in runs of whole
// records, a record not read steadily read again alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "datafiles/directory_files.h"
#include "recfile/read_ahead.h"
#include "recfile/record_file.h"

namespace rostram {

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

}  // namespace rostram
