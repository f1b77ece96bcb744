// Virtual blocks: numbered blocks of bytes held in 16 KB pages of expanded memory or of the
// swap file, grown and shrunk at their end, with an ordered, merging list of free space.
#pragma once

#include <cstdint>

namespace rostram {

using VArray = std::uint16_t;  // 1 to 32768; 0 = no block

inline constexpr std::uint32_t kVPageSize = 16384;

enum StorageKind : std::uint8_t { kEmsStorage = 0, kSwapStorage = 2 };

struct Extent {
  std::uint8_t Kind = kSwapStorage;
  std::uint16_t Page = 0;    // EMS handle (kind 0) or swap-file page from 1 (kind 2)
  std::uint16_t Offset = 1;  // from 1
  std::uint16_t Length = 0;
  Extent* Next = nullptr;
};

// Start-up step 7 (after StartEms); installs the handler that closes the swap file.
void StartVirtualMemory();

VArray AllocateVArray(std::int32_t size);
void GrowVArray(VArray h, std::int32_t bytes);
void ShrinkVArray(VArray h, std::int32_t bytes);
void FreeVArray(VArray h);

std::int32_t RoundUp16(std::int32_t n);
// The first piece of h's chain, or nullptr (for the transfers and for tests).
Extent* VArrayChain(VArray h);
// The free list, in order (for tests).
Extent* FreeListHead();

}  // namespace rostram
