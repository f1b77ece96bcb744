/*
 * Replaces a catalogue's index by one that holds just the areas a text file names. ApplyFilter
 * reads the file line by line, and AddToFilter looks each name up in the full index, copies its
 * entry to the new block and marks it taken, with the shared Filter carrying the state between
 * calls. The new index takes over only if something was taken; otherwise the full one stays. A
 * file that opens has its name recorded in the configuration either way.
 */
#include "areas/filter.h"

#include <array>
#include <string>

#include "areas/index_entry.h"
#include "areas/lookup.h"
#include "config/config.h"
#include "platform/bytes.h"
#include "platform/stop.h"
#include "platform/text_file.h"
#include "text/text.h"
#include "vmem/transfer.h"

namespace rostram {

namespace {

// The state of the running ApplyFilter, which AddToFilter works on.
struct FilterState {
  AreaKind Kind = kFileDirs;
  VArray NewIndex = 0;
  std::int32_t Capacity = 0;
  std::int32_t Taken = 0;
};

FilterState Filter;

bool IsComment(const std::string& line) {
  return line.empty() || line[0] == '#';
}

void RecordFilterName(std::string_view filterName, AreaKind kind) {
  if (kind == kSubboards)
    PutText(ConfigRecord, config_field::kSubboardFilterName, config_field::kSubboardFilterRoom,
            filterName);
  else
    PutText(ConfigRecord, config_field::kFileDirFilterName, config_field::kFileDirFilterRoom,
            filterName);
  WriteConfig();
}

void AddToFilter(std::string_view name) {
  // A Capacity of 0 also ends here, so nothing is written to a block that could not be allocated.
  if (Filter.Taken >= Filter.Capacity) return;
  std::uint16_t pos = FindIndex(name, Filter.Kind);
  if (pos == 0) return;
  VArray full = Catalogues[Filter.Kind].Index;
  AreaIndexEntry entry = ReadIndexEntry(full, pos);
  // An entry already taken has its RecNo cleared, so a second mention adds nothing.
  if (IndexEntryRecNo(entry) == 0) return;
  ++Filter.Taken;
  WriteIndexEntry(Filter.NewIndex, Filter.Taken, entry);
  // Only RecNo is cleared and the name stays, so the binary search of the full index still works
  // for later lines.
  SetIndexEntryRecNo(entry, 0);
  WriteIndexEntry(full, pos, entry);
}

}  // namespace

void ApplyFilter(std::string_view filterName, AreaKind kind) {
  TextFile text;
  if (OpenTextFile(text, filterName) != kDosOk) return;
  AreaCatalogue& cat = Catalogues[kind];
  Filter = FilterState{kind, 0, cat.IndexCount, 0};
  Filter.NewIndex = AllocateVArray(IndexBytes(Filter.Capacity));
  // Without room for the new index nothing can be taken; the full index stays in use.
  if (Filter.NewIndex == 0) Filter.Capacity = 0;
  if (kind == kSubboards) {
    // These two head the new index where they exist, and a later mention of them in the file adds
    // nothing.
    AddToFilter("MAIL");
    AddToFilter("BULLETIN");
  }
  std::string line;
  for (;;) {
    DosCode code = kDosOk;
    bool atEnd = TextEof(text, code);
    CheckIo(code, "read", text.File.Name);
    if (atEnd) break;
    CheckIo(ReadTextLine(text, line), "read", text.File.Name);
    TrimBlanks(line);
    if (!IsComment(line)) AddToFilter(line);
  }
  std::string fileName = text.File.Name;
  CheckIo(CloseTextFile(text), "close", fileName);
  if (Filter.Taken > 0) {
    FreeVArray(cat.Index);
    cat.Index = Filter.NewIndex;
    if (Filter.Taken < Filter.Capacity) {
      // The unused tail is given back: with room for 10 and 3 taken, 7 * 16 = 112 bytes.
      ShrinkVArray(cat.Index, IndexBytes(Filter.Capacity - Filter.Taken));
      cat.IndexCount = static_cast<std::uint16_t>(Filter.Taken);
      SetAreaCount(kind, Filter.Taken);
    }
  } else if (Filter.NewIndex != 0) {
    FreeVArray(Filter.NewIndex);
  }
  Filter = FilterState{};
  RecordFilterName(filterName, kind);
}

}  // namespace rostram
