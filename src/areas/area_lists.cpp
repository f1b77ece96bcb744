/*
 * Holds the state both area lists share, which catalogue.cpp sets up and clears, and reads a raw
 * record's text fields at the area_field offsets.
 */
#include "areas/area_lists.h"

#include "platform/bytes.h"

namespace rostram {

std::array<AreaCatalogue, 3> Catalogues;
bool CatalogueReady = false;
std::int32_t SubboardCount = 0, FileDirCount = 0;
AreaRecord AreaBuffer{};
// No AreaKind is 0, so the CachedKind of 0 left by CloseCatalogue matches neither list.
std::uint16_t CachedKind = 0, CachedOrdinal = 0;

// Called a second time, with the lower number, when a tree walk finds fewer areas than counted.
void SetAreaCount(AreaKind kind, std::int32_t count) {
  if (kind == kSubboards)
    SubboardCount = count;
  else
    FileDirCount = count;
}

std::string AreaName(const AreaRecord& rec) {
  return GetText(rec, area_field::kName, area_field::kNameRoom);
}

std::string AreaPath(const AreaRecord& rec) {
  return GetText(rec, area_field::kPath, area_field::kPathRoom);
}

std::string AreaDescription(const AreaRecord& rec) {
  return GetText(rec, area_field::kDescription, area_field::kDescriptionRoom);
}

}  // namespace rostram
