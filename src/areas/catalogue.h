// The area catalogue: an area list (SUBBOARD.SL2, FILEDIR.SL2) opened with its sorted index in
// a virtual block, taken from the index cache file beside the list (SUBBOARD.SQX, FILEDIR.SQX)
// or built by a walk of the list's tree, and closed again.
//
// The cache is trusted only when its time stamp is not older than its list's, its entry count
// is the tree's and its names are in order; it is replaced whole or not at all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "areas/area_lists.h"

namespace rostram {

// Puts the catalogue back to its state at program start (it starts itself at first use).
void ResetCatalogue();
bool OpenCatalogue(AreaKind kind, std::string_view filterName);
void CloseCatalogue(AreaKind kind);

// A heap buffer for `entries` records of recordSize bytes, as large as free memory allows.
std::vector<std::uint8_t> TransferBuffer(std::uint16_t recordSize, std::int32_t& entries);

}  // namespace rostram
