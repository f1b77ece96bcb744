// The expanded-memory driver: a thin layer over the manager (INT 67h) with a registry of every
// handle it allocated, so the shut-down handler can give all of them back. Window and page
// numbers are 1-based here; the manager counts from 0.
//
// Every call goes through the one register block EmsRegs and sets only the registers its
// function needs; the others keep what the previous call (or the manager) left in them.
//
// Expanded memory holds data only when the manager reported a page frame: while window 1 is
// null, EmsFreePages answers 0 and EmsAllocate gives no handle, so the virtual memory keeps
// every page in its swap file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ems_manager.h"

namespace rostram {

inline constexpr std::uint32_t kEmsPageSize = 16384;

// Manager functions (AH).
inline constexpr std::uint8_t kEmsGetPageFrame = 0x41;
inline constexpr std::uint8_t kEmsGetPageCounts = 0x42;
inline constexpr std::uint8_t kEmsAllocatePages = 0x43;
inline constexpr std::uint8_t kEmsMapPage = 0x44;
inline constexpr std::uint8_t kEmsDeallocatePages = 0x45;

extern bool EmsPresent;
extern EmsRegisters EmsRegs;
extern std::uint16_t EmsStatus;
extern std::array<std::uint8_t*, 4> EmsWindow;
// Handles allocated and not yet freed; 0 marks an empty slot. Empty: no registry. It starts
// with one slot per page free at start-up and grows when a handle finds no empty slot, so no
// handle outlives the run.
extern std::vector<std::uint16_t> EmsHandleRegistry;

// Start-up step 6.
void StartEms();
std::uint16_t EmsFreePages();
std::uint16_t EmsAllocate(std::uint16_t pages);
void EmsMap(std::uint16_t window, std::uint16_t page, std::uint16_t handle);
void EmsRelease(std::uint16_t handle);
void EmsFree(std::uint16_t handle);

}  // namespace rostram
