// The area lists (SUBBOARD.SL2, FILEDIR.SL2): their records, and the catalogue of each kind as
// it stands in memory, which the lookups and the filter work on and catalogue.h opens and
// closes.
//
// AreaRecord, as read into a 160-byte buffer:
//     1 Left i32      67 Description text[40]
//     5 Right i32    108 Attr u8
//    17 Name text[8] 110 AttrSet 4 bytes
//    26 Path text[40]
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "recfile/record_file.h"
#include "vmem/vblocks.h"

namespace rostram {

enum AreaKind : std::uint8_t { kSubboards = 1, kFileDirs = 2 };

inline constexpr std::size_t kAreaRecordSize = 160;

namespace area_field {
inline constexpr std::size_t kLeft = 1;
inline constexpr std::size_t kRight = 5;
inline constexpr std::size_t kName = 17;
inline constexpr std::size_t kNameRoom = 8;
inline constexpr std::size_t kPath = 26;
inline constexpr std::size_t kPathRoom = 40;
inline constexpr std::size_t kDescription = 67;
inline constexpr std::size_t kDescriptionRoom = 40;
inline constexpr std::size_t kAttr = 108;
inline constexpr std::size_t kAttrSet = 110;
}  // namespace area_field

using AreaRecord = std::array<std::uint8_t, kAreaRecordSize>;

// The list of one kind and its index: one AreaIndexEntry (index_entry.h) per area.
struct AreaCatalogue {
  RecordFile List;
  VArray Index = 0;
  std::uint16_t IndexCount = 0;
  std::uint32_t CacheTime = 0;
  bool Changed = false;
};

// Indexed by AreaKind (element 0 unused).
extern std::array<AreaCatalogue, 3> Catalogues;
extern bool CatalogueReady;
extern std::int32_t SubboardCount, FileDirCount;
extern AreaRecord AreaBuffer;
extern std::uint16_t CachedKind, CachedOrdinal;

// SubboardCount or FileDirCount, as the kind says.
void SetAreaCount(AreaKind kind, std::int32_t count);

std::string AreaName(const AreaRecord& rec);
std::string AreaPath(const AreaRecord& rec);
std::string AreaDescription(const AreaRecord& rec);

}  // namespace rostram
