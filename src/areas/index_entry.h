// The area index: one AreaIndexEntry (area_layouts.h) per area of a list, in name order, held
// in a virtual block and stored byte for byte in the list's cache file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "areas/area_lists.h"
#include "vmem/vblocks.h"

namespace rostram {

// The entry of the area read from record recNo of its list.
AreaIndexEntry IndexEntryOf(const AreaRecord& area, std::uint16_t recNo);

std::uint16_t IndexEntryRecNo(const AreaIndexEntry& e);
std::string IndexEntryName(const AreaIndexEntry& e);
std::uint8_t IndexEntryAttr(const AreaIndexEntry& e);
AreaFlagSet IndexEntryAttrSet(const AreaIndexEntry& e);
void SetIndexEntryRecNo(AreaIndexEntry& e, std::uint16_t recNo);
void SetIndexEntryAttrs(AreaIndexEntry& e, std::uint8_t attr, const AreaFlagSet& attrSet);

// Entry pos (from 1) of an index block. Outside the block nothing moves: a read gives zeros.
AreaIndexEntry ReadIndexEntry(VArray index, std::int32_t pos);
void WriteIndexEntry(VArray index, std::int32_t pos, const AreaIndexEntry& e);

// The bytes of `entries` entries, as the index block holds them.
constexpr std::int32_t IndexBytes(std::int32_t entries) {
  return entries * static_cast<std::int32_t>(kIndexEntrySize);
}

}  // namespace rostram
