// The area lists (SUBBOARD.SL2, FILEDIR.SL2): their records (area_layouts.h), and the
// catalogue of each kind as it stands in memory, which the lookups and the filter work on and
// catalogue.h opens and closes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "areas/area_layouts.h"
#include "recfile/record_file.h"
#include "vmem/vblocks.h"

namespace rostram {

enum AreaKind : std::uint8_t { kSubboards = 1, kFileDirs = 2 };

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
