// Copies between a caller's buffer and a virtual block whose bytes are numbered from 1. A range
// running past the end moves only up to the end; one beginning after it moves nothing.
#pragma once

#include <cstdint>

#include "vmem/vblocks.h"

namespace rostram {

void ReadVArray(VArray h, void* buffer, std::int32_t start, std::uint16_t count);
void WriteVArray(VArray h, const void* buffer, std::int32_t start, std::uint16_t count);
void ReadVArrayRecord(VArray h, void* buffer, std::int32_t number, std::uint16_t size);
void WriteVArrayRecord(VArray h, const void* buffer, std::int32_t number, std::uint16_t size);

}  // namespace rostram
