/*
 * Converts an area record to its 16-byte index entry, gives access to the entry's fields, and
 * moves entries in and out of the virtual block. The setters change only the caller's copy, so a
 * change reaches the index when WriteIndexEntry stores it at the position it was read from.
 */
#include "areas/index_entry.h"

#include <algorithm>

#include "platform/bytes.h"
#include "vmem/transfer.h"

namespace rostram {

AreaIndexEntry IndexEntryOf(const AreaRecord& area, std::uint16_t recNo) {
  // Starting from zeros gives bytes that no field fills a fixed value, which matters as the index
  // goes to the cache file byte for byte.
  AreaIndexEntry e{};
  PutU16(e, index_field::kRecNo, recNo);
  PutText(e, index_field::kName, area_field::kNameRoom, AreaName(area));
  AreaFlagSet attrSet{};
  std::copy_n(area.begin() + area_field::kAttrSet, attrSet.size(), attrSet.begin());
  SetIndexEntryAttrs(e, GetU8(area, area_field::kAttr), attrSet);
  return e;
}

std::uint16_t IndexEntryRecNo(const AreaIndexEntry& e) {
  return GetU16(e, index_field::kRecNo);
}

std::string IndexEntryName(const AreaIndexEntry& e) {
  return GetText(e, index_field::kName, area_field::kNameRoom);
}

std::uint8_t IndexEntryAttr(const AreaIndexEntry& e) {
  return GetU8(e, index_field::kAttr);
}

AreaFlagSet IndexEntryAttrSet(const AreaIndexEntry& e) {
  AreaFlagSet attrSet{};
  std::copy_n(e.begin() + index_field::kAttrSet, attrSet.size(), attrSet.begin());
  return attrSet;
}

void SetIndexEntryRecNo(AreaIndexEntry& e, std::uint16_t recNo) {
  PutU16(e, index_field::kRecNo, recNo);
}

void SetIndexEntryAttrs(AreaIndexEntry& e, std::uint8_t attr, const AreaFlagSet& attrSet) {
  PutU8(e, index_field::kAttr, attr);
  std::copy(attrSet.begin(), attrSet.end(), e.begin() + index_field::kAttrSet);
}

AreaIndexEntry ReadIndexEntry(VArray index, std::int32_t pos) {
  AreaIndexEntry e{};
  // Positions count from 1, so entry 3 starts 2 * 16 = 32 bytes into the block.
  ReadVArrayRecord(index, e.data(), pos, kIndexEntrySize);
  return e;
}

void WriteIndexEntry(VArray index, std::int32_t pos, const AreaIndexEntry& e) {
  WriteVArrayRecord(index, e.data(), pos, kIndexEntrySize);
}

}  // namespace rostram
