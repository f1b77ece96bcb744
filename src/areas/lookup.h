// Finding areas by ordinal and by name through the index, with a one-record cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "areas/area_lists.h"

namespace rostram {

std::uint16_t FindIndex(std::string_view name, AreaKind kind);
// The address of AreaBuffer, or nullptr.
AreaRecord* FindArea(std::string_view name, AreaKind kind);
// Ordinals run to IndexCount, which may pass 32767.
AreaRecord* AreaByOrdinal(std::int32_t ordinal, AreaKind kind);
// header: the 256 bytes read from offset 12 of the directory's tree file.
void UpdateAreaAttrs(std::string_view name, const std::uint8_t* header);

}  // namespace rostram
