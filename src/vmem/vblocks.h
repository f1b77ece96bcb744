// Virtual blocks: numbered blocks of bytes held in 16 KB pages of expanded memory or of the
// swap file, grown and shrunk at their end, with an ordered, merging list of free space.
//
// A piece reserves its bytes from Offset to Offset + RoundUp16(Length) - 1 of its page; the
// bytes beyond Length are slack that belongs to the piece. Free pieces are 16-byte aligned,
// never cross a page, and are kept in ascending order of kind, page and offset, merged with
// their neighbours, so expanded memory is always used first and wholly free expanded pages go
// straight back to the manager.
#pragma once

#include <cstdint>

#include "vmem/swap_file.h"

namespace rostram {

using VArray = std::uint16_t;  // 1 to 32768; 0 = no block

// A page of expanded memory or of the swap file.
inline constexpr std::uint32_t kVPageSize = kSwapPageSize;
inline constexpr int kHandlePageSlots = 256;
inline constexpr int kMaxHandlePages = 128;

enum StorageKind : std::uint8_t { kEmsStorage = 0, kSwapStorage = 2 };

struct Extent {
  std::uint8_t Kind = kSwapStorage;
  std::uint16_t Page = 0;    // EMS handle (kind 0) or swap-file page from 1 (kind 2)
  std::uint16_t Offset = 1;  // from 1
  std::uint16_t Length = 0;
  Extent* Next = nullptr;
};

extern std::uint16_t NextHandle;
extern int HandlePageCount;

// Start-up step 7 (after StartEms); installs the handler that closes the swap file. Also gives
// back whatever an earlier start in this process left, so every start begins empty.
void StartVirtualMemory();

// A new block of exactly `size` bytes, or 0 (nothing taken) when no number is free or neither
// expanded memory nor the swap file can supply a page.
VArray AllocateVArray(std::int32_t size);
// Adds bytes at the end of h (creating h when its number is not in use). When no page can be
// had the block is left as it was and the run stops with a run-time error.
void GrowVArray(VArray h, std::int32_t bytes);
// Removes bytes from the end; the whole size or more leaves h without pieces, and its number
// stays with its owner until FreeVArray.
void ShrinkVArray(VArray h, std::int32_t bytes);
void FreeVArray(VArray h);

std::int32_t RoundUp16(std::int32_t n);

// Results of CompareExtents: by kind, then page, then offset.
enum ExtentOrder : int { kExtentBefore = 1, kExtentSame = 2, kExtentAfter = 3 };
ExtentOrder CompareExtents(const Extent& a, const Extent& b);

// The first piece of h's chain, or nullptr (for the transfers and for tests).
Extent* VArrayChain(VArray h);
// The free list, in order (for tests).
Extent* FreeListHead();

}  // namespace rostram
