/*
 * Finds areas through the index and reads the record itself from the list only on a hit. FindArea
 * tries the record already in AreaBuffer, then a binary search, then a prefix and a substring
 * scan; AreaByOrdinal goes straight to the position. Both share one buffer, so a returned pointer
 * holds its area only until a lookup reads another record.
 */
#include "areas/lookup.h"

#include <algorithm>

#include "areas/index_entry.h"
#include "text/text.h"

namespace rostram {

namespace {

AreaIndexEntry ReadEntry(AreaKind kind, std::int32_t pos) {
  return ReadIndexEntry(Catalogues[kind].Index, pos);
}

AreaRecord* ReadArea(AreaKind kind, std::uint16_t recNo, std::uint16_t pos) {
  ReadRecord(Catalogues[kind].List, recNo, AreaBuffer.data(), AreaBuffer.size());
  CachedKind = kind;
  CachedOrdinal = pos;
  return &AreaBuffer;
}

// The first area whose name begins with `name`, case counting, unless a later one equals it.
std::uint16_t PrefixScan(std::string_view name, AreaKind kind, bool& found) {
  std::uint16_t pos = 0;
  std::uint16_t count = Catalogues[kind].IndexCount;
  // The counter is wider than count: at 65535 entries a 16-bit one would wrap to 0 and the loop
  // would not end.
  for (std::uint32_t i = 1; i <= count; ++i) {
    AreaIndexEntry e = ReadEntry(kind, static_cast<std::int32_t>(i));
    if (IndexEntryRecNo(e) == 0) continue;
    std::string entryName = IndexEntryName(e);
    if (!entryName.starts_with(name)) continue;
    bool exact = entryName.size() == name.size();
    // With entries in the order GAMES2, GAMES, a search for GAMES first notes 1, then moves to 2
    // for the exact name and stops.
    if (!found || exact) {
      found = true;
      pos = static_cast<std::uint16_t>(i);
    }
    if (exact) break;
  }
  return pos;
}

std::uint16_t SubstringScan(std::string_view name, AreaKind kind, bool& found) {
  if (name.empty()) return 0;
  std::uint16_t count = Catalogues[kind].IndexCount;
  for (std::uint32_t i = 1; i <= count; ++i) {
    AreaIndexEntry e = ReadEntry(kind, static_cast<std::int32_t>(i));
    if (IndexEntryRecNo(e) != 0 && IndexEntryName(e).find(name) != std::string::npos) {
      found = true;
      return static_cast<std::uint16_t>(i);
    }
  }
  return 0;
}

}  // namespace

std::uint16_t FindIndex(std::string_view name, AreaKind kind) {
  std::uint16_t count = Catalogues[kind].IndexCount;
  if (count == 0) return 0;
  std::int32_t lo = 1, hi = count;
  while (lo <= hi) {
    // With 5 entries and the name at 4, mid is first 3, lo becomes 4, and the next mid, (4 + 5) /
    // 2 = 4, hits.
    std::int32_t mid = (lo + hi) / 2;
    std::uint8_t r = CompareNames(IndexEntryName(ReadEntry(kind, mid)), name);
    if (r == kOrdersEqual) return static_cast<std::uint16_t>(mid);
    if (r == kOrdersBefore)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

AreaRecord* FindArea(std::string_view name, AreaKind kind) {
  if (CachedKind == kind && AreaName(AreaBuffer) == name) return &AreaBuffer;
  std::uint16_t pos = FindIndex(name, kind);
  bool found = pos != 0;
  // After ApplyFilter the index follows the filter file's order, so the binary search can miss a
  // name that is there; this scan still meets it.
  if (!found) pos = PrefixScan(name, kind, found);
  if (!found) pos = SubstringScan(name, kind, found);
  if (pos == 0) return nullptr;
  std::uint16_t recNo = IndexEntryRecNo(ReadEntry(kind, pos));
  if (!found || recNo == 0) return nullptr;
  return ReadArea(kind, recNo, pos);
}

AreaRecord* AreaByOrdinal(std::int32_t ordinal, AreaKind kind) {
  if (ordinal >= 0 && CachedKind == kind && CachedOrdinal == ordinal) return &AreaBuffer;
  // No result is defined outside the index; reading there would give whatever the buffer held.
  if (ordinal < 1 || ordinal > Catalogues[kind].IndexCount) return nullptr;
  std::uint16_t recNo = IndexEntryRecNo(ReadEntry(kind, ordinal));
  if (recNo == 0) return nullptr;
  return ReadArea(kind, recNo, static_cast<std::uint16_t>(ordinal));
}

void UpdateAreaAttrs(std::string_view name, const std::uint8_t* header) {
  std::uint16_t pos = FindIndex(name, kFileDirs);
  if (pos == 0) return;
  AreaIndexEntry e = ReadEntry(kFileDirs, pos);
  constexpr std::size_t kHeaderAttr = 12, kHeaderAttrSet = 13;
  const std::uint8_t attr = header[kHeaderAttr];
  AreaFlagSet attrSet{};
  std::copy_n(header + kHeaderAttrSet, attrSet.size(), attrSet.begin());
  bool differs = IndexEntryAttr(e) != attr || IndexEntryAttrSet(e) != attrSet;
  SetIndexEntryAttrs(e, attr, attrSet);
  // The buffered record may hold the old attributes, so it is dropped and the next lookup reads
  // the list again.
  if (CachedKind == kFileDirs && CachedOrdinal == pos) {
    CachedOrdinal = 0;
    CachedKind = 0;
  }
  if (differs) {
    // Changed keeps StampCacheAtClose from moving the cache's stamp, as the cache file no longer
    // matches this index.
    Catalogues[kFileDirs].Changed = true;
    WriteIndexEntry(Catalogues[kFileDirs].Index, pos, e);
  }
}

}  // namespace rostram
