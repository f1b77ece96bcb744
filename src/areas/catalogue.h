// Area lists (SUBBOARD.SL2, FILEDIR.SL2), their sorted index in a virtual block, and the index
// cache file beside each list (SUBBOARD.SQX, FILEDIR.SQX).
//
// AreaRecord, as read into a 160-byte buffer:
//     1 Left i32      67 Description text[40]
//     5 Right i32    108 Attr u8
//    17 Name text[8] 110 AttrSet 4 bytes
//    26 Path text[40]
//
// The index holds one AreaIndexEntry (index_entry.h) per area.
//
// The cache is trusted only when its time stamp is not older than its list's, its entry count
// is the tree's and its names are in order; it is replaced whole or not at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Puts the catalogue back to its state at program start (it starts itself at first use).
void ResetCatalogue();
bool OpenCatalogue(AreaKind kind, std::string_view filterName);
void CloseCatalogue(AreaKind kind);

// A heap buffer for `entries` records of recordSize bytes, as large as free memory allows.
std::vector<std::uint8_t> TransferBuffer(std::uint16_t recordSize, std::int32_t& entries);

std::string AreaName(const AreaRecord& rec);
std::string AreaPath(const AreaRecord& rec);
std::string AreaDescription(const AreaRecord& rec);

}  // namespace rostram
